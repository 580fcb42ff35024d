// The table view: columns added with their header cells, the header strip above the rows and
// the bars beside them for each case, scrolling that moves the header sideways only, the skin
// form, and a whole table view drawn by a root against a reference image.

#include <gtest/gtest.h>

#include <climits>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollView.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanelStyle.h"
#include "gui/core/KeyFlags.h"
#include "gui/graphics/NamedObject.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/controls/TablesTestSupport.h"
#include "tests/gui/core/GeometryBound.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SerializationNode;
using VFoundation::SString;
using ZpTest::PixelNear;
using ZpTest::PixelNotNear;
using ZpTest::Rgba;

namespace {

// Builds table views inside a bare root and checks their geometry, scrolling, selection and
// drawing. Most tests go through View, which lays out a table with given columns and rows, and
// then change a setting or send mouse events to the root, so that hit testing and capture take
// part as well. A table has three nested parts to keep apart: the header strip, the rows' scroll
// view below it, and the grid that moves inside that scroll view. Rows are 20 pixels high and so
// is the header strip by default, which is where the expected numbers come from. Time stands still
// unless a test steps the manual clock.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// The thickness of a bar, taken from the container so that the expected rectangles follow it if it
// changes.
constexpr int kDim = CtrlScrollContainer::kCodeBarDim;

// A table view w x h in a root, with columns of the given widths and rows of text cells.
struct View {
    // Overlay and the hidden horizontal bar are set before Setup, so the first layout already uses
    // them. The columns have a minimum width of 20 and no maximum (-1), which leaves them
    // resizable for the header drag.
    View(int w, int h, std::vector<int> widths, int rows, bool overlay = true)
    {
        root = VObjectRef<CtrlRoot>(new CtrlRoot(nullptr, TRect<int>(0, 0, 400, 300)));
        clock = InstallManualClock(*root);
        table = CtrlTableView::Create();
        table->SetOverlay(overlay);
        table->SetShowHBar(false);
        table->Setup(1, TRect<int>(0, 0, w, h), root, nullptr);
        for (size_t c = 0; c < widths.size(); ++c) {
            VObjectRef<CtrlTableColumn> column =
                table->AddColumn(SString(("Title " + std::to_string(c)).c_str()), widths[c], 20, -1);
            for (int r = 0; r < rows; ++r)
                column->AddTextCell(SString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
        }
    }
    // The scroll view that clips the rows, in the table's coordinates. The grid is its content and
    // moves inside it, so scrolling changes the grid's position and not this rectangle.
    Ctrl* Rows() const { return table->GetScrollView(); }
    // The strip through which the header is seen. SetHeaderHeight changes the height of this
    // strip, while the header inside keeps its own.
    CtrlScrollView* Header() const { return table->GetHeaderHolder(); }
    CtrlScrollBar* VBar() const { return table->GetVerticalScrollBar(); }
    CtrlScrollBar* HBar() const { return table->GetHorizontalScrollBar(); }

    // Declared before the table, so the table's reference is released first and the root is still
    // there at that moment.
    VObjectRef<CtrlRoot> root;
    ManualClock* clock = nullptr;
    VObjectRef<CtrlTableView> table;
};

} // namespace

TEST(TableView, AddColumnMakesTheColumnAndItsHeaderCell)
{
    View view(300, 200, {}, 0);
    VObjectRef<CtrlTableColumn> fixed = view.table->AddColumn("Icon", 24, 24, 24);
    VObjectRef<CtrlTableColumn> name = view.table->AddColumn("Name", 150, 150, -1);
    EXPECT_FALSE(fixed->IsResizable()) << "equal limits: not resizable";
    EXPECT_TRUE(name->IsResizable());
    EXPECT_EQ(name->GetWidth(), 150);
    EXPECT_EQ(name->GetMinWidth(), 150);
    EXPECT_EQ(name->GetMaxWidth(), -1);
    // The second column starts where the first, 24 wide, ends.
    EXPECT_EQ(name->GetX(), 24);
    EXPECT_EQ(view.table->GetColumn(1).Get(), name.Get());
    // The column reports to the grid itself, seen here through the interface that columns use.
    EXPECT_EQ(name->GetTableDelegate(), static_cast<ICtrlTableViewInternalDelegate*>(view.table->GetPanel().Get()));
    VObjectRef<CtrlTableHeaderCell> cell = view.table->GetHeader()->GetHeaderCell(name.Get());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->GetText(), SString("Name"));
    // The cell covers the same span as its column, x 24 and width 150, at the header's height of
    // 20.
    EXPECT_EQ(cell->GetRect(), TRect<int>(24, 0, 150, 20));
    // Compared by pointer: the new cell shares the header's style object and has no copy of its
    // own.
    EXPECT_EQ(cell->GetEffectiveStyle().Get(), view.table->GetHeader()->GetEffectiveStyle().Get());

    // A header cell of the owner's own is used as it is given.
    VObjectRef<CtrlTableHeaderCell> own = CtrlTableHeaderCell::Create();
    VObjectRef<CtrlTableColumn> size = view.table->AddColumn("Size", 60, 40, 200, own);
    EXPECT_EQ(own->GetColumn().Get(), size.Get());
    // 24 + 150, the widths of the two columns before it: a cell handed in by the owner is placed
    // like one the table makes.
    EXPECT_EQ(own->GetX(), 174);
    // No text cells were added, so asking for one gives an empty reference.
    EXPECT_FALSE(view.table->GetCell(0, 0));

    view.table->SetContent(CtrlPanel::New());
    EXPECT_EQ(view.table->GetScrollView()->GetContent().Get(), view.table->GetPanel().Get()) << "always the grid";
}

TEST(TableView, TheHeaderStripSitsAboveTheRowsAndTheBarBesideThem)
{
    // Fifty rows take 1000 pixels, so the vertical bar is needed in each case. Beside the rows it
    // takes kDim from the width of both rows and header; as an overlay it takes nothing and starts
    // fully transparent.
    struct Case {
        const char* what;
        bool overlay;
        int headerHeight;
        TRect<int> rows;
        TRect<int> header;
        TRect<int> vbar;
        float barAlpha;
    } cases[] = {
        {"beside", false, 20, {0, 20, 300 - kDim, 180}, {0, 0, 300 - kDim, 20}, {300 - kDim, 20, kDim, 180}, 1.0f},
        {"no header", false, 0, {0, 0, 300 - kDim, 200}, {0, 0, 300 - kDim, 0}, {300 - kDim, 0, kDim, 200}, 1.0f},
        {"overlay keeps the full width",
         true,
         20,
         {0, 20, 300, 180},
         {0, 0, 300, 20},
         {300 - kDim, 20, kDim, 180},
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View view(300, 200, {100, 100}, 50, c.overlay);
        // Changed after the table has been laid out, so the new height has to move the rows and
        // the bar at once.
        view.table->SetHeaderHeight(c.headerHeight);
        EXPECT_EQ(view.Rows()->GetRect(), c.rows);
        EXPECT_EQ(view.Header()->GetRect(), c.header);
        EXPECT_TRUE(view.VBar()->IsVisible());
        EXPECT_EQ(view.VBar()->GetRect(), c.vbar);
        EXPECT_FLOAT_EQ(view.VBar()->GetAlpha(), c.barAlpha);
        EXPECT_FALSE(view.HBar()->IsVisible());
        EXPECT_EQ(view.table->GetHeader()->GetHeight(), 20) << "the header itself stays 20 high";
    }
}

// A header height from a skin at the limits: a negative strip is no strip, and a strip as tall
// as the bound leaves the rows no room. The skin's bars lie over the rows; no rectangle leaves
// the bound either way (a table shorter than the strip once gave its grid the strip's height
// and its own).
TEST(TableView, HeaderHeightsAtTheLimitsKeepEveryRectangleWithinTheBound)
{
    // The stored height is the attribute forced into 0 to kMaxGeometry, and the rows get what is
    // left of 50, never less than 0. With -1 the strip is 0 and the rows keep all 50; with the
    // largest int the strip is 4194304 high and the rows start below it with height 0.
    struct Case {
        const char* text;
        int stored;
        const char* rows;
        const char* header;
    } cases[] = {
        {"-1", 0, "0,0,100,50", "0,0,100,0"},
        {"-2147483648", 0, "0,0,100,50", "0,0,100,0"},
        {"2147483647", kMaxGeometry, "0,4194304,100,0", "0,0,100,4194304"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        View view(100, 50, {}, 0, false);
        SerializationNode node("CtrlTableView", "", 1);
        node.SetAttribute("intHeaderHeight", c.text);
        view.table->Serialize(&node, VFoundation::kSerializeLoad);
        EXPECT_EQ(view.table->GetHeaderHeight(), c.stored);
        EXPECT_EQ(CtrlTest::Text(view.Rows()->GetRect()), c.rows);
        EXPECT_EQ(CtrlTest::Text(view.Header()->GetRect()), c.header);
        EXPECT_EQ(CtrlTest::RectsOutsideGeometryBound(*view.root), "");
    }
}

// A program setting a negative header height gets no strip, as a skin does.
TEST(TableView, ANegativeHeaderHeightFromCodeIsNoStrip)
{
    // INT_MIN is the extreme case: it has no positive counterpart in an int, so code that negated
    // it would overflow.
    for (const int height : {-5, INT_MIN}) {
        SCOPED_TRACE(height);
        View view(100, 50, {}, 0, false);
        view.table->SetHeaderHeight(height);
        EXPECT_EQ(view.table->GetHeaderHeight(), 0);
        // The bar's kDim is taken off the width even though the table has no rows to scroll.
        EXPECT_EQ(view.Rows()->GetRect(), TRect<int>(0, 0, 100 - kDim, 50));
        EXPECT_EQ(view.Header()->GetRect(), TRect<int>(0, 0, 100 - kDim, 0));
    }
}

TEST(TableView, WithBothBarsEachStopsShortOfTheOther)
{
    // Columns of 400 in a width of 300 and rows of 1000 in a height of 180 overflow both ways.
    View view(300, 200, {200, 200}, 50, false);
    view.table->SetShowHBar(true);
    // The vertical bar ends kDim above the bottom and the horizontal one kDim before the right
    // edge, which leaves the corner square to neither.
    EXPECT_EQ(view.VBar()->GetRect(), TRect<int>(300 - kDim, 20, kDim, 180 - kDim));
    EXPECT_EQ(view.HBar()->GetRect(), TRect<int>(0, 200 - kDim, 300 - kDim, kDim));
    EXPECT_EQ(view.Rows()->GetRect(), TRect<int>(0, 20, 300 - kDim, 180 - kDim));
}

TEST(TableView, TheContentAreaLeavesOutTheHeaderStrip)
{
    View view(300, 100, {100}, 2, false);
    view.table->SetShowVBar(false);
    // 80 is 100 less the strip's 20. The area starts at y 0 and not at 20, so only its size shows
    // that the strip is left out.
    EXPECT_EQ(view.table->GetContentArea(), TRect<int>(0, 0, 300, 80));
    view.table->SetHeaderHeight(0);
    EXPECT_EQ(view.table->GetContentArea(), TRect<int>(0, 0, 300, 100));
}

// Owners empty their columns and give them the whole table's height, header strip included,
// before filling them again: the grid must still end at the view's bottom edge, and rows
// beyond it must be reachable with the bar.
TEST(TableView, TheGridFitsTheRowsBelowTheHeader)
{
    View view(300, 200, {100, 100}, 0);
    // Gives each column the table's full 200 although the rows' view has only 180. A grid that
    // simply took its columns' height would be 20 pixels too tall and show a bar with nothing to
    // scroll to.
    const auto refill = [&view](int rows) {
        for (int c = 0; c < 2; ++c) {
            VObjectRef<CtrlTableColumn> column = view.table->GetColumn(c);
            column->RemoveAllChildren();
            column->SetBounds(column->GetX(), 0, column->GetWidth(), view.table->GetHeight());
            for (int r = 0; r < rows; ++r)
                column->AddTextCell("row");
        }
    };
    Ctrl* grid = view.table->GetPanel();
    // The grid is the larger of 180 and 20 per row. Nine rows make exactly 180 and need no bar;
    // the tenth makes 200 and brings it in.
    struct Case {
        int rows;
        int gridHeight;
        bool bar;
    } cases[] = {
        {0, 180, false}, {3, 180, false}, {9, 180, false}, {10, 200, true}, {30, 600, true},
    };
    // The cases share one view, so each refill starts from the scroll position the case before it
    // left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        refill(c.rows);
        EXPECT_EQ(grid->GetHeight(), c.gridHeight) << "as tall as the rows' view, or its rows";
        EXPECT_EQ(view.VBar()->IsVisible(), c.bar);
        // 10000 lies far beyond the end, so the scroll view has to stop at the last row: with 30
        // rows the grid ends at 180 - 600 = -420, and with rows that fit it stays at 0.
        view.table->GetScrollView()->ScrollTo(-1, 10000);
        EXPECT_EQ(grid->GetY(), 180 - c.gridHeight) << "the last row can be scrolled into view";
    }
    // Scrolled to the end, then fewer rows: the grid comes back to the top.
    refill(2);
    // The grid stood at -420 from the 30 rows. Two rows need only 40 pixels, so it must return to
    // 0, or the rows would stay out of sight above the view.
    EXPECT_EQ(grid->GetRect(), TRect<int>(0, 0, 200, 180));
    EXPECT_FALSE(view.VBar()->IsVisible());
    // The grid follows the view's height.
    view.table->SetBounds(0, 0, 300, 250);
    // 250 less the header strip's 20.
    EXPECT_EQ(grid->GetHeight(), 230);
}

TEST(TableView, WheelScrollsTheRowsAloneAndSidewaysScrollingMovesHeaderAndColumnsTogether)
{
    View view(300, 200, {200, 200}, 50, true);
    view.table->SetWheelStepToRowHeight();
    // One row's height, so a step of the wheel is a whole row.
    EXPECT_EQ(view.VBar()->GetWheelStep(), 20);
    Ctrl* grid = view.table->GetPanel();
    Ctrl* header = view.table->GetHeader();

    // The point lies over the rows, below the strip, and the event goes in at the root, which has
    // to find the control under it.
    view.root->OnMouseWheel(TPoint<int>(50, 100), 0, -1.0f);
    EXPECT_LT(grid->GetY(), 0) << "the rows moved up";
    EXPECT_EQ(header->GetY(), 0) << "the header stays";
    EXPECT_EQ(grid->GetX(), 0);

    // Laying the view out again, as a new row or a window resize does, keeps the rows where
    // they were scrolled to.
    const int scrolled = grid->GetY();
    // Both calls cause a layout, one through the content and one through the size. The table is
    // still far too short for its rows, so there is no reason to move them.
    view.table->GetColumn(0)->AddTextCell("late");
    view.table->SetBounds(0, 0, 300, 190);
    EXPECT_EQ(grid->GetY(), scrolled);

    // The columns are 400 wide in a view of 300, which leaves 100 pixels to scroll sideways, and
    // this works although the horizontal bar is hidden.
    view.root->OnMouseWheel(TPoint<int>(50, 100), 1, -1.0f); // Shift: sideways
    EXPECT_LT(grid->GetX(), 0);
    EXPECT_EQ(header->GetX(), grid->GetX()) << "header cells and columns moved by the same amount";
}

TEST(TableView, ClicksAndHeaderDragsThroughTheRoot)
{
    View view(400, 200, {100, 120, 80}, 20, true);
    EventLog log;
    log.Attach(*view.table->GetPanel());
    auto click = [&](int row, int modifiers) {
        // The middle of a row below the 20-pixel strip: row 3 gives y = 20 + 60 + 10 = 90.
        const TPoint<int> point(10, 20 + row * 20 + 10);
        view.root->OnMouseLButtonDown(point, modifiers);
        view.root->OnMouseLButtonUp(point, modifiers);
    };
    // Reused for each query: GetRows replaces what is in it, or the second result would hold row 3
    // twice.
    std::vector<int> rows;
    click(3, 0);
    view.table->GetPanel()->GetRowSelection().GetRows(rows);
    EXPECT_EQ(rows, std::vector<int>({3}));
    EXPECT_EQ(log.Count("8000000"), 2) << "press and release";
    click(5, kKeyFlagCommand);
    view.table->GetPanel()->GetRowSelection().GetRows(rows);
    EXPECT_EQ(rows, std::vector<int>({3, 5}));
    // The range starts at row 3, the first plain click, and not at row 5, which Command added: row
    // 4 is selected too.
    click(7, kKeyFlagShift);
    view.table->GetPanel()->GetRowSelection().GetRows(rows);
    EXPECT_EQ(rows, std::vector<int>({3, 4, 5, 6, 7}));

    // The first header cell's edge dragged 40 pixels to the right.
    view.root->OnMouseLButtonDown(TPoint<int>(98, 10), 0);
    view.root->OnMouseMove(TPoint<int>(118, 10), 0);
    view.root->OnMouseMove(TPoint<int>(138, 10), 0);
    view.root->OnMouseLButtonUp(TPoint<int>(138, 10), 0);
    // The press at 98 lies two pixels inside the edge at 100. The width grows by the distance
    // moved, 138 - 98 = 40, and so becomes 140; it does not jump to the pointer's 138.
    EXPECT_EQ(view.table->GetColumn(0)->GetWidth(), 140);
    EXPECT_EQ(view.table->GetHeader()->GetHeaderCellAt(1)->GetX(), 140);
    EXPECT_EQ(view.table->GetColumn(1)->GetX(), 140);
    // 140 + 120: the later columns move but keep their widths, so the grid grows to 260 + 80 =
    // 340.
    EXPECT_EQ(view.table->GetColumn(2)->GetX(), 260);
    EXPECT_EQ(view.table->GetPanel()->GetWidth(), 340);
}

TEST(TableView, SkinsNameTheStylesOfGridAndHeader)
{
    VObjectRef<CtrlStyle> rows = CtrlStyle::Create();
    rows->SetName("TableViewTestRows");
    // Replacing lets the test run again in the same process, when the name is already taken.
    NamedObject<CtrlStyle>::Register(rows, kRegisterReplace);
    SerializationNode node("CtrlTableView", "", 1);
    node.SetAttribute("intHeaderHeight", "24");
    node.SetAttribute("TablePanelStyle", "TableViewTestRows");
    node.SetAttribute("TableHeaderPanelStyle", "NoSuchStyle");
    VObjectRef<CtrlTableView> table = CtrlTableView::Create();
    // Taken before the load, so the check below can tell that the unknown name left this very
    // object in place.
    const CtrlStyle* headerStyle = table->GetHeader()->GetEffectiveStyle().Get();
    table->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(table->GetHeaderHeight(), 24);
    EXPECT_EQ(table->GetPanel()->GetEffectiveStyle().Get(), rows.Get());
    EXPECT_EQ(table->GetHeader()->GetEffectiveStyle().Get(), headerStyle) << "an unknown name keeps the default";

    // Saved into a fresh node, so the attributes found in it were written by the table and not
    // left from the load.
    SerializationNode saved("CtrlTableView", "", 1);
    table->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("intHeaderHeight"), SString("24"));
    EXPECT_EQ(saved.GetAttribute("TablePanelStyle"), SString("TableViewTestRows"));
}

TEST(TableView, ADrawnTableWithItsOverlayBar)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 200;
    View view(kWidth, kHeight, {100, 120, 80}, 50, true);
    // The order matters for the colours: row 2 is selected first and stays the anchor, while the
    // toggled rows 4 and 5 get the lighter shade.
    view.table->SelectRow(2);
    view.table->ToggleRowSelection(4);
    view.table->ToggleRowSelection(5);
    // The pointer over the overlay bar fades it in over 250 ms.
    const TRect<int> bar = view.VBar()->GetRect();
    // The bar's rectangle is in the table's coordinates, which are also the root's, because the
    // table sits at (0, 0).
    view.root->OnMouseMove(TPoint<int>(bar.x + bar.w / 2, bar.y + 5), 0);
    // 300 ms is more than the fade needs, so the bar is fully opaque and the picture does not
    // depend on a moment within the fade.
    Step(*view.root, view.clock, 300);
    ASSERT_FLOAT_EQ(view.VBar()->GetAlpha(), 1.0f);

    ZpTest::TestCanvas canvas(kWidth, kHeight);
    view.root->BeginDraw(canvas.GetCairo(), TSize<int>(kWidth, kHeight), TRect<int>(0, 0, kWidth, kHeight));
    view.root->Draw(*view.root->GetGraphicsContext());
    view.root->EndDraw();

    const Rgba white{255, 255, 255, 255};
    const Rgba border = ZpTest::ToRgba(VColour::StandardControlBorder());
    const Rgba anchor = ZpTest::ToRgba(VColour::StandardControlHighlight());
    const Rgba secondary = ZpTest::ToRgba(SColour(VColour::StandardControlHighlight()).Lighter(0.8f));
    auto rowY = [](int row) { return 20 + row * 20 + 10; };
    EXPECT_TRUE(PixelNear(canvas, 5, 10, white)) << "the header";
    const Rgba headerDivider = ZpTest::ToRgba(
        view.table->GetHeader()->GetStyleColour(CtrlStyle::kColAltBorder, VColour::StandardControlBorder()));
    EXPECT_TRUE(PixelNear(canvas, 100, 10, headerDivider)) << "a header divider";
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(2), anchor));
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(4), secondary));
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(0), white));
    EXPECT_TRUE(PixelNotNear(canvas, 5, rowY(1), white)) << "the faint grey row";
    EXPECT_TRUE(PixelNear(canvas, 220, rowY(6), border)) << "a column divider";
    // The columns end at x 300, so the last probe, at 319, lies to the right of them: the frame's
    // line must run the whole width and be drawn after the rows.
    for (const int x : {0, 50, 150, kWidth - 1})
        EXPECT_TRUE(PixelNear(canvas, x, kHeight - 1, border)) << "the frame's bottom over the scrolled rows, at " << x;
    // The thumb is in the bar's coordinates, so the bar's origin is added to reach its middle on
    // the canvas.
    const TRect<int> thumb = view.VBar()->GetThumb();
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, bar.x + thumb.x + thumb.w / 2, bar.y + thumb.y + thumb.h / 2, white))
        << "the bar's thumb over the rows";
    // Compared last, after the single probes, which say more clearly which part is wrong.
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/controls/golden/table-view.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
}

TEST(TableView, ARedrawJustBelowARowKeepsItsThickDivider)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 200;
    View view(kWidth, kHeight, {100, 120, 80}, 8, false);
    CtrlTableViewPanel* grid = view.table->GetPanel().Get();
    // With the alternate colour off, the faint grey of odd rows does not mix into the pixels
    // compared below.
    grid->SetStyleBool(CtrlTableViewPanelStyle::kOptColourAlternate, false);
    grid->SetStyleReal(CtrlTableViewPanelStyle::kRealRowDividerThickness, 4.0f);
    grid->SetStyleColour(CtrlTableViewPanelStyle::kColRowDivider, SColour(200, 0, 0, 255));
    ZpTest::TestCanvas canvas(kWidth, kHeight);
    // The canvas keeps its pixels between calls, so a second call with a small rectangle repaints
    // over the first picture, as a partial redraw of a window does.
    auto draw = [&](const TRect<int>& dirty) {
        view.root->BeginDraw(canvas.GetCairo(), TSize<int>(kWidth, kHeight), dirty);
        view.root->Draw(*view.root->GetGraphicsContext());
        view.root->EndDraw();
    };
    draw(TRect<int>(0, 0, kWidth, kHeight));
    // Below the 20-pixel header, the divider under row 0 lies on y = 40 and is 4 pixels thick:
    // its lower part covers y = 41 and half of 42.
    const Rgba red{200, 0, 0, 255};
    ASSERT_TRUE(PixelNear(canvas, 50, 41, red));
    // Read from the full draw, because this pixel is only partly covered and its blended colour is
    // best taken as found.
    const Rgba halfRed = canvas.PixelAt(50, 42);
    // Row 0 ends at y = 40, so it lies wholly above this rectangle. A grid drawing just the rows
    // that touch the rectangle would skip row 0 and wipe the lower part of its divider.
    draw(TRect<int>(0, 41, kWidth, 30));
    EXPECT_TRUE(PixelNear(canvas, 50, 41, red)) << "the redraw starting just below row 0";
    // The half-covered pixel must match too: painted over the old one without clearing the
    // background first, it would come out a stronger red.
    EXPECT_TRUE(PixelNear(canvas, 50, 42, halfRed));
}
