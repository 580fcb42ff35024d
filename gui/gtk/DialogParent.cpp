/*
 * Picks the window a dialog belongs over: the innermost scope's, else the focused one, else the
 * application's active one, with the scopes linked into a stack through g_innermostScope.
 */
#include "gui/gtk/DialogParent.h"

namespace VCtrl {

namespace {

// Main thread only, like every GTK call.
DialogParentScope* g_innermostScope = nullptr;

bool IsShownTopLevel(GtkWindow* window)
{
    // Null is accepted, as a cleared weak pointer gives it, and popup windows such as menus are
    // turned down by their type.
    return window && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
           gtk_widget_get_visible(GTK_WIDGET(window));
}

GtkWindow* FocusedTopLevel()
{
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item && !found; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (IsShownTopLevel(window) && gtk_window_is_active(window))
            found = window;
    }
    // Only the list is the caller's to free; it holds no references to the windows.
    g_list_free(windows);
    return found;
}

GtkWindow* ApplicationsActiveWindow()
{
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application))
        return nullptr;
    GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application));
    return IsShownTopLevel(window) ? window : nullptr;
}

} // namespace

DialogParentScope::DialogParentScope(GtkWindow* window) : m_window(window), m_outer(g_innermostScope)
{
    if (m_window)
        g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    g_innermostScope = this;
}

DialogParentScope::~DialogParentScope()
{
    if (m_window)
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    // Right only while scopes end in the reverse order of their making, as local objects do.
    g_innermostScope = m_outer;
}

GtkWindow* GetDialogParent()
{
    // Outer scopes are not tried when the innermost one's window is hidden or destroyed.
    if (g_innermostScope && IsShownTopLevel(g_innermostScope->m_window))
        return g_innermostScope->m_window;
    if (GtkWindow* focused = FocusedTopLevel())
        return focused;
    return ApplicationsActiveWindow();
}

} // namespace VCtrl
