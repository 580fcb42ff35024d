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

void ClickRuns::CloseAsked(const void* window, std::optional<ScreenPress> pressOnFrame)
{
    m_closer = Closer::kWindowManager;
    m_closeAskedOf = window;
    m_pressOnFrame = pressOnFrame;
}

void ClickRuns::WindowClosed(const void* window)
{
    const bool askedOfIt = m_closer == Closer::kWindowManager && window && window == m_closeAskedOf;
    if (m_closer == Closer::kKey || (askedOfIt && !m_pressOnFrame)) {
        // Whatever came before the key, the press after it is meant on its own.
        EndRun();
        return;
    }
    if (askedOfIt) {
        FollowTheDesktop();
        const ScreenPress& at = *m_pressOnFrame;
        // A press of the run near it asked for the closing and is counted already; else the
        // closing stands for the press of the button that presses title-bar buttons.
        if (!m_counter.IsNearLastPress(GDK_BUTTON_PRIMARY, at.time, at.x, at.y))
            m_counter.Press(GDK_BUTTON_PRIMARY, at.time, at.x, at.y);
    }
    m_runLeftItsWindow = true;
}

void ClickRuns::EndRun()
{
    m_counter.EndRun();
    m_runLeftItsWindow = false;
}

void ClickRuns::NoteCloser(GdkEventType type)
{
    switch (type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: m_closer = Closer::kPress; break;
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE: m_closer = Closer::kKey; break;
    default: break;
    }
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
    NoteCloser(event.type);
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

private:
    std::optional<uint32_t> m_time;
    int64_t m_seenAtUs = 0;
};

EventClock& ApplicationEventClock()
{
    static EventClock clock;
    return clock;
}

std::optional<ScreenPress> PointerOnScreen(GdkWindow* window, uint32_t time)
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return std::nullopt;
    ScreenPress at{time};
    gdk_device_get_position_double(pointer, nullptr, &at.x, &at.y);
    return at;
}

bool Holds(const GdkRectangle& area, const ScreenPress& at)
{
    return at.x >= area.x && at.x < area.x + area.width && at.y >= area.y && at.y < area.y + area.height;
}

// The pointer now, where it lies on the frame the window manager draws around window (its title
// bar, its borders) and not in the window itself: the only press that can have asked the window
// manager to close the window is one it took there. None elsewhere: the closing came from its
// close key or another program. Asked at the window manager's word, while the frame is up and the
// pointer where the press left it.
std::optional<ScreenPress> PressOnFrame(GdkWindow* window, const EventClock& clock)
{
    GdkWindow* toplevel = window ? gdk_window_get_toplevel(window) : nullptr;
    const std::optional<uint32_t> now = clock.Now();
    const std::optional<ScreenPress> pointer = toplevel && now ? PointerOnScreen(toplevel, *now) : std::nullopt;
    if (!pointer)
        return std::nullopt;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(toplevel, &frame);
    GdkRectangle inside{};
    gdk_window_get_origin(toplevel, &inside.x, &inside.y);
    inside.width = gdk_window_get_width(toplevel);
    inside.height = gdk_window_get_height(toplevel);
    if (!Holds(frame, *pointer) || Holds(inside, *pointer))
        return std::nullopt;
    return pointer;
}

void PassThroughClickRun(GdkEvent* event, gpointer)
{
    const bool admitted = GuardCallback("click run", true, [event] {
        EventClock& clock = ApplicationEventClock();
        clock.Saw(*event);
        ClickRuns& runs = ClickRuns::Application();
        const void* window = ClickRuns::WindowOf(event->any.window);
        // The window manager's close comes as a delete event, without a press or a time.
        if (event->type == GDK_DELETE)
            runs.CloseAsked(window, PressOnFrame(event->any.window, clock));
        return runs.Admits(*event, window);
    });
    if (admitted)
        gtk_main_do_event(event);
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
        ClickRuns::Application().WindowOpened();
    return TRUE; // stays installed
}

gboolean OnWidgetUnmapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (GtkWidget* window = ApplicationWindowOf(count, values))
        ClickRuns::Application().WindowClosed(ClickRuns::WindowOf(gtk_widget_get_window(window)));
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
