#include "gui/controls/buttons/CtrlPopupButtonStepper.h"

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/buttons/CtrlPopupButton.h"
#include "gui/core/renderers/StepButtonRenderers.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupButtonStepper, CtrlPanel)

namespace {

constexpr int32_t kFixedNear = 1;
constexpr int32_t kRelative = 5;

Ctrl::AxisResizeInfo Near() { return {kFixedNear, 0.0f}; }
Ctrl::AxisResizeInfo Share(float share) { return {kRelative, share}; }

VObjectRef<GraphicsRenderer> SharedRenderer(VClass* cls)
{
    VObject* shared = VClass::GetSharedInstance(cls);
    return VObjectRef<GraphicsRenderer>(dynamic_cast<GraphicsRenderer*>(shared));
}

} // namespace

CtrlPopupButtonStepper::CtrlPopupButtonStepper(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), cls ? cls : GetStaticClass()),
      m_popupButton(CtrlPopupButton::Create()),
      m_incrementButton(CtrlButton::Create()),
      m_decrementButton(CtrlButton::Create())
{
    // Top, Left, Bottom, Right.
    m_popupButton->SetAxisResizeInfo({Near(), Near(), Near(), Share(0.8f)});
    m_decrementButton->SetAxisResizeInfo({Near(), Share(0.8f), Share(0.5f), Near()});
    m_incrementButton->SetAxisResizeInfo({Share(0.5f), Share(0.8f), Near(), Near()});

    CtrlPopupButton* popup = m_popupButton.Get();
    m_incrementButton->SetEventHandler(CtrlEvent::eAction, [popup](const CtrlEvent&) { popup->SelectNext(true); });
    m_decrementButton->SetEventHandler(CtrlEvent::eAction, [popup](const CtrlEvent&) { popup->SelectPrevious(true); });
    m_popupButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { RaiseEvent(CtrlEvent::eAction); });

    m_popupButton->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    m_popupButton->SetStyleBool(CtrlStyle::kOptDrawShadow, false);
    m_popupButton->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());

    m_decrementButton->SetRenderer(SharedRenderer(DecButtonRenderer::GetStaticClass()));
    m_incrementButton->SetRenderer(SharedRenderer(IncButtonRenderer::GetStaticClass()));

    for (Ctrl* child : {static_cast<Ctrl*>(m_popupButton.Get()), static_cast<Ctrl*>(m_incrementButton.Get()),
                        static_cast<Ctrl*>(m_decrementButton.Get())}) {
        AddChild(child);
        child->SetTransient(true);
    }
    m_incrementButton->SetMomentary(true);
    m_decrementButton->SetMomentary(true);
}

CtrlPopupButtonStepper::~CtrlPopupButtonStepper()
{
    // The popup button's handler reaches this stepper.
    m_popupButton->SetEventHandler(CtrlEvent::eAction, nullptr);
}

VObjectRef<CtrlStyle> CtrlPopupButtonStepper::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

void CtrlPopupButtonStepper::SetBounds(int x, int y, int w, int h)
{
    CtrlPanel::SetBounds(x, y, w, h);
    LayoutChildren(GetRect(), GetRect());
}

void CtrlPopupButtonStepper::SetValue(int value) { m_popupButton->SetValue(value); }

int CtrlPopupButtonStepper::GetIntValue() { return m_popupButton->GetIntValue(); }

void CtrlPopupButtonStepper::SelectText(const VFoundation::VString& text) { m_popupButton->SelectText(text); }

int CtrlPopupButtonStepper::FindItem(const char* text) { return m_popupButton->FindItem(SString(text)); }

SString CtrlPopupButtonStepper::GetSelectedText() { return m_popupButton->GetSelectedText(); }

SString CtrlPopupButtonStepper::GetItemText(int index) { return m_popupButton->GetItemText(index); }

} // namespace VCtrl
