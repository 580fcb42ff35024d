/*
 * Turns the GTK signals of one window into calls on its VWindow and reports to its delegate.
 * Static handlers receive the controller as signal data, filter out events that change nothing
 * relevant, and call the notification methods, which refresh the window's rectangle before they
 * report a move or a resize. Moves are found in the configure event, resizes in the content's
 * allocation. A delegate may end the window, and with it the controller, during a report, so
 * closing and activation test m_lifeline before going on.
 */
#include "gui/gtk/WindowController.h"

#include "gui/gtk/CallbackGuard.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/VWindowDelegate.h"

namespace VCtrl {

namespace {

Pellucor_VWindowController* ControllerOf(gpointer self) { return static_cast<Pellucor_VWindowController*>(self); }

} // namespace

// What counts is the ownership, not the value: code that calls a delegate holds a weak_ptr to it,
// whose expiry tells that the controller has been destroyed.
Pellucor_VWindowController::Pellucor_VWindowController() : m_lifeline(std::make_shared<bool>(true)) {}

Pellucor_VWindowController::~Pellucor_VWindowController() { StopListening(); }

void Pellucor_VWindowController::SetWindow(VWindow* window)
{
    // Disconnecting first keeps handlers from being connected twice when a window is set again; a
    // null window just detaches.
    StopListening();
    m_window = window;
    if (m_window && m_window->GetWindowHandle().window)
        Listen();
}

void Pellucor_VWindowController::Listen()
{
    const SWindowHandle& handle = m_window->GetWindowHandle();
    m_native = static_cast<GtkWidget*>(handle.window);
    // GObject sets m_native to null when the widget goes away, so StopListening does not touch a
    // dead widget.
    g_object_add_weak_pointer(G_OBJECT(m_native), reinterpret_cast<gpointer*>(&m_native));
    g_signal_connect(m_native, "configure-event", G_CALLBACK(&Pellucor_VWindowController::OnConfigure), this);
    g_signal_connect(m_native, "delete-event", G_CALLBACK(&Pellucor_VWindowController::OnDelete), this);
    g_signal_connect(m_native, "notify::is-active", G_CALLBACK(&Pellucor_VWindowController::OnActiveChanged), this);
    g_signal_connect(m_native, "window-state-event", G_CALLBACK(&Pellucor_VWindowController::OnWindowState), this);
    if (handle.contentView) {
        m_content = static_cast<GtkWidget*>(handle.contentView);
        g_object_add_weak_pointer(G_OBJECT(m_content), reinterpret_cast<gpointer*>(&m_content));
        g_signal_connect(m_content, "size-allocate", G_CALLBACK(&Pellucor_VWindowController::OnContentAllocate), this);
    }
    m_lastPosition = m_window->GetScreenPosition();
}

void Pellucor_VWindowController::StopListening()
{
    for (GtkWidget** widget : {&m_native, &m_content}) {
        if (!*widget)
            continue;
        // Removes the handlers that were connected with this controller as their data, so a signal
        // added in Listen needs the same data to be covered. The weak pointer goes too, because it
        // refers to a field of this object.
        g_signal_handlers_disconnect_by_data(*widget, this);
        g_object_remove_weak_pointer(G_OBJECT(*widget), reinterpret_cast<gpointer*>(widget));
        *widget = nullptr;
    }
}

// --- Notifications ---

void Pellucor_VWindowController::WindowDidResize()
{
    if (!m_window)
        return;
    m_window->UpdateFrameFromNative();
    if (VWindowDelegate* delegate = m_window->GetDelegate()) {
        const TRect<int>& rect = m_window->GetRect();
        delegate->WindowResized(TSize<int>(rect.w, rect.h), m_window);
    }
}

void Pellucor_VWindowController::WindowDidMove()
{
    if (!m_window)
        return;
    m_window->UpdateFrameFromNative();
    if (VWindowDelegate* delegate = m_window->GetDelegate())
        delegate->WindowMoved(m_window->GetScreenPosition(), m_window);
}

bool Pellucor_VWindowController::WindowShouldClose()
{
    if (!m_window)
        return true;
    VWindowDelegate* delegate = m_window->GetDelegate();
    // Without a delegate nobody can object, and the close is granted.
    return delegate ? delegate->WindowShouldClose(m_window) : true;
}

void Pellucor_VWindowController::WindowDidBecomeActive() { ReportTwice(&VWindowDelegate::WindowActivated); }

void Pellucor_VWindowController::WindowDidResignActive() { ReportTwice(&VWindowDelegate::WindowDeactivated); }

void Pellucor_VWindowController::ReportTwice(void (VWindowDelegate::*report)(VWindow*))
{
    // Once for the keyboard focus, once for being the main window; the first report may end
    // the window and with it this controller.
    const std::weak_ptr<bool> alive = m_lifeline;
    // The lifeline is tested before m_window, which is a member and gone with the controller. The
    // delegate is fetched anew for the second report, as the first may have replaced it.
    for (int count = 0; count < 2 && !alive.expired() && m_window; ++count) {
        if (VWindowDelegate* delegate = m_window->GetDelegate())
            (delegate->*report)(m_window);
    }
}

void Pellucor_VWindowController::WindowDidMiniaturize()
{
    if (VWindowDelegate* delegate = m_window ? m_window->GetDelegate() : nullptr)
        delegate->WindowMiniaturized(m_window);
}

void Pellucor_VWindowController::WindowDidDeminiaturize()
{
    if (VWindowDelegate* delegate = m_window ? m_window->GetDelegate() : nullptr)
        delegate->WindowDeminiaturized(m_window);
}

// --- Signals ---

gboolean Pellucor_VWindowController::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self)
{
    // A new size reaches the content only at its next allocation (OnContentAllocate); here it
    // only closes the popups.
    Pellucor_VWindowController* controller = ControllerOf(self);
    if (!controller->m_window)
        return FALSE;
    const TPoint<int> position = controller->m_window->GetScreenPosition();
    const TSize<int> size(event->width, event->height);
    const bool moved = !(position == controller->m_lastPosition);
    // The first configure places the window where it was shown: the popups opened before stay.
    const bool changed = controller->m_lastSize.w >= 0 && (moved || !(size == controller->m_lastSize));
    // Both are stored before anything is called, so a configure event that arrives during the
    // calls is compared with the newest values.
    controller->m_lastPosition = position;
    controller->m_lastSize = size;
    if (changed)
        GuardCallback("window, popups closed", [&] { controller->m_window->ClosePopups(); });
    if (moved && controller->m_window)
        GuardCallback("window, moved", [&] { controller->WindowDidMove(); });
    return FALSE;
}

void Pellucor_VWindowController::OnContentAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self)
{
    Pellucor_VWindowController* controller = ControllerOf(self);
    if (!controller->m_window)
        return;
    const TRect<int>& rect = controller->m_window->GetRect();
    // Allocations also come without a change of size: 800 by 600 again is ignored. The content has
    // taken its new allocation before this handler runs, so UpdateFrameFromNative can read the new
    // size from it.
    if (allocation->width != rect.w || allocation->height != rect.h)
        GuardCallback("window, resized", [&] { controller->WindowDidResize(); });
}

gboolean Pellucor_VWindowController::OnDelete(GtkWidget*, GdkEvent*, gpointer self)
{
    Pellucor_VWindowController* controller = ControllerOf(self);
    const std::weak_ptr<bool> alive = controller->m_lifeline;
    const bool close = GuardCallback("window, close", false, [&] { return controller->WindowShouldClose(); });
    // The answer is a local and the lifeline is checked before any member, because the delegate
    // may destroy the window while it is being asked.
    if (!alive.expired() && close && controller->m_window)
        controller->m_window->OrderOutAfterClose();
    // GTK never destroys the window on its own: it belongs to its VWindow.
    return TRUE;
}

void Pellucor_VWindowController::OnActiveChanged(GObject* window, GParamSpec*, gpointer self)
{
    Pellucor_VWindowController* controller = ControllerOf(self);
    const bool active = gtk_window_is_active(GTK_WINDOW(window)) != FALSE;
    // GTK may notify without a change.
    if (active == controller->m_active)
        return;
    // Stored before the report, since the report may end the controller.
    controller->m_active = active;
    GuardCallback("window, activation", [&] {
        if (active)
            controller->WindowDidBecomeActive();
        else
            controller->WindowDidResignActive();
    });
}

gboolean Pellucor_VWindowController::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self)
{
    // Maximising, focus and other state changes arrive here too; changed_mask lets through a
    // change of the iconified bit, and new_window_state then gives its direction.
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
        return FALSE;
    GuardCallback("window, miniaturised", [&] {
        if (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED)
            ControllerOf(self)->WindowDidMiniaturize();
        else
            ControllerOf(self)->WindowDidDeminiaturize();
    });
    return FALSE;
}

} // namespace VCtrl
