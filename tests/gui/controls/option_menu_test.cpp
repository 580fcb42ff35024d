// CtrlOptionMenu and its rows: the layout of rows and columns, the scroller of a tall menu, the
// placement inside the window, hierarchical paths, cascading submenus with the hover delay, and
// choosing, dismissing and Escape through the root's input. Texts measure 10 pixels a byte.

#include <gtest/gtest.h>

#include "gui/controls/ControlStopwatch.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/menus/CtrlOptionMenuCheckItem.h"
#include "gui/controls/menus/CtrlOptionMenuDivider.h"
#include "gui/controls/menus/CtrlOptionMenuSliderItem.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;

namespace {

// The initialiser runs before main, which registers the environment in time for the test run.
// Googletest takes ownership of the object.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// The tests' clock, in seconds. Only Ticks moves it, always forward, and it is not set back
// between tests.
double g_now = 50.0;

// A 400 x 300 root with an anchor control and the root's shared menu, measuring fixed widths.
class OptionMenuTest : public ::testing::Test {
protected:
    // The order matters: the clock is replaced before any menu is made, and the root must exist
    // before the anchor is set up in it and the menu is borrowed from it.
    void SetUp() override
    {
        ControlStopwatch::SetDefaultTimeSource([] { return g_now; });
        root = VObjectRef<CountingRoot>(new CountingRoot());
        anchor = Ctrl::New();
        anchor->Setup(7, TRect<int>(50, 40, 100, 20), root, nullptr);
        menu = Borrow();
    }
    // Closes a menu that a test left open, then takes the fake clock away so that it does not stay
    // the default for tests outside this fixture.
    void TearDown() override
    {
        if (menu)
            menu->Close();
        ControlStopwatch::SetDefaultTimeSource(nullptr);
    }

    // The shared menu, closed and emptied, as every caller gets it.
    CtrlOptionMenu* Borrow()
    {
        // Only a raw pointer leaves this method, so it relies on the root keeping its own
        // reference to the menu. The result is null if the root's menu is not a CtrlOptionMenu.
        // The measurer is set on each call, so that widths stay predictable.
        VObjectRef<Ctrl> shared = root->GetContextMenu(true, true, true, nullptr);
        auto* borrowed = dynamic_cast<CtrlOptionMenu*>(shared.Get());
        if (borrowed)
            borrowed->SetTextMeasurer(&FixedWidth);
        return borrowed;
    }

    // A menu in its own right (a submenu), measuring fixed widths.
    static VObjectRef<CtrlOptionMenu> MakeSubMenu(std::initializer_list<const char*> texts)
    {
        // The caller holds the returned reference. An empty list gives a menu without rows, to
        // which a test can then add its own kind of row.
        VObjectRef<CtrlOptionMenu> sub = CtrlOptionMenu::Create();
        sub->SetTextMeasurer(&FixedWidth);
        for (const char* text : texts)
            sub->AddItem(text, nullptr, true, nullptr);
        return sub;
    }

    // The clock moves before each Tick, so the timer's callbacks see the new time. Ticks(3, 1.0 /
    // 30) adds up to 0.1 seconds, well past the hover delay of 50 ms.
    void Ticks(int count, double secondsEach)
    {
        for (int i = 0; i < count; ++i) {
            g_now += secondsEach;
            CStaticTimer::GetInstance()->Tick();
        }
    }

    // The centre of row index of m, in root coordinates.
    static TPoint<int> RowCentre(CtrlOptionMenu* m, int index)
    {
        // Needs a menu that has been popped up, since that is when the rows get their places. With
        // the menu at (50, 59) and a frame of 4, a first row of 90 x 20 has its centre at (99,
        // 73).
        const TRect<int> rect = m->GetRow(index)->GetAbsoluteRect();
        return TPoint<int>(rect.x + rect.w / 2, rect.y + rect.h / 2);
    }

    // Goes in at the root and not at the row, so the root's own routing decides which control
    // receives the press and the release.
    void Click(const TPoint<int>& at) { ClickThroughRoot(*root, at); }

    VObjectRef<CountingRoot> root;
    VObjectRef<Ctrl> anchor;
    // Not owned: it points at the root's shared menu. Tests assign it again from Borrow when they
    // need the menu emptied.
    CtrlOptionMenu* menu = nullptr;
};

} // namespace

TEST_F(OptionMenuTest, RowsAndColumnsForFixedMeasurements)
{
    ASSERT_NE(menu, nullptr);
    menu->AddItem("Open", nullptr, true, nullptr);
    menu->AddCheckItem(true, "Wrap", nullptr, true);
    menu->AddDivider();
    menu->AddSubMenuItem("More", MakeSubMenu({"x"}), true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);

    // Image column 20 (the check row), text 50 ("Open" + 10), arrow 20 (+4 in the rows).
    EXPECT_EQ(menu->GetSize(), TSize<int>(90 + 8, 80 + 8));
    // Row rectangles are relative to the row panel and so start at 0. The 8 pixels added to the
    // menu's size are its frame, 4 on each side.
    const TRect<int> rows[] = {{0, 0, 90, 20}, {0, 20, 90, 20}, {0, 40, 90, 20}, {0, 60, 90, 20}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(menu->GetRow(i)->GetRect(), rows[i]) << "row " << i;
    CtrlOptionMenuItem* open = menu->GetRow(0);
    EXPECT_EQ(open->GetImageColumn(), TRect<int>(2, 0, 20, 20)) << "every row keeps the check row's column";
    // Each column starts where the one before it ends: 2 + 20 = 22 for the text, 22 + 50 = 72 for
    // the arrow.
    EXPECT_EQ(open->GetTextColumn(), TRect<int>(22, 0, 50, 20));
    EXPECT_EQ(open->GetArrowColumn(), TRect<int>(72, 0, 24, 20));
    EXPECT_TRUE(menu->HasSubMenuItems());
    EXPECT_FALSE(menu->GetRow(2)->IsEnabled()) << "a divider";
    // Tries to enable the divider on purpose: the call must have no effect, or a divider could be
    // chosen like a row.
    menu->GetRow(2)->SetEnabled(true);
    EXPECT_FALSE(menu->GetRow(2)->IsEnabled()) << "a divider stays disabled";
}

TEST_F(OptionMenuTest, TheMinimumWidthGrowsOnlyTheTextColumnAndAnEmptyMenuIsAFrame)
{
    struct Row {
        std::vector<const char*> texts;
        int minimumWidth;
        TSize<int> size;
    };
    // The minimum counts the frame: 150 leaves a text column of 142. Without a minimum the longest
    // text decides, "Save as" with 7 x 10 + 10 = 80. An empty menu is just the frame, 8 x 8.
    const Row rows[] = {
        {{}, 0, {8, 8}},
        {{}, 100, {100, 8}},
        {{"Open", "Save as"}, 0, {80 + 8, 40 + 8}},
        {{"Open", "Save as"}, 150, {150, 48}},
    };
    for (const Row& row : rows) {
        // Borrowing again empties the menu, otherwise the rows of the previous case would add to
        // the size.
        menu = Borrow();
        for (const char* text : row.texts)
            menu->AddItem(text, nullptr, true, nullptr);
        menu->PopupMenu(TPoint<int>(0, 19), anchor, row.minimumWidth);
        EXPECT_EQ(menu->GetSize(), row.size) << row.texts.size() << " rows, minimum " << row.minimumWidth;
        if (!row.texts.empty()) {
            EXPECT_EQ(menu->GetRow(0)->GetTextColumn().w, row.size.w - 8) << "no image or arrow column";
        }
    }
}

TEST_F(OptionMenuTest, ATallMenuScrollsByTheAverageRowAndALaterShortOneDoesNot)
{
    // 20 rows of 20 pixels make 400, more than the 270 that a root 300 high allows, so the
    // scroller must appear.
    for (int i = 0; i < 20; ++i)
        menu->AddItem("Row", nullptr, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    // 400 pixels of rows against min(0.9 x 300, 1000) = 270.
    EXPECT_EQ(menu->GetHeight(), 270 + 8);
    CtrlScrollContainer* scroller = menu->GetScroller();
    ASSERT_TRUE(scroller->IsVisible());
    EXPECT_EQ(scroller->GetRect(), TRect<int>(4, 4, 40, 270));
    // The average row height, 400 / 20.
    EXPECT_EQ(scroller->GetVerticalScrollBar()->GetWheelStep(), 20);
    // Opened at y 59, a menu 278 high would end at 337, below the root's 300, so it moves up to
    // 22.
    EXPECT_EQ(menu->GetY(), 300 - 278) << "pushed up from y 59 to end at the bottom";

    root->OnMouseWheel(RowCentre(menu, 1), 0, -1.0f);
    EXPECT_LT(menu->GetRowPanel()->GetY(), 0) << "the wheel scrolls the rows";

    // The same menu object comes back after having been scrolled. The checks below make sure that
    // nothing of that stays: the scroller is hidden and the row panel sits directly in the menu at
    // (4, 4), without the old offset.
    menu = Borrow();
    menu->AddItem("One", nullptr, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    EXPECT_FALSE(menu->GetScroller()->IsVisible());
    EXPECT_EQ(menu->GetRowPanel()->GetParent(), menu);
    EXPECT_EQ(menu->GetRowPanel()->GetRect(), TRect<int>(4, 4, 40, 20));
    EXPECT_EQ(menu->GetHeight(), 28);
}

TEST_F(OptionMenuTest, AMenuIsKeptInsideTheWindow)
{
    struct Row {
        TRect<int> anchorRect;
        TPoint<int> expected;
    };
    // A menu 100 x 68 opened under its anchor.
    const Row rows[] = {
        {{50, 40, 100, 20}, {50, 59}},
        {{350, 40, 40, 20}, {298, 59}},  // 2 pixels from the right edge
        {{50, 280, 100, 20}, {50, 232}}, // ends at the bottom edge
    };
    for (const Row& row : rows) {
        menu = Borrow();
        for (const char* text : {"a", "b", "c"})
            menu->AddItem(text, nullptr, true, nullptr);
        anchor->SetBounds(row.anchorRect);
        // The offset h - 1 puts the menu on the anchor's last pixel row: 40 + 19 = 59 in the first
        // case.
        menu->PopupMenu(TPoint<int>(0, row.anchorRect.h - 1), anchor, 100);
        EXPECT_EQ(menu->GetPosition(), row.expected);
        // The menu's parent is the focus panel that hosts it. The z-order belongs to that panel,
        // which must come last among the root's children to lie above the rest.
        EXPECT_EQ(menu->GetParent()->GetZOrder(), 6000);
        EXPECT_EQ(root->GetChildAt(root->GetChildCount() - 1), menu->GetParent()) << "the host is sorted on top";
    }
}

TEST_F(OptionMenuTest, PathsMakeEachSubmenuOnce)
{
    // Has to be set before the rows are added, because a path is split at the moment its row is
    // added.
    menu->SetHierarchical(true);
    menu->AddItem("a/b/c", nullptr, true, nullptr);
    menu->AddItem("a/b/c", nullptr, true, nullptr);
    menu->AddCheckItem(true, "a/d", nullptr, true);
    // All three paths start with "a", so the top level has one row. Below it "b" is shared by the
    // first two, and "d" is the second row.
    ASSERT_EQ(menu->GetRowCount(), 1);
    CtrlOptionMenu* a = menu->GetRow(0)->GetSubMenu();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetRowCount(), 2);
    EXPECT_EQ(a->GetRow(0)->GetText(), SString("b"));
    EXPECT_TRUE(a->GetRow(1)->IsKindOf(CtrlOptionMenuCheckItem::GetStaticClass()));
    CtrlOptionMenu* b = a->GetRow(0)->GetSubMenu();
    ASSERT_NE(b, nullptr);
    // Only the submenus along a path are shared. The last part makes a new row each time, so "c"
    // appears twice.
    EXPECT_EQ(b->GetRowCount(), 2);
    EXPECT_EQ(b->GetRow(1)->GetText(), SString("c"));

    // Turning it off affects only later rows: the "a" row stays at index 0 and the whole text
    // "x/y" becomes row 1.
    menu->SetHierarchical(false);
    menu->AddItem("x/y", nullptr, true, nullptr);
    EXPECT_EQ(menu->GetRow(1)->GetText(), SString("x/y")) << "flat menus keep the text whole";
}

TEST_F(OptionMenuTest, ChoosingARowRunsItsActionOnceAndClosesTheMenu)
{
    int chosen = 0;
    int eventType = 0;
    menu->AddItem("One", nullptr, true, nullptr);
    menu->AddItem(
        "Two",
        [&](const CtrlEvent& event) {
            ++chosen;
            eventType = event.GetType();
        },
        true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    // Counted while the menu is open, so the number includes its focus panel and must drop by one
    // after the choice.
    const size_t childrenWithMenu = static_cast<size_t>(root->GetChildCount());
    Click(RowCentre(menu, 1));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(eventType, CtrlEvent::eMenuItemChosen);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(static_cast<size_t>(root->GetChildCount()), childrenWithMenu - 1) << "the focus panel has gone";

    menu = Borrow();
    // The null here is the row's action. Choosing such a row must still close the menu.
    menu->AddItem("Quiet", nullptr, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    Click(RowCentre(menu, 0));
    EXPECT_FALSE(menu->IsOpen()) << "a row without an action only closes the menu";
}

TEST_F(OptionMenuTest, PressesThatChooseNothing)
{
    int chosen = 0;
    auto count = [&](const CtrlEvent&) { ++chosen; };
    menu->AddItem("Open", count, true, nullptr);
    menu->AddItem("Gone", count, false, nullptr);
    menu->AddDivider();
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);

    const TPoint<int> open = RowCentre(menu, 0);
    // Press and release are sent separately so that the release lands 200 pixels lower, at y 273
    // and outside the menu. A choice needs both on the same row, and a press that began inside
    // does not dismiss the menu.
    root->OnMouseLButtonDown(open, 0);
    root->OnMouseLButtonUp(TPoint<int>(open.x, open.y + 200), 0);
    EXPECT_EQ(chosen, 0) << "released outside the pressed row";
    EXPECT_TRUE(menu->IsOpen());

    // "Gone" was added with false for enabled. Both clicks land inside the menu, so they neither
    // choose nor dismiss.
    Click(RowCentre(menu, 1));
    Click(RowCentre(menu, 2));
    EXPECT_EQ(chosen, 0) << "a disabled row and a divider";
    EXPECT_TRUE(menu->IsOpen());
}

TEST_F(OptionMenuTest, AClickOutsideClosesTheMenuAndReachesNothingUnderIt)
{
    VObjectRef<Ctrl> underneath = Ctrl::New();
    underneath->Setup(9, TRect<int>(250, 200, 100, 50), root, nullptr);
    EventLog under;
    under.Attach(*underneath);
    menu->AddItem("Open", nullptr, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    EventLog outside;
    // The menu gets its focus panel as parent when it is popped up, so the listener can be added
    // only after PopupMenu.
    menu->GetParent()->AddListener(&outside, CtrlEvent::eFocusLost);

    // The point lies inside the control underneath and outside the menu. The panel takes the
    // press, closes the menu and reports one lost focus, while the control sees nothing.
    root->OnMouseLButtonDown(TPoint<int>(260, 210), 0);
    root->OnMouseLButtonUp(TPoint<int>(260, 210), 0);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(under.Count("2"), 0);
    EXPECT_EQ(outside.Joined(), "800");
}

TEST_F(OptionMenuTest, ClosingTheMenuInCodeTakesItsFocusPanelAlong)
{
    // Taken before the first popup, so each later count shows directly whether a focus panel was
    // added, removed or doubled.
    const int before = root->GetChildCount();
    menu->AddItem("Open", nullptr, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    EXPECT_EQ(root->GetChildCount(), before + 1);
    menu->Close();
    EXPECT_EQ(root->GetChildCount(), before) << "no invisible panel left over the window";
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    EXPECT_EQ(root->GetChildCount(), before + 1) << "and the menu opens again";
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    EXPECT_EQ(root->GetChildCount(), before + 1) << "shown again while open: still one panel";
}

TEST_F(OptionMenuTest, EscapeClosesOnlyWhileTheMenuHoldsTheCapture)
{
    menu->AddItem("Open", nullptr, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    // 27 is Escape. False means that the key was not handled: without the mouse capture the menu
    // leaves it to others and stays open.
    EXPECT_FALSE(menu->OnKeyDown(27, 0));
    EXPECT_TRUE(menu->IsOpen());
    menu->CaptureMouse();
    // 13 is Enter. It is tried before Escape because Escape closes the menu and ends the test's
    // setup.
    EXPECT_FALSE(menu->OnKeyDown(13, 0)) << "other keys travel on";
    EXPECT_TRUE(menu->OnKeyDown(27, 0));
    EXPECT_FALSE(menu->IsOpen());
}

TEST_F(OptionMenuTest, ASubmenuOpensAfterTheHoverDelayAndClosesOnAnotherRow)
{
    VObjectRef<CtrlOptionMenu> sub = MakeSubMenu({"Inner"});
    menu->AddSubMenuItem("More", sub, true, nullptr);
    menu->AddItem("Plain", nullptr, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);

    root->OnMouseMove(RowCentre(menu, 0), 0);
    // 0.04 seconds is still under the delay of 50 ms. The next tick brings the total to 0.06 and
    // opens the submenu, and only then is the row highlighted.
    Ticks(1, 0.04);
    EXPECT_FALSE(sub->IsOpen());
    EXPECT_FALSE(menu->GetRow(0)->IsHighlighted());
    Ticks(1, 0.02);
    ASSERT_TRUE(sub->IsOpen());
    EXPECT_TRUE(menu->GetRow(0)->IsHighlighted());
    EXPECT_EQ(sub->GetParent(), menu->GetParent()) << "in the same focus panel";
    // 2 pixels inside the row's right edge, its first row level with the row.
    EXPECT_EQ(sub->GetX(), menu->GetX() + 4 + menu->GetRow(0)->GetWidth() - 2);
    EXPECT_EQ(sub->GetRow(0)->GetAbsoluteRect().y, menu->GetRow(0)->GetAbsoluteRect().y);

    // No Ticks follow: unlike opening, closing must not wait for the timer.
    root->OnMouseMove(RowCentre(menu, 1), 0);
    EXPECT_FALSE(sub->IsOpen()) << "a row without a submenu closes it at once";
    EXPECT_TRUE(menu->GetRow(1)->IsHighlighted());
    EXPECT_FALSE(menu->GetRow(0)->IsHighlighted());
}

TEST_F(OptionMenuTest, SubmenusWithoutRoomOnTheRightOpenLeftAllTheWayDown)
{
    VObjectRef<CtrlOptionMenu> deepest = MakeSubMenu({"Deepest row"});
    VObjectRef<CtrlOptionMenu> middle = MakeSubMenu({});
    middle->AddSubMenuItem("Deeper", deepest, true, nullptr);
    menu->AddSubMenuItem("More", middle, true, nullptr);
    // The menu covers x 250 to 350 of a root 400 wide. The middle menu is 98 wide and would end at
    // about 442 on the right, so it has to open on the left, at 250 - 98 + 2 = 154.
    anchor->SetBounds(250, 40, 100, 20);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 100);

    root->OnMouseMove(RowCentre(menu, 0), 0);
    Ticks(3, 1.0 / 30);
    ASSERT_TRUE(middle->IsOpen());
    EXPECT_EQ(middle->GetX(), menu->GetX() - middle->GetWidth() + 2);
    // The middle menu is at 154, and the deepest one, 128 wide, would end at 374 on the right and
    // fit. It still goes left, to 28, because a submenu keeps the direction of the menu it opens
    // from.
    root->OnMouseMove(RowCentre(middle.Get(), 0), 0);
    Ticks(3, 1.0 / 30);
    ASSERT_TRUE(deepest->IsOpen());
    EXPECT_EQ(deepest->GetX(), middle->GetX() - deepest->GetWidth() + 2) << "left, though there is room on the right";

    // This point is outside all three menus, and a single click must close the whole chain.
    Click(TPoint<int>(5, 290));
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_FALSE(middle->IsOpen());
    EXPECT_FALSE(deepest->IsOpen());
}

TEST_F(OptionMenuTest, ASliderRowHoldsALabelAndASlider)
{
    VObjectRef<CtrlOptionMenuSliderItem> row = CtrlOptionMenuSliderItem::Create();
    // AppendRow takes a reference to the base item type, so a second reference is made from the
    // raw pointer. The test's own one stays in use for the checks below.
    menu->AppendRow(VObjectRef<CtrlOptionMenuItem>(row.Get()));
    menu->AddItem("Open", nullptr, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 0);
    // Twice 15, the label above the slider, where an ordinary row is 20 high.
    EXPECT_EQ(row->GetHeight(), 30);
    // "Open" alone needs only 50 pixels and the minimum is 0, so the width of 120 comes from the
    // slider row.
    EXPECT_EQ(row->GetLabel()->GetRect(), TRect<int>(0, 0, 120, 15));
    EXPECT_EQ(row->GetSlider()->GetRect(), TRect<int>(0, 15, 120, 15));
    EXPECT_FALSE(row->GetSlider()->GetEffectiveStyle()->GetBool(CtrlStyle::kOptDrawBorder));
}
