/*
 * Joins a value box and two arrow buttons into one control. The number lives in the value box: a
 * button's handler steps it, and the box's own eAction is forwarded as the stepper's.
 */
#include "gui/controls/text/CtrlValueStepper.h"

#include "gui/controls/buttons/StepperParts.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlValueStepper, CtrlPanel)

CtrlValueStepper::CtrlValueStepper(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls)),
      m_valueBox(CtrlValueBox::New()),
      m_upButton(CtrlButton::New()),
      m_downButton(CtrlButton::New())
{
    ArrangeStepperParts(*m_valueBox, *m_upButton, *m_downButton);

    // The handlers reach the stepper through its children, which it owns and outlives.
    m_upButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
        // Increment raises the box's eAction, which the handler below forwards before this one
        // raises its own, so listeners already read the stepped value on the first event.
        m_valueBox->Increment();
        RaiseEvent(CtrlEvent::eAction);
    });
    m_downButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
        m_valueBox->Decrement();
        RaiseEvent(CtrlEvent::eAction);
    });
    m_valueBox->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { RaiseEvent(CtrlEvent::eAction); });

    for (Ctrl* child : {static_cast<Ctrl*>(m_valueBox.Get()), static_cast<Ctrl*>(m_upButton.Get()),
                        static_cast<Ctrl*>(m_downButton.Get())}) {
        AddChild(child);
        child->SetTransient(true);
    }
}

// The children are reference-counted and may be held elsewhere after the stepper is gone. Their
// handlers capture this, so they are removed while the members still exist.
CtrlValueStepper::~CtrlValueStepper()
{
    for (Ctrl* child : {static_cast<Ctrl*>(m_valueBox.Get()), static_cast<Ctrl*>(m_upButton.Get()),
                        static_cast<Ctrl*>(m_downButton.Get())})
        child->SetEventHandler(CtrlEvent::eAction, nullptr);
}

VObjectRef<CtrlValueStepper> CtrlValueStepper::New() { return VObjectRef<CtrlValueStepper>(new CtrlValueStepper()); }

VObjectRef<CtrlStyle> CtrlValueStepper::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

} // namespace VCtrl
