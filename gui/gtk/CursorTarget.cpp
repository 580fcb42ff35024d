/*
 * Shows cursors on one weakly held GdkWindow and hands callers either this shared target or the
 * replacement installed in its stead.
 */
#include "gui/gtk/CursorTarget.h"

namespace VCtrl {

namespace {

ICursorTarget* g_installedTarget = nullptr;

} // namespace

GdkWindowCursorTarget& GdkWindowCursorTarget::Shared()
{
    static GdkWindowCursorTarget shared;
    return shared;
}

GdkWindowCursorTarget::~GdkWindowCursorTarget() { SetWindow(nullptr); }

void GdkWindowCursorTarget::SetWindow(GdkWindow* window)
{
    if (window == m_window)
        return;
    // The weak pointer is registered on the address of m_window, so it must come off the old
    // window before m_window changes; otherwise that window's end would null the new value.
    if (m_window)
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    m_window = window;
    if (m_window)
        g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
}

GdkWindow* GdkWindowCursorTarget::GetWindow() const
{
    // GDK may hold on to a destroyed window for a while (as the last one under the pointer).
    return m_window && !gdk_window_is_destroyed(m_window) ? m_window : nullptr;
}

bool GdkWindowCursorTarget::IsShowing(NativeCursor& cursor)
{
    GdkWindow* window = GetWindow();
    if (!window)
        return false;
    // Compared by pointer: true only when Realise gives the very GdkCursor that is set on the
    // window.
    GdkCursor* native = cursor.Realise(gdk_window_get_display(window));
    return native && gdk_window_get_cursor(window) == native;
}

void GdkWindowCursorTarget::Show(const std::shared_ptr<NativeCursor>& cursor)
{
    GdkWindow* window = GetWindow();
    if (!window)
        return;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkCursor* native = cursor ? cursor->Realise(display) : nullptr;
    // A null cursor and one the display cannot realise both end here; if this fails too, null
    // makes the window use its parent's cursor.
    if (!native)
        native = NativeCursor::Named("default")->Realise(display);
    gdk_window_set_cursor(window, native);
}

ICursorTarget& GetCursorTarget() { return g_installedTarget ? *g_installedTarget : GdkWindowCursorTarget::Shared(); }

void SetCursorTarget(ICursorTarget* target) { g_installedTarget = target; }

} // namespace VCtrl
