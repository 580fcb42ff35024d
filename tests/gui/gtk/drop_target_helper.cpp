// A small program that takes file drops, as a file manager would: a 100 × 100 window at the
// given position that accepts "text/uri-list" and prints every URI it receives, one a line,
// then "done". Prints "ready" once shown; leaves at end of input.
//   drop_target_helper X Y

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void OnDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                    gpointer)
{
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri)
        std::printf("%s\n", *uri);
    g_strfreev(uris);
    std::printf("done\n");
    std::fflush(stdout);
}

gboolean OnInput(GIOChannel*, GIOCondition, gpointer)
{
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 3)
        return 2;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_dest_set(box, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(box);
    g_signal_connect(box, "drag-data-received", G_CALLBACK(OnDataReceived), nullptr);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, nullptr);
    gtk_widget_show_all(window);
    while (!gtk_widget_get_mapped(window) || !gtk_widget_get_window(box))
        gtk_main_iteration();
    gdk_display_sync(gdk_display_get_default());
    std::printf("ready\n");
    std::fflush(stdout);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
