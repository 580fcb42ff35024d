#pragma once

#include <utility>

#include "foundation/text/SString.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"

namespace VCtrl {

class CtrlCell;
class CtrlScrollView;
class CtrlTableColumn;
class CtrlTableHeader;
class CtrlTableHeaderCell;
class CtrlTableViewPanel;
class ITableSortDelegate;

// The table control of pages and dialogs: a scroll container whose content is the grid
// (CtrlTableViewPanel), with a header strip above the rows showing the CtrlTableHeader in a
// second scroll view ("HeaderScrollContainerView"). That view shares the container's horizontal
// bar with the rows' view, so header and columns scroll sideways together, while the header
// stays in place when the rows scroll up and down. Owners add columns with AddColumn and fill
// them with cells; selection, sorting and option calls are passed to the grid and the header.
class CtrlTableView : public CtrlScrollContainer {
    V_DECLARE_CLASS(CtrlTableView)

    static constexpr int kDefaultHeaderHeight = 20;

    explicit CtrlTableView(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlTableView() override;

    // The container's attributes, then "intHeaderHeight" (a negative one read as 0) and the names
    // of the grid's ("TablePanelStyle") and the header's ("TableHeaderPanelStyle") styles.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // A new column at the right end, width wide, with its header cell (the one given, else a
    // new one); resizable by dragging exactly when minimum and maximum differ (-1: no maximum).
    VObjectRef<CtrlTableColumn> AddColumn(const VFoundation::SString& title, int width, int minimumWidth,
                                          int maximumWidth, const VObjectRef<CtrlTableHeaderCell>& headerCell = {});
    VObjectRef<CtrlTableColumn> GetColumn(int index) const;
    VObjectRef<CtrlCell> GetCell(int column, int row) const;
    const VObjectRef<CtrlTableViewPanel>& GetPanel() const { return m_grid; }
    const VObjectRef<CtrlTableHeader>& GetHeader() const { return m_header; }
    CtrlScrollView* GetHeaderHolder() const { return m_headerHolder.Get(); }

    // The strip's height; 0 hides the header, and so does a negative height, kept as 0: a strip
    // above the table's top would stretch the rows' view past the table's own height.
    void SetHeaderHeight(int height);
    int GetHeaderHeight() const { return m_headerHeight; }
    // One wheel step scrolls one row; nothing without columns.
    void SetWheelStepToRowHeight();
    void SetSortDelegate(ITableSortDelegate* delegate);
    // Shows order on column's header cell and none on the others, without sorting.
    void SetSortIndicator(int order, const VObjectRef<CtrlTableColumn>& column);
    void SetMultiRowSelection(bool multi);
    void SetAllowRowSelection(bool allow);
    void SetMultiColumnSelection(bool multi);
    void SetAllowColumnSelection(bool allow);

    void ToggleRowSelection(int row);
    void ExtendRowSelection(int row);
    void SelectRow(int row);
    void ToggleColumnSelection(int column);
    void ExtendColumnSelection(int column);
    void SelectColumn(int column);

    // The content is always the grid: nothing changes.
    void SetContent(VObjectRef<Ctrl> content) override;
    // The container's area less the header strip.
    TRect<int> GetContentArea() override;
    // The rows are shown below the header strip: bars are judged against the room left there.
    TSize<int> GetViewportSize() const override;
    // Places the header strip on top, the rows below it and the bars the rows need beside them.
    void UpdateLayout() override;
    // Layer 1 is the children and then the view's border once more: the rows reach the view's
    // edges and would otherwise paint over it, so the table shows a closed frame however its
    // rows are sized or scrolled.
    void DrawLayer(GraphicsContext& gc, int layer) override;

private:
    int VisibleHeaderHeight() const;
    // Gives the grid the height of the rows' view (or of its rows, when taller).
    void FitGridToRows();

    int m_headerHeight = kDefaultHeaderHeight;
    VObjectRef<CtrlScrollView> m_headerHolder;
    VObjectRef<CtrlTableViewPanel> m_grid;
    VObjectRef<CtrlTableHeader> m_header;
    // Set while the grid is being fitted: its size change would lay the view out from inside.
    bool m_fittingGrid = false;
};

} // namespace VCtrl
