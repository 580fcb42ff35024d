/*
 * Keeps a clamped number and the text that shows it in step. Typed text, drags, wheel notches and
 * steps all end in SetValue, which clamps the number and calls ShowValue to turn it into text
 * through the convertor. SetValue itself raises nothing; the user-driven paths raise eAction after
 * it. A drag runs from button down, which captures the mouse and records the start point, through
 * the moves, which apply the distance since the last one, to button up, which releases the
 * capture.
 */
#include "gui/controls/text/CtrlValueBox.h"

#include <algorithm>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/KeyFlags.h"
#include "gui/core/SkinAttributes.h"

namespace VCtrl {

using VFoundation::SerializationNode;

V_IMPLEMENT_CREATABLE_CLASS(CtrlValueBox, CtrlTextBox)

namespace {

constexpr int kRealPrecision = 3;
// The drag's pixels for the whole range when no style exists at all.
constexpr float kFallbackMacroPixels = 200.0f;
constexpr float kFallbackMicroPixels = 20.0f;

} // namespace

CtrlValueBox::CtrlValueBox(VObjectRef<CtrlStyle> style, VClass* cls) : CtrlTextBox(std::move(style), ThisClassOr(cls))
{
    // A single click drags; a double click edits.
    SetSingleClickEdit(false);
}

VObjectRef<CtrlValueBox> CtrlValueBox::New() { return VObjectRef<CtrlValueBox>(new CtrlValueBox()); }

void CtrlValueBox::Serialize(SerializationNode* node, int direction)
{
    CtrlTextBox::Serialize(node, direction);
    node->SerializeBoolAttribute("optCanBeDragged", m_canBeDragged, direction, true);
    // Written always, without a default beside them.
    SerializeAttribute(node, "realMinValue", m_minValue, direction, 0.0f, kRealPrecision, kWithoutDefault);
    SerializeAttribute(node, "realMaxValue", m_maxValue, direction, 1.0f, kRealPrecision, kWithoutDefault);
    SerializeAttribute(node, "realIncDecRange", m_incDecRange, direction, 0.1f, kRealPrecision, kWithoutDefault);
}

bool CtrlValueBox::Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener)
{
    const bool done = CtrlTextBox::Setup(id, rect, parent, listener);
    // Loading changes the range without touching the text, so the text is made here.
    ShowValue();
    return done;
}

// --- The value ---

void CtrlValueBox::SetValue(float value)
{
    // The upper limit is applied first, then the lower: in the range 0 to 1, 1.4 becomes 1 and
    // -0.2 becomes 0. If the limits are reversed, the minimum wins.
    m_value = std::max(std::min(value, m_maxValue), m_minValue);
    ShowValue();
}

void CtrlValueBox::ShowValue()
{
    // Without a convertor the number still changes but the shown text stays as it was.
    if (!m_convertor)
        return;
    // The text box's SetText: stores and repaints only a text that differs.
    CtrlTextBox::SetText(m_convertor->ValueToText(this, m_minValue, m_maxValue, m_value));
}

// A committed edit and a dropped string arrive here through the virtual call. ShowValue must name
// CtrlTextBox::SetText explicitly, because a virtual call from there would return here and recurse
// without end.
void CtrlValueBox::SetText(const VString& text)
{
    const float value = m_convertor ? m_convertor->TextToValue(this, text, m_minValue, m_maxValue)
                                    : ParseClampedValue(text, m_minValue, m_maxValue);
    SetValue(value);
}

float CtrlValueBox::GetNormalisedValue() const
{
    // In the range -10 to 30 the value 0 gives 10 / 40 = 0.25. The test avoids dividing by zero.
    const float range = m_maxValue - m_minValue;
    return range != 0.0f ? (m_value - m_minValue) / range : 0.0f;
}

void CtrlValueBox::SetRange(float min, float max, float step)
{
    m_minValue = min;
    m_maxValue = max;
    m_incDecRange = step;
    ShowValue();
}

void CtrlValueBox::SetConvertor(ICtrlValueBoxConvertor* convertor) { m_convertor = convertor; }

void CtrlValueBox::Increment() { StepBy(m_incDecRange); }

void CtrlValueBox::Decrement() { StepBy(-m_incDecRange); }

// With a maximum of 1 and a step of 0.1, 0.95 goes to 1.05 and is clamped to 1. eAction is raised
// even when the value was already at its limit. The qualified call bypasses a derived class's
// SetValue.
void CtrlValueBox::StepBy(float delta)
{
    KeepAlive hold(this);
    CtrlValueBox::SetValue(m_value + delta);
    RaiseEvent(CtrlEvent::eAction);
}

// --- Dragging and the wheel ---

bool CtrlValueBox::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled())
        return CtrlTextBox::OnMouseLButtonDown(point, modifiers);
    if (IsEditable() && GetSingleClickEdit()) {
        StartEdit();
        return true;
    }
    if (m_canBeDragged) {
        // With the mouse captured, moves keep arriving when the pointer leaves the control;
        // OnMouseMove changes the value only while the capture lasts.
        CaptureMouse();
        m_pressPoint = point;
        m_lastDragPoint = point;
        Invalidate();
    }
    Ctrl::OnMouseLButtonDown(point, modifiers);
    return true;
}

// Returns how many pixels of travel cover the whole range; the fine setting applies when Shift is
// the sole modifier.
float CtrlValueBox::DragRangePixels(int modifiers) const
{
    const bool fine = IsShiftAlone(modifiers);
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    if (!style)
        return fine ? kFallbackMicroPixels : kFallbackMacroPixels;
    return style->GetReal(fine ? CtrlStyle::kRealMicroValueScaler : CtrlStyle::kRealMacroValueScalar);
}

bool CtrlValueBox::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled()) {
        Ctrl::OnMouseMove(point, modifiers);
        return false;
    }
    const float range = m_maxValue - m_minValue;
    const float pixels = DragRangePixels(modifiers);
    // An empty range (or a style without drag pixels) has nothing to drag through.
    if (HasMouseCapture() && m_canBeDragged && range != 0.0f && pixels != 0.0f) {
        KeepAlive hold(this);
        const float dy = static_cast<float>(point.y - m_lastDragPoint.y);
        // y grows downwards, so dragging up raises the value. In the range 0 to 1 with 200 pixels,
        // moving from 0.5 up by 20 pixels gives 0.5 + 20 / 200 = 0.6.
        SetValue(range * ((m_value - m_minValue) / range - dy / pixels) + m_minValue);
        RaiseEventAt(CtrlEvent::eAction, point, modifiers);
        // Measuring from the last move means that pressing Shift midway affects just the movement
        // that follows, and that turning back after passing a limit takes effect at once.
        m_lastDragPoint = point;
        Invalidate();
    }
    Ctrl::OnMouseMove(point, modifiers);
    return true;
}

bool CtrlValueBox::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    if (IsEnabled()) {
        ReleaseMouse();
        Invalidate();
    }
    Ctrl::OnMouseLButtonUp(point, modifiers);
    return IsEnabled();
}

bool CtrlValueBox::OnMouseWheel(const TPoint<int>& point, int modifiers, float delta)
{
    if (!IsEnabled()) {
        Ctrl::OnMouseWheel(point, modifiers, delta);
        return false;
    }
    // m_canBeDragged governs the wheel as well as the drag.
    if (!m_canBeDragged)
        return Ctrl::OnMouseWheel(point, modifiers, delta);
    // The sign of delta picks the direction and its size is ignored; zero counts as a step up.
    if (delta < 0.0f)
        Decrement();
    else
        Increment();
    Ctrl::OnMouseWheel(point, modifiers, delta);
    return true;
}

} // namespace VCtrl
