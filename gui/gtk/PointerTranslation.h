#pragma once

// Pointer events of GDK as the framework sees them: points in root units, click runs counted
// from GTK's double-click time and distance, the left button's right-press rule and the wheel
// as one step up or down. No window is involved: the root view feeds each GDK event in and
// hands the resulting call to its root (InputDelivery.h).

#include "gui/graphics/Geometry.h"

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

namespace VCtrl {

// A point of the view (top-left origin, y downwards) in root units: each coordinate divided by
// the root's scale factor and truncated toward zero.
TPoint<int> ScalePoint(double x, double y, double scaleFactor);

// One wheel step from a scroll's deltas in the framework's sense (x > 0 to the left, y > 0
// upwards): +1 or -1 by the sign of x when |x| >= 1e-6, else by the sign of y when
// |y| > 1e-6, else no step. The size of the scroll is not passed on.
std::optional<float> WheelStep(float dx, float dy);

// The same for a GDK scroll: up and left give +1, down and right -1; smooth deltas count with
// their sign turned round (GDK's y grows downwards, the framework's upwards).
std::optional<float> WheelStepFromScroll(const GdkEventScroll& event);

// Counts the presses of a click run: a press of the same button, sooner than the double-click
// time after the previous press and within the double-click distance of it, continues the run.
// GDK's own double- and triple-press events are not used: the run goes on counting, so a third
// press is a third press and not a second double-click.
class ClickCounter {
public:
    // GTK's defaults: 400 ms and 5 pixels.
    ClickCounter() = default;
    ClickCounter(unsigned doubleClickTimeMs, int doubleClickDistance);
    // With the double-click time and distance of GTK's default settings (the defaults above
    // when there are none).
    static ClickCounter FromDefaultSettings();

    // Records a press (time in milliseconds, as GDK stamps events) and returns its place in the
    // run: 1 for a new run, 2 for the second press, and so on.
    int Press(unsigned button, uint32_t time, double x, double y);
    // The place of the last press in its run (0 before any press).
    int GetCount() const { return m_count; }
    // The double-click time in milliseconds.
    unsigned GetDoubleClickTime() const { return m_time; }

private:
    unsigned m_time = 400;
    int m_distance = 5;
    int m_count = 0;
    unsigned m_button = 0;
    uint32_t m_lastTime = 0;
    double m_lastX = 0;
    double m_lastY = 0;
};

// The root operation a pointer event becomes.
enum class MouseAction {
    kNone,
    kEnter,
    kLeave,
    kMove,
    kLeftDown,
    kLeftUp,
    kLeftDoubleClick,
    kRightDown,
    kRightUp,
    kWheel,
};

// One call on the root: the operation, the point in root units, the key flags, for the wheel
// the step (+1 or -1) and, for a left press, its place in its click run (a triple click's third
// press is an ordinary press, and the root must still know it continues the run).
struct MouseCall {
    MouseAction action = MouseAction::kNone;
    TPoint<int> point;
    int flags = 0;
    float wheelDelta = 0;
    int pressInRun = 0;

    bool operator==(const MouseCall&) const = default;
};

// Turns the pointer events of one root view into root calls. It keeps the click run and
// whether the last left press was reported as a right press, which decides how its release is
// reported:
// - a left press that is the second of its run is a double-click, and its release reports
//   nothing; a third press is an ordinary press again;
// - otherwise a left press with Super held (key flag 2) is a right press, and the release of
//   that press is a right release even when Super was let go meanwhile;
// - the right button's press and release are right presses and releases;
// - the middle and other buttons are not reported.
class PointerTranslator {
public:
    PointerTranslator() = default;
    explicit PointerTranslator(const ClickCounter& clicks) : m_clicks(clicks) {}

    // GDK_BUTTON_PRESS; GDK's synthetic double- and triple-press events give kNone.
    MouseCall ButtonPress(const GdkEventButton& event, double scaleFactor);
    MouseCall ButtonRelease(const GdkEventButton& event, double scaleFactor);
    MouseCall Motion(const GdkEventMotion& event, double scaleFactor) const;
    MouseCall Crossing(const GdkEventCrossing& event, double scaleFactor) const;
    MouseCall Scroll(const GdkEventScroll& event, double scaleFactor) const;

    bool LastDownWasRight() const { return m_lastDownWasRight; }

private:
    ClickCounter m_clicks;
    bool m_lastDownWasRight = false;
};

} // namespace VCtrl
