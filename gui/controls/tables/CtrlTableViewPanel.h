#pragma once

#include <utility>

#include "gui/controls/tables/ICtrlTableViewInternalDelegate.h"
#include "gui/controls/tables/TableRowSelection.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/containers/CtrlAutoStackBox.h"

namespace VCtrl {

class CtrlCell;
class CtrlTableColumn;

// The grid of a table view: its columns side by side, everything that belongs to rows and
// columns rather than to cells (background, alternate rows, selected rows and columns, dividers,
// border), and the row and column selections. Columns and the header change it through
// ICtrlTableViewInternalDelegate. Every selection call that is allowed raises the action event,
// changed or not; listeners then read GetRowSelection. A row is the cells with one index in every
// column, and the first column's cells give the rows' number and places.
//
// Selections are kept as they are when rows are added or removed: an owner that rebuilds its
// rows clears or selects again, and readers check indexes against GetRowCount.
class CtrlTableViewPanel : public CtrlAutoStackBox, public ICtrlListener, public ICtrlTableViewInternalDelegate {
    V_DECLARE_CLASS(CtrlTableViewPanel)

    explicit CtrlTableViewPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlAutoStackBox(std::move(style), ThisClassOr(cls))
    {}
    ~CtrlTableViewPanel() override;

    // A new panel with no style, made without the class registry.
    static VObjectRef<CtrlTableViewPanel> New();
    // The class's default style: column dividers, highlighted selections, faint alternate rows.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    VObjectRef<CtrlStyle> CreateDefaultStyle() override;

    // The control's attributes, then the four selection options.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    const TableRowSelection& GetRowSelection() const { return m_rowSelection; }
    const TableRowSelection& GetColumnSelection() const { return m_columnSelection; }
    VObjectRef<CtrlTableColumn> GetColumn(int index) const;
    VObjectRef<CtrlCell> GetCell(int column, int row) const;
    int GetColumnCount() const { return GetChildCount(); }
    // The first column's cells; 0 without columns.
    int GetRowCount() const;
    // The lowest bottom edge of any column's last cell; 0 without cells.
    int GetRowsBottom() const;
    // From now on the grid is as tall as its rows and at least viewHeight, the height of the
    // view showing it: the background, dividers and border reach the view's bottom edge and no
    // empty room lies hidden below it (owners size their columns to the whole table, header
    // strip included). Until a view fits it, the grid only grows with its columns.
    void FitHeight(int viewHeight);

    // Each only gates later calls: nothing is redrawn and the selection stays.
    void SetMultiRowSelection(bool multi) { m_multiRowSelection = multi; }
    void SetAllowRowSelection(bool allow) { m_allowRowSelection = allow; }
    void SetMultiColumnSelection(bool multi) { m_multiColumnSelection = multi; }
    void SetAllowColumnSelection(bool allow) { m_allowColumnSelection = allow; }
    bool GetMultiRowSelection() const { return m_multiRowSelection; }
    bool GetAllowRowSelection() const { return m_allowRowSelection; }
    bool GetMultiColumnSelection() const { return m_multiColumnSelection; }
    bool GetAllowColumnSelection() const { return m_allowColumnSelection; }

    // Only columns join: each is listened to for its size changes, gets the panel as its table
    // delegate and takes its column number plus 1 as id; the columns are placed again.
    bool InsertChild(Ctrl* child) override;
    // Grows the panel with its columns when one of them changes size.
    void HandleControlEvent(const CtrlEvent& event) override;
    void Draw(GraphicsContext& gc) override;

    // --- Selections (the first ten are the columns' and header's interface) ---
    bool IsRowSelected(int row) override;
    void ToggleRowSelection(int row) override;
    void ExtendRowSelection(int row) override;
    void SelectRow(int row) override;
    void ClearRowSelection() override;
    // With multiple selection on: every row, the first as anchor, and one action event.
    void SelectAllRows();
    bool IsColumnSelected(int column) override;
    void ToggleColumnSelection(int column) override;
    void ExtendColumnSelection(int column) override;
    void SelectColumn(int column) override;
    void ClearColumnSelection() override;
    // Resizes the column at index; its size change then grows the panel.
    void SetColumnWidth(int column, int width) override;

private:
    using SelectionStep = void (TableRowSelection::*)(int);
    void ChangeRows(SelectionStep step, int row);
    void ChangeColumns(SelectionStep step, int column);
    void SelectionChanged();
    void DrawRows(GraphicsContext& gc, const CtrlStyle& style);
    void DrawColumns(GraphicsContext& gc, const CtrlStyle& style);
    int FittedHeight(int tallestColumn) const;

    TableRowSelection m_columnSelection;
    TableRowSelection m_rowSelection;
    bool m_multiRowSelection = true;
    bool m_allowRowSelection = true;
    bool m_multiColumnSelection = false;
    bool m_allowColumnSelection = false;
    // The height of the view showing the grid, once FitHeight has been called; -1 before.
    int m_viewHeight = -1;
};

} // namespace VCtrl
