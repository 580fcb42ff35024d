// Dialogs in a real window on the test's own Xvfb: the message dialog slid in shows what the
// reference image shows, a click on its second button reaches the listener as 1, Escape and
// Return press its buttons; Tab and Shift+Tab move through the developer console's fields.

#include "app/ShellControls.h"
#include "app/dialogs/DeveloperDialog.h"
#include "app/dialogs/PellucorDialog.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/WindowBackEnd.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

using ShellGuiTest::ResultLog;
using VCtrl::TPoint;
using VCtrl::TRect;
using VFoundation::VObjectRef;
using ZpTest::Pump;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

// The first test's expected numbers depend on this size. The 440 wide dialog lands at x = 600 / 2
// - 440 / 2 = 80, so another width moves its rectangle, the sampled pixels and the reference
// image.
constexpr int kWidth = 600;
constexpr int kHeight = 300;

// The screen's pixels of a rectangle, as an ARGB32 image the caller destroys.
cairo_surface_t* Screenshot(const TRect<int>& area)
{
    // A new image surface starts out fully transparent, so a failed grab returns a blank picture
    // and fails the colour checks instead of crashing.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.w, area.h);
    // The grab reads the root window, so area is in screen coordinates and the picture holds what
    // the X server really shows there.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.w, area.h);
    if (shot) {
        cairo_t* cr = cairo_create(surface);
        gdk_cairo_set_source_pixbuf(cr, shot, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        g_object_unref(shot);
    }
    return surface;
}

// One pixel of an ARGB32 image, as red, green, blue.
ZpTest::Rgba PixelOf(cairo_surface_t* surface, int x, int y)
{
    // Cairo wants pending drawing flushed before the pixel memory is read directly.
    cairo_surface_flush(surface);
    // The stride counts bytes, so the row is found on the byte pointer before the cast to 32-bit
    // pixels. A pixel is one native-endian word, which lets the shifts work on either byte order:
    // 0xFF3478C6 gives 52, 120, 198. The alpha is not read but reported as 255, and x and y must
    // lie inside the image.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
    return ZpTest::Rgba{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                        static_cast<int>(argb & 0xFF), 255};
}

// Allows a difference of 3 in each colour channel and ignores alpha: for an expected 248, 245
// passes and 244 fails.
testing::AssertionResult Near(const ZpTest::Rgba& actual, const ZpTest::Rgba& expected)
{
    const bool near = std::abs(actual.r - expected.r) <= 3 && std::abs(actual.g - expected.g) <= 3 &&
                      std::abs(actual.b - expected.b) <= 3;
    if (near)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual << " is not " << expected;
}

// GTK and the control library are set up once for the suite, while each test gets its own window.
// Two kinds of time run here: slides advance when a test steps the manual clock, whereas X and GTK
// events need Pump or PumpUntil.
class DialogOnDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Comes first because gtk_init_check opens the display.
        XvfbDisplay::Get();
        // Unlike gtk_init, this call returns false without a display, so the failure can be
        // reported as a test result.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
        ZpTest::UseTestFonts();
        VCtrl::RegisterWindowBackEndClasses();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::InitializeLibrary();
        RegisterShellControlClasses();
        ASSERT_TRUE(LoadGlobalStyleSheet());
    }
    static void TearDownTestSuite() { VCtrl::UninitializeLibrary(); }

    void SetUp() override
    {
        window = VObjectRef<VCtrl::VWindow>(new VCtrl::VWindow());
        VCtrl::VWindowAttributes attributes;
        attributes.Set("Zarn Pellucor", 0, TRect<int>(200, 100, kWidth, kHeight), VCtrl::TSize<int>(-1, -1));
        ASSERT_TRUE(window->Create(attributes, false));
        // The clock belongs on the window's root, so it can be installed only after Create. From
        // then on the tests move the slides forward with ControlsTest::Step.
        clock = ControlsTest::InstallManualClock(*window->GetRoot());
    }
    void TearDown() override
    {
        // Drops the fixture's reference and then handles the events that this leaves behind, so
        // they don't run into the next test.
        window.Reset();
        Pump();
    }

    GtkWidget* Native() const { return static_cast<GtkWidget*>(window->GetWindowHandle().window); }

    // Shows the window with the keyboard focus (there is no window manager to give it).
    bool ShowFocused() const
    {
        // X refuses the input focus to a window that isn't viewable yet, so the mapping has to be
        // waited for first.
        if (!window->Show() || !PumpUntil([this] { return gtk_widget_get_mapped(Native()) != FALSE; }))
            return false;
        gdk_window_focus(gtk_widget_get_window(Native()), GDK_CURRENT_TIME);
        // Waits for the position asked for in SetUp. The tests build screen coordinates from
        // GetRect, and a click sent earlier could miss.
        return PumpUntil([this] { return window->GetRect().x == 200 && window->GetRect().y == 100; });
    }

    // Lets the root turn what changed into repaints and the window draw them.
    void Settle()
    {
        window->GetRoot()->FlushInvalidRects();
        // There is no condition to wait for here, so drawing gets a fixed time of five rounds of
        // 20 ms, about 100 ms.
        for (int i = 0; i < 5; ++i) {
            Pump();
            g_usleep(20000);
        }
    }

    VObjectRef<VCtrl::VWindow> window;
    ControlsTest::ManualClock* clock = nullptr;
};

} // namespace

TEST_F(DialogOnDisplay, SlidInItShowsTheMessageAndAClickOnTheSecondButtonDelivers1)
{
    VObjectRef<PellucorDialog> dialog(new PellucorDialog());
    dialog->SetHost(VObjectRef<VCtrl::Ctrl>(window->GetRoot()));
    ResultLog log;
    dialog->SetMessage(12, "Zarn Pellucor Update", "An update is ready.~Install it now?", &log, "Install and Restart",
                       "Later...", "");
    ASSERT_TRUE(ShowFocused());
    dialog->ShowDialog();
    // A step of 300 covers the whole slide without real waiting.
    ControlsTest::Step(*window->GetRoot(), clock, 300);
    ASSERT_EQ(dialog->GetRect(), TRect<int>(80, -1, 440, 220));
    ASSERT_TRUE(dialog->IsEnabled());
    Settle();

    // With the window's origin as the corner of the shot, a pixel in the shot has the same
    // coordinates as in the root control.
    const TRect<int> content(window->GetRect().x, window->GetRect().y, kWidth, kHeight);
    cairo_surface_t* shot = Screenshot(content);
    // A child's rectangle is relative to the dialog and the dialog's to the root, so both origins
    // are added, including the dialog's y of -1.
    const auto inDialog = [&](VCtrl::Ctrl* child, int dx, int dy) {
        return PixelOf(shot, dialog->GetRect().x + child->GetRect().x + dx,
                       dialog->GetRect().y + child->GetRect().y + dy);
    };
    EXPECT_TRUE(Near(PixelOf(shot, 80 + 8, 160), ZpTest::Rgba{248, 249, 250, 255})) << "the dialog's body";
    EXPECT_TRUE(Near(inDialog(dialog->GetButton(0), 5, 5), ZpTest::Rgba{52, 120, 198, 255})) << "the default button";
    EXPECT_TRUE(Near(inDialog(dialog->GetButton(1), 5, 5), ZpTest::Rgba{230, 233, 237, 255})) << "the second button";
    // Where the hidden third button would be, the colour of the dialog's body has to show.
    EXPECT_TRUE(Near(inDialog(dialog->GetButton(2), 5, 5), ZpTest::Rgba{248, 249, 250, 255})) << "no third button";
    EXPECT_TRUE(ZpTest::MatchesReference(shot, "tests/app/shell/golden/pellucor-dialog-window.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
    cairo_surface_destroy(shot);

    // The click needs screen coordinates: window, dialog and button origins plus half the button's
    // size. With the window at 200, 100 and the dialog at 80, -1 the button's own origin is offset
    // by 280, 99.
    const TRect<int> later = dialog->GetButton(1)->GetRect();
    const TPoint<int> click(content.x + dialog->GetRect().x + later.x + later.w / 2,
                            content.y + dialog->GetRect().y + later.y + later.h / 2);
    // With --sync xdotool waits until the pointer has moved, so the click can't be sent from the
    // old position.
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(click.x), std::to_string(click.y), "click", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return !log.results.empty(); }));
    // One more round gives a second, unwanted result the chance to arrive before the log is
    // compared with exactly one entry.
    Pump();
    EXPECT_EQ(log.results, std::vector<int>{1});
    EXPECT_EQ(dialog->GetParent(), window->GetRoot()) << "the listener decides what happens next";
    dialog->SetHost(nullptr);
}

TEST_F(DialogOnDisplay, EscapePressesTheLastButtonShownAndReturnTheFirst)
{
    VObjectRef<PellucorDialog> dialog(new PellucorDialog());
    dialog->SetHost(VObjectRef<VCtrl::Ctrl>(window->GetRoot()));
    ResultLog log;
    // Escape is expected to give the highest index among the buttons with a caption: 2 with three
    // buttons, 1 with two, 0 with one. Both Return keys give 0 even when three are shown.
    const struct {
        const char* second;
        const char* third;
        const char* key;
        int expected;
    } cases[] = {
        {"Discard", "Cancel", "Escape", 2}, {"Later...", "", "Escape", 1},        {"", "", "Escape", 0},
        {"Discard", "Cancel", "Return", 0}, {"Discard", "Cancel", "KP_Enter", 0},
    };
    ASSERT_TRUE(ShowFocused());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " with \"" + c.second + "\", \"" + c.third + "\"");
        dialog->SetMessage(12, "Zarn Pellucor", "Save the changes?", &log, "Save", c.second, c.third);
        dialog->ShowDialog();
        ControlsTest::Step(*window->GetRoot(), clock, 300);
        // The key goes to the window that holds the X focus, which is why ShowFocused has to
        // succeed before the loop.
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"key", c.key}));
        ASSERT_TRUE(PumpUntil([&] { return !log.results.empty(); }));
        EXPECT_EQ(log.results, std::vector<int>{c.expected});
        // A result left in the log would end the next PumpUntil at once and make the comparison
        // see two entries.
        log.results.clear();
        dialog->HideDialog();
        // Runs the slide-out to its end, so the next case starts from a hidden dialog.
        ControlsTest::Step(*window->GetRoot(), clock, 300);
    }
    dialog->SetHost(nullptr);
}

namespace {

// The name of the dialog's text box the native field is editing; empty while none is edited.
std::string EditedBox(DialogBase& dialog, GtkWidget* overlay)
{
    // The native entry doesn't know which control it stands for, so the two are matched by
    // position: the entry's top left corner in the overlay must equal the text box's absolute
    // origin.
    std::string edited;
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* child = children; child; child = child->next) {
        GtkWidget* entry = GTK_WIDGET(child->data);
        int x = -1;
        int y = -1;
        // The translation stands last because it also fills x and y, which the name loop compares.
        // An entry that is hidden or isn't the focus widget of its window is skipped before that.
        if (!GTK_IS_ENTRY(entry) || !gtk_widget_get_visible(entry) || !gtk_widget_is_focus(entry) ||
            !gtk_widget_translate_coordinates(entry, overlay, 0, 0, &x, &y))
            continue;
        for (const char* name : {"RootPath", "WebLocation", "UserText", "DownloadName", "ExecutableW64",
                                 "ExecutableW32", "ExecutableMac"}) {
            const VCtrl::Ctrl* box = VCtrl::FindNamedControl<VCtrl::CtrlTextBox>(&dialog, name).Get();
            if (box && box->GetAbsoluteRect().x == x && box->GetAbsoluteRect().y == y)
                edited = name;
        }
    }
    // GTK hands over the list but not the widgets in it, so the list alone is freed.
    g_list_free(children);
    return edited;
}

} // namespace

TEST_F(DialogOnDisplay, TabAndShiftTabMoveThroughTheFieldsAndAroundAndKeepWhatWasTyped)
{
    VObjectRef<DeveloperDialog> dialog(new DeveloperDialog());
    dialog->SetHost(VObjectRef<VCtrl::Ctrl>(window->GetRoot()));
    ASSERT_TRUE(ShowFocused());
    dialog->ShowDialog();
    ControlsTest::Step(*window->GetRoot(), clock, 300);
    GtkWidget* overlay = static_cast<GtkWidget*>(window->GetWindowHandle().contentView);
    // ASSERT_TRUE returns from the lambda and not from the test, so after a failed xdotool call
    // the step's own check still runs.
    const auto keys = [](std::vector<std::string> arguments) {
        // Puts the command and a 20 ms pause between keys in front: {"Tab"} becomes key --delay 20
        // Tab.
        arguments.insert(arguments.begin(), {"key", "--delay", "20"});
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(arguments));
    };

    // The rows build on each other and can't be reordered: "one" is typed into the field that the
    // first Tab reached, "two" into the next. Escape in the last row ends the editing, so
    // Shift+Tab starts from the dialog.
    const struct {
        std::vector<std::string> keys;
        const char* edited;
    } steps[] = {
        {{"Tab"}, "RootPath"}, // from the dialog: its first field
        {{"o", "n", "e", "Tab"}, "WebLocation"},
        {{"t", "w", "o", "shift+Tab"}, "RootPath"},
        {{"shift+Tab"}, "ExecutableMac"},           // back around
        {{"Tab"}, "RootPath"},                      // and forward around
        {{"Escape", "shift+Tab"}, "ExecutableMac"}, // from the dialog again: its last field
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("to ") + step.edited);
        keys(step.keys);
        // The message is built only on failure and then names the box that was really being
        // edited.
        EXPECT_TRUE(PumpUntil([&] { return EditedBox(*dialog, overlay) == step.edited; }))
            << "edited: \"" << EditedBox(*dialog, overlay) << "\"";
    }
    // What was typed before Tab and Shift+Tab stays in its field.
    EXPECT_EQ(dialog->GetRootPathBox()->GetText().Str(), "one");
    EXPECT_EQ(dialog->GetWebLocationBox()->GetText().Str(), "two");
    keys({"Escape"});
    dialog->SetHost(nullptr);
}
