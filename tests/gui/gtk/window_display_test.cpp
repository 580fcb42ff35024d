// Windows on a real display: VWindows on the test's own Xvfb, driven by xdotool as a user would.
// Where the window lands and what it shows, pointer and key input as root calls, resizing and
// its minimum, closing, keys that reach the root before the menus, and the cursor of a hovered
// control.

#include "gui/core/CtrlRoot.h"
#include "gui/core/StandardCursors.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/gtk/NativeCursor.h"
#include "gui/gtk/RootView.h"
#include "gui/gtk/SMenuBar.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/VWindowDelegate.h"
#include "gui/gtk/WindowBackEnd.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

// From <gdk/gdkx.h>, whose X11 macros ("None") break GoogleTest's headers.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

using namespace VCtrl;
using ZpTest::Pump;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

using Journal = std::vector<std::string>;

// Gives "x,y", the form used in journal entries and failure messages; sizes are passed as points
// to share it.
std::string Text(const TPoint<int>& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// Writes every callback into one journal, so tests can check the order of events as well as their
// presence.
struct RecordingDelegate : VWindowDelegate {
    void WindowActivated(VWindow*) override { journal.emplace_back("activated"); }
    void WindowDeactivated(VWindow*) override { journal.emplace_back("deactivated"); }
    void WindowResized(const TSize<int>& size, VWindow* window) override
    {
        journal.push_back("resized " + Text(TPoint<int>(size.w, size.h)));
        // Read during the callback, because the live resize ends by itself soon after and a later
        // look would find it over.
        resizedInLiveResize = window->GetRoot()->IsInLiveResize();
    }
    // The comma records the question first and then answers with allowClose, so refused requests
    // are in the journal too.
    bool WindowShouldClose(VWindow*) override { return journal.emplace_back("should close"), allowClose; }
    void WindowOpened(VWindow*) override { journal.emplace_back("opened"); }
    void MenuCommand(VWindow*, int commandId) override { journal.push_back("menu " + std::to_string(commandId)); }

    bool Saw(const std::string& entry) const
    {
        // Matches whole entries only: "resized 900" would not find "resized 900,700".
        return std::find(journal.begin(), journal.end(), entry) != journal.end();
    }

    Journal journal;
    // Closing is refused unless a test allows it.
    bool allowClose = false;
    bool resizedInLiveResize = false;
};

// A control over the whole root that writes down the button, wheel and key calls it gets, with
// the point in its own coordinates and the key flags, and takes them (keys only those listed).
class InputProbe : public Ctrl {
public:
    bool OnMouseLButtonDown(const TPoint<int>& p, int f) override { return Note("LDown", p, f); }
    bool OnMouseLButtonUp(const TPoint<int>& p, int f) override { return Note("LUp", p, f); }
    bool OnMouseLButtonDblClick(const TPoint<int>& p, int f) override { return Note("LDouble", p, f); }
    bool OnMouseRButtonDown(const TPoint<int>& p, int f) override { return Note("RDown", p, f); }
    bool OnMouseRButtonUp(const TPoint<int>& p, int f) override { return Note("RUp", p, f); }
    // Only the sign of delta is recorded, so the expected entries do not depend on the size of a
    // wheel step.
    bool OnMouseWheel(const TPoint<int>& p, int f, float delta) override
    {
        return Note(delta > 0 ? "Wheel+1" : "Wheel-1", p, f);
    }
    // The key is written down whether or not it is taken. The result tells the caller whether it
    // was used; a key not in takenKeys is left for others, such as the menu accelerators.
    bool OnKeyDown(int key, int f) override
    {
        journal.push_back("KeyDown " + std::to_string(key) + " f" + std::to_string(f));
        return takenKeys.count(key) > 0;
    }
    bool OnKeyUp(int key, int f) override
    {
        journal.push_back("KeyUp " + std::to_string(key) + " f" + std::to_string(f));
        return takenKeys.count(key) > 0;
    }

    Journal journal;
    // Virtual-key numbers; for letters these are the capitals, so 'L' stands for 76.
    std::set<int> takenKeys;

private:
    // Writes, for example, "LDown 400,300 f0" and always returns true, so the probe takes every
    // pointer call it gets.
    bool Note(const char* what, const TPoint<int>& p, int flags)
    {
        journal.push_back(std::string(what) + " " + Text(p) + " f" + std::to_string(flags));
        return true;
    }
};

// Shows the standard cursor 4 while the pointer is over it, as a splitter bar does.
class ResizeBar : public Ctrl {
public:
    bool OnMouseEnter() override
    {
        // Sets the cursor only on entering; going back to the arrow when the pointer leaves is not
        // done here.
        ShowStandardCursor(kLeftRightResizeCursor);
        return true;
    }
};

struct Pixel {
    // Plain ints rather than bytes, so that -1 can mark a point that could not be read.
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

// Lets GoogleTest print colours in its failure messages; it finds this by the type's namespace.
std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "rgb(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// What the screen shows at a point.
Pixel ScreenPixel(const TPoint<int>& point)
{
    // Reads one pixel of the root window, that is, what the X server really shows, not what a
    // widget believes it has drawn.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), point.x, point.y, 1, 1);
    // No real colour equals this value, so a wait for a colour simply tries again.
    if (!shot)
        return {-1, -1, -1};
    const guchar* data = gdk_pixbuf_get_pixels(shot);
    // The bytes are copied out before the pixbuf that owns them is released.
    const Pixel pixel{data[0], data[1], data[2]};
    g_object_unref(shot);
    return pixel;
}

bool Xdotool(const std::vector<std::string>& arguments) { return XvfbDisplay::Get().Xdotool(arguments); }

// A VWindow made as the application makes its main window, with a recording delegate.
class TestWindow {
public:
    // A minimum of -1 in both parts means none. The delegate is set before Create(), so nothing
    // reported during creation is lost.
    explicit TestWindow(const TRect<int>& rect, const TSize<int>& minimum = TSize<int>(-1, -1)) : window(new VWindow())
    {
        window->SetDelegate(&delegate);
        VWindowAttributes attributes;
        attributes.Set("Zarn Pellucor", 0, rect, minimum);
        created = window->Create(attributes, false);
    }
    ~TestWindow()
    {
        // The window is released here, while the delegate still exists, and the pump then lets GTK
        // finish its pending work before the next window is made.
        window.Reset();
        Pump();
    }

    CtrlRoot& Root() const { return *window->GetRoot(); }
    GtkWidget* Native() const { return static_cast<GtkWidget*>(window->GetWindowHandle().window); }
    GtkWidget* Content() const { return static_cast<GtkWidget*>(window->GetWindowHandle().contentView); }
    // The widget the root draws in and takes input from. The cast is unchecked, so the root's
    // native view must be a Pellucor_RootView.
    GtkWidget* Area() const { return dynamic_cast<Pellucor_RootView*>(Root().GetNativeView())->GetWidget(); }
    // Asks GTK for the size it really gave the content, independently of what VWindow reports.
    TSize<int> ContentAllocation() const
    {
        return TSize<int>(gtk_widget_get_allocated_width(Content()), gtk_widget_get_allocated_height(Content()));
    }
    // A point of the content on the screen.
    TPoint<int> OnScreen(int x, int y) const { return TPoint<int>(window->GetRect().x + x, window->GetRect().y + y); }

    // Shows the window and gives it the keyboard focus (there is no window manager to do it),
    // with the pointer over the content.
    bool ShowFocused()
    {
        // Waits until the drawing widget is mapped: the steps below need a native window that is
        // on the screen.
        if (!window->Show() || !PumpUntil([this] { return gtk_widget_get_mapped(Area()) != FALSE; }))
            return false;
        // Close to the content's top left corner, away from the points the tests use, so that
        // their first synchronised move is a real one.
        const TPoint<int> inside = OnScreen(5, 5);
        Xdotool({"mousemove", std::to_string(inside.x), std::to_string(inside.y)});
        gdk_window_focus(gtk_widget_get_window(Native()), GDK_CURRENT_TIME);
        // Focus arrives later as an event; keys sent before that could be lost.
        return PumpUntil([this] { return gtk_window_is_active(GTK_WINDOW(Native())) != FALSE; });
    }

    // Runs xdotool at a content point: moves the pointer there, then the given arguments. The
    // point must differ from the pointer's: "--sync" waits long for a move that never comes.
    bool At(int x, int y, const std::vector<std::string>& arguments) const
    {
        const TPoint<int> point = OnScreen(x, y);
        std::vector<std::string> all{"mousemove", "--sync", std::to_string(point.x), std::to_string(point.y)};
        // The move and the actions go into one xdotool call, which runs them in order, so a click
        // cannot happen before the pointer has arrived.
        all.insert(all.end(), arguments.begin(), arguments.end());
        return Xdotool(all);
    }

    // Declared before the window and so destroyed after it; the window keeps a pointer to it.
    RecordingDelegate delegate;
    VObjectRef<VWindow> window;
    bool created = false;
};

// Gives the window a menu bar of one menu, "Products", with the items.
void GiveProductsMenu(SMenuBar& bar, TestWindow& test, std::vector<MenuItemDescription> items)
{
    // The bar keeps a plain pointer to the window, so callers declare the bar after the TestWindow
    // and it is destroyed first.
    bar.window = test.window.Get();
    bar.menus.resize(1);
    bar.menus[0].title = "Products";
    bar.menus[0].items = std::move(items);
    bar.Create();
}

class WindowOnDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The display must be running before GTK is initialised, since that is when GTK opens it.
        // The library comes last, after the window classes have been registered.
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
        RegisterWindowBackEndClasses();
        VCtrl::InitializeLibrary();
    }
    static void TearDownTestSuite() { VCtrl::UninitializeLibrary(); }
};

constexpr Pixel kRed{220, 40, 30};
constexpr Pixel kBlue{30, 60, 200};

// Fill and border get the same colour, so even the outermost pixels of the panel can be checked
// against it. The parent must already exist; the returned reference lets the test change the panel
// later.
VObjectRef<CtrlPanel> ColouredPanel(Ctrl& parent, const TRect<int>& bounds, const Pixel& colour)
{
    VObjectRef<CtrlPanel> panel = CtrlPanel::New();
    panel->SetBounds(bounds);
    const SColour fill(colour.r, colour.g, colour.b);
    panel->SetStyleColour(CtrlStyle::kColFill, fill);
    panel->SetStyleColour(CtrlStyle::kColBorder, fill);
    parent.AddChild(panel);
    return panel;
}

} // namespace

TEST_F(WindowOnDisplay, ACentredWindowShowsItsTreeWhereTheRootPutsIt)
{
    // The position asked for is 0,0, so the place found below can come only from CenterOnScreen().
    TestWindow test(TRect<int>(0, 0, 1150, 600));
    ASSERT_TRUE(test.created);
    EXPECT_EQ(test.Root().GetRect(), TRect<int>(0, 0, 1150, 600));
    VObjectRef<CtrlPanel> panel = ColouredPanel(test.Root(), TRect<int>(100, 50, 200, 120), kRed);

    test.window->CenterOnScreen();
    ASSERT_TRUE(test.ShowFocused());
    // Equal margins on a 1440 by 900 screen: (1440 - 1150) / 2 = 145 and (900 - 600) / 2 = 150.
    EXPECT_EQ(test.window->GetScreenPosition(), TPoint<int>(145, 150));
    EXPECT_TRUE(test.window->IsVisible());
    ASSERT_TRUE(PumpUntil([&] { return test.window->GetRect().x == 145; }));
    EXPECT_EQ(test.window->GetRect(), TRect<int>(145, 150, 1150, 600)) << "no menus: the content is the window";
    // Without a window manager the focus may come and go while the window maps; each change is
    // reported twice (keyboard focus, main window). Wait for it to settle on the window.
    ASSERT_TRUE(PumpUntil([&] {
        // At least three entries: "opened" and one activation reported twice. The last entry and
        // GTK's own state must agree before the journal is examined.
        return test.delegate.journal.size() >= 3 && test.delegate.journal.back() == "activated" &&
               gtk_window_is_active(GTK_WINDOW(test.Native()));
    }));
    EXPECT_EQ(test.delegate.journal.front(), "opened");
    EXPECT_EQ(test.delegate.journal.back(), "activated");
    // After "opened" at index 0 the entries come in equal pairs, at 1 and 2, 3 and 4 and so on.
    for (size_t i = 1; i + 1 < test.delegate.journal.size(); i += 2)
        EXPECT_EQ(test.delegate.journal[i], test.delegate.journal[i + 1]) << i;
    // One "opened" plus whole pairs always gives an odd count; an even one would mean a change
    // reported only once.
    EXPECT_EQ(test.delegate.journal.size() % 2, 1u);

    // Inside the panel's corners, and just outside them.
    const TPoint<int> inside[] = {test.OnScreen(100, 50), test.OnScreen(299, 169), test.OnScreen(200, 110)};
    // The panel starts at 100,50 and is 200 by 120, so its last pixel is 299,169. Waiting on the
    // first point is enough, as the others are drawn with it.
    ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(inside[0]) == kRed; })) << ScreenPixel(inside[0]);
    for (const TPoint<int>& point : inside)
        EXPECT_EQ(ScreenPixel(point), kRed) << Text(point);
    // One pixel left of the panel, one right of it and one below it, where an error of one in
    // position or size would show.
    for (const TPoint<int>& point : {test.OnScreen(99, 50), test.OnScreen(300, 169), test.OnScreen(200, 170)})
        EXPECT_NE(ScreenPixel(point), kRed) << Text(point);

    // A change in the tree reaches the screen through the timer's redraw requests.
    const SColour blue(kBlue.r, kBlue.g, kBlue.b);
    panel->SetStyleColour(CtrlStyle::kColFill, blue);
    panel->SetStyleColour(CtrlStyle::kColBorder, blue);
    panel->Invalidate();
    // Drawing happens later from the event loop, so the new colour has to be waited for.
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(inside[2]) == kBlue; })) << ScreenPixel(inside[2]);
}

TEST_F(WindowOnDisplay, PointerAndKeysReachTheRootAsOneCallEach)
{
    TestWindow test(TRect<int>(0, 0, 800, 500));
    VObjectRef<InputProbe> probe(new InputProbe());
    probe->SetBounds(TRect<int>(0, 0, 800, 500));
    test.Root().AddChild(probe);
    // Key calls go to the focused control; without this the last step would record nothing.
    test.Root().SetFocus(probe);
    ASSERT_TRUE(test.ShowFocused());

    struct Step {
        const char* what;
        int x, y;
        std::vector<std::string> xdotool;
        Journal expected;
    };
    // Every step uses a new point, as At() needs a real move. In the expected entries f0 means no
    // modifier and f2 is the flag that comes with Super, which also turns the left button into a
    // right press.
    const Step steps[] = {
        {"a click", 400, 300, {"click", "1"}, {"LDown 400,300 f0", "LUp 400,300 f0"}},
        {"a double click: the second press is the double click, its release is not reported",
         100,
         200,
         {"click", "--repeat", "2", "--delay", "80", "1"},
         {"LDown 100,200 f0", "LUp 100,200 f0", "LDouble 100,200 f0"}},
        {"Super-click: a right press and release",
         600,
         100,
         {"keydown", "super", "click", "1", "keyup", "super"},
         {"RDown 600,100 f2", "RUp 600,100 f2"}},
        {"the right button", 300, 50, {"click", "3"}, {"RDown 300,50 f0", "RUp 300,50 f0"}},
        {"the wheel up and down", 250, 250, {"click", "4", "click", "5"}, {"Wheel+1 250,250 f0", "Wheel-1 250,250 f0"}},
        {"a key: its virtual-key number", 260, 260, {"key", "a"}, {"KeyDown 65 f0", "KeyUp 65 f0"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Drops whatever the previous step left, so each step is compared with its own calls only.
        probe->journal.clear();
        ASSERT_TRUE(test.At(step.x, step.y, step.xdotool));
        EXPECT_TRUE(PumpUntil([&] { return probe->journal.size() >= step.expected.size(); }));
        // The wait ends as soon as enough calls have come; this further pump gives surplus ones,
        // such as a second release, the chance to show up and fail the comparison.
        Pump();
        EXPECT_EQ(probe->journal, step.expected);
    }
}

TEST_F(WindowOnDisplay, ResizingReportsTheContentSizeDuringALiveResize)
{
    TestWindow test(TRect<int>(0, 0, 1000, 640));
    ASSERT_TRUE(test.ShowFocused());
    EXPECT_FALSE(test.delegate.Saw("resized 1000,640")) << "showing at the asked size is no resize";

    // The X window exists only once the widget is realised, so its id is taken after showing.
    const unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(test.Native()));
    // Resizes from outside the process, so the window learns of it through an event, as it would
    // from a user, and not through its own calls.
    ASSERT_TRUE(Xdotool({"windowsize", std::to_string(xid), "900", "700"}));
    ASSERT_TRUE(PumpUntil([&] { return test.delegate.Saw("resized 900,700"); }));
    EXPECT_EQ(test.window->GetRect().w, 900);
    EXPECT_EQ(test.window->GetRect().h, 700);
    EXPECT_TRUE(test.delegate.resizedInLiveResize);
    // The flag clears some time after the last size change, not with it, hence the wait.
    EXPECT_TRUE(PumpUntil([&] { return !test.Root().IsInLiveResize(); })) << "the series settles";
    // The root keeps its bounds: sizing it is the owner's part.
    EXPECT_EQ(test.Root().GetRect(), TRect<int>(0, 0, 1000, 640));
}

TEST_F(WindowOnDisplay, TheMinimumSizeAppliesToTheContentUnlessAPartIsMinusOne)
{
    struct Case {
        TSize<int> minimum;
        TSize<int> content;
    };
    // All three cases ask for 300 by 200. With 700 by 450 the content is held at that size; a -1
    // in either part drops the whole minimum, so 700 is not enforced on its own either.
    const Case cases[] = {{{700, 450}, {700, 450}}, {{700, -1}, {300, 200}}, {{-1, 450}, {300, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(TPoint<int>(c.minimum.w, c.minimum.h)));
        TestWindow test(TRect<int>(0, 0, 800, 500), c.minimum);
        ASSERT_TRUE(test.ShowFocused());
        // Goes through GTK's own resize call, which respects the size limits set on the window.
        gtk_window_resize(GTK_WINDOW(test.Native()), 300, 200);
        EXPECT_TRUE(PumpUntil([&] { return test.ContentAllocation() == c.content; }))
            << Text(TPoint<int>(test.ContentAllocation().w, test.ContentAllocation().h));
    }
}

TEST_F(WindowOnDisplay, ClosingAsksTheDelegateFirst)
{
    TestWindow test(TRect<int>(0, 0, 640, 400));
    ASSERT_TRUE(test.ShowFocused());
    test.delegate.allowClose = false;
    // GTK delivers the close request from the event loop, so the question is asked only while
    // pumping.
    gtk_window_close(GTK_WINDOW(test.Native()));
    ASSERT_TRUE(PumpUntil([&] { return test.delegate.Saw("should close"); }));
    // Gives a hide that wrongly followed the refusal time to happen before visibility is checked.
    Pump();
    EXPECT_TRUE(gtk_widget_get_visible(test.Native())) << "the delegate kept it open";
    EXPECT_TRUE(test.window->IsVisible());

    // Clears the refused request, so the count below covers the second one alone.
    test.delegate.journal.clear();
    test.delegate.allowClose = true;
    gtk_window_close(GTK_WINDOW(test.Native()));
    ASSERT_TRUE(PumpUntil([&] { return !gtk_widget_get_visible(test.Native()); }));
    // Asked once; going out of sight may also take the focus away.
    EXPECT_EQ(test.delegate.journal.front(), "should close");
    EXPECT_EQ(std::count(test.delegate.journal.begin(), test.delegate.journal.end(), "should close"), 1);
    EXPECT_FALSE(test.window->IsVisible());
    // The window stays the VWindow's: it shows again.
    EXPECT_TRUE(test.window->Show());
    // Mapped again means that closing only hid the native window and did not destroy it.
    EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(test.Native()) != FALSE; }));
}

TEST_F(WindowOnDisplay, KeysReachTheRootBeforeTheMenus)
{
    TestWindow test(TRect<int>(0, 0, 640, 400));
    VObjectRef<InputProbe> probe(new InputProbe());
    probe->SetBounds(TRect<int>(0, 0, 640, 400));
    // The probe claims L and leaves O alone, which gives one key for each path.
    probe->takenKeys = {'L'};
    test.Root().AddChild(probe);
    test.Root().SetFocus(probe);

    SMenuBar bar;
    GiveProductsMenu(bar, test,
                     {{"Open Download Ticket", 1011, 'O', false, true}, {"Products", 1003, 'L', false, true}});
    ASSERT_TRUE(test.ShowFocused());
    // The menu bar takes its height from outside the content, which must keep the size asked for.
    EXPECT_GT(gtk_widget_get_allocated_height(test.window->GetMenuBar()), 0);
    EXPECT_EQ(test.ContentAllocation(), TSize<int>(640, 400)) << "the content keeps its size below the menu bar";

    // Ctrl is the Command flag (8). The root does not take Ctrl+O: the menu does.
    ASSERT_TRUE(Xdotool({"key", "ctrl+o"}));
    ASSERT_TRUE(PumpUntil([&] { return test.delegate.Saw("menu 1011"); }));
    // 79 is 'O': the probe saw the key although it did not take it. As this is the first entry,
    // the press of Ctrl itself was not reported.
    EXPECT_EQ(probe->journal.front(), "KeyDown 79 f8");
    // The focused control takes Ctrl+L: its menu item hears nothing. The key after it shows that
    // the keys were read.
    ASSERT_TRUE(Xdotool({"key", "ctrl+l", "ctrl+o"}));
    // Keys are handled in order, so once the second Ctrl+O has arrived, Ctrl+L has been dealt with
    // and the missing "menu 1003" is a real result and not an early look.
    ASSERT_TRUE(PumpUntil(
        [&] { return std::count(test.delegate.journal.begin(), test.delegate.journal.end(), "menu 1011") == 2; }));
    EXPECT_FALSE(test.delegate.Saw("menu 1003"));
    // 76 is 'L': the key did reach the probe, once, so it was taken there and not lost on the way.
    EXPECT_TRUE(std::count(probe->journal.begin(), probe->journal.end(), "KeyDown 76 f8") == 1);
}

TEST_F(WindowOnDisplay, HoveringAControlShowsItsCursorOnTheRootViewsWindow)
{
    TestWindow test(TRect<int>(0, 0, 640, 400));
    VObjectRef<ResizeBar> bar(new ResizeBar());
    // Covers x from 300 to 307 over the full height, so 303 lies on it and 100 well outside.
    bar->SetBounds(TRect<int>(300, 0, 8, 400));
    test.Root().AddChild(bar);
    ASSERT_TRUE(test.ShowFocused());

    // The cursor is checked on the root view's own GdkWindow, not on the top-level window's.
    GdkWindow* area = gtk_widget_get_window(test.Area());
    GdkDisplay* display = gdk_window_get_display(area);
    // The checks compare cursor pointers, so they hold only if the view sets the same objects that
    // Realise returns here for this display.
    GdkCursor* resize = NativeCursor::Named("ew-resize")->Realise(display);
    GdkCursor* arrow = NativeCursor::Named("default")->Realise(display);
    ASSERT_NE(resize, nullptr);
    // With no further arguments this only moves the pointer.
    ASSERT_TRUE(test.At(303, 200, {}));
    EXPECT_TRUE(PumpUntil([&] { return gdk_window_get_cursor(area) == resize; }));
    ASSERT_TRUE(test.At(100, 200, {}));
    EXPECT_TRUE(PumpUntil([&] { return gdk_window_get_cursor(area) == arrow; })) << "leaving it shows the arrow";
}

namespace {

// Writes down every warning and critical GTK and GDK log while it lives.
class GtkComplaints {
public:
    GtkComplaints()
    {
        for (const char* domain : kDomains)
            m_handlers.push_back(g_log_set_handler(domain, kLevels, &GtkComplaints::Note, this));
    }
    ~GtkComplaints()
    {
        // Ids were stored in the order of kDomains, and GLib needs the matching domain to remove
        // each one.
        for (size_t i = 0; i < m_handlers.size(); ++i)
            g_log_remove_handler(kDomains[i], m_handlers[i]);
    }

    std::vector<std::string> lines;

private:
    static constexpr const char* kDomains[] = {"Gtk", "Gdk"};
    // The fatal and recursion flags are included because GLib hands such messages only to handlers
    // that ask for them.
    static constexpr GLogLevelFlags kLevels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                                                          G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);

    // Static because GLib calls it as a plain C function; the object comes back through the user
    // data.
    static void Note(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self)
    {
        static_cast<GtkComplaints*>(self)->lines.push_back(std::string(domain) + ": " + message);
    }

    std::vector<guint> m_handlers;
};

} // namespace

TEST_F(WindowOnDisplay, SizingTheWindowToExtremesAsksGtkForNothingBelowItsMinimum)
{
    TestWindow test(TRect<int>(0, 0, 640, 400), TSize<int>(300, 200));
    SMenuBar bar;
    GiveProductsMenu(bar, test, {{"Open Download Ticket", 1011, 'O', false, true}});
    ASSERT_TRUE(test.ShowFocused());

    // Created only after the window is shown, so it hears just what the resizing below causes.
    GtkComplaints complaints;
    GdkWindow* native = gtk_widget_get_window(test.Native());
    // The window is taller than its content by this much, and it depends on the theme, so it is
    // measured rather than written as a number.
    const int barHeight = gtk_widget_get_allocated_height(test.window->GetMenuBar());
    ASSERT_GT(barHeight, 0);
    struct Case {
        // Used as both width and height of the whole window, menu bar included.
        int size;
        TSize<int> content;
    };
    // Below the minimum the window is sized back to it.
    const Case cases[] = {
        {1, {300, 200}}, {5000, {5000, 5000 - barHeight}}, {1, {300, 200}}, {640, {640, 640 - barHeight}}};
    // The cases run on one window, so shrinking from 5000 back to 1 is covered as well as the
    // first step down.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string size = std::to_string(c.size);
        ASSERT_TRUE(Xdotool({"windowsize", std::to_string(gdk_x11_window_get_xid(native)), size, size}));
        EXPECT_TRUE(PumpUntil([&] { return test.ContentAllocation() == c.content; }))
            << Text(TPoint<int>(test.ContentAllocation().w, test.ContentAllocation().h));
        // The content can already be right while the native window still has the size xdotool gave
        // it; this checks that the window itself was brought back too, for size 1 to 300 by 200
        // plus the bar.
        EXPECT_TRUE(PumpUntil([&] {
            return gdk_window_get_width(native) == c.content.w &&
                   gdk_window_get_height(native) == c.content.h + barHeight;
        })) << gdk_window_get_width(native)
            << "x" << gdk_window_get_height(native);
    }
    EXPECT_EQ(complaints.lines, std::vector<std::string>{});
}

TEST_F(WindowOnDisplay, MovingOrResizingTheWindowClosesItsPopupsAndMenus)
{
    TestWindow test(TRect<int>(100, 100, 640, 400));
    SMenuBar bar;
    GiveProductsMenu(bar, test, {{"Open Download Ticket", 1011, 'O', false, true}});

    int closedOutside = 0;
    // Opens a red popup inside a focus panel that covers the whole root, and counts each loss of
    // focus the panel reports. The returned reference keeps the popup alive after it is closed, so
    // its missing parent can still be checked.
    const auto openPopup = [&] {
        VObjectRef<CtrlFocusPanel> modal = CtrlFocusPanel::Create();
        modal->Setup(0, test.Root().GetLocalRect(), &test.Root(), nullptr);
        VObjectRef<CtrlPanel> popup = ColouredPanel(*modal, TRect<int>(50, 50, 100, 80), kRed);
        modal->SetPopup(VObjectRef<Ctrl>(popup.Get()));
        modal->SetEventHandler(CtrlEvent::eFocusLost, [&](const CtrlEvent&) { ++closedOutside; });
        return popup;
    };
    {
        SCOPED_TRACE("a popup opened before the window shows stays through the showing");
        VObjectRef<CtrlPanel> early = openPopup();
        ASSERT_TRUE(test.ShowFocused());
        // The condition never holds, so this pumps for the full 200 ms and gives late size or
        // position events from showing time to arrive.
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_NE(early->GetParent(), nullptr);
        EXPECT_EQ(closedOutside, 0);
        // Clears the surviving popup, so the cases below start from a root without children.
        CtrlFocusPanel::DismissAllIn(test.Root());
    }
    GdkWindow* native = gtk_widget_get_window(test.Native());
    const unsigned long xid = gdk_x11_window_get_xid(native);
    struct Change {
        const char* what;
        std::vector<std::string> xdotool;
    };
    // Both differ from the current state, 100,100 and 640 by 400, so each causes a real change.
    const Change changes[] = {
        {"moved", {"windowmove", std::to_string(xid), "180", "130"}},
        {"resized", {"windowsize", std::to_string(xid), "700", "500"}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Starts from zero, so neither the dismissal above nor the previous case adds to this
        // count.
        closedOutside = 0;
        VObjectRef<CtrlPanel> popup = openPopup();
        Pump();
        ASSERT_NE(popup->GetParent(), nullptr);
        ASSERT_TRUE(Xdotool(change.xdotool));
        EXPECT_TRUE(PumpUntil([&] { return popup->GetParent() == nullptr; }));
        EXPECT_EQ(closedOutside, 1) << "the owner hears of it as of a press outside";
        // The focus panel was the root's only child, so zero shows that it went along with its
        // popup.
        EXPECT_EQ(test.Root().GetChildCount(), 0) << "the focus panel goes too";
    }

    // GTK's menu of the menu bar, opened by a click on its title.
    GList* titles = gtk_container_get_children(GTK_CONTAINER(test.window->GetMenuBar()));
    ASSERT_NE(titles, nullptr);
    // The first child is the Products title; its submenu is the menu widget that must open and
    // close.
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles->data));
    int titleX = 0;
    int titleY = 0;
    // Turns a point 5,5 inside the title into window coordinates; adding the window's origin then
    // gives the screen position to click.
    gtk_widget_translate_coordinates(GTK_WIDGET(titles->data), test.Native(), 5, 5, &titleX, &titleY);
    // Frees only the list; the widgets belong to the menu bar.
    g_list_free(titles);
    int originX = 0;
    int originY = 0;
    // Read now, because the window was moved and resized by the cases above.
    gdk_window_get_origin(native, &originX, &originY);
    ASSERT_TRUE(
        Xdotool({"mousemove", std::to_string(originX + titleX), std::to_string(originY + titleY), "click", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(menu) != FALSE; }));
    // Back from 180,130 to another place, so the window really moves while its menu is open.
    ASSERT_TRUE(Xdotool({"windowmove", std::to_string(xid), "120", "110"}));
    EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(menu) == FALSE; }));
}
