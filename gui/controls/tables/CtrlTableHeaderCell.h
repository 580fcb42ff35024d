#pragma once

#include <utility>

#include "gui/controls/tables/CtrlCell.h"

namespace VCtrl {

class CtrlTableColumn;
class ITableSortDelegate;

// The cell of a table header above one column: shows the column's title and, while sorting is
// on, a sort indicator at its right end. Its right edge (the last 5 pixels) resizes a resizable
// column by dragging; a press just left of that, over the indicator, sorts by the column.
class CtrlTableHeaderCell : public CtrlCell {
    V_DECLARE_CLASS(CtrlTableHeaderCell)

    static constexpr int kResizeEdgeWidth = 5;

    explicit CtrlTableHeaderCell(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlCell(std::move(style), ThisClassOr(cls))
    {}
    ~CtrlTableHeaderCell() override;

    // Shows the column's title (when there is a column) and repaints.
    void SetColumn(const VObjectRef<CtrlTableColumn>& column);
    const VObjectRef<CtrlTableColumn>& GetColumn() const { return m_column; }
    // 0 none, 1 pointing up, 2 pointing down; repaints.
    void SetSortIndicator(int order);
    int GetSortIndicator() const { return m_sortIndicator; }
    // Who a press on the indicator sorts through (borrowed); null turns the indicator off.
    void SetSortTarget(ITableSortDelegate* target) { m_sortTarget = target; }
    ITableSortDelegate* GetSortTarget() const { return m_sortTarget; }
    bool IsResizing() const { return m_resizing; }
    bool IsOverEdge() const { return m_overEdge; }

    bool InResizeEdge(const TPoint<int>& point) const;
    bool InSortZone(const TPoint<int>& point) const;

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    void Draw(GraphicsContext& gc) override;

private:
    // Over-edge flag and cursor for the pointer at point.
    void TrackEdge(const TPoint<int>& point);
    void SortStep();
    void DrawSortIndicator(GraphicsContext& gc);

    bool m_overEdge = false;
    bool m_resizing = false;
    TPoint<int> m_lastPoint;
    VObjectRef<CtrlTableColumn> m_column;
    int m_sortIndicator = 0;
    ITableSortDelegate* m_sortTarget = nullptr;
};

} // namespace VCtrl
