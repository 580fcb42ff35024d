#include "gui/gtk/PointerTranslation.h"

#include "gui/gtk/KeyTranslation.h"

#include <cmath>

namespace VCtrl {

namespace {

constexpr float kWheelEpsilon = 1e-6f;
constexpr unsigned kLeftButton = 1;
constexpr unsigned kRightButton = 3;

float Sign(float value) { return value > 0 ? 1.0f : -1.0f; }

MouseCall Call(MouseAction action, double x, double y, unsigned state, double scaleFactor)
{
    return {action, ScalePoint(x, y, scaleFactor), KeyFlagsFromState(state), 0, 0};
}

} // namespace

TPoint<int> ScalePoint(double x, double y, double scaleFactor)
{
    const double inverse = scaleFactor > 0 ? 1.0 / scaleFactor : 1.0;
    return {static_cast<int>(std::trunc(x * inverse)), static_cast<int>(std::trunc(y * inverse))};
}

std::optional<float> WheelStep(float dx, float dy)
{
    if (std::fabs(dx) >= kWheelEpsilon)
        return Sign(dx);
    if (std::fabs(dy) > kWheelEpsilon)
        return Sign(dy);
    return std::nullopt;
}

std::optional<float> WheelStepFromScroll(const GdkEventScroll& event)
{
    switch (event.direction) {
    case GDK_SCROLL_UP: return WheelStep(0, 1);
    case GDK_SCROLL_DOWN: return WheelStep(0, -1);
    case GDK_SCROLL_LEFT: return WheelStep(1, 0);
    case GDK_SCROLL_RIGHT: return WheelStep(-1, 0);
    case GDK_SCROLL_SMOOTH: return WheelStep(-static_cast<float>(event.delta_x), -static_cast<float>(event.delta_y));
    }
    return std::nullopt;
}

MouseCall PointerTranslator::ButtonPress(const GdkEventButton& event, double scaleFactor)
{
    if (event.type != GDK_BUTTON_PRESS)
        return {};
    const int place = m_runs->Press(event).place;
    MouseCall call = Call(MouseAction::kNone, event.x, event.y, event.state, scaleFactor);
    if (event.button == kRightButton) {
        call.action = MouseAction::kRightDown;
    } else if (event.button == kLeftButton) {
        m_lastLeftPlace = place;
        call.pressInRun = place;
        if (place == 2) {
            call.action = MouseAction::kLeftDoubleClick;
        } else {
            m_lastDownWasRight = (call.flags & kKeyFlagControl) != 0;
            call.action = m_lastDownWasRight ? MouseAction::kRightDown : MouseAction::kLeftDown;
        }
    }
    return call;
}

MouseCall PointerTranslator::ButtonRelease(const GdkEventButton& event, double scaleFactor)
{
    MouseCall call = Call(MouseAction::kNone, event.x, event.y, event.state, scaleFactor);
    if (event.button == kRightButton) {
        call.action = MouseAction::kRightUp;
    } else if (event.button == kLeftButton) {
        if (m_lastDownWasRight || (call.flags & kKeyFlagControl))
            call.action = MouseAction::kRightUp;
        else if (m_lastLeftPlace != 2)
            call.action = MouseAction::kLeftUp;
    }
    return call;
}

MouseCall PointerTranslator::Motion(const GdkEventMotion& event, double scaleFactor) const
{
    return Call(MouseAction::kMove, event.x, event.y, event.state, scaleFactor);
}

MouseCall PointerTranslator::Crossing(const GdkEventCrossing& event, double scaleFactor) const
{
    const MouseAction action = event.type == GDK_ENTER_NOTIFY ? MouseAction::kEnter : MouseAction::kLeave;
    return Call(action, event.x, event.y, event.state, scaleFactor);
}

MouseCall PointerTranslator::Scroll(const GdkEventScroll& event, double scaleFactor) const
{
    const std::optional<float> step = WheelStepFromScroll(event);
    if (!step)
        return {};
    MouseCall call = Call(MouseAction::kWheel, event.x, event.y, event.state, scaleFactor);
    call.wheelDelta = *step;
    return call;
}

} // namespace VCtrl
