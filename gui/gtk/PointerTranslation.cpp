#include "gui/gtk/PointerTranslation.h"

#include "gui/gtk/KeyTranslation.h"

#include <gtk/gtk.h>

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

ClickCounter::ClickCounter(unsigned doubleClickTimeMs, int doubleClickDistance)
    : m_time(doubleClickTimeMs),
      m_distance(doubleClickDistance)
{}

ClickCounter ClickCounter::FromDefaultSettings()
{
    ClickCounter counter;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gint time = 0;
        gint distance = 0;
        g_object_get(settings, "gtk-double-click-time", &time, "gtk-double-click-distance", &distance, nullptr);
        counter = ClickCounter(static_cast<unsigned>(std::max(time, 0)), std::max(distance, 0));
    }
    return counter;
}

int ClickCounter::Press(unsigned button, uint32_t time, double x, double y)
{
    // Event times are 32-bit milliseconds that wrap; the unsigned difference stays right.
    const bool continues = m_count > 0 && button == m_button && static_cast<uint32_t>(time - m_lastTime) < m_time &&
                           std::fabs(x - m_lastX) <= m_distance && std::fabs(y - m_lastY) <= m_distance;
    m_count = continues ? m_count + 1 : 1;
    m_button = button;
    m_lastTime = time;
    m_lastX = x;
    m_lastY = y;
    return m_count;
}

MouseCall PointerTranslator::ButtonPress(const GdkEventButton& event, double scaleFactor)
{
    if (event.type != GDK_BUTTON_PRESS)
        return {};
    const int count = m_clicks.Press(event.button, event.time, event.x, event.y);
    MouseCall call = Call(MouseAction::kNone, event.x, event.y, event.state, scaleFactor);
    if (event.button == kRightButton) {
        call.action = MouseAction::kRightDown;
    } else if (event.button == kLeftButton) {
        call.pressInRun = count;
        if (count == 2) {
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
        else if (m_clicks.GetCount() != 2)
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
