#pragma once

// Turns the notifications of a window's GTK window into calls on its VWindowDelegate:
// "configure-event" (moved), the content area's new allocation (resized), "delete-event" (the
// user asks to close), "notify::is-active" (activated and deactivated, each reported once for
// the keyboard focus and once for being the main window) and "window-state-event"
// ((de)miniaturised). A configure that moves or resizes the window first closes the window's
// popups. Each notification does nothing without a window and calls nothing when
// the window has no delegate.

#include "gui/graphics/Geometry.h"
#include "gui/gtk/WindowBridges.h"

#include <gtk/gtk.h>

#include <memory>

namespace VCtrl {

class VWindow;
class VWindowDelegate;

class Pellucor_VWindowController final : public NativeObject {
public:
    Pellucor_VWindowController();
    ~Pellucor_VWindowController() override;
    Pellucor_VWindowController(const Pellucor_VWindowController&) = delete;
    Pellucor_VWindowController& operator=(const Pellucor_VWindowController&) = delete;

    // Stores the window (not owned) and, when it and its native window exist, listens to the
    // native window; null stops listening.
    void SetWindow(VWindow* window);
    VWindow* GetWindow() const { return m_window; }

    // The notifications as the signals deliver them.
    void WindowDidResize();
    void WindowDidMove();
    // The delegate's answer; true when there is no window or no delegate.
    bool WindowShouldClose();
    void WindowDidBecomeActive();
    void WindowDidResignActive();
    void WindowDidMiniaturize();
    void WindowDidDeminiaturize();

private:
    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static void OnContentAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void OnActiveChanged(GObject* window, GParamSpec* property, gpointer self);
    static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    void Listen();
    void StopListening();
    // An activation change as the delegate hears it: twice, unless the first report ends the
    // window or this controller.
    void ReportTwice(void (VWindowDelegate::*report)(VWindow*));

    VWindow* m_window = nullptr;
    GtkWidget* m_native = nullptr;  // the window's GtkWindow, held weakly
    GtkWidget* m_content = nullptr; // its content overlay, held weakly
    TPoint<int> m_lastPosition;
    TSize<int> m_lastSize{-1, -1}; // of the last configure; none before the first
    bool m_active = false;
    // Expires with the controller: a delegate may end the window (and so this controller) from
    // inside a notification.
    std::shared_ptr<bool> m_lifeline;
};

} // namespace VCtrl
