/*
 * Runs a row of table header cells: each cell stands for a column, and its position is used as the
 * column index. The cells' resize and mouse events arrive in HandleControlEvent and go to the
 * table delegate as column widths and selections. Sorting takes a separate path: the header gives
 * itself to the cells as their sort target, updates the indicators and passes the request on to
 * the sort delegate. Either delegate may be absent, and its part of the work is then skipped.
 */
#include "gui/controls/tables/CtrlTableHeader.h"

#include <algorithm>

#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/ICtrlTableViewInternalDelegate.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableHeader, CtrlAutoStackBox)

namespace {
constexpr int kFirstSortOrder = 2;
} // namespace

CtrlTableHeader::~CtrlTableHeader()
{
    for (int i = 0; i < GetChildCount(); ++i) {
        if (Ctrl* cell = GetChildAt(i))
            cell->RemoveListener(this);
    }
}

VObjectRef<CtrlTableHeaderCell> CtrlTableHeader::GetHeaderCellAt(int index) const
{
    Ctrl* child = GetChildAt(index);
    if (!child || !child->IsKindOf(CtrlTableHeaderCell::GetStaticClass()))
        return VObjectRef<CtrlTableHeaderCell>();
    return VObjectRef<CtrlTableHeaderCell>(static_cast<CtrlTableHeaderCell*>(child));
}

VObjectRef<CtrlTableHeaderCell> CtrlTableHeader::GetHeaderCell(const CtrlTableColumn* column) const
{
    for (int i = 0; i < GetChildCount(); ++i) {
        VObjectRef<CtrlTableHeaderCell> cell = GetHeaderCellAt(i);
        // A null column therefore finds the first cell that has no column.
        if (cell && cell->GetColumn().Get() == column)
            return cell;
    }
    return VObjectRef<CtrlTableHeaderCell>();
}

void CtrlTableHeader::SetSortDelegate(ITableSortDelegate* delegate)
{
    m_sortDelegate = delegate;
    for (int i = 0; i < GetChildCount(); ++i) {
        VObjectRef<CtrlTableHeaderCell> cell = GetHeaderCellAt(i);
        if (!cell)
            continue;
        // Without a delegate the indicators are cleared and the cells lose their sort target;
        // cells added later pick up the current delegate in InsertChild.
        cell->SetSortIndicator(delegate ? delegate->GetColumnSortOrder(cell->GetColumn()) : 0);
        cell->SetSortTarget(delegate ? this : nullptr);
    }
}

void CtrlTableHeader::SetSortIndicator(int order, const VObjectRef<CtrlTableColumn>& column)
{
    for (int i = 0; i < GetChildCount(); ++i) {
        // Giving one column an order clears the rest: passing 2 for the second column sets its
        // cell to 2 and the others to 0.
        if (VObjectRef<CtrlTableHeaderCell> cell = GetHeaderCellAt(i))
            cell->SetSortIndicator(cell->GetColumn() == column ? order : 0);
    }
}

VObjectRef<CtrlTableHeaderCell> CtrlTableHeader::AddHeaderCell(const VObjectRef<CtrlTableColumn>& column)
{
    VObjectRef<CtrlTableHeaderCell> cell = CtrlTableHeaderCell::Create();
    if (cell)
        SetupHeaderCell(cell, column);
    return cell;
}

void CtrlTableHeader::SetupHeaderCell(const VObjectRef<CtrlTableHeaderCell>& cell,
                                      const VObjectRef<CtrlTableColumn>& column)
{
    if (!cell)
        return;
    // The column and the size come before SetParent: InsertChild asks the sort delegate about the
    // cell's column, and it starts the listening, so the first sizing is not reported back as a
    // column resize.
    cell->SetColumn(column);
    cell->SetBounds(0, 0, column ? column->GetWidth() : 0, kHeaderHeight);
    cell->SetParent(this);
    cell->SetStyle(GetEffectiveStyle());
}

bool CtrlTableHeader::InsertChild(Ctrl* child)
{
    if (!child || !child->IsKindOf(CtrlTableHeaderCell::GetStaticClass()))
        return false;
    if (!CtrlAutoStackBox::InsertChild(child))
        return false;
    auto* cell = static_cast<CtrlTableHeaderCell*>(child);
    cell->SetSortTarget(m_sortDelegate ? this : nullptr);
    if (m_sortDelegate)
        cell->SetSortIndicator(m_sortDelegate->GetColumnSortOrder(cell->GetColumn()));
    cell->AddListener(this, kCellEventMask);
    LayoutContents();
    return true;
}

void CtrlTableHeader::Draw(GraphicsContext& gc)
{
    CtrlAutoStackBox::Draw(gc);
    const SColour divider =
        GetStyleColour(CtrlStyle::kColAltBorder, StandardColourValue(&VColour::StandardControlBorder));
    const int count = GetChildCount();
    for (int i = 0; i < count; ++i) {
        Ctrl* cell = GetChildAt(i);
        if (!cell)
            continue;
        // Half-pixel coordinates centre a one-pixel line on a pixel instead of spreading it over
        // two: a cell at x 100 gets its divider at 100.5, and a header 20 high ends its lines at
        // 19.5.
        const float bottom = static_cast<float>(GetHeight() - 1) + 0.5f;
        // Each cell but the first gets a line at its left edge; the last one also gets a line at
        // its right.
        if (i > 0) {
            const float x = static_cast<float>(cell->GetX()) + 0.5f;
            gc.DrawLine(TPoint<float>(x, 0.5f), TPoint<float>(x, bottom), divider, GraphicsContext::kDashSolid, 1.0f);
        }
        if (i == count - 1) {
            const float x = static_cast<float>(cell->GetRight()) + 0.5f;
            gc.DrawLine(TPoint<float>(x, 0.5f), TPoint<float>(x, bottom), divider, GraphicsContext::kDashSolid, 1.0f);
        }
    }
}

void CtrlTableHeader::HandleControlEvent(const CtrlEvent& event)
{
    Ctrl* source = event.GetSource();
    if (!source || !source->IsKindOf(CtrlTableHeaderCell::GetStaticClass()) || source->GetParent() != this)
        return;
    int index = 0;
    while (index < GetChildCount() && GetChildAt(index) != source)
        ++index;
    if (index >= GetChildCount())
        return;
    switch (event.GetType()) {
    case CtrlEvent::eResized:
        // The column takes the new width first, then the header cells are laid out again so that
        // those after it move along.
        if (m_tableDelegate)
            m_tableDelegate->SetColumnWidth(index, source->GetWidth());
        LayoutContents();
        break;
    case CtrlEvent::eMouseLButtonDown:
    case CtrlEvent::eMouseLButtonUp: HandleCellClick(index, event.GetType(), event.GetModifiers()); break;
    default: break;
    }
}

void CtrlTableHeader::HandleCellClick(int index, int type, int modifiers)
{
    if (!m_tableDelegate)
        return;
    static constexpr CtrlTableColumn::SelectionSteps kColumnSteps{
        &ICtrlTableViewInternalDelegate::IsColumnSelected, &ICtrlTableViewInternalDelegate::SelectColumn,
        &ICtrlTableViewInternalDelegate::ToggleColumnSelection, &ICtrlTableViewInternalDelegate::ExtendColumnSelection};
    CtrlTableColumn::ApplyClick(*m_tableDelegate, kColumnSteps, index, type, modifiers);
}

int CtrlTableHeader::GetColumnSortOrder(VObjectRef<CtrlTableColumn> column) { return kFirstSortOrder; }

void CtrlTableHeader::SortByColumn(int order, VObjectRef<CtrlTableColumn> column)
{
    if (!m_sortDelegate)
        return;
    // The indicators change before the delegate sorts, so it finds them already up to date.
    SetSortIndicator(order, column);
    m_sortDelegate->SortByColumn(order, column);
}

} // namespace VCtrl
