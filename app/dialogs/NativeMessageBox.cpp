#include "app/dialogs/NativeMessageBox.h"

#include <gtk/gtk.h>

#include "app/MessageBox.h"

namespace {

// GTK takes UTF-8 only: anything else would be refused with a warning and an empty label.
struct ValidText {
    explicit ValidText(const VFoundation::SString& text) : utf8(g_utf8_make_valid(text.c_str(), -1)) {}
    ~ValidText() { g_free(utf8); }
    ValidText(const ValidText&) = delete;
    ValidText& operator=(const ValidText&) = delete;

    gchar* utf8;
};

// The window the box belongs to: the active top-level window, when there is one.
GtkWindow* ActiveWindow()
{
    GtkWindow* active = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry && !active; entry = entry->next) {
        GtkWindow* window = GTK_WINDOW(entry->data);
        if (gtk_window_is_active(window))
            active = window;
    }
    g_list_free(windows);
    return active;
}

} // namespace

void ShowNativeMessageBox(const VFoundation::SString& title, const VFoundation::SString& text)
{
    const ValidText message(title);
    const ValidText detail(text);
    GtkWidget* box = gtk_message_dialog_new(ActiveWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                            "%s", message.utf8);
    if (*detail.utf8)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail.utf8);
    gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

void InstallNativeMessageBox() { SetMessageBoxFunction(ShowNativeMessageBox); }
