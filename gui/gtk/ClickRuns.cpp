#include "gui/gtk/ClickRuns.h"

#include "gui/gtk/CallbackGuard.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace VCtrl {

// --- ClickCounter ---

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
    const bool continues = m_count < kLongestRun && IsNearLastPress(button, time, x, y);
    m_count = continues ? m_count + 1 : 1;
    m_button = button;
    m_lastTime = time;
    m_lastX = x;
    m_lastY = y;
    return m_count;
}

bool ClickCounter::IsNearLastPress(unsigned button, uint32_t time, double x, double y) const
{
    // Event times are 32-bit milliseconds that wrap; the unsigned difference stays right.
    return m_count > 0 && button == m_button && static_cast<uint32_t>(time - m_lastTime) < m_time &&
           std::fabs(x - m_lastX) <= m_distance && std::fabs(y - m_lastY) <= m_distance;
}

void ClickCounter::SetLimits(const ClickCounter& limits)
{
    m_time = limits.m_time;
    m_distance = limits.m_distance;
}

// --- ClickRuns ---

ClickRuns& ClickRuns::Application()
{
    static ClickRuns runs{FollowingTheDesktop{}};
    return runs;
}

RunPress ClickRuns::Press(unsigned button, uint32_t time, double xRoot, double yRoot, const void* window)
{
    const Seen seen{button, time, xRoot, yRoot};
    if (m_last && *m_last == seen)
        return m_lastPress;
    FollowTheDesktop();
    const int place = m_counter.Press(button, time, xRoot, yRoot);
    if (place == 1)
        m_runLeftItsWindow = false;
    else if (window != m_lastWindow)
        m_runLeftItsWindow = true;
    m_last = seen;
    m_lastWindow = window;
    m_lastPress = RunPress{place, place > 1 && m_runLeftItsWindow};
    return m_lastPress;
}

void ClickRuns::WindowClosed(uint32_t time, double xRoot, double yRoot)
{
    FollowTheDesktop();
    // A press of the run near it closed the window and is counted already; else the closing stands
    // for a press of the button that presses title-bar buttons.
    if (!m_counter.IsNearLastPress(GDK_BUTTON_PRIMARY, time, xRoot, yRoot))
        m_counter.Press(GDK_BUTTON_PRIMARY, time, xRoot, yRoot);
    m_runLeftItsWindow = true;
}

void ClickRuns::FollowTheDesktop()
{
    if (m_followsDesktop)
        m_counter.SetLimits(ClickCounter::FromDefaultSettings());
}

RunPress ClickRuns::Press(const GdkEventButton& event)
{
    return Press(event.button, event.time, event.x_root, event.y_root, WindowOf(event.window));
}

bool ClickRuns::Admits(const GdkEvent& event, const void* window)
{
    switch (event.type) {
    case GDK_BUTTON_PRESS:
        return !Press(event.button.button, event.button.time, event.button.x_root, event.button.y_root, window)
                    .actsOnNothing;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: return !HoldsBack(event.button.button);
    default: return true;
    }
}

const void* ClickRuns::WindowOf(GdkWindow* window) { return window ? gdk_window_get_toplevel(window) : nullptr; }

// --- The application's windows ---

namespace {

// The desktop stamps its events with its own clock (GDK's milliseconds); a window closing at the
// window manager's word comes as an event without a time. The time of the latest stamped event,
// carried forward by the time passed since it came, stands for the moment.
class EventClock {
public:
    void Saw(const GdkEvent& event)
    {
        m_lastType = event.type;
        const uint32_t time = gdk_event_get_time(&event);
        // An event another program sent carries whatever time it chose.
        if (time == GDK_CURRENT_TIME || event.any.send_event)
            return;
        // Events may come out of their order of time: the clock never goes back.
        if (m_time && static_cast<int32_t>(time - *m_time) <= 0)
            return;
        m_time = time;
        m_seenAtUs = g_get_monotonic_time();
    }
    // None before the first stamped event.
    std::optional<uint32_t> Now() const
    {
        if (!m_time)
            return std::nullopt;
        return *m_time + static_cast<uint32_t>((g_get_monotonic_time() - m_seenAtUs) / 1000);
    }
    // Whether the latest event closes a window by a press the run never saw: the window manager's
    // close (its title bar's button, its close key) comes as a delete event, a key such as Escape as
    // itself. A window the application closes on its own, a test's or a timer's, is no press.
    bool LatestClosesUnseen() const
    {
        return m_lastType == GDK_DELETE || m_lastType == GDK_KEY_PRESS || m_lastType == GDK_KEY_RELEASE;
    }

private:
    GdkEventType m_lastType = GDK_NOTHING;
    std::optional<uint32_t> m_time;
    int64_t m_seenAtUs = 0;
};

EventClock& ApplicationEventClock()
{
    static EventClock clock;
    return clock;
}

void PassThroughClickRun(GdkEvent* event, gpointer)
{
    const bool admitted = GuardCallback("click run", true, [event] {
        ApplicationEventClock().Saw(*event);
        return ClickRuns::Application().Admits(*event, ClickRuns::WindowOf(event->any.window));
    });
    if (admitted)
        gtk_main_do_event(event);
}

struct ScreenPoint {
    double x = 0;
    double y = 0;
};

std::optional<ScreenPoint> PointerOnScreen(GtkWidget* widget)
{
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return std::nullopt;
    ScreenPoint at;
    gdk_device_get_position_double(pointer, nullptr, &at.x, &at.y);
    return at;
}

// The window of the application that a map or unmap emission is about, null for any other widget.
// Menus, tooltips and drag icons are popups: they come and go with what the pointer does, and a
// double-click on a menu's title is judged by the window the second press lands in.
GtkWidget* ApplicationWindowOf(guint count, const GValue* values)
{
    if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0]))
        return nullptr;
    GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(widget) || gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL)
        return nullptr;
    return GTK_WIDGET(widget);
}

gboolean OnWidgetMapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (ApplicationWindowOf(count, values))
        ClickRuns::Application().WindowOpenedOrClosed();
    return TRUE; // stays installed
}

gboolean OnWidgetUnmapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    GtkWidget* window = ApplicationWindowOf(count, values);
    if (!window)
        return TRUE;
    // The pointer has not moved since what closed the window: it is where a double-click's
    // second press comes. The display is asked for it only for a closing that counts as a press.
    const EventClock& clock = ApplicationEventClock();
    const std::optional<uint32_t> now = clock.LatestClosesUnseen() ? clock.Now() : std::nullopt;
    const std::optional<ScreenPoint> pointer = now ? PointerOnScreen(window) : std::nullopt;
    if (pointer)
        ClickRuns::Application().WindowClosed(*now, pointer->x, pointer->y);
    else
        ClickRuns::Application().WindowOpenedOrClosed();
    return TRUE; // stays installed
}

} // namespace

void WatchApplicationClickRuns()
{
    static bool watching = false;
    if (watching || !gdk_display_get_default())
        return;
    watching = true;
    // GTK installed gtk_main_do_event as GDK's handler when it opened its display; every event
    // now passes the run first, in every window of the process, GTK's own dialogs included.
    gdk_event_handler_set(&PassThroughClickRun, nullptr, nullptr);
    // The signals are looked up on an initialised class; the reference is kept for the run.
    g_type_class_ref(GTK_TYPE_WINDOW);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &OnWidgetMapped, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, &OnWidgetUnmapped, nullptr, nullptr);
}

} // namespace VCtrl
