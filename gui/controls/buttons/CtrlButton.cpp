#include "gui/controls/buttons/CtrlButton.h"

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/KeepAlive.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

// Button groups keep their buttons in an array that skins name by its class, so the array's
// record is registered together with the button's.
void RegisterButtonArrayClass() { CtrlButtonArray::GetStaticClass(); }

} // namespace

void CtrlButton::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new CtrlButton()); }
V_IMPLEMENT_CLASS(CtrlButton, "CtrlButton", &Ctrl::GetStaticClass, &RegisterButtonArrayClass, nullptr)

CtrlButton::CtrlButton(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), cls ? cls : GetStaticClass())
{
    // The body casts the style's drop shadow, so repainting the button must cover it.
    SetShadowInPaintRect(true);
}

CtrlButton::~CtrlButton() = default;

VObjectRef<CtrlButton> CtrlButton::New() { return VObjectRef<CtrlButton>(new CtrlButton()); }

void CtrlButton::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    node->SerializeAttribute("text", m_text, direction, SString());
    node->SerializeBoolAttribute("optIsMomentary", m_momentary, direction, false);
    node->SerializeBoolAttribute("optSendOnMouseDown", m_sendOnMouseDown, direction, false);
}

// --- Input ---

bool CtrlButton::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    // A handler of one of the events below may drop the last reference to the button.
    KeepAlive hold(this);
    Ctrl::OnMouseLButtonDown(point, modifiers);
    CaptureMouse();
    SetValue(m_momentary ? true : !m_on);
    if (m_sendOnMouseDown)
        RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    Invalidate();
    return true;
}

bool CtrlButton::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    KeepAlive hold(this);
    Ctrl::OnMouseLButtonUp(point, modifiers);
    // A release that belongs to another control's press.
    if (!HasMouseCapture())
        return true;
    ReleaseMouse();
    const bool inside = point.x >= 0 && point.x < GetWidth() && point.y >= 0 && point.y < GetHeight();
    if (m_momentary) {
        SetValue(false);
        if (inside && !m_sendOnMouseDown)
            RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    } else if (inside) {
        if (!m_sendOnMouseDown)
            RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    } else {
        // Released outside: the flip made at the press is taken back.
        SetValue(!m_on);
    }
    Invalidate();
    return true;
}

bool CtrlButton::OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers)
{
    KeepAlive hold(this);
    OnMouseLButtonDown(point, modifiers);
    OnMouseLButtonUp(point, modifiers);
    RaiseEventAt(CtrlEvent::eMouseLButtonDblClick, point, modifiers);
    return true;
}

bool CtrlButton::OnMouseEnter()
{
    m_hover = true;
    Invalidate();
    return Ctrl::OnMouseEnter();
}

bool CtrlButton::OnMouseLeave()
{
    m_hover = false;
    Invalidate();
    return Ctrl::OnMouseLeave();
}

// --- Value and caption ---

void CtrlButton::SetValue(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    Invalidate();
}

void CtrlButton::SetText(const SString& text)
{
    if (m_text == text)
        return;
    ReleaseDrawingCache();
    m_text = text;
    Invalidate();
}

} // namespace VCtrl
