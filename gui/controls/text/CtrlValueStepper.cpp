#include "gui/controls/text/CtrlValueStepper.h"

#include "gui/core/renderers/StepButtonRenderers.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlValueStepper, CtrlPanel)

namespace {

// Anchor modes of skins: 1 fixed to the near edge, 5 relative to the parent's size.
constexpr int32_t kFixedNear = 1;
constexpr int32_t kRelative = 5;

// Top, Left, Bottom, Right.
Ctrl::Anchors MakeAnchors(Ctrl::AxisResizeInfo top, Ctrl::AxisResizeInfo left, Ctrl::AxisResizeInfo bottom,
                          Ctrl::AxisResizeInfo right)
{
    return Ctrl::Anchors{top, left, bottom, right};
}

constexpr Ctrl::AxisResizeInfo kNear{kFixedNear, 0.0f};

} // namespace

CtrlValueStepper::CtrlValueStepper(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), cls ? cls : GetStaticClass()),
      m_valueBox(CtrlValueBox::New()),
      m_upButton(CtrlButton::New()),
      m_downButton(CtrlButton::New())
{
    m_valueBox->SetAxisResizeInfo(MakeAnchors(kNear, kNear, kNear, {kRelative, 0.8f}));
    m_upButton->SetAxisResizeInfo(MakeAnchors(kNear, {kRelative, 0.8f}, {kRelative, 0.5f}, kNear));
    m_downButton->SetAxisResizeInfo(MakeAnchors({kRelative, 0.5f}, {kRelative, 0.8f}, kNear, kNear));

    // The handlers reach the stepper through its children, which it owns and outlives.
    m_upButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
        m_valueBox->Increment();
        RaiseEvent(CtrlEvent::eAction);
    });
    m_downButton->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
        m_valueBox->Decrement();
        RaiseEvent(CtrlEvent::eAction);
    });
    m_valueBox->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { RaiseEvent(CtrlEvent::eAction); });

    m_valueBox->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    m_valueBox->SetStyleBool(CtrlStyle::kOptDrawShadow, false);
    m_valueBox->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());

    // DecButtonRenderer points up, IncButtonRenderer down.
    m_downButton->SetRenderer(VObjectRef<GraphicsRenderer>(
        static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(IncButtonRenderer::GetStaticClass()))));
    m_upButton->SetRenderer(VObjectRef<GraphicsRenderer>(
        static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(DecButtonRenderer::GetStaticClass()))));

    for (Ctrl* child : {static_cast<Ctrl*>(m_valueBox.Get()), static_cast<Ctrl*>(m_upButton.Get()),
                        static_cast<Ctrl*>(m_downButton.Get())}) {
        AddChild(child);
        child->SetTransient(true);
    }
    m_upButton->SetMomentary(true);
    m_downButton->SetMomentary(true);
}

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
