#include "app/dialogs/NativeMessageBox.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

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

// A box no taller than this many pixels of text fits any screen with its title and OK button.
constexpr int kMostTextHeight = 400;
// The widest line of text, in characters, as the box's own label has it.
constexpr glong kMostLineChars = 60;

// The characters of the text's longest line, up to kMostLineChars: the width the text asks for, so
// that a short text keeps a narrow box and a long one wraps at the usual width.
glong LineChars(const gchar* text)
{
    glong longest = 0;
    for (const gchar* line = text; line;) {
        const gchar* end = strchr(line, '\n');
        const glong chars = g_utf8_strlen(line, end ? end - line : -1);
        longest = std::max(longest, std::min(chars, kMostLineChars));
        line = end ? end + 1 : nullptr;
    }
    return longest;
}

// The text below the title as the box's own label shows it, with two bounds on what a path, a
// server's words or a long list of packages can do to the box: a word longer than a line breaks
// inside, so that the box stays as wide as its lines, and a text taller than kMostTextHeight
// scrolls, so that the box and its OK button stay on the screen.
void BoundTheText(GtkMessageDialog* box)
{
    GtkWidget* area = gtk_message_dialog_get_message_area(box);
    GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
    GtkWidget* text = labels && labels->next ? GTK_WIDGET(labels->next->data) : nullptr;
    g_list_free(labels);
    if (!text || !GTK_IS_LABEL(text))
        return;
    gtk_label_set_line_wrap_mode(GTK_LABEL(text), PANGO_WRAP_WORD_CHAR);
    // In the scroller the label is given the width it asks for at least: the whole of it.
    gtk_label_set_width_chars(GTK_LABEL(text), LineChars(gtk_label_get_text(GTK_LABEL(text))));
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), kMostTextHeight);
    g_object_ref(text);
    gtk_container_remove(GTK_CONTAINER(area), text);
    gtk_container_add(GTK_CONTAINER(scroller), text);
    g_object_unref(text);
    gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
    gtk_widget_show(scroller);
}

} // namespace

void ShowNativeMessageBox(const VFoundation::SString& title, const VFoundation::SString& text)
{
    const ValidText message(title);
    const ValidText detail(text);
    GtkWidget* box = gtk_message_dialog_new(ActiveWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                            "%s", message.utf8);
    if (*detail.utf8) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail.utf8);
        BoundTheText(GTK_MESSAGE_DIALOG(box));
    }
    gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

void InstallNativeMessageBox() { SetMessageBoxFunction(ShowNativeMessageBox); }
