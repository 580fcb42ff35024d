#include "gui/core/CtrlRoot.h"

namespace VCtrl {

void CtrlRoot::CreateInstance(VObjectRef<VObject>& out)
{
    out = VObjectRef<VObject>(new CtrlRoot(nullptr, TRect<int>(0, 0, 100, 100)));
}
V_IMPLEMENT_CLASS(CtrlRoot, "CtrlRoot", &Ctrl::GetStaticClass, nullptr, nullptr)

CtrlRoot::CtrlRoot(IScalingFactorDelegate* delegate, const TRect<int>& bounds, VClass* cls)
    : Ctrl(nullptr, cls ? cls : GetStaticClass()),
      m_delegate(delegate)
{
    SetTakesFocusOnClick(true);
    SetZOrder(0);
    SetBounds(bounds);
}

CtrlRoot::~CtrlRoot()
{
    SetFocus(nullptr);
    SetMouseCapture(nullptr);
    m_hovered.Reset();
    RemoveAllChildren();
}

void CtrlRoot::OnChildRemoved(Ctrl* control)
{
    if (!control)
        return;
    if (m_hovered == control)
        m_hovered.Reset();
    if (m_mouseCapture == control)
        SetMouseCapture(nullptr);
    if (m_focus == control)
        SetFocus(nullptr);
}

void CtrlRoot::SetMouseCapture(Ctrl* control) { m_mouseCapture = control; }

// The image store comes with the root's drawing, which fills it; with no store there is nothing
// to forget.
void CtrlRoot::RemoveCachedImage(const VFoundation::SString& key) {}

void CtrlRoot::RemoveCachedImagesWithPrefix(const VFoundation::SString& prefix) {}

void CtrlRoot::SetFocus(Ctrl* control)
{
    if (m_focus == control)
        return;
    m_focus = control;
    if (control)
        control->RaiseEvent(CtrlEvent::eFocusGained);
}

bool CtrlRoot::BeginDrag(ICtrlDragSource* source, VObject* item)
{
    // Drags are carried by the window back end's drag mapper; a root without one starts none.
    return false;
}

} // namespace VCtrl
