/*
 * Combines a popup button and two step buttons into one control that behaves like the popup button
 * alone. The selection is stored in the popup button, and the value and text methods pass straight
 * through to it. A click on a step button makes the popup button step and raise eAction, which its
 * handler raises again as the stepper's own, so listeners need to watch only the stepper.
 */
#include "gui/controls/buttons/CtrlPopupButtonStepper.h"

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/buttons/CtrlPopupButton.h"
#include "gui/controls/buttons/StepperParts.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupButtonStepper, CtrlPanel)

CtrlPopupButtonStepper::CtrlPopupButtonStepper(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls)),
      m_popupButton(CtrlPopupButton::Create()),
      m_incrementButton(CtrlButton::Create()),
      m_decrementButton(CtrlButton::Create())
{
    // The decrement button is passed as the upper one, so the upper arrow selects the previous
    // entry.
    ArrangeStepperParts(*m_popupButton, *m_decrementButton, *m_incrementButton);

    CtrlPopupButton* popup = m_popupButton.Get();
    m_incrementButton->SetEventHandler(CtrlEvent::eAction, [popup](const CtrlEvent&) { popup->SelectNext(true); });
    m_decrementButton->SetEventHandler(CtrlEvent::eAction, [popup](const CtrlEvent&) { popup->SelectPrevious(true); });
    m_popupButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { RaiseEvent(CtrlEvent::eAction); });

    for (Ctrl* child : {static_cast<Ctrl*>(m_popupButton.Get()), static_cast<Ctrl*>(m_incrementButton.Get()),
                        static_cast<Ctrl*>(m_decrementButton.Get())}) {
        AddChild(child);
        child->SetTransient(true);
    }
}

// Whoever took a reference through GetPopupButton may keep the popup button alive longer than the
// stepper.
CtrlPopupButtonStepper::~CtrlPopupButtonStepper()
{
    // The popup button's handler reaches this stepper.
    m_popupButton->SetEventHandler(CtrlEvent::eAction, nullptr);
}

VObjectRef<CtrlStyle> CtrlPopupButtonStepper::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    // Border and shadow belong to the stepper because ArrangeStepperParts switches them off in the
    // popup button.
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

void CtrlPopupButtonStepper::SetBounds(int x, int y, int w, int h)
{
    CtrlPanel::SetBounds(x, y, w, h);
    // Runs after the base class has stored the new bounds, so both arguments are the new
    // rectangle.
    LayoutChildren(GetRect(), GetRect());
}

// Clamps as the popup button does and raises no eAction.
void CtrlPopupButtonStepper::SetValue(int value) { m_popupButton->SetValue(value); }

int CtrlPopupButtonStepper::GetIntValue() { return m_popupButton->GetIntValue(); }

void CtrlPopupButtonStepper::SelectText(const VFoundation::VString& text) { m_popupButton->SelectText(text); }

int CtrlPopupButtonStepper::FindItem(const char* text) { return m_popupButton->FindItem(SString(text)); }

SString CtrlPopupButtonStepper::GetSelectedText() { return m_popupButton->GetSelectedText(); }

SString CtrlPopupButtonStepper::GetItemText(int index) { return m_popupButton->GetItemText(index); }

} // namespace VCtrl
