// A small program that offers a drag, as a file manager or a text editor would: a 100 × 100
// window at the given position whose whole area drags the given files (as file:// URIs) and
// text. Prints "ready" once shown and "end" when a drag has ended; leaves at end of input.
//   drag_source_helper X Y [--file PATH]... [--uri URI]... [--text TEXT]

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : guint { kUris = 1, kText = 2 };

std::vector<std::string> g_uris;
std::string g_text;

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer)
{
    if (info == kUris) {
        std::vector<gchar*> list;
        for (std::string& uri : g_uris)
            list.push_back(uri.data());
        list.push_back(nullptr);
        gtk_selection_data_set_uris(data, list.data());
    } else {
        gtk_selection_data_set_text(data, g_text.c_str(), -1);
    }
}

void OnDragEnd(GtkWidget*, GdkDragContext*, gpointer)
{
    std::printf("end\n");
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
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--file")) {
            gchar* uri = g_filename_to_uri(argv[i + 1], nullptr, nullptr);
            g_uris.emplace_back(uri);
            g_free(uri);
        } else if (!std::strcmp(argv[i], "--uri")) {
            g_uris.emplace_back(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--text")) {
            g_text = argv[i + 1];
        }
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    if (!g_uris.empty())
        gtk_target_list_add_uri_targets(targets, kUris);
    if (!g_text.empty())
        gtk_target_list_add_text_targets(targets, kText);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_set_target_list(box, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDataGet), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(OnDragEnd), nullptr);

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
