// The native edit fields on the test's own display: a window whose overlay hosts a root's two
// GtkEntry fields, text boxes in that root, and xdotool typing. Return, Escape, Tab and
// Shift+Tab with a tab handler, the focus leaving by either rule, Ctrl+Z, the password field's
// bullets and clipboard, and where the field lies.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "foundation/core/VFoundationLibrary.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/TextBoxTabHandler.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/gtk/EditFieldRules.h"
#include "gui/gtk/GtkEditBox.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/WindowBackEnd.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/gui/TestFonts.h"

using namespace VCtrl;
using VFoundation::SString;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

// Checks text editing from the plain rules for placing, colouring and undoing up to real key
// presses in a real window. The rule tests need no window; the EditBoxes tests open GTK once on a
// virtual display and get a fresh, focused window each. There StartEdit or a click lays a GtkEntry
// over a text box, xdotool types into it, and the outcome is read back from the box's text and
// from the journal of its events. A test must wait for Editing() before it types, because the keys
// go to whatever holds the focus.
TEST(EditFieldRules, LowFieldsGrowToTwentyTwoAroundTheirMiddle)
{
    // The height is 6 short of 22, and half of that goes above: 100 - 3 = 97.
    EXPECT_EQ(PlaceEditField(TRect<int>(10, 100, 80, 16), 1.0), TRect<int>(10, 97, 80, 22));
    // One pixel short: half of 1 is 0 in whole pixels, so the top stays and the pixel is added
    // below.
    EXPECT_EQ(PlaceEditField(TRect<int>(10, 100, 80, 21), 1.0), TRect<int>(10, 100, 80, 22));
    EXPECT_EQ(PlaceEditField(TRect<int>(10, 100, 80, 30), 1.0), TRect<int>(10, 100, 80, 30));
    // The scale applies to position and size alike; at 30 high the minimum plays no part.
    EXPECT_EQ(PlaceEditField(TRect<int>(10, 100, 80, 30), 2.0), TRect<int>(20, 200, 160, 60));
}

// A German LC_NUMERIC would print 0,502, and the comma would split the CSS value into one argument
// too many. The alpha is 128 / 255 = 0.50196, rounded to three places.
TEST(EditFieldRules, ColoursReachTheCssWithADecimalPointInEveryLocale)
{
    ZpTest::GermanLocale german(LC_NUMERIC);
    // Without the locale installed the comma could not show up, so a pass would prove nothing.
    if (!german.IsActive())
        GTEST_SKIP() << german.WhyNot();
    EXPECT_EQ(CssRgba(SColour(1, 2, 3, 128)), "rgba(1,2,3,0.502)");
    EXPECT_EQ(CssRgba(SColour(255, 255, 255, 255)), "rgba(255,255,255,1.000)");
}

// Reset sets the text the edit began with, and Record takes the whole text after a change. Undo
// and Redo return the text to show, or nullopt at either end.
TEST(EditFieldRules, UndoStepsBackAndRedoForwardUntilANewChange)
{
    EditUndoStack undo;
    undo.Reset("a");
    undo.Record("ab");
    undo.Record("abc");
    EXPECT_EQ(undo.Undo(), "ab");
    EXPECT_EQ(undo.Undo(), "a");
    EXPECT_EQ(undo.Undo(), std::nullopt);
    EXPECT_EQ(undo.Redo(), "ab");
    // Recorded while "abc" was still open to redo, this drops it. The texts are now a, ab, abX, so
    // the next undo gives "ab".
    undo.Record("abX");
    EXPECT_EQ(undo.Redo(), std::nullopt);
    EXPECT_EQ(undo.Undo(), "ab");
}

// Writes down the events of the boxes it hears as "<name> <type in hex>".
struct Journal : ICtrlListener {
    void HandleControlEvent(const CtrlEvent& event) override
    {
        char type[16];
        std::snprintf(type, sizeof type, "%x", event.GetType());
        lines.push_back(event.GetSource()->GetName().Str() + " " + type);
    }
    // The tests never clear this, so later expectations repeat the earlier lines. That also proves
    // that nothing further was sent in between.
    std::vector<std::string> lines;
};

// A real window with its root view; its root's fields lie in the window's content overlay.
class EditWindow {
public:
    EditWindow()
    {
        m_window = VObjectRef<VWindow>(new VWindow());
        VWindowAttributes attributes;
        attributes.Set("Zarn Pellucor", 0, TRect<int>(0, 0, 400, 300), TSize<int>(-1, -1));
        // A constructor cannot report failure, so the result is kept for ShowFocused to return.
        m_created = m_window->Create(attributes, false);
        root = VObjectRef<CtrlRoot>(m_window->GetRoot());
    }
    // Both references go before the pump, which lets GTK finish the work left over from closing,
    // so that it does not run into the next test's window.
    ~EditWindow()
    {
        root.Reset();
        m_window.Reset();
        ZpTest::Pump();
    }

    // False if the window was not created, shown or made active in time. The wait for mapping
    // comes before the focus request because X refuses the focus to a window that is not viewable.
    bool ShowFocused()
    {
        if (!m_created || !m_window->Show() || !PumpUntil([this] { return gtk_widget_get_mapped(Native()) != FALSE; }))
            return false;
        // Parks the pointer at content point 300, 250, clear of the boxes the tests place, so that
        // it does not rest on one of them.
        XvfbDisplay::Get().Xdotool(
            {"mousemove", std::to_string(m_window->GetRect().x + 300), std::to_string(m_window->GetRect().y + 250)});
        gdk_window_focus(gtk_widget_get_window(Native()), GDK_CURRENT_TIME);
        if (!PumpUntil([this] { return gtk_window_is_active(GTK_WINDOW(Native())) != FALSE; }))
            return false;
        PumpUntil([] { return false; }, std::chrono::milliseconds(200)); // let the focus settle
        return true;
    }

    // The skin is read into the box before Setup places it in the root, and its attributes choose
    // the variant under test, such as a password box. The name given here starts the box's journal
    // lines.
    VObjectRef<CtrlTextBox> AddBox(const char* name, const TRect<int>& rect, const char* skin = "<CtrlTextBox/>")
    {
        VObjectRef<CtrlTextBox> box = CtrlTextBox::New();
        VFoundation::SerializationNode node("CtrlTextBox", "", 1);
        VFoundation::LoadXMLString(skin, &node);
        box->Serialize(&node, VFoundation::kSerializeLoad);
        box->Setup(0, rect, root, nullptr);
        box->SetName(name);
        // Everything but the keys and the mouse.
        box->AddListener(&journal, 0xFFFFFFFFu & ~static_cast<unsigned>(CtrlEvent::eCharacter) &
                                       ~static_cast<unsigned>(CtrlEvent::kMouseEventBits));
        return box;
    }

    // The root's field of the kind, found among the overlay's children (asking the root for its
    // popup box would clear the edit's handlers); null before its first edit.
    GtkEntry* Entry(bool password = false)
    {
        // Visibility tells the two fields apart: GTK's entry has it switched off when it hides its
        // text.
        GtkEntry* found = nullptr;
        GList* children = gtk_container_get_children(GTK_CONTAINER(Overlay()));
        for (GList* child = children; child; child = child->next) {
            if (GTK_IS_ENTRY(child->data) && gtk_entry_get_visibility(GTK_ENTRY(child->data)) == !password)
                found = GTK_ENTRY(child->data);
        }
        // Just the list is the caller's to free. The widgets belong to the overlay, so the entry
        // found stays valid.
        g_list_free(children);
        return found;
    }
    // Where the field lies in the overlay.
    TRect<int> FieldRect(bool password = false)
    {
        GtkWidget* entry = GTK_WIDGET(Entry(password));
        int x = -1;
        int y = -1;
        // An entry that is missing or cannot be placed yields a rectangle no test expects, so a
        // PumpUntil on the position goes on waiting instead of failing at once.
        if (!entry || !gtk_widget_translate_coordinates(entry, Overlay(), 0, 0, &x, &y))
            return TRect<int>(-1, -1, 0, 0);
        return TRect<int>(x, y, gtk_widget_get_allocated_width(entry), gtk_widget_get_allocated_height(entry));
    }
    // Finding an entry is not enough, as one may remain hidden after an earlier edit. It must also
    // be visible and be its window's focus widget.
    bool Editing(bool password = false)
    {
        GtkEntry* entry = Entry(password);
        return entry && gtk_widget_get_visible(GTK_WIDGET(entry)) && gtk_widget_is_focus(GTK_WIDGET(entry));
    }
    // Moves the pointer to a content point, then runs the further xdotool arguments.
    void At(int x, int y, std::vector<std::string> more = {})
    {
        // xdotool takes screen points, so the window's position is added. Move and click go in one
        // call, which leaves nothing in between to shift the pointer.
        std::vector<std::string> arguments{"mousemove", std::to_string(m_window->GetRect().x + x),
                                           std::to_string(m_window->GetRect().y + y)};
        arguments.insert(arguments.end(), more.begin(), more.end());
        Keys(arguments);
    }
    // Typed keys, then what follows from them settled.
    static void Keys(const std::vector<std::string>& arguments)
    {
        // A failed ASSERT returns from this function alone; the calling test goes on.
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(arguments));
        // The condition never holds, so this simply runs the main loop for the whole 150 ms.
        // xdotool returns once the keys are sent, not once GTK has handled them.
        PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    }

    VObjectRef<CtrlRoot> root;
    Journal journal;

private:
    GtkWidget* Native() const { return static_cast<GtkWidget*>(m_window->GetWindowHandle().window); }
    GtkWidget* Overlay() const { return static_cast<GtkWidget*>(m_window->GetWindowHandle().contentView); }

    VObjectRef<VWindow> m_window;
    bool m_created = false;
};

// The display, GTK and the libraries are set up once for the suite, while the window is a member
// and so is new for each test. It is built after SetUpTestSuite, as it needs GTK already open.
class EditBoxes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        // GTK's own input method, which composes a character from its code after Ctrl+Shift+U.
        g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);
        // The display must be running and the input method variable set by now, since GTK connects
        // here and reads its settings from the environment.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
        ZpTest::UseTestFonts();
        RegisterWindowBackEndClasses();
        RegisterStandardControlClasses();
        InitializeLibrary();
    }
    static void TearDownTestSuite() { UninitializeLibrary(); }
    // A fatal failure here keeps the test body from running, so no keys are typed into a window
    // without focus.
    void SetUp() override { ASSERT_TRUE(window.ShowFocused()); }

    EditWindow window;
};

TEST_F(EditBoxes, TheFieldCoversTheBoxAndReturnCommitsOnceWhileEscapeKeepsTheOldText)
{
    VObjectRef<CtrlTextBox> a = window.AddBox("A", TRect<int>(40, 50, 160, 16));
    a->SetText("old");
    a->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(); }));
    // The box is 16 high and the field needs 22, so it begins 3 px above the box, at 47.
    EXPECT_TRUE(PumpUntil([&] { return window.FieldRect() == TRect<int>(40, 47, 160, 22); }))
        << window.FieldRect().x << "," << window.FieldRect().y;

    // The typing replaces "old" instead of adding to it, so starting an edit selects the text.
    EditWindow::Keys({"type", "--delay", "10", "hello"});
    EditWindow::Keys({"key", "Return"});
    EXPECT_EQ(a->GetText().Str(), "hello");
    // Return commits and also ends the edit, which takes the focus from the field. That loss must
    // not commit a second time, hence one line.
    EXPECT_EQ(window.journal.lines, std::vector<std::string>{"A 8000000"});
    EXPECT_FALSE(window.Editing());

    a->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(); }));
    EditWindow::Keys({"type", "--delay", "10", "gone"});
    EditWindow::Keys({"key", "Escape"});
    EXPECT_EQ(a->GetText().Str(), "hello");
    // No second commit: only the end without a value.
    EXPECT_EQ(window.journal.lines, (std::vector<std::string>{"A 8000000", "A 800"}));
    EXPECT_FALSE(window.Editing());
}

// At 24 the box is above the minimum height, so the field takes its rectangle unchanged. The field
// opens with the box's text.
TEST_F(EditBoxes, AClickOnABoxLaysTheFieldOverIt)
{
    VObjectRef<CtrlTextBox> a = window.AddBox("A", TRect<int>(60, 80, 200, 24));
    a->SetText("before");
    window.At(100, 90, {"click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(); }));
    EXPECT_TRUE(PumpUntil([&] { return window.FieldRect() == TRect<int>(60, 80, 200, 24); }));
    EXPECT_STREQ(gtk_entry_get_text(window.Entry()), "before");
}

TEST_F(EditBoxes, TabCommitsAndEditsTheNextBoxAndShiftTabGoesBackAround)
{
    VObjectRef<CtrlTextBox> a = window.AddBox("A", TRect<int>(40, 20, 160, 22));
    VObjectRef<CtrlTextBox> b = window.AddBox("B", TRect<int>(40, 60, 160, 22));
    VObjectRef<CtrlTextBox> c = window.AddBox("C", TRect<int>(40, 100, 160, 22));
    TextBoxTabHandler tabs;
    tabs.AddTextBox(a);
    tabs.AddTextBox(b);
    tabs.AddTextBox(c);
    // The boxes share one plain field that moves between them, so its top tells which one is being
    // edited: 20 for A, 60 for B, 100 for C.
    const auto fieldTop = [&] { return window.FieldRect().y; };

    a->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(); }));
    EditWindow::Keys({"type", "--delay", "10", "first"});
    EditWindow::Keys({"key", "Tab"});
    EXPECT_EQ(a->GetText().Str(), "first");
    // Both conditions are needed: Editing() alone could still be true for A before the field has
    // moved.
    ASSERT_TRUE(PumpUntil([&] { return window.Editing() && fieldTop() == 60; }));
    EXPECT_EQ(window.journal.lines, (std::vector<std::string>{"A 8000000", "A 4000"}));

    // Starts on A while B is being edited, so the field has to move back first. Shift+Tab from the
    // first box then wraps around to the last.
    a->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing() && fieldTop() == 20; }));
    EditWindow::Keys({"key", "shift+Tab"});
    EXPECT_TRUE(PumpUntil([&] { return window.Editing() && fieldTop() == 100; }));
}

// The second box switches optSendOnFocusLost off, the first keeps the default. The click at 300,
// 250 hits neither, so what differs comes from the rule alone.
TEST_F(EditBoxes, AClickElsewhereCommitsOrAbandonsByTheBoxsRule)
{
    VObjectRef<CtrlTextBox> commits = window.AddBox("K", TRect<int>(40, 20, 160, 22));
    VObjectRef<CtrlTextBox> abandons =
        window.AddBox("N", TRect<int>(40, 60, 160, 22), R"(<CtrlTextBox optSendOnFocusLost="false"/>)");

    commits->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(); }));
    EditWindow::Keys({"type", "--delay", "10", "kept"});
    window.At(300, 250, {"click", "1"});
    EXPECT_EQ(commits->GetText().Str(), "kept");
    EXPECT_FALSE(window.Editing());

    abandons->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(); }));
    EditWindow::Keys({"type", "--delay", "10", "lost"});
    window.At(300, 250, {"click", "1"});
    EXPECT_EQ(abandons->GetText().Str(), "");
    EXPECT_EQ(window.journal.lines, (std::vector<std::string>{"K 8000000", "N 800"}));
}

TEST_F(EditBoxes, CtrlZRestoresTheTextBeforeTheLastChange)
{
    VObjectRef<CtrlTextBox> a = window.AddBox("A", TRect<int>(40, 20, 160, 22));
    a->SetText("start");
    a->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(); }));
    // End drops the selection and puts the caret last; otherwise X would replace "start".
    EditWindow::Keys({"key", "End"});
    EditWindow::Keys({"type", "--delay", "10", "X"});
    EXPECT_STREQ(gtk_entry_get_text(window.Entry()), "startX");
    EditWindow::Keys({"key", "ctrl+z"});
    EXPECT_STREQ(gtk_entry_get_text(window.Entry()), "start");
    EditWindow::Keys({"key", "ctrl+shift+z"});
    EXPECT_STREQ(gtk_entry_get_text(window.Entry()), "startX");
}

TEST_F(EditBoxes, WhileAnInputMethodComposesItsKeysAreItsOwn)
{
    VObjectRef<CtrlTextBox> a = window.AddBox("A", TRect<int>(40, 20, 160, 22));
    a->SetText("ab");
    a->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(); }));
    EditWindow::Keys({"key", "End"});

    // Escape abandons the composition; the edit goes on.
    EditWindow::Keys({"key", "ctrl+shift+u"});
    EditWindow::Keys({"type", "--delay", "10", "e9"});
    EditWindow::Keys({"key", "Escape"});
    EXPECT_TRUE(window.Editing());
    EXPECT_STREQ(gtk_entry_get_text(window.Entry()), "ab");

    // Up and Down reach the input method too (the field would swallow them); space ends the code.
    EditWindow::Keys({"key", "ctrl+shift+u"});
    EditWindow::Keys({"type", "--delay", "10", "e9"});
    EditWindow::Keys({"key", "Up", "Down"});
    EXPECT_TRUE(window.Editing());
    EditWindow::Keys({"key", "space"});
    // The typed code e9 is U+00E9, which is C3 A9 in UTF-8. Up and Down in between neither ended
    // the composition nor moved the caret.
    EXPECT_STREQ(gtk_entry_get_text(window.Entry()), "ab\xC3\xA9");

    // Without a composition Escape is the edit's again.
    EditWindow::Keys({"key", "Escape"});
    EXPECT_FALSE(window.Editing());
    // This Escape abandons the whole edit, so the composed character is lost and the box keeps its
    // text.
    EXPECT_EQ(a->GetText().Str(), "ab");
    // Only the end without a value: neither composition ended the edit.
    EXPECT_EQ(window.journal.lines, std::vector<std::string>{"A 800"});
}

TEST_F(EditBoxes, ThePasswordFieldShowsBulletsAndCopiesNothing)
{
    VObjectRef<CtrlTextBox> secret =
        window.AddBox("P", TRect<int>(40, 20, 160, 22), R"(<CtrlTextBox optIsPassword="true"/>)");
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // A known text on the clipboard: a copy or cut that went through would replace it.
    gtk_clipboard_set_text(clipboard, "before", -1);
    secret->StartEdit();
    ASSERT_TRUE(PumpUntil([&] { return window.Editing(true); }));
    EXPECT_FALSE(window.Editing(false));
    EditWindow::Keys({"type", "--delay", "10", "s3cr"});
    // The layout holds what is drawn, while gtk_entry_get_text would return the real password. The
    // count below is in characters, since a bullet takes several bytes in UTF-8.
    const char* shown = pango_layout_get_text(gtk_entry_get_layout(window.Entry(true)));
    EXPECT_EQ(g_utf8_strlen(shown, -1), 4);
    EXPECT_EQ(std::string(shown).find('s'), std::string::npos);
    EditWindow::Keys({"key", "ctrl+a", "ctrl+c"});
    EditWindow::Keys({"key", "ctrl+x"});
    gchar* held = gtk_clipboard_wait_for_text(clipboard);
    EXPECT_STREQ(held, "before");
    g_free(held);
    EditWindow::Keys({"key", "Return"});
    // Ctrl+A had selected everything, so the full text here shows that Ctrl+X removed nothing
    // either.
    EXPECT_EQ(secret->GetText().Str(), "s3cr");
}

} // namespace
