#include "gui/gtk/ClickRuns.h"

#include "gui/gtk/CallbackGuard.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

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
    // Event times are 32-bit milliseconds that wrap; the unsigned difference stays right.
    const bool continues = m_count > 0 && m_count < kLongestRun && button == m_button &&
                           static_cast<uint32_t>(time - m_lastTime) < m_time && std::fabs(x - m_lastX) <= m_distance &&
                           std::fabs(y - m_lastY) <= m_distance;
    m_count = continues ? m_count + 1 : 1;
    m_button = button;
    m_lastTime = time;
    m_lastX = x;
    m_lastY = y;
    return m_count;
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
    if (m_followsDesktop)
        m_counter.SetLimits(ClickCounter::FromDefaultSettings());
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

void PassThroughClickRun(GdkEvent* event, gpointer)
{
    const bool admitted = GuardCallback("click run", true, [event] {
        return ClickRuns::Application().Admits(*event, ClickRuns::WindowOf(event->any.window));
    });
    if (admitted)
        gtk_main_do_event(event);
}

// Menus, tooltips and drag icons are popups: they come and go with what the pointer does, and a
// double-click on a menu's title is judged by the window the second press lands in.
gboolean OnWidgetMappedOrUnmapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
        GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (GTK_IS_WINDOW(widget) && gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_TOPLEVEL)
            ClickRuns::Application().WindowOpenedOrClosed();
    }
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
    for (const char* signal : {"map", "unmap"})
        g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, &OnWidgetMappedOrUnmapped, nullptr,
                                   nullptr);
}

} // namespace VCtrl
