#pragma once

// Pointer events of GDK as the framework sees them: points in root units, each left press's place
// in its click run (ClickRuns.h), the left button's right-press rule and the wheel as one step up
// or down. No window is involved: the root view feeds each GDK event in and hands the resulting
// call to its root (InputDelivery.h).

#include "gui/graphics/Geometry.h"
#include "gui/gtk/ClickRuns.h"

#include <gdk/gdk.h>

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
    // Counting in the application's click run, across its windows (a root view's).
    PointerTranslator() : m_runs(&ClickRuns::Application()) {}
    // Counting in runs the caller keeps, which must outlive the translator (views tried alone).
    explicit PointerTranslator(ClickRuns& runs) : m_runs(&runs) {}

    // GDK_BUTTON_PRESS, its place in its run asked of the run (which the application's gate has
    // asked already: a press that acts on nothing never comes here); GDK's synthetic double- and
    // triple-press events give kNone.
    MouseCall ButtonPress(const GdkEventButton& event, double scaleFactor);
    MouseCall ButtonRelease(const GdkEventButton& event, double scaleFactor);
    MouseCall Motion(const GdkEventMotion& event, double scaleFactor) const;
    MouseCall Crossing(const GdkEventCrossing& event, double scaleFactor) const;
    MouseCall Scroll(const GdkEventScroll& event, double scaleFactor) const;

    bool LastDownWasRight() const { return m_lastDownWasRight; }

private:
    ClickRuns* m_runs;
    int m_lastLeftPlace = 0;
    bool m_lastDownWasRight = false;
};

} // namespace VCtrl
