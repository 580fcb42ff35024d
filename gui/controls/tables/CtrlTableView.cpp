/*
 * Builds a table from a scrolling grid and a header strip in a scroll view of its own, and lays
 * both out with their scroll bars. UpdateLayout is the centre: it fits the grid's height to the
 * room for rows, asks which bars are needed, then places header, rows and bars by distances from
 * the view's sides. The header's visible height enters each of these steps, so a change to it must
 * be followed by a new layout. Selection calls go on to the grid and sorting calls to the header.
 */
#include "gui/controls/tables/CtrlTableView.h"

#include <algorithm>
#include <utility>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollView.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeader.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/core/SkinAttributes.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableView, CtrlScrollContainer)

namespace {

// How one side of a child follows the view: kFixedNear keeps a distance from the same side of the
// view, kFixedFar a distance from the opposite side, and kNone leaves the side free.
constexpr int32_t kNone = 0;
constexpr int32_t kFixedNear = 1;
constexpr int32_t kFixedFar = 2;
constexpr const char* kDefaultStyleName = "CtrlTableView::Default";

Ctrl::AxisResizeInfo Near(int value) { return {kFixedNear, static_cast<float>(value)}; }
Ctrl::AxisResizeInfo Far(int value) { return {kFixedFar, static_cast<float>(value)}; }
Ctrl::AxisResizeInfo Free() { return {kNone, 0.0f}; }

SString StyleName(const Ctrl& control)
{
    const VObjectRef<CtrlStyle>& style = control.GetEffectiveStyle();
    return style ? style->GetName() : SString();
}

} // namespace

CtrlTableView::CtrlTableView(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlScrollContainer(std::move(style), ThisClassOr(cls))
{
    m_headerHolder = CtrlScrollView::Create();
    m_headerHolder->SetName("HeaderScrollContainerView");
    m_headerHolder->SetTransient(true);
    m_headerHolder->SetStyle(CtrlStyle::GetInvisibleStyle());
    // The rows' horizontal bar moves the header too.
    m_headerHolder->SetHorizontalScrollBar(VObjectRef<CtrlScrollBar>(GetHorizontalScrollBar()));

    // The grid has to exist before anything lays this view out: UpdateLayout tests only the header
    // holder and then uses m_grid.
    m_grid = CtrlTableViewPanel::Create();
    m_header = CtrlTableHeader::Create();
    m_header->SetBounds(0, 0, 0, CtrlTableHeader::kHeaderHeight);
    m_header->SetLayout(0, 0, 0, 0, 0, CtrlContainer::kHorizontal);
    m_header->SetTableDelegate(m_grid);

    // The container listens to the grid's size changes and lays itself out again.
    CtrlScrollContainer::SetContent(m_grid);
    m_headerHolder->SetContent(m_header);
    m_grid->SetLayout(0, 0, 0, 0, 0, CtrlContainer::kHorizontal);

    // Header and grid start with the same style; loading can then give each its own by name.
    m_header->SetStyle(m_grid->GetEffectiveStyle());
    GetScrollView()->SetStyle(CtrlStyle::GetInvisibleStyle());
}

CtrlTableView::~CtrlTableView()
{
    // Members are released in reverse order, m_header before m_grid and the holder last. Emptying
    // the holder here keeps it from holding on to the header, which borrows a pointer to the grid,
    // after the grid's reference is gone.
    m_headerHolder->SetHorizontalScrollBar(VObjectRef<CtrlScrollBar>());
    m_headerHolder->SetContent(VObjectRef<Ctrl>());
}

void CtrlTableView::Serialize(SerializationNode* node, int direction)
{
    CtrlScrollContainer::Serialize(node, direction);
    SerializeAttribute(node, "intHeaderHeight", m_headerHeight, direction, kDefaultHeaderHeight);
    if (VFoundation::IsSaving(direction)) {
        node->SetAttribute("TablePanelStyle", StyleName(*m_grid), kDefaultStyleName);
        node->SetAttribute("TableHeaderPanelStyle", StyleName(*m_header), kDefaultStyleName);
        return;
    }
    // The loaded height is limited before the layout below uses it.
    m_headerHeight = std::max(0, m_headerHeight);
    ApplyStyleName(node, "TablePanelStyle", m_grid.Get());
    ApplyStyleName(node, "TableHeaderPanelStyle", m_header.Get());
    UpdateLayout();
}

VObjectRef<CtrlTableColumn> CtrlTableView::AddColumn(const SString& title, int width, int minimumWidth,
                                                     int maximumWidth,
                                                     const VObjectRef<CtrlTableHeaderCell>& headerCell)
{
    VObjectRef<CtrlTableColumn> column = CtrlTableColumn::Create();
    if (!column)
        return column;
    // The width is set before the column joins the grid, so the grid takes it in at its intended
    // size.
    column->SetBounds(0, 0, width, 0);
    column->SetParent(m_grid);
    // The title must be there before the header cell is attached, because the cell copies it in
    // SetColumn and draws the copy.
    column->SetTitle(title);
    column->SetWidthLimits(minimumWidth, maximumWidth);
    // Limits 50 and 50 give a fixed column; 50 and -1 give one that can be dragged to any width
    // from 50 up.
    column->SetResizable(minimumWidth != maximumWidth);
    if (headerCell)
        m_header->SetupHeaderCell(headerCell, column);
    else
        m_header->AddHeaderCell(column);
    return column;
}

VObjectRef<CtrlTableColumn> CtrlTableView::GetColumn(int index) const { return m_grid->GetColumn(index); }

VObjectRef<CtrlCell> CtrlTableView::GetCell(int column, int row) const { return m_grid->GetCell(column, row); }

void CtrlTableView::SetHeaderHeight(int height)
{
    m_headerHeight = std::max(0, height);
    UpdateLayout();
}

void CtrlTableView::SetWheelStepToRowHeight()
{
    // The row height is read once, from the first column; a later change of it needs another call.
    if (VObjectRef<CtrlTableColumn> first = m_grid->GetColumn(0))
        SetVerticalWheelStep(static_cast<float>(first->GetChildDimension()));
}

void CtrlTableView::SetSortDelegate(ITableSortDelegate* delegate) { m_header->SetSortDelegate(delegate); }

void CtrlTableView::SetSortIndicator(int order, const VObjectRef<CtrlTableColumn>& column)
{
    m_header->SetSortIndicator(order, column);
}

void CtrlTableView::SetMultiRowSelection(bool multi) { m_grid->SetMultiRowSelection(multi); }
void CtrlTableView::SetAllowRowSelection(bool allow) { m_grid->SetAllowRowSelection(allow); }
void CtrlTableView::SetMultiColumnSelection(bool multi) { m_grid->SetMultiColumnSelection(multi); }
void CtrlTableView::SetAllowColumnSelection(bool allow) { m_grid->SetAllowColumnSelection(allow); }

void CtrlTableView::ToggleRowSelection(int row) { m_grid->ToggleRowSelection(row); }
void CtrlTableView::ExtendRowSelection(int row) { m_grid->ExtendRowSelection(row); }
void CtrlTableView::SelectRow(int row) { m_grid->SelectRow(row); }
void CtrlTableView::ToggleColumnSelection(int column) { m_grid->ToggleColumnSelection(column); }
void CtrlTableView::ExtendColumnSelection(int column) { m_grid->ExtendColumnSelection(column); }
void CtrlTableView::SelectColumn(int column) { m_grid->SelectColumn(column); }

// The constructor installs the grid by calling CtrlScrollContainer::SetContent by its qualified
// name, since this override drops what it is given.
void CtrlTableView::SetContent(VObjectRef<Ctrl> content) {}

TRect<int> CtrlTableView::GetContentArea()
{
    TRect<int> area = CtrlScrollContainer::GetContentArea();
    area.h = std::max(0, area.h - (m_headerHolder ? m_headerHolder->GetHeight() : 0));
    return area;
}

TSize<int> CtrlTableView::GetViewportSize() const
{
    // Uses the height the header is meant to have, not the holder's present one, so the answer
    // holds before the holder is laid out. A view 300 high with a header of 20 leaves 280; the
    // bars are not taken off here.
    return TSize<int>(GetWidth(), std::max(0, GetHeight() - (m_headerHolder ? VisibleHeaderHeight() : 0)));
}

// A hidden header takes no room but keeps its height for when it is shown again.
int CtrlTableView::VisibleHeaderHeight() const { return m_headerHolder->IsVisible() ? m_headerHeight : 0; }

void CtrlTableView::FitGridToRows()
{
    // Whether a horizontal bar is needed depends on widths alone; beside the rows it takes a strip.
    const bool horizontalStrip = ComputeBarNeeds().horizontal && !IsOverlay();
    // With 280 left below the header and a bar 15 thick, the rows get 265; an overlay bar takes
    // nothing.
    const int rowsHeight = GetViewportSize().h - (horizontalStrip ? GetScrollBarDim() : 0);
    // The previous value is put back afterwards, so a nested call does not clear the flag while an
    // outer fit is still running.
    const bool outer = std::exchange(m_fittingGrid, true);
    m_grid->FitHeight(std::max(0, rowsHeight));
    m_fittingGrid = outer;
}

void CtrlTableView::UpdateLayout()
{
    // The container's constructor lays out before the header holder exists.
    if (!m_headerHolder || m_fittingGrid)
        return;
    // Comes before the bars are judged below, so that they are judged by the fitted grid and not
    // by a height left from an earlier layout.
    FitGridToRows();
    CtrlScrollBar* vertical = GetVerticalScrollBar();
    CtrlScrollBar* horizontal = GetHorizontalScrollBar();
    // Both bars start switched off and only the needed ones are switched on again, so a bar that
    // is no longer needed disappears.
    vertical->SetVisibleAndEnabled(false);
    horizontal->SetVisibleAndEnabled(false);
    const int h = VisibleHeaderHeight();
    // These rectangles carry no final positions: the sides' distances set further down take effect
    // in LayoutChildren. Only the header's height h counts, because its bottom side is left free.
    GetScrollView()->Setup(0, TRect<int>(0, 0, 0, 0), this, nullptr);
    m_headerHolder->Setup(0, TRect<int>(0, 0, 0, h), this, nullptr);

    const BarNeeds needs = ComputeBarNeeds();
    const bool overlay = IsOverlay();
    // Overlay bars lie over the rows: they start fully transparent and, with d at 0, take no room
    // from rows or header.
    const float barAlpha = overlay ? 0.0f : 1.0f;
    vertical->SetAlpha(barAlpha);
    horizontal->SetAlpha(barAlpha);
    const int dim = GetScrollBarDim();
    const int d = overlay ? 0 : dim;

    // The sides are in the order top, left, bottom, right. With a header of 20 and a vertical bar
    // 15 thick, the rows end up 20 from the top and 15 from the right.
    Anchors rows = {Near(h), Near(0), Near(0), Near(0)};
    Anchors header = {Near(0), Near(0), Free(), Near(0)};
    if (needs.vertical) {
        rows[3] = Near(d);
        header[3] = Near(d);
        vertical->Setup(0, TRect<int>(0, 0, dim, 0), this, nullptr);
        vertical->SetVisibleAndEnabled(true);
        // The bar starts below the header and stops above the horizontal bar, which in turn stops
        // short of this one, so the two leave the corner between them empty.
        vertical->SetAxisResizeInfo({Near(h), Far(dim), Near(needs.horizontal ? dim : 0), Near(0)});
    }
    if (needs.horizontal) {
        rows[2] = Near(d);
        horizontal->Setup(0, TRect<int>(0, 0, 0, dim), this, nullptr);
        horizontal->SetVisibleAndEnabled(true);
        horizontal->SetAxisResizeInfo({Far(dim), Near(0), Near(0), Near(needs.vertical ? dim : 0)});
    }
    GetScrollView()->SetAxisResizeInfo(rows);
    m_headerHolder->SetAxisResizeInfo(header);
    LayoutChildren(GetRect(), GetRect());
    // A grid that got shorter may leave the rows scrolled past its end: back within range.
    GetScrollView()->ScrollTo(-1, -1);
    Invalidate();
}

void CtrlTableView::DrawLayer(GraphicsContext& gc, int layer)
{
    CtrlScrollContainer::DrawLayer(gc, layer);
    if (layer != 1)
        return;
    // The background's border once more, over a fill that leaves the rows as they are.
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    if (style)
        DrawBackgroundWithColours(gc, VColour::Transparent(), style->GetColour(CtrlStyle::kColBorder), false);
}

} // namespace VCtrl
