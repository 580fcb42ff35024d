/*
 * Keeps a table column's cells stacked by row and translates mouse presses and releases on them
 * into selection calls. InsertChild admits only cells and subscribes the column to them;
 * HandleControlEvent then finds the row from the cell's position and hands it to ApplyClick
 * together with a table of delegate methods. ApplyClick knows nothing of rows, so the same rules
 * serve another axis when given other methods. Without a table delegate, clicks are ignored.
 */
#include "gui/controls/tables/CtrlTableColumn.h"

#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/ICtrlTableViewInternalDelegate.h"
#include "gui/core/KeyFlags.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTableColumn, CtrlAutoSizeBox)

namespace {
constexpr unsigned kPressAndRelease = CtrlEvent::eMouseLButtonDown | CtrlEvent::eMouseLButtonUp;
} // namespace

CtrlTableColumn::CtrlTableColumn(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlAutoSizeBox(std::move(style), ThisClassOr(cls))
{
    SetLayout(kRowHeight, 0, 0, 0, 0, 0, kVertical);
}

CtrlTableColumn::~CtrlTableColumn()
{
    // Cells are reference-counted and may live on after the column, so each one is told to forget
    // it as a listener.
    for (int i = 0; i < GetChildCount(); ++i) {
        if (Ctrl* cell = GetChildAt(i))
            cell->RemoveListener(this);
    }
}

void CtrlTableColumn::SetWidthLimits(int minimum, int maximum)
{
    m_minWidth = minimum;
    m_maxWidth = maximum;
}

VObjectRef<CtrlCell> CtrlTableColumn::AddTextCell(const VFoundation::SString& text)
{
    VObjectRef<CtrlCell> cell = CtrlCell::Create();
    if (!cell)
        return cell;
    cell->SetText(text);
    cell->SetParent(this);
    return cell;
}

VObjectRef<CtrlCell> CtrlTableColumn::GetCell(unsigned row) const
{
    // A negative row passed by a caller turns into a very large unsigned value and is rejected
    // here as well.
    if (row >= static_cast<unsigned>(GetChildCount()))
        return VObjectRef<CtrlCell>();
    Ctrl* child = GetChildAt(static_cast<int>(row));
    if (!child || !child->IsKindOf(CtrlCell::GetStaticClass()))
        return VObjectRef<CtrlCell>();
    return VObjectRef<CtrlCell>(static_cast<CtrlCell*>(child));
}

int CtrlTableColumn::IndexOfCell(const Ctrl* control) const
{
    const int count = GetChildCount();
    for (int i = 0; i < count; ++i) {
        if (GetChildAt(i) == control)
            return i;
    }
    return count;
}

bool CtrlTableColumn::InsertChild(Ctrl* child)
{
    if (!child || !child->IsKindOf(CtrlCell::GetStaticClass()))
        return false;
    if (!CtrlAutoSizeBox::InsertChild(child))
        return false;
    child->SetAnchorStretch(1);
    child->AddListener(this, kPressAndRelease);
    LayoutContents();
    // The count already includes the new cell, so the first row gets id 1.
    child->SetId(GetChildCount());
    return true;
}

void CtrlTableColumn::Draw(GraphicsContext& gc) { DrawChildren(gc); }

void CtrlTableColumn::HandleControlEvent(const CtrlEvent& event)
{
    const int type = event.GetType();
    if (!m_tableDelegate || (type != CtrlEvent::eMouseLButtonDown && type != CtrlEvent::eMouseLButtonUp))
        return;
    Ctrl* source = event.GetSource();
    if (!source || !source->IsKindOf(CtrlCell::GetStaticClass()))
        return;
    const int row = IndexOfCell(source);
    if (row >= GetChildCount())
        return;
    static constexpr SelectionSteps kRowSteps{
        &ICtrlTableViewInternalDelegate::IsRowSelected, &ICtrlTableViewInternalDelegate::SelectRow,
        &ICtrlTableViewInternalDelegate::ToggleRowSelection, &ICtrlTableViewInternalDelegate::ExtendRowSelection};
    ApplyClick(*m_tableDelegate, kRowSteps, row, type, event.GetModifiers());
}

void CtrlTableColumn::ApplyClick(ICtrlTableViewInternalDelegate& delegate, const SelectionSteps& steps, int index,
                                 int type, int modifiers)
{
    // Ctrl (the Command flag) toggles, Shift extends.
    const bool toggle = (modifiers & kKeyFlagCommand) != 0;
    const bool extend = (modifiers & kKeyFlagShift) != 0;
    // A release with a modifier does nothing, since the press has already toggled or extended;
    // acting twice would undo a toggle. With rows 2 and 4 selected, a plain press on 4 keeps both,
    // and the release then leaves 4 alone selected.
    if (type == CtrlEvent::eMouseLButtonUp) {
        if (!toggle && !extend)
            (delegate.*steps.select)(index);
        return;
    }
    // With both keys held, toggling wins.
    if (toggle)
        (delegate.*steps.toggle)(index);
    else if (extend)
        (delegate.*steps.extend)(index);
    else if (!(delegate.*steps.isSelected)(index))
        (delegate.*steps.select)(index);
}

} // namespace VCtrl
