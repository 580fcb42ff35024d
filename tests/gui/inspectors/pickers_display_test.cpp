// The pickers and the style editor in a real window on the test's own Xvfb, driven by xdotool:
// typing into the colour picker's RGBA and hex boxes and the font picker's search box through
// the native edit field, dragging the colour swatch onto a favourite cell, and the style
// editor's colour button opening the picker beside the table; the style inspector's name cell
// renamed by a double-click, typing and Return.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "foundation/system/Preferences.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/containers/CtrlMatrix.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/text/FormatShortString.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/CtrlStyleEditor.h"
#include "gui/inspectors/CtrlStyleInspector.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "gui/special/pickers/CtrlColourPicker.h"
#include "gui/special/pickers/CtrlFontPicker.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/gui/TestFonts.h"

using namespace VCtrl;
using VFoundation::SString;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

// The same domain is set as the application identifier, blanked in SetUp and read back by the drag
// test, so what the picker stores lands where the test looks for it.
constexpr const char* kDomain = "com.zarnworks.pellucor.pickersdisplaytest";

// Compares colours as "r, g, b, a" text, so a failed expectation prints readable numbers. The
// std::string holds its own copy of the characters.
std::string Text(const SColour& colour) { return colour.ToString().c_str(); }

// A 900 x 680 window at (100, 50) whose root the test fills.
class PickersOnDisplay : public ::testing::Test {
protected:
    // Runs once, before the first test. The Xvfb display is obtained ahead of gtk_init_check
    // because GTK opens its display connection there, and the control classes are registered
    // before InitializeLibrary.
    static void SetUpTestSuite()
    {
        VFoundation::SetApplicationIdentifier(kDomain);
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
        ZpTest::UseTestFonts();
        RegisterWindowBackEndClasses();
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        RegisterInspectorClasses();
        InitializeLibrary();
    }
    static void TearDownTestSuite() { UninitializeLibrary(); }

    // Preferences outlive a single test, so the twenty recent and twenty favourite slots are
    // blanked first. Without that, a colour left by an earlier test could satisfy or spoil the
    // checks on recent colour 0, FavCol7 and FavCol6.
    void SetUp() override
    {
        for (int i = 0; i < 20; ++i) {
            VFoundation::SetPreferenceString(kDomain, FormatShortString("RecCol%d", i), "");
            VFoundation::SetPreferenceString(kDomain, FormatShortString("FavCol%d", i), "");
        }
        window = VObjectRef<VWindow>(new VWindow());
        VWindowAttributes attributes;
        attributes.Set("Zarn Pellucor", 0, TRect<int>(100, 50, 900, 680), TSize<int>(-1, -1));
        ASSERT_TRUE(window->Create(attributes, false));
    }
    // The test body's own references to pickers and editors are already gone here. Pumping after
    // the window is released lets GTK work off what the teardown queued before the next test opens
    // its window.
    void TearDown() override
    {
        window.Reset();
        ZpTest::Pump();
    }

    CtrlRoot& Root() const { return *window->GetRoot(); }
    GtkWidget* Native() const { return static_cast<GtkWidget*>(window->GetWindowHandle().window); }

    // Called once the content is in place. It returns false when the window is not mapped or does
    // not reach (100, 50), and the tests assert on that before they send any input.
    bool ShowFocused() const
    {
        if (!window->Show() || !PumpUntil([this] { return gtk_widget_get_mapped(Native()) != FALSE; }))
            return false;
        // Keystrokes go to the window holding the X focus, and only a mapped window can take it,
        // hence the wait above.
        gdk_window_focus(gtk_widget_get_window(Native()), GDK_CURRENT_TIME);
        // Drive adds the window's reported position to each pointer target, so a click sent before
        // that position is known would miss.
        if (!PumpUntil([this] { return window->GetRect().x == 100 && window->GetRect().y == 50; }))
            return false;
        PumpUntil([] { return false; }, std::chrono::milliseconds(200)); // let the focus settle
        return true;
    }

    // xdotool commands, the pointer positions in content points; then what follows settles.
    void Drive(std::vector<std::string> arguments) const
    {
        // The arguments come by value and are edited in place. For a window at (100, 50),
        // "mousemove 20 650" becomes "mousemove 120 700". Writing the bound as i + 2 < size()
        // keeps both coordinates in range and avoids unsigned wrap-around on short lists.
        for (size_t i = 0; i + 2 < arguments.size(); ++i) {
            if (arguments[i] == "mousemove") {
                arguments[i + 1] = std::to_string(window->GetRect().x + std::stoi(arguments[i + 1]));
                arguments[i + 2] = std::to_string(window->GetRect().y + std::stoi(arguments[i + 2]));
            }
        }
        // A fatal assertion in a helper leaves only the helper: the failure is recorded, but the
        // calling test runs on.
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(arguments));
        // The predicate is never true, so the loop runs for the full 150 ms and the events get
        // handled before the caller checks anything.
        PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    }
    // Works in the root's coordinates, which are the content points Drive expects. A rectangle of
    // 300 x 300 at (40, 40) gives (190, 190).
    static TPoint<int> Middle(const Ctrl& control)
    {
        const TRect<int> r = control.GetAbsoluteRect();
        return TPoint<int>(r.x + r.w / 2, r.y + r.h / 2);
    }
    void ClickOn(const Ctrl& control) const
    {
        const TPoint<int> at = Middle(control);
        Drive({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
    }
    // A click on the box opens the native field; its text is replaced by text, then Return.
    void TypeInto(const Ctrl& box, const char* text, bool commit = true) const
    {
        ClickOn(box);
        // Ctrl+A selects the old text so that typing replaces it. xdotool's type takes the
        // remaining arguments as text, which is why Return needs a Drive of its own.
        Drive({"key", "ctrl+a", "type", "--delay", "10", text});
        if (commit)
            Drive({"key", "Return"});
    }

    VObjectRef<VWindow> window;
};

} // namespace

TEST_F(PickersOnDisplay, TypingAndDraggingInTheColourPicker)
{
    VObjectRef<CtrlColourPicker> picker(new CtrlColourPicker());
    picker->ShowPopup(TRect<int>(40, 40, 300, 300), &Root(), 150, kEdgeRight, 20);
    int actions = 0;
    // The counter tells the two commits apart: exactly 1 after the RGBA box, exactly 2 after the
    // hex box.
    picker->SetEventHandler(CtrlEvent::eAction, [&actions](const CtrlEvent&) { ++actions; });
    ASSERT_TRUE(ShowFocused());

    // Alpha is left out on purpose; the colour read back has 255 for it.
    TypeInto(*picker->GetRgbaBox(), "255, 0, 0");
    ASSERT_TRUE(PumpUntil([&] { return actions == 1; }));
    EXPECT_EQ(Text(picker->GetColour()), "255, 0, 0, 255");
    EXPECT_EQ(Text(picker->GetRecentColour(0)), "255, 0, 0, 255");

    // Four digits are read as if zeros stood in front: FF00 counts as 00FF00, which is red 0,
    // green 255, blue 0.
    TypeInto(*picker->GetHexBox(), "FF00");
    ASSERT_TRUE(PumpUntil([&] { return actions == 2; }));
    EXPECT_EQ(Text(picker->GetColour()), "0, 255, 0, 255");
    EXPECT_STREQ(picker->GetRgbaBox()->GetText().c_str(), "0, 255, 0, 255");

    // The swatch dragged onto favourite 7 stores the colour there.
    const TPoint<int> from = Middle(*picker->GetSwatch());
    const TPoint<int> to = Middle(*picker->GetFavouriteCell(7));
    // The button stays down across the separate Drive calls up to the mouseup, so the short move,
    // the halfway point and the target each arrive as a motion of the drag.
    Drive({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
    Drive({"mousemove", std::to_string(from.x + 20), std::to_string(from.y + 5)});
    Drive({"mousemove", std::to_string((from.x + to.x) / 2), std::to_string((from.y + to.y) / 2)});
    Drive({"mousemove", std::to_string(to.x), std::to_string(to.y)});
    // Has to be checked before the button is released, since the drop sets the hovered favourite
    // back to -1.
    EXPECT_TRUE(PumpUntil([&] { return picker->GetHoveredFavourite() == 7; }));
    Drive({"mouseup", "1"});
    ASSERT_TRUE(PumpUntil(
        [&] { return VFoundation::GetPreferenceString(kDomain, "FavCol7", "") == SString("0, 255, 0, 255"); }));
    EXPECT_EQ(Text(picker->GetFavouriteCell(7)->GetLocalStyle()->GetColour(CtrlStyle::kColFill)), "0, 255, 0, 255");
    EXPECT_EQ(picker->GetHoveredFavourite(), -1);
    // The neighbouring slot still holds the blank from SetUp, so the drop wrote to the cell under
    // the pointer and not the one before it.
    EXPECT_STREQ(VFoundation::GetPreferenceString(kDomain, "FavCol6", "").c_str(), "");
    EXPECT_TRUE(picker->GetParent()) << "the drag kept the picker open";
}

TEST_F(PickersOnDisplay, TypingInTheFontPickersSearchSelectsAsYouType)
{
    VObjectRef<CtrlFontPicker> picker(new CtrlFontPicker());
    picker->ShowPopup(TRect<int>(20, 20, 600, 500), &Root(), 250, kEdgeRight, 20);
    int actions = 0;
    picker->SetEventHandler(CtrlEvent::eAction, [&actions](const CtrlEvent&) { ++actions; });
    ASSERT_TRUE(ShowFocused());

    int expected = -1;
    // Stops at the first family with the prefix, the line the search is expected to select. If no
    // such font is installed, expected stays -1 and the assertion below ends the test.
    for (size_t i = 0; i < picker->GetFamilies().size() && expected < 0; ++i) {
        if (picker->GetFamilies()[i].StartsWith("dejavu s", true))
            expected = static_cast<int>(i);
    }
    ASSERT_GE(expected, 0);
    // No Return is sent, so the selection has to come from the typing itself.
    TypeInto(*picker->GetSearchBox(), "dejavu s", false);
    ASSERT_TRUE(PumpUntil([&] { return picker->GetFamilyList()->GetSelectedLine() == expected; }));
    EXPECT_EQ(picker->GetSelectedFont()->GetFontName(), picker->GetFamilies()[static_cast<size_t>(expected)]);
    // Typing may raise more than one action on the way, so the count reached is kept as the
    // baseline for the next letter.
    const int afterSearch = actions;
    EXPECT_GE(afterSearch, 1);
    Drive({"type", "a"}); // "dejavu sa" still names the same family
    EXPECT_EQ(actions, afterSearch);
    Drive({"key", "Return"});
}

TEST_F(PickersOnDisplay, TheStyleEditorsColourButtonOpensThePickerBesideTheTable)
{
    VObjectRef<CtrlStyleEditor> editor(new CtrlStyleEditor());
    editor->Setup(0, TRect<int>(560, 20, 320, 620), &Root(), nullptr);
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    editor->EditThisStyle(style);
    ASSERT_TRUE(ShowFocused());

    Ctrl* button = editor->GetEditorControl(CtrlStyle::kColFill);
    ASSERT_TRUE(button);
    ClickOn(*button);
    // The picker may not exist before the click, hence the null check; having a parent is what
    // counts as open.
    ASSERT_TRUE(PumpUntil([&] { return editor->GetColourPicker() && editor->GetColourPicker()->GetParent(); }));
    CtrlColourPicker& picker = *editor->GetColourPicker();
    const TRect<int> b = button->GetAbsoluteRect();
    const TRect<int> shown = picker.GetAbsoluteRect();
    // The picker opens 300 left of the table, its top 150 above the button's middle. For a button
    // at y 300 and 20 high, that is 300 + 10 - 150 = 160.
    EXPECT_EQ(shown.x, editor->GetTable()->GetAbsoluteRect().x - 300);
    EXPECT_EQ(shown.y, b.y + b.h / 2 - 150);
    EXPECT_EQ(Text(picker.GetColour()), Text(style->GetColour(CtrlStyle::kColFill)));

    Ctrl* purple = picker.GetSystemGrid()->GetChildAt(23);
    ClickOn(*purple);
    // The grid cell and the standard colour share index 23, so the expected value comes from the
    // colour list itself.
    const SString chosen = VColour::GetStandardColours().at(23)->ToString();
    ASSERT_TRUE(PumpUntil([&] { return style->GetColour(CtrlStyle::kColFill).ToString() == chosen; }));
    EXPECT_EQ(button->GetLocalStyle()->GetColour(CtrlStyle::kColFill).ToString(), chosen);
    EXPECT_TRUE(picker.GetParent() && picker.IsVisible()) << "the picker stays open";

    // A click outside closes it.
    Drive({"mousemove", "20", "650", "click", "1"});
    // The point (20, 650) lies well left of the editor, which starts at x 560, and of the picker
    // beside it.
    EXPECT_TRUE(PumpUntil([&] { return !picker.GetParent(); }));
}

TEST_F(PickersOnDisplay, DoubleClickingAStyleNameRenamesItInTheRegistry)
{
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    style->SetName("AAADisplayed");
    // Registered before the inspector is built, so that the style is there to be listed.
    CtrlStyle::Register(style, kRegisterCopyValues);
    VObjectRef<CtrlStyleInspector> inspector(new CtrlStyleInspector());
    inspector->Setup(0, TRect<int>(0, 0, 900, 680), &Root(), nullptr);
    ASSERT_TRUE(ShowFocused());

    // Byte order puts the style first; its name cell's box is what the pointer hits.
    auto* host = static_cast<CtrlCellHost*>(inspector->GetTable()->GetColumn(0)->GetCell(0).Get());
    ASSERT_STREQ(host->GetControlText().c_str(), "AAADisplayed");
    // The cast itself checks nothing; the IsKindOf assertion that follows confirms the type before
    // the box is used.
    auto* box = static_cast<CtrlTextBox*>(host->GetControl().Get());
    ASSERT_TRUE(box && box->IsKindOf(CtrlTextBox::GetStaticClass()));
    const TPoint<int> at = Middle(*box);
    EXPECT_EQ(Root().FindControlAtPoint(at, CtrlEvent::eMouseLButtonDblClick), box);
    // GDK follows the second press with its own double-press event; the edit the press opened
    // keeps the keyboard through it.
    Drive({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "--repeat", "2", "1"});
    ASSERT_TRUE(PumpUntil([&] { return box->IsEditing(); }));
    Drive({"key", "ctrl+a", "type", "--delay", "10", "AAARenamed"});
    Drive({"key", "Return"});
    ASSERT_TRUE(PumpUntil([] { return CtrlStyle::FindStyleByName("AAARenamed").Get() != nullptr; }));
    // Finding the same object under the new name shows that the style was renamed in place, not
    // replaced by a copy.
    EXPECT_EQ(CtrlStyle::FindStyleByName("AAARenamed"), style);
    EXPECT_FALSE(CtrlStyle::FindStyleByName("AAADisplayed"));
    EXPECT_FALSE(box->IsEditing());
    // The registry outlasts this test, so the style is taken out again.
    CtrlStyle::Unregister(*style);
}
