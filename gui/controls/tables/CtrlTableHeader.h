#pragma once

#include <utility>

#include "gui/controls/tables/ITableSortDelegate.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/containers/CtrlAutoStackBox.h"

namespace VCtrl {

class CtrlTableColumn;
class CtrlTableHeaderCell;
class ICtrlTableViewInternalDelegate;

// The header row of a table: one header cell per column, side by side in the columns' order.
// It passes the cells' width changes to the grid (so a dragged edge widens the column below and
// moves the later cells), their clicks to the grid's column selection, and stands between the
// cells and the application's sort delegate, keeping every indicator consistent: sorting by one
// column shows its order on that column's cell and none on the others.
class CtrlTableHeader : public CtrlAutoStackBox, public ICtrlListener, public ITableSortDelegate {
    V_DECLARE_CLASS(CtrlTableHeader)

    static constexpr int kHeaderHeight = 20;
    static constexpr unsigned kCellEventMask =
        CtrlEvent::eMouseLButtonDown | CtrlEvent::eMouseLButtonUp | CtrlEvent::eResized;

    explicit CtrlTableHeader(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlAutoStackBox(std::move(style), ThisClassOr(cls))
    {}
    ~CtrlTableHeader() override;

    // The grid's selection interface (borrowed).
    void SetTableDelegate(ICtrlTableViewInternalDelegate* delegate) { m_tableDelegate = delegate; }
    // Turns sorting on (a delegate, borrowed) or off (null) for every cell.
    void SetSortDelegate(ITableSortDelegate* delegate);
    ITableSortDelegate* GetSortDelegate() const { return m_sortDelegate; }
    // Shows order on column's cell and 0 on the others; the delegate is not called.
    void SetSortIndicator(int order, const VObjectRef<CtrlTableColumn>& column);

    // A new header cell for column.
    VObjectRef<CtrlTableHeaderCell> AddHeaderCell(const VObjectRef<CtrlTableColumn>& column);
    // Attaches cell to column: the column's title, the column's width, the header's height and
    // style, appended after the other cells.
    void SetupHeaderCell(const VObjectRef<CtrlTableHeaderCell>& cell, const VObjectRef<CtrlTableColumn>& column);
    VObjectRef<CtrlTableHeaderCell> GetHeaderCell(const CtrlTableColumn* column) const;
    VObjectRef<CtrlTableHeaderCell> GetHeaderCellAt(int index) const;

    // Only header cells join: each gets the header as sort target while sorting is on, and is
    // listened to for presses, releases and size changes.
    bool InsertChild(Ctrl* child) override;

    // The panel, then the dividers between cells in colAltBorder.
    void Draw(GraphicsContext& gc) override;
    void HandleControlEvent(const CtrlEvent& event) override;

    // As the sort target of its cells: a first click sorts in order 2.
    int GetColumnSortOrder(VObjectRef<CtrlTableColumn> column) override;
    // Sets every cell's indicator (order on column's cell), then asks the sort delegate to sort;
    // nothing while sorting is off.
    void SortByColumn(int order, VObjectRef<CtrlTableColumn> column) override;

private:
    void HandleCellClick(int index, int type, int modifiers);

    ICtrlTableViewInternalDelegate* m_tableDelegate = nullptr;
    ITableSortDelegate* m_sortDelegate = nullptr;
};

} // namespace VCtrl
