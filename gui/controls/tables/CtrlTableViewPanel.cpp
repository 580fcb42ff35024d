/*
 * Holds a table's columns side by side, keeps its row and column selections, and paints everything
 * that spans cells: fills, stripes, dividers and selection marks. Rows are not objects here; their
 * number and positions are read from the first column's cells. A column's size change comes back
 * through HandleControlEvent, which sizes the grid and lays the columns out again, while the
 * owning view sets the height to fill through FitHeight. Selection changes end in
 * SelectionChanged, which notifies listeners and repaints.
 */
#include "gui/controls/tables/CtrlTableViewPanel.h"

#include <cmath>

#include <algorithm>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableViewPanelStyle.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

using Style = CtrlTableViewPanelStyle;

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableViewPanel, CtrlAutoStackBox)

namespace {

constexpr float kSecondaryLightening = 0.8f;
constexpr float kColumnOutlineWidth = 2.5f;

// The style's value where it or a parent sets one; the drawing default otherwise, whatever the
// style's class (a plain style has no table entry for the grid's own attributes).
bool StyleBool(const CtrlStyle& style, unsigned index, bool fallback)
{
    // HasAttribute comes first because reading the value directly would not tell an unset option
    // from one set to false.
    return style.HasAttribute(index) ? style.GetBool(index) : fallback;
}

float StyleReal(const CtrlStyle& style, unsigned index, float fallback)
{
    return style.HasAttribute(index) ? style.GetReal(index) : fallback;
}

void HorizontalLine(GraphicsContext& gc, int y, float width, const SColour& colour, float thickness)
{
    const float at = static_cast<float>(y) + 0.5f;
    gc.DrawLine(TPoint<float>(0.0f, at), TPoint<float>(width, at), colour, GraphicsContext::kDashSolid, thickness);
}

void VerticalLine(GraphicsContext& gc, int x, float height, const SColour& colour, float thickness)
{
    const float at = static_cast<float>(x) + 0.5f;
    gc.DrawLine(TPoint<float>(at, 0.5f), TPoint<float>(at, height - 0.5f), colour, GraphicsContext::kDashSolid,
                thickness);
}

} // namespace

CtrlTableViewPanel::~CtrlTableViewPanel()
{
    // Columns are reference counted and may outlive the grid, yet they hold plain pointers to it
    // as listener and delegate; both are withdrawn here so that none is left dangling. The cast
    // relies on InsertChild admitting only columns.
    for (int i = 0; i < GetChildCount(); ++i) {
        if (Ctrl* column = GetChildAt(i)) {
            column->RemoveListener(this);
            static_cast<CtrlTableColumn*>(column)->SetTableDelegate(nullptr);
        }
    }
}

VObjectRef<CtrlTableViewPanel> CtrlTableViewPanel::New()
{
    return VObjectRef<CtrlTableViewPanel>(new CtrlTableViewPanel());
}

VObjectRef<CtrlStyle> CtrlTableViewPanel::MakeDefaultStyle()
{
    VObjectRef<CtrlTableViewPanelStyle> style = CtrlTableViewPanelStyle::Create();
    // Row dividers, alternate colouring and divider thicknesses are not set here; where no parent
    // style sets them either, drawing falls back to dividers on, stripes on and a thickness of 1.
    style->SetBool(Style::kOptDrawColDividers, true);
    style->SetColour(Style::kColColSelection, VColour::StandardControlHighlight());
    style->SetColour(Style::kColRowSelection, VColour::StandardControlHighlight());
    style->SetColour(Style::kColColDivider, VColour::StandardControlBorder());
    style->SetColour(Style::kColRowDivider, VColour::StandardControlBorder());
    style->SetColour(CtrlStyle::kColFill, VColour::White());
    style->SetColour(CtrlStyle::kColAltFill, VColour::LightGrey().WithAlpha(0.25f));
    style->SetColour(CtrlStyle::kColBorder, VColour::StandardControlBorder());
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

VObjectRef<CtrlStyle> CtrlTableViewPanel::CreateDefaultStyle() { return MakeDefaultStyle(); }

void CtrlTableViewPanel::Serialize(VFoundation::SerializationNode* node, int direction)
{
    CtrlAutoStackBox::Serialize(node, direction);
    node->SerializeBoolAttribute("optMultiRowSelection", m_multiRowSelection, direction, true);
    node->SerializeBoolAttribute("optAllowRowSelection", m_allowRowSelection, direction, true);
    node->SerializeBoolAttribute("optMultiColumnSelection", m_multiColumnSelection, direction, false);
    node->SerializeBoolAttribute("optAllowColumnSelection", m_allowColumnSelection, direction, false);
}

VObjectRef<CtrlTableColumn> CtrlTableViewPanel::GetColumn(int index) const
{
    Ctrl* child = GetChildAt(index);
    // An index without a child and a child of another class both give an empty reference, so
    // callers need only that one test.
    if (!child || !child->IsKindOf(CtrlTableColumn::GetStaticClass()))
        return VObjectRef<CtrlTableColumn>();
    return VObjectRef<CtrlTableColumn>(static_cast<CtrlTableColumn*>(child));
}

VObjectRef<CtrlCell> CtrlTableViewPanel::GetCell(int column, int row) const
{
    VObjectRef<CtrlTableColumn> owner = GetColumn(column);
    // Negative rows are turned away before the conversion, which would make -1 a huge unsigned
    // index.
    if (!owner || row < 0)
        return VObjectRef<CtrlCell>();
    return owner->GetCell(static_cast<unsigned>(row));
}

int CtrlTableViewPanel::GetRowCount() const
{
    // The first column stands for the whole table: cells that other columns have beyond its count
    // are not counted as rows, and without columns there are none.
    VObjectRef<CtrlTableColumn> first = GetColumn(0);
    return first ? first->GetCellCount() : 0;
}

int CtrlTableViewPanel::GetRowsBottom() const
{
    int bottom = 0;
    for (int i = 0; i < GetChildCount(); ++i) {
        const Ctrl* column = GetChildAt(i);
        const int cells = column ? column->GetChildCount() : 0;
        if (cells > 0) {
            // Only the last cell is looked at, which relies on cells being stacked in child order.
            // Cell positions are relative to the column, hence the column's own y: a column at 0
            // whose last cell is at 80 and 20 high gives 100. Columns without cells add nothing.
            const Ctrl* last = column->GetChildAt(cells - 1);
            bottom = std::max(bottom, column->GetY() + last->GetY() + last->GetHeight());
        }
    }
    return bottom;
}

int CtrlTableViewPanel::FittedHeight(int tallestColumn) const
{
    // A negative m_viewHeight means that no view has set a height; the grid then only grows.
    if (m_viewHeight < 0)
        return std::max(GetHeight(), tallestColumn);
    // Here the height can shrink as well, since neither the present height nor tallestColumn
    // counts. With a view of 265, rows ending at 100 give 265 and rows ending at 400 give 400.
    return std::max(GetRowsBottom(), m_viewHeight);
}

void CtrlTableViewPanel::FitHeight(int viewHeight)
{
    // Stored before FittedHeight reads it, and kept for later column changes. As it is never
    // negative here, the 0 passed below has no effect.
    m_viewHeight = std::max(0, viewHeight);
    const int height = FittedHeight(0);
    // An unchanged height ends here, without another layout or repaint.
    if (height == GetHeight())
        return;
    SetBounds(GetX(), GetY(), GetWidth(), height);
    LayoutContents();
    Invalidate();
}

bool CtrlTableViewPanel::InsertChild(Ctrl* child)
{
    // The static casts to CtrlTableColumn in this class depend on this test.
    if (!child || !child->IsKindOf(CtrlTableColumn::GetStaticClass()))
        return false;
    if (!CtrlAutoStackBox::InsertChild(child))
        return false;
    // The grid links itself to the column only once the base has accepted it, so a refused child
    // keeps no pointer to the grid.
    child->AddListener(this, CtrlEvent::eResized);
    static_cast<CtrlTableColumn*>(child)->SetTableDelegate(this);
    // The count already includes the new column, so ids start at 1 while column indexes start at
    // 0.
    child->SetId(GetChildCount());
    LayoutContents();
    return true;
}

void CtrlTableViewPanel::HandleControlEvent(const CtrlEvent& event)
{
    Ctrl* source = event.GetSource();
    // Only columns' size changes matter; other events and sources are passed over.
    if (event.GetType() != CtrlEvent::eResized || !source || !source->IsKindOf(CtrlTableColumn::GetStaticClass()))
        return;
    VObjectRef<Children> columns(new Children(0));
    FindChildrenOfClass(CtrlTableColumn::GetStaticClass(), columns.Get(), kRecursive);
    int widths = 0;
    int tallest = 0;
    for (size_t i = 0; i < columns->GetCount(); ++i) {
        widths += columns->GetAt(i)->GetWidth();
        tallest = std::max(tallest, columns->GetAt(i)->GetHeight());
    }
    // The width grows to hold the columns but does not shrink: widths of 100, 150 and 80 bring a
    // grid of 300 to 330, and it stays at 330 when a column is narrowed again.
    SetBounds(GetX(), GetY(), std::max(widths, GetWidth()), FittedHeight(tallest));
    LayoutContents();
    Invalidate();
}

// --- Selections ---

bool CtrlTableViewPanel::IsRowSelected(int row) { return m_rowSelection.Contains(row); }

// The common path of the three row operations; step is the TableRowSelection method to apply.
// Nothing happens, and no event is raised, while row selection is off.
void CtrlTableViewPanel::ChangeRows(SelectionStep step, int row)
{
    if (!m_allowRowSelection)
        return;
    // Single selection empties the set first, so the step starts from nothing and leaves no
    // earlier row selected. ClearRowSelection raises its own event, so listeners hear of the empty
    // selection and then of the new one.
    if (!m_multiRowSelection)
        ClearRowSelection();
    (m_rowSelection.*step)(row);
    SelectionChanged();
}

void CtrlTableViewPanel::ToggleRowSelection(int row) { ChangeRows(&TableRowSelection::Toggle, row); }
void CtrlTableViewPanel::ExtendRowSelection(int row) { ChangeRows(&TableRowSelection::Extend, row); }
void CtrlTableViewPanel::SelectRow(int row) { ChangeRows(&TableRowSelection::Select, row); }

void CtrlTableViewPanel::ClearRowSelection()
{
    m_rowSelection.Clear();
    SelectionChanged();
}

void CtrlTableViewPanel::SelectAllRows()
{
    if (!m_multiRowSelection)
        return;
    // Clears the set directly rather than through ClearRowSelection, so the whole operation raises
    // one event. Starting from an empty set, each Toggle adds its row.
    m_rowSelection.Clear();
    const int rows = GetRowCount();
    for (int row = 0; row < rows; ++row)
        m_rowSelection.Toggle(row);
    SelectionChanged();
}

bool CtrlTableViewPanel::IsColumnSelected(int column) { return m_columnSelection.Contains(column); }

// Works as ChangeRows does, with column indexes kept in a second TableRowSelection and governed by
// the column options.
void CtrlTableViewPanel::ChangeColumns(SelectionStep step, int column)
{
    if (!m_allowColumnSelection)
        return;
    if (!m_multiColumnSelection)
        ClearColumnSelection();
    (m_columnSelection.*step)(column);
    SelectionChanged();
}

void CtrlTableViewPanel::ToggleColumnSelection(int column) { ChangeColumns(&TableRowSelection::Toggle, column); }
void CtrlTableViewPanel::ExtendColumnSelection(int column) { ChangeColumns(&TableRowSelection::Extend, column); }
void CtrlTableViewPanel::SelectColumn(int column) { ChangeColumns(&TableRowSelection::Select, column); }

void CtrlTableViewPanel::ClearColumnSelection()
{
    m_columnSelection.Clear();
    SelectionChanged();
}

void CtrlTableViewPanel::SelectionChanged()
{
    // Callers change the set before coming here, so a listener that asks during eAction gets the
    // new selection.
    RaiseEvent(CtrlEvent::eAction);
    Invalidate();
}

void CtrlTableViewPanel::SetColumnWidth(int column, int width)
{
    // The grid listens for the column's size change, so setting the bounds is enough to have the
    // grid resized and the other columns laid out. The width is used as given, without a check
    // here against the column's limits.
    if (VObjectRef<CtrlTableColumn> target = GetColumn(column))
        target->SetBounds(target->GetX(), target->GetY(), width, target->GetHeight());
}

// --- Drawing ---

void CtrlTableViewPanel::Draw(GraphicsContext& gc)
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const TRect<int>& dirty = gc.GetLocalDirtyRect();
    // An empty dirty rectangle means that the whole grid is drawn, so no clip is set; the same
    // test guards the matching RestoreState.
    const bool clipped = dirty.w > 0 && dirty.h > 0;
    if (clipped) {
        gc.SaveState();
        gc.ClipRect(dirty);
    }
    gc.FillRect(GetLocalRectF(kPixelAlign),
                GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::Transparent)));
    // Order matters from here on: row fills and dividers go over the background, column lines over
    // the rows, the cells over both, and the border comes last so that nothing covers it.
    DrawRows(gc, *style);
    DrawColumns(gc, *style);
    DrawChildren(gc);
    if (style->GetBool(CtrlStyle::kOptDrawBorder))
        gc.StrokeRect(GetLocalRectF(kPixelAlign),
                      GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder)),
                      GraphicsContext::kDashSolid, 1.0f);
    if (clipped)
        gc.RestoreState();
}

void CtrlTableViewPanel::DrawRows(GraphicsContext& gc, const CtrlStyle& style)
{
    VObjectRef<CtrlTableColumn> first = GetColumn(0);
    if (!first)
        return;
    const SColour anchorFill =
        GetStyleColour(Style::kColRowSelection, StandardColourValue(&VColour::StandardControlHighlight));
    // Without a colour of its own, the fill of selected rows other than the anchor is a lighter
    // shade of the anchor's, so the anchor still stands out.
    const SColour secondaryFill = GetStyleColour(Style::kColSecRowSelection, anchorFill.Lighter(kSecondaryLightening));
    const SColour alternateFill = GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::LightBlue));
    const SColour divider =
        GetStyleColour(Style::kColRowDivider, StandardColourValue(&VColour::StandardControlBorderLighter));
    const SColour selectedDivider =
        GetStyleColour(Style::kColSelectedRowDivider, StandardColourValue(&VColour::StandardControlBorderLighter));
    const bool alternate = StyleBool(style, Style::kOptColourAlternate, true);
    const bool dividers = StyleBool(style, Style::kOptDrawRowDividers, true);
    const float thickness = StyleReal(style, Style::kRealRowDividerThickness, 1.0f);
    const float width = static_cast<float>(GetWidth());
    const TRect<int>& dirty = gc.GetLocalDirtyRect();
    const bool everything = dirty.w <= 0 || dirty.h <= 0;
    // A thick divider reaches past its row's edge: a redraw that starts or ends within that
    // reach must draw the row's dividers again, or the background erases part of them.
    const int reach = static_cast<int>(std::ceil(thickness / 2.0f));

    const int rows = first->GetCellCount();
    const int anchor = m_rowSelection.GetAnchor();
    // A line takes its colour from the row below it, so the line above a selected row changes with
    // that row's selection.
    auto dividerAbove = [&](int row) { return m_rowSelection.Contains(row) ? selectedDivider : divider; };
    for (int row = 0; row < rows; ++row) {
        Ctrl* cell = first->GetChildAt(row);
        if (!cell)
            continue;
        // Cell positions are relative to their column, while the drawing is in the grid's
        // coordinates.
        const int y = first->GetY() + cell->GetY();
        const int h = cell->GetHeight();
        // Rows outside the part being redrawn are passed over: a long table redraws only what shows.
        if (!everything && (y + h + reach < dirty.y || y - reach > dirty.Bottom()))
            continue;
        // The box starts one pixel down and is one less high, leaving the pixel row at y to the
        // divider: a row at 20, 20 high, is filled from 21 to 40.
        const TRect<float> box(1.0f, static_cast<float>(y + 1), width - 1.0f, static_cast<float>(h - 1));
        // Selection is tested before the stripe, so a selected odd row shows only its selection
        // colour.
        if (m_rowSelection.Contains(row))
            gc.FillRect(box, row == anchor ? anchorFill : secondaryFill);
        else if (alternate && row % 2 == 1)
            gc.FillRect(box, alternateFill);
        // A table with a single row gets no dividers.
        if (!dividers || rows < 2)
            continue;
        if (row == 0)
            HorizontalLine(gc, y, width, dividerAbove(1), thickness);
        // Each row but the last draws the line at its lower edge: three rows of 20 from y 0 have
        // lines at 20 and 40 but none at 60.
        if (row < rows - 1)
            HorizontalLine(gc, y + h, width, dividerAbove(row + 1), thickness);
    }
}

void CtrlTableViewPanel::DrawColumns(GraphicsContext& gc, const CtrlStyle& style)
{
    const bool dividers = StyleBool(style, Style::kOptDrawColDividers, true);
    const float thickness = StyleReal(style, Style::kRealColDividerThickness, 1.0f);
    const SColour divider =
        GetStyleColour(Style::kColColDivider, StandardColourValue(&VColour::StandardControlBorderLighter));
    const SColour outline =
        GetStyleColour(Style::kColColSelection, StandardColourValue(&VColour::StandardControlHighlight));
    const float height = static_cast<float>(GetHeight());
    const int count = GetChildCount();
    for (int j = 0; j < count; ++j) {
        Ctrl* column = GetChildAt(j);
        if (!column)
            continue;
        // Each column after the first draws the line at its left, and the last one also the line
        // at its right. Three columns of 100 get lines at 100, 200 and 300; a lone column gets
        // none.
        if (dividers && j > 0) {
            VerticalLine(gc, column->GetX(), height, divider, thickness);
            if (j == count - 1)
                VerticalLine(gc, column->GetRight(), height, divider, thickness);
        }
        // Indexes still in the set are not outlined while column selection is off. The outline
        // reaches one pixel beyond the column on both sides: a column at 100, 80 wide, is framed
        // from 99 to 181.
        if (m_allowColumnSelection && m_columnSelection.Contains(j))
            gc.StrokeRect(TRect<float>(static_cast<float>(column->GetX() - 1), 1.0f,
                                       static_cast<float>(column->GetWidth() + 2), height - 2.0f),
                          outline, GraphicsContext::kDashSolid, kColumnOutlineWidth);
    }
}

} // namespace VCtrl
