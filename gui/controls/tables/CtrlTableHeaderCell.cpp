/*
 * Turns pointer input on a column's header cell into resizing and sorting, and paints the title
 * with its sort indicator. A press takes one of three paths: a drag of the right edge, a sort
 * step, or the ordinary CtrlCell press. A drag lives in m_resizing and m_lastPoint from press to
 * release, and its moves change the cell's own bounds, not the column's. m_sortIndicator decides
 * both the next sort order and which triangle is drawn.
 */
#include "gui/controls/tables/CtrlTableHeaderCell.h"

#include <algorithm>
#include <cmath>

#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/ITableSortDelegate.h"
#include "gui/core/StandardCursors.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableHeaderCell, CtrlCell)

namespace {

constexpr float kIndicatorScale = 0.4f;
constexpr int kUnsortedIndicatorAlpha = 50;

// The down-pointing triangle in the h x h square at the right end of a w-wide cell, turned half
// a turn for indicator 1 and scaled by 0.4 about its centre.
PointList IndicatorTriangle(int w, int h, int indicator)
{
    // For w 100 and h 20 the corners are (80, 1), (100, 1) and (90, 21) about the centre (90, 11).
    // Scaled they become (86, 7), (94, 7) and (90, 15); the half turn puts the tip at (90, 7)
    // instead.
    const float left = static_cast<float>(w - h);
    const float side = static_cast<float>(h);
    const TPoint<float> corners[3] = {{left, 1.0f}, {left + side, 1.0f}, {left + side / 2.0f, 1.0f + side}};
    const TPoint<float> centre(left + side / 2.0f, side / 2.0f + 1.0f);
    const float turn = indicator == 1 ? 3.1415927f : 0.0f;
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    PointList points;
    for (const TPoint<float>& p : corners) {
        const float dx = p.x - centre.x;
        const float dy = p.y - centre.y;
        points.push_back(TPoint<float>(centre.x + kIndicatorScale * (dx * c - dy * s),
                                       centre.y + kIndicatorScale * (dx * s + dy * c)));
    }
    return points;
}

} // namespace

CtrlTableHeaderCell::~CtrlTableHeaderCell() = default;

void CtrlTableHeaderCell::SetColumn(const VObjectRef<CtrlTableColumn>& column)
{
    m_column = column;
    // Without a column the previous text stays.
    if (m_column)
        SetText(m_column->GetTitle());
    Invalidate();
}

void CtrlTableHeaderCell::SetSortIndicator(int order)
{
    m_sortIndicator = order;
    Invalidate();
}

bool CtrlTableHeaderCell::InResizeEdge(const TPoint<int>& point) const
{
    const int w = GetWidth();
    return m_column && point.x >= w - kResizeEdgeWidth && point.x < w && point.y >= 0 && point.y < GetHeight();
}

bool CtrlTableHeaderCell::InSortZone(const TPoint<int>& point) const
{
    const int w = GetWidth();
    const int h = GetHeight();
    // The zone ends where the resize edge begins, so no point is in both: at w 100 and h 20 it
    // covers x 75 to 94, and the edge 95 to 99.
    return m_sortTarget && point.x >= w - h - kResizeEdgeWidth && point.x < w - kResizeEdgeWidth && point.y >= 0 &&
           point.y < h;
}

void CtrlTableHeaderCell::TrackEdge(const TPoint<int>& point)
{
    // InResizeEdge is false without a column, so m_column is dereferenced only when there is one.
    m_overEdge = InResizeEdge(point) && m_column->IsResizable();
    ShowStandardCursor(m_overEdge ? kLeftRightResizeCursor : kArrowCursor);
}

bool CtrlTableHeaderCell::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    TrackEdge(point);
    // Latched at the press, so later moves go on dragging even when the pointer has left the edge.
    m_resizing = m_overEdge;
    if (m_resizing)
        CaptureMouse();
    m_lastPoint = point;
    if (!m_resizing) {
        if (InSortZone(point))
            SortStep();
        else
            CtrlCell::OnMouseLButtonDown(point, modifiers);
    }
    Invalidate();
    return true;
}

void CtrlTableHeaderCell::SortStep()
{
    int order = m_sortIndicator;
    if (order == 1)
        order = 2;
    else if (order == 2)
        order = 1;
    else
        order = m_sortTarget->GetColumnSortOrder(m_column);
    // The target may be the header, which sets every indicator; this one is set again after.
    m_sortTarget->SortByColumn(order, m_column);
    // Set without a repaint here; the press handler invalidates the cell afterwards.
    m_sortIndicator = order;
}

bool CtrlTableHeaderCell::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    ReleaseMouse();
    // Kept before the flag is cleared, because the release that ends a drag is not passed on to
    // CtrlCell.
    const bool wasResizing = m_resizing;
    m_resizing = false;
    TrackEdge(point);
    if (!wasResizing)
        CtrlCell::OnMouseLButtonUp(point, modifiers);
    Invalidate();
    return true;
}

bool CtrlTableHeaderCell::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (m_resizing && m_column) {
        // Adds the distance since the last move: at width 100, a pointer going from x 97 to 104
        // gives 107. The maximum is applied first, so the minimum wins if the two conflict.
        int width = GetWidth() + (point.x - m_lastPoint.x);
        if (m_column->GetMaxWidth() != -1 && width > m_column->GetMaxWidth())
            width = m_column->GetMaxWidth();
        if (width < m_column->GetMinWidth())
            width = m_column->GetMinWidth();
        SetBounds(GetX(), GetY(), width, GetHeight());
        m_lastPoint = point;
    } else {
        TrackEdge(point);
    }
    Invalidate();
    CtrlCell::OnMouseMove(point, modifiers);
    return true;
}

void CtrlTableHeaderCell::Draw(GraphicsContext& gc)
{
    if (!m_sortTarget) {
        CtrlCell::Draw(gc);
        return;
    }
    const int w = GetWidth();
    const int h = GetHeight();
    // The text gives up the square of side h at the right, where the triangle goes; a cell
    // narrower than it is high gets a box of width 0.
    const TRect<float> box =
        ApplyTextOffset(TRect<float>(0.0f, 0.0f, static_cast<float>(std::max(0, w - h)), static_cast<float>(h)));
    const SColour text = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    gc.DrawText(box, ShortenText(GetText(), gc, -1.0f), text, GetStyleFont(CtrlStyle::kFont),
                static_cast<uint8_t>(GetTextHorizontalAlign(1)), static_cast<uint8_t>(GetTextVerticalAlign(1)));
    DrawSortIndicator(gc);
}

void CtrlTableHeaderCell::DrawSortIndicator(GraphicsContext& gc)
{
    PointList triangle = IndicatorTriangle(GetWidth(), GetHeight(), m_sortIndicator);
    SColour colour = GetStyleColour(CtrlStyle::kColAltText, StandardColourValue(&VColour::Black));
    if (m_sortIndicator == 1 || m_sortIndicator == 2) {
        gc.FillPolygon(triangle, colour);
        return;
    }
    colour.SetAlpha(kUnsortedIndicatorAlpha);
    // The first corner is repeated so that the outline gets its third side.
    triangle.push_back(triangle.front());
    gc.DrawPolyline(triangle, colour, GraphicsContext::kDashSolid, 1.0f);
}

} // namespace VCtrl
