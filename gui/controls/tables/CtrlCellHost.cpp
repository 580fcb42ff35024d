/*
 * Lets one control stand in for a table cell's content and value. SetControl makes the control a
 * child at the cell's full size and subscribes the host to it; from then on drawing, value access
 * and action events pass between cell and control through m_control. Until a control is set, value
 * reads fall back to the plain cell's and writes of a bool or float do nothing.
 */
#include "gui/controls/tables/CtrlCellHost.h"

#include "gui/controls/text/CtrlTextBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlCellHost, CtrlCell)

CtrlCellHost::~CtrlCellHost()
{
    // The control is reference-counted and can outlive the cell, so it must not keep a pointer to
    // a dead listener.
    if (m_control)
        m_control->RemoveListener(this);
}

VObjectRef<CtrlCellHost> CtrlCellHost::New() { return VObjectRef<CtrlCellHost>(new CtrlCellHost()); }

void CtrlCellHost::SetControl(Ctrl* control)
{
    Anchors followEveryEdge;
    for (AxisResizeInfo& anchor : followEveryEdge)
        anchor = AxisResizeInfo{1, 0.0f};
    SetControl(control, followEveryEdge);
}

void CtrlCellHost::SetControl(Ctrl* control, const Anchors& anchors)
{
    // A null control changes nothing: the one hosted before stays.
    if (!control)
        return;
    if (m_control && m_control != control) {
        // The old control no longer reaches this cell: only the current one is relayed.
        m_control->RemoveListener(this);
        RemoveChild(m_control);
    }
    m_control = VObjectRef<Ctrl>(control);
    control->Setup(control->GetId(), TRect<int>(0, 0, GetWidth(), GetHeight()), this, nullptr);
    control->SetAxisResizeInfo(anchors);
    control->AddListener(this, CtrlEvent::kDefaultListenerMask);
}

VFoundation::SString CtrlCellHost::GetControlText() const
{
    // The class check makes the cast below valid.
    if (!m_control || !m_control->IsKindOf(CtrlTextBox::GetStaticClass()))
        return VFoundation::SString();
    return static_cast<CtrlTextBox*>(m_control.Get())->GetText();
}

void CtrlCellHost::Draw(GraphicsContext& gc) { DrawChildren(gc); }

void CtrlCellHost::HandleControlEvent(const CtrlEvent& event)
{
    if (m_control && event.GetSource() == m_control.Get() && event.GetType() == CtrlEvent::eAction)
        RaiseEvent(CtrlEvent::eAction);
}

bool CtrlCellHost::GetBoolValue() { return m_control ? m_control->GetBoolValue() : CtrlCell::GetBoolValue(); }

float CtrlCellHost::GetFloatValue() { return m_control ? m_control->GetFloatValue() : CtrlCell::GetFloatValue(); }

void CtrlCellHost::SetValue(float value)
{
    if (m_control)
        m_control->SetValue(value);
}

void CtrlCellHost::SetValue(bool value)
{
    if (m_control)
        m_control->SetValue(value);
}

} // namespace VCtrl
