#include "gui/gtk/HideAllWindows.h"

#include <gtk/gtk.h>

namespace VCtrl {

void HideAllWindowsNow()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(item->data)))
            gtk_widget_hide(GTK_WIDGET(item->data));
    }
    g_list_free(windows);
    // A round trip, not only a flush: the server has unmapped them before the wait begins.
    gdk_display_sync(display);
}

} // namespace VCtrl
