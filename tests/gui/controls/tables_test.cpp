// Tables without a display: the row selection value, the grid's selection operations under its
// options, columns of cells and the clicks on them (synthetic input through a window root),
// header cells that resize their columns and sort, and the grid's drawing.

#include <gtest/gtest.h>

#include "foundation/serialization/SerializationNode.h"

#include "gui/controls/tables/CtrlTableViewPanelStyle.h"
#include "gui/controls/tables/ITableSortDelegate.h"
#include "gui/controls/tables/TableRowSelection.h"
#include "gui/core/KeyFlags.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/controls/TablesTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using namespace TablesTest;
using Rows = std::vector<int>;

namespace {

// GoogleTest takes ownership of the environment, so nothing here deletes it. It must be registered
// before RUN_ALL_TESTS, and an initializer at namespace scope runs early enough. The pointer
// exists only to give that call a place to stand.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// Ctrl (the Command flag) toggles a row, Shift extends the selection.
constexpr int kCtrl = kKeyFlagCommand;
constexpr int kShift = kKeyFlagShift;

// GetRows fills a vector it is handed. Wrapping it lets a selection be compared with a literal
// list in one expression, and the expected lists give the rows in ascending order.
Rows RowsOf(const TableRowSelection& selection)
{
    Rows rows;
    selection.GetRows(rows);
    return rows;
}

// Writes down the sort calls it gets; every column starts unsorted.
class Sorter : public ITableSortDelegate {
public:
    // Answering 0 for whichever column is asked keeps the delegate out of the order: the orders a
    // test sees come from the header's own indicators.
    int GetColumnSortOrder(VObjectRef<CtrlTableColumn> column) override { return 0; }
    // The order of the calls matters as much as their number, so each order is appended, while
    // only the last column is kept.
    void SortByColumn(int order, VObjectRef<CtrlTableColumn> column) override
    {
        calls.push_back(order);
        sorted = column;
    }
    std::vector<int> calls;
    VObjectRef<CtrlTableColumn> sorted;
};

} // namespace

// Walks one value through its states in sequence, so each expectation depends on the steps above
// it. The anchor is the row from which Extend measures, and -1 stands for none.
TEST(TableRowSelection, TogglesExtendsAndSelectsAroundItsAnchor)
{
    TableRowSelection s;
    EXPECT_EQ(s.GetAnchor(), -1);
    s.Toggle(3);
    EXPECT_EQ(RowsOf(s), Rows({3}));
    EXPECT_EQ(s.GetAnchor(), 3) << "the first toggle sets the anchor";
    // A second toggle adds its row but leaves the anchor where the first one put it.
    s.Toggle(5);
    EXPECT_EQ(s.GetAnchor(), 3);
    // Removing the anchor row drops the anchor even though row 5 is still selected. A selection
    // with rows and no anchor is therefore a valid state.
    s.Toggle(3);
    EXPECT_EQ(RowsOf(s), Rows({5}));
    EXPECT_EQ(s.GetAnchor(), -1) << "toggling the anchor leaves none";
    // The reverse state is valid too: the set is empty, yet the anchor is 5. Code must not take an
    // anchor as proof that its row is selected.
    s.Toggle(5);
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetAnchor(), 5) << "without an anchor the toggled row becomes it, even when removed";

    s.Select(2);
    s.Extend(5);
    EXPECT_EQ(RowsOf(s), Rows({2, 3, 4, 5}));
    // Extending replaces the earlier range instead of adding to it. From anchor 2, Extend(5) gave
    // 2 to 5; Extend(0) now gives 0 to 2, and rows 3 to 5 are gone.
    s.Extend(0);
    EXPECT_EQ(RowsOf(s), Rows({0, 1, 2}));
    EXPECT_EQ(s.GetAnchor(), 2) << "extending never moves the anchor";

    // The copy is taken before the Clear, so its rows show that the two values share no storage.
    TableRowSelection copy = s;
    s.Clear();
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetAnchor(), -1);
    EXPECT_EQ(RowsOf(copy), Rows({0, 1, 2}));
    EXPECT_TRUE(copy.Contains(1));
    TableRowSelection fresh;
    // With no anchor there is no range to span, so Extend selects just the row it is given.
    fresh.Extend(4);
    EXPECT_EQ(RowsOf(fresh), Rows({4}));
}

// Each case builds a selection, sets the options, runs one operation and compares three things:
// the rows, the anchor and the number of action events.
TEST(TableGrid, SelectionOperationsFollowTheOptionsAndAnnounceEveryAllowedCall)
{
    enum Op { kToggle, kExtend, kSelect, kClear, kSelectAll };
    struct Case {
        const char* what;
        bool multi;
        bool allow;
        Rows before; // selected one by one with toggles, options at their defaults
        Op op;
        // Ignored by kClear and kSelectAll, whose calls take no row; those cases pass 0.
        int row;
        Rows after;
        // The toggles in before put the anchor on their first row, so {1, 2} starts with anchor 1.
        // Selecting all moves it to row 0, even from row 2.
        int anchor;
        // Selecting another row costs one event with multiple selection and two without, because
        // the single mode clears first and announces that as well. A refused operation costs none.
        int events;
    } cases[] = {
        {"toggle adds", true, true, {1}, kToggle, 3, {1, 3}, 1, 1},
        {"extend from the anchor", true, true, {1}, kExtend, 3, {1, 2, 3}, 1, 1},
        {"select replaces", true, true, {1, 2}, kSelect, 3, {3}, 3, 1},
        {"single: toggling the only row keeps it", false, true, {2}, kToggle, 2, {2}, 2, 2},
        {"single: select clears first", false, true, {1}, kSelect, 3, {3}, 3, 2},
        {"not allowed: toggle does nothing", true, false, {1}, kToggle, 3, {1}, 1, 0},
        {"not allowed: select does nothing", true, false, {1}, kSelect, 3, {1}, 1, 0},
        {"not allowed: clear still clears", true, false, {1}, kClear, 0, {}, -1, 1},
        {"select all", true, true, {2}, kSelectAll, 0, {0, 1, 2, 3}, 0, 1},
        {"not allowed: select all still selects", true, false, {}, kSelectAll, 0, {0, 1, 2, 3}, 0, 1},
        {"single: select all does nothing", false, true, {2}, kSelectAll, 0, {2}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for every case keeps rows, anchor and options from leaking into the next
        // one. It has two columns and four rows, hence 0 to 3 for select all.
        Table table({50, 50}, 4);
        // The toggles must come before the options: with selection forbidden, or limited to one
        // row, they could not build the starting rows.
        for (int row : c.before)
            table.grid->ToggleRowSelection(row);
        table.grid->SetMultiRowSelection(c.multi);
        table.grid->SetAllowRowSelection(c.allow);
        EventLog log;
        // Attached only now, so that the events of the preparation are not counted.
        log.Attach(*table.grid);
        switch (c.op) {
        case kToggle: table.grid->ToggleRowSelection(c.row); break;
        case kExtend: table.grid->ExtendRowSelection(c.row); break;
        case kSelect: table.grid->SelectRow(c.row); break;
        case kClear: table.grid->ClearRowSelection(); break;
        case kSelectAll: table.grid->SelectAllRows(); break;
        }
        EXPECT_EQ(table.Rows(), c.after);
        EXPECT_EQ(table.grid->GetRowSelection().GetAnchor(), c.anchor);
        EXPECT_EQ(log.Count("8000000"), c.events);
        // If the total equals the number of action events, no event of another type was raised.
        EXPECT_EQ(log.Count("8000000"), static_cast<int>(log.events.size())) << "nothing but action events";
    }
}

// Columns start from other defaults than rows: selecting them is off, and once allowed it is
// limited to one.
TEST(TableGrid, ColumnSelectionIsOffUntilAllowedAndSingleByDefault)
{
    Table table({50, 50, 50}, 2);
    EventLog log;
    log.Attach(*table.grid);
    // A refused selection is silent: the column stays unselected and the listener hears nothing.
    table.grid->SelectColumn(1);
    EXPECT_FALSE(table.grid->IsColumnSelected(1));
    EXPECT_EQ(log.events.size(), 0u);
    table.grid->SetAllowColumnSelection(true);
    table.grid->SelectColumn(1);
    // In single mode the toggle replaces column 1 instead of joining it, which also leaves column
    // 2 as the anchor for the extension below.
    table.grid->ToggleColumnSelection(2);
    EXPECT_FALSE(table.grid->IsColumnSelected(1)) << "one column at a time";
    EXPECT_TRUE(table.grid->IsColumnSelected(2));
    table.grid->SetMultiColumnSelection(true);
    // The range runs from anchor 2 back to 0, so it takes in column 1, which was not named in this
    // call.
    table.grid->ExtendColumnSelection(0);
    EXPECT_TRUE(table.grid->IsColumnSelected(0) && table.grid->IsColumnSelected(1) && table.grid->IsColumnSelected(2));
}

// Covers the layout (positions, sizes, ids), lookups outside the table, children that are refused,
// and how a change of size travels from a column to the grid.
TEST(TableGrid, ColumnsStackCellsAndTheGridHoldsOnlyColumns)
{
    Table table({60, 80}, 3);
    VObjectRef<CtrlTableColumn> first = table.grid->GetColumn(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetHeight(), 60) << "three rows of 20";
    EXPECT_EQ(first->GetRect(), TRect<int>(0, 0, 60, 60));
    // Positions are relative to the parent, so the second column starts at 60, the width of the
    // first.
    EXPECT_EQ(table.grid->GetColumn(1)->GetRect(), TRect<int>(60, 0, 80, 60));
    for (int row = 0; row < 3; ++row) {
        // Ids count from 1 while indices count from 0, for cells and for columns alike.
        EXPECT_EQ(first->GetCell(static_cast<unsigned>(row))->GetId(), row + 1);
        EXPECT_EQ(first->GetCell(static_cast<unsigned>(row))->GetRect(), TRect<int>(0, row * 20, 60, 20));
    }
    EXPECT_EQ(first->GetId(), 1);
    EXPECT_EQ(table.grid->GetColumn(1)->GetId(), 2);
    EXPECT_EQ(table.grid->GetRowCount(), 3);
    // The widths add up, 60 + 80 = 140, while the height is that of the columns, 3 * 20 = 60.
    EXPECT_EQ(table.grid->GetSize(), TSize<int>(140, 60)) << "the grid grows with its columns";
    // The column comes first and the row second: GetCell(1, 2) is the cell whose text is r2c1.
    EXPECT_EQ(table.grid->GetCell(1, 2)->GetText(), VFoundation::SString("r2c1"));
    // An index outside the table gives an empty reference, also for a negative column, so callers
    // have to test the result before using it.
    EXPECT_FALSE(table.grid->GetCell(0, 99));
    EXPECT_FALSE(table.grid->GetCell(5, 0));
    EXPECT_FALSE(table.grid->GetColumn(-1));
    EXPECT_FALSE(first->GetCell(3));
    // The answer for a stranger is one past the last index, not -1. A caller has to compare it
    // with the number of cells before using it as an index.
    EXPECT_EQ(first->IndexOfCell(table.grid), 3) << "not a cell: the number of cells";

    VObjectRef<CtrlPanel> stranger = CtrlPanel::New();
    EXPECT_FALSE(first->AddChild(stranger)) << "a column holds only cells";
    EXPECT_FALSE(table.grid->AddChild(CtrlCell::Create())) << "a grid holds only columns";
    // The refused cell left no trace: the count is still the two columns made at the start.
    EXPECT_EQ(table.grid->GetColumnCount(), 2);

    // A column widened by 30 widens the grid by 30 and moves the next column.
    table.grid->SetColumnWidth(0, 90);
    EXPECT_EQ(first->GetWidth(), 90);
    EXPECT_EQ(first->GetCell(0)->GetWidth(), 90) << "cells span their column";
    EXPECT_EQ(table.grid->GetColumn(1)->GetX(), 90);
    // 90 + 80 = 170; the second column keeps its width and only moves.
    EXPECT_EQ(table.grid->GetWidth(), 170);
    // Rows added later make the grid taller.
    first->AddTextCell("more");
    // Only the first column got a fourth row, 4 * 20 = 80, so the tallest column decides the
    // grid's height.
    EXPECT_EQ(table.grid->GetHeight(), 80);
}

// The events go in at the root, as a window would deliver them, so finding the cell under the
// point is tested along with the selection rules.
TEST(TableGrid, ClicksOnCellsSelectRowsThroughTheRoot)
{
    Table table({80, 80}, 8);
    CtrlRoot& root = *table.root;
    // Press and release share point and modifiers. Both are needed, since a plain click does part
    // of its work on the release.
    auto click = [&](int row, int modifiers) {
        root.OnMouseLButtonDown(table.RowPoint(row), modifiers);
        root.OnMouseLButtonUp(table.RowPoint(row), modifiers);
    };
    EventLog log;
    log.Attach(*table.grid);
    click(3, 0);
    EXPECT_EQ(table.Rows(), Rows({3}));
    EXPECT_EQ(log.Count("8000000"), 2) << "the press selects the row alone, and so does the release";
    log.events.clear();
    click(5, kCtrl);
    EXPECT_EQ(log.Count("8000000"), 1) << "a Ctrl-click toggles on the press only";
    EXPECT_EQ(table.Rows(), Rows({3, 5}));
    // The anchor is still 3 from the first click, because the Ctrl-click on 5 did not move it. The
    // range 3 to 7 therefore swallows row 5.
    click(7, kShift);
    EXPECT_EQ(table.Rows(), Rows({3, 4, 5, 6, 7}));
    EXPECT_EQ(table.grid->GetRowSelection().GetAnchor(), 3);

    // A plain press on a selected row keeps the selection; the release makes it the only one.
    root.OnMouseLButtonDown(table.RowPoint(5), 0);
    EXPECT_EQ(table.Rows(), Rows({3, 4, 5, 6, 7}));
    root.OnMouseLButtonUp(table.RowPoint(5), 0);
    EXPECT_EQ(table.Rows(), Rows({5}));
    click(5, kCtrl);
    EXPECT_EQ(table.Rows(), Rows({})) << "Ctrl-click on the selected row takes it out";

    // A column outside any grid ignores clicks.
    VObjectRef<CtrlTableColumn> loose = CtrlTableColumn::Create();
    loose->SetBounds(0, 0, 50, 0);
    VObjectRef<CtrlCell> cell = loose->AddTextCell("x");
    // Called on the cell directly, since the loose column is not under the root. The cell has to
    // cope with finding no grid above it.
    cell->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    EXPECT_EQ(table.Rows(), Rows({}));
}

// Each case drags the right edge of the first column, which starts 100 wide. The expected width is
// 100 + dragBy held within the limits: 100 - 150 gives -50 and so 40, and 100 + 60 gives 160 and
// so 120.
TEST(TableHeader, DraggingAnEdgeResizesWithinTheLimits)
{
    struct Case {
        const char* what;
        int minimum;
        // -1 means no upper limit.
        int maximum;
        int dragBy;
        int width;
    } cases[] = {
        {"wider", 40, 200, 40, 140},
        {"past the left edge: the minimum", 40, 200, -150, 40},
        {"beyond the maximum: the maximum", 40, 120, 60, 120},
        {"no maximum: unbounded", 40, -1, 500, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CursorRecorder cursors;
        Table table({100, 60, 70}, 2);
        VObjectRef<CtrlTableColumn> column = table.grid->GetColumn(0);
        column->SetWidthLimits(c.minimum, c.maximum);
        VObjectRef<CtrlTableHeaderCell> cell = table.header->GetHeaderCellAt(0);
        const TPoint<int> edge(97, 10); // 3 pixels inside the right edge
        table.root->OnMouseLButtonDown(edge, 0);
        EXPECT_EQ(cursors.shown, static_cast<int>(kLeftRightResizeCursor));
        // The capture keeps the moves coming to this cell once the pointer has left it; in the
        // last case the drag ends at x 597, far beyond the cell.
        EXPECT_EQ(table.root->GetMouseCapture(), cell.Get());
        // Moving in two steps catches a resize that adds the whole distance from the press on each
        // move. For a drag of 40 that would give 100 + 20 + 40 = 160 instead of 140.
        table.root->OnMouseMove(TPoint<int>(edge.x + c.dragBy / 2, 10), 0);
        table.root->OnMouseMove(TPoint<int>(edge.x + c.dragBy, 10), 0);
        table.root->OnMouseLButtonUp(TPoint<int>(edge.x + c.dragBy, 10), 0);
        // The capture has to end with the release, or later mouse input would still go to this
        // cell.
        EXPECT_EQ(table.root->GetMouseCapture(), nullptr);
        EXPECT_EQ(cell->GetWidth(), c.width);
        EXPECT_EQ(column->GetWidth(), c.width) << "the column below follows";
        EXPECT_EQ(table.header->GetHeaderCellAt(1)->GetX(), c.width) << "the later header cells move";
        EXPECT_EQ(table.grid->GetColumn(1)->GetX(), c.width) << "and the later columns";
        // The second column keeps its width of 60 and is only shifted, so the third starts 60
        // after it.
        EXPECT_EQ(table.grid->GetColumn(2)->GetX(), c.width + 60);
    }
}

// The press falls on the same spot that starts a drag elsewhere, so only SetResizable makes the
// difference.
TEST(TableHeader, AColumnThatCannotBeResizedKeepsThePointerAndTheMouseFree)
{
    CursorRecorder cursors;
    Table table({100, 60}, 2);
    table.grid->GetColumn(0)->SetResizable(false);
    table.root->OnMouseLButtonDown(TPoint<int>(97, 10), 0);
    EXPECT_EQ(cursors.shown, static_cast<int>(kArrowCursor));
    EXPECT_EQ(table.root->GetMouseCapture(), nullptr);
    EXPECT_FALSE(table.header->GetHeaderCellAt(0)->IsResizing());
    // Without a resize begun by the press, this move and the release must leave the width at 100.
    table.root->OnMouseMove(TPoint<int>(140, 10), 0);
    table.root->OnMouseLButtonUp(TPoint<int>(140, 10), 0);
    EXPECT_EQ(table.grid->GetColumn(0)->GetWidth(), 100);

    // Over a resizable column's edge the pointer changes on a plain move too.
    table.root->OnMouseMove(TPoint<int>(158, 10), 0);
    EXPECT_EQ(cursors.shown, static_cast<int>(kLeftRightResizeCursor));
    table.root->OnMouseMove(TPoint<int>(130, 10), 0);
    EXPECT_EQ(cursors.shown, static_cast<int>(kArrowCursor));
}

// A click travels from the cell to the header, its sort target, and from there to the delegate.
// The header also updates the indicators, which then decide the order of the next click.
TEST(TableHeader, ClicksOnTheIndicatorSortThroughTheHeaderAndFlipTheOrder)
{
    Table table({100, 100, 100}, 2);
    Sorter sorter;
    table.header->SetSortDelegate(&sorter);
    VObjectRef<CtrlTableHeaderCell> second = table.header->GetHeaderCellAt(1);
    EXPECT_EQ(second->GetSortTarget(), table.header.Get());
    // Gives another column an indicator first, so that there is one for the clicks on the second
    // column to clear.
    table.header->SetSortIndicator(1, table.grid->GetColumn(0));
    EXPECT_EQ(table.header->GetHeaderCellAt(0)->GetSortIndicator(), 1);

    // The sort zone of the 100 x 20 cell at x 100: 75 <= x < 95.
    const TPoint<int> indicator(100 + 85, 10);
    // An unsorted column starts with order 2, and each further click flips it: 0 to 2, 2 to 1, 1
    // to 2. Three clicks show both directions of the flip.
    for (int i = 0; i < 3; ++i) {
        table.root->OnMouseLButtonDown(indicator, 0);
        table.root->OnMouseLButtonUp(indicator, 0);
    }
    EXPECT_EQ(sorter.calls, std::vector<int>({2, 1, 2}));
    EXPECT_EQ(sorter.sorted.Get(), table.grid->GetColumn(1).Get());
    EXPECT_EQ(second->GetSortIndicator(), 2);
    EXPECT_EQ(table.header->GetHeaderCellAt(0)->GetSortIndicator(), 0) << "every other indicator is cleared";
    EXPECT_EQ(table.header->GetHeaderCellAt(2)->GetSortIndicator(), 0);

    // Sorting off: no targets, no indicators; the header ignores SortByColumn.
    table.header->SetSortDelegate(nullptr);
    EXPECT_EQ(second->GetSortTarget(), nullptr);
    EXPECT_EQ(second->GetSortIndicator(), 0);
    table.header->SortByColumn(1, table.grid->GetColumn(1));
    // Still the three calls from the clicks, so the header did not reach the former delegate.
    EXPECT_EQ(sorter.calls.size(), 3u);
}

// Draws the same header cell in four states: sorting off, unsorted, order 2 and order 1. Each
// state gets a new context, so the recorded calls belong to one drawing.
TEST(TableHeader, WithoutSortingACellDrawsItsTitleCentredAndAPressIsAPlainPress)
{
    Table table({100, 100}, 1);
    VObjectRef<CtrlTableHeaderCell> cell = table.header->GetHeaderCellAt(0);
    MeasuringContext gc;
    cell->Draw(gc);
    // Exactly one call means no indicator was drawn. It is an assertion because the next lines
    // index into the calls.
    ASSERT_EQ(gc.Names(), "DrawLayoutString");
    EXPECT_EQ(gc.Calls()[0].text, "Title 0");
    EXPECT_FLOAT_EQ(gc.Calls()[0].values.at(2), 99.0f) << "over the whole width";
    EXPECT_EQ(gc.Calls()[0].values.at(8), 1.0f);

    EventLog log;
    table.header->AddListener(&log, CtrlEvent::eMouseLButtonDown);
    cell->AddListener(&log, CtrlEvent::eMouseLButtonDown);
    // x 85 lies in the zone that sorts when a delegate is set (75 to 95). Without one the press is
    // an ordinary one.
    table.root->OnMouseLButtonDown(TPoint<int>(85, 10), 0);
    // The log listens to the header as well, so a count of 1 also shows that the press is not
    // raised a second time there.
    EXPECT_EQ(log.Count("2"), 1) << "the cell raises its press to its listeners";

    // With sorting on the title leaves room for the indicator at the right end.
    Sorter sorter;
    table.header->SetSortDelegate(&sorter);
    MeasuringContext sorted;
    cell->Draw(sorted);
    EXPECT_EQ(sorted.CallsNamed("DrawPolyline").size(), 1u) << "an unsorted column's outline";
    table.header->SetSortIndicator(2, table.grid->GetColumn(0));
    MeasuringContext filled;
    cell->Draw(filled);
    const auto triangles = filled.CallsNamed("FillPolygon");
    ASSERT_EQ(triangles.size(), 1u);
    // Order 2 points down: the 20 x 20 square's triangle at 0.4 about (90, 11).
    const std::vector<float> down(triangles[0].values.begin(), triangles[0].values.begin() + 7);
    EXPECT_EQ(down, std::vector<float>({3, 86, 7, 94, 7, 90, 15}));
    EXPECT_EQ(ColourText(triangles[0], 7), ColourText(VColour::Black()));
    table.header->SetSortIndicator(1, table.grid->GetColumn(0));
    MeasuringContext up;
    cell->Draw(up);
    const auto turned = up.CallsNamed("FillPolygon");
    ASSERT_EQ(turned.size(), 1u);
    // Indices 5 and 6 hold the third point, the tip. Turned about (90, 11) it goes from y 15 to 22
    // - 15 = 7. The comparison allows a small error because the turned points are floating-point
    // results.
    EXPECT_NEAR(turned[0].values[5], 90.0f, 1e-3) << "order 1 points up: the tip on top";
    EXPECT_NEAR(turned[0].values[6], 7.0f, 1e-3);
}

// Only two of the four options are given, so the load shows both that given values are taken and
// that missing ones leave the defaults: several rows, one column.
TEST(TableGrid, SelectionOptionsTravelThroughSkins)
{
    VFoundation::SerializationNode node("CtrlTableViewPanel", "", 1);
    node.SetAttribute("optAllowRowSelection", "false");
    node.SetAttribute("optAllowColumnSelection", "true");
    VObjectRef<CtrlTableViewPanel> grid = CtrlTableViewPanel::Create();
    grid->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_FALSE(grid->GetAllowRowSelection());
    EXPECT_TRUE(grid->GetMultiRowSelection()) << "missing: the default";
    EXPECT_TRUE(grid->GetAllowColumnSelection());
    EXPECT_FALSE(grid->GetMultiColumnSelection());
    // Saving into a new node proves that the values come from the grid and not from the attributes
    // that were loaded.
    VFoundation::SerializationNode saved("CtrlTableViewPanel", "", 1);
    grid->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("optAllowRowSelection"), VFoundation::SString("false"));
    EXPECT_EQ(saved.GetAttribute("optAllowColumnSelection"), VFoundation::SString("true"));
}

// Reaches the same layout as a drag, but through a plain setter, so the column has to follow
// without any mouse input.
TEST(TableHeader, SettingAHeaderCellsWidthResizesItsColumnAndMovesTheNextCells)
{
    Table table({100, 60, 70}, 2);
    table.header->GetHeaderCellAt(1)->SetWidth(90);
    EXPECT_EQ(table.grid->GetColumn(1)->GetWidth(), 90);
    // 100 + 90 = 190 for the third cell, and with its width of 70 both header and grid end at 260.
    EXPECT_EQ(table.header->GetHeaderCellAt(2)->GetX(), 190);
    EXPECT_EQ(table.grid->GetColumn(2)->GetX(), 190);
    EXPECT_EQ(table.header->GetWidth(), 260);
    EXPECT_EQ(table.grid->GetWidth(), 260);
}

TEST(TableGrid, PaintsAlternateAndSelectedRowsWithDividers)
{
    Table table({60, 60}, 5);
    table.grid->SelectRow(2);
    // A toggle leaves the anchor on row 2, so the two selected rows must differ: the anchor gets
    // the full highlight and row 4 a lighter one.
    table.grid->ToggleRowSelection(4);
    MeasuringContext gc;
    table.grid->Draw(gc);
    const auto fills = gc.CallsNamed("FillRect");
    // One background and four coloured rows are the least that must be there. The assertion also
    // guards the access to fills[0].
    ASSERT_GE(fills.size(), 5u);
    EXPECT_EQ(ColourText(fills[0], 4), ColourText(VColour::White())) << "the background";
    const std::string grey = ColourText(VColour::LightGrey().WithAlpha(0.25f));
    const std::string anchor = ColourText(VColour::StandardControlHighlight());
    const std::string secondary = ColourText(SColour(VColour::StandardControlHighlight()).Lighter(0.8f));
    std::vector<std::string> rows;
    for (size_t i = 1; i < fills.size(); ++i) {
        // Index 0 is the background and was skipped by the loop. Other white fills are left out as
        // well, so only tinted rows are compared, each written as its top and its colour.
        if (ColourText(fills[i], 4) != ColourText(VColour::White()))
            rows.push_back(std::to_string(static_cast<int>(fills[i].values[1])) + ":" + ColourText(fills[i], 4));
    }
    // The fill of row r starts at 20 * r + 1, so 21, 41, 61 and 81 are rows 1 to 4. Rows 1 and 3
    // are the grey alternates; row 0 has no tint and does not appear.
    EXPECT_EQ(rows, std::vector<std::string>({"21:" + grey, "41:" + anchor, "61:" + grey, "81:" + secondary}));
    const auto lines = gc.CallsNamed("DrawLine");
    // Above the first row, between the five rows, and at both sides of the second column.
    EXPECT_EQ(lines.size(), 1u + 4u + 2u);

    Table single({60}, 1);
    MeasuringContext one;
    single.grid->Draw(one);
    // The counterpart of the seven lines above: dividers need a neighbour, and a single cell has
    // none in either direction.
    EXPECT_EQ(one.CallsNamed("DrawLine").size(), 0u) << "one row, one column: no dividers";
}
