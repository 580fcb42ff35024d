#pragma once

// Answers the native message box on the test's own X server: finds the open box, reads what it
// shows and presses Return on it, from inside the box's own modal loop.

#include "tests/support/XvfbDisplay.h"

#include <gtk/gtk.h>

#include <string>

namespace ShellGuiTest {

using ZpTest::XvfbDisplay;

// What the box showed, read while it was up, and how it went.
struct Shown {
    std::string text;
    std::string secondary;
    bool hasSecondary = false;
    std::string buttons;
    int width = 0, height = 0; // the box's, as laid out on the screen
    bool returnSent = false;
    bool closedByTest = false; // the box ignored Return and the test closed it
    int polls = 0;
};

inline GtkMessageDialog* OpenMessageDialog()
{
    GtkMessageDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry && !found; entry = entry->next) {
        if (GTK_IS_MESSAGE_DIALOG(entry->data) && gtk_widget_get_mapped(GTK_WIDGET(entry->data)))
            found = GTK_MESSAGE_DIALOG(entry->data);
    }
    g_list_free(windows);
    return found;
}

// The labels of every button under widget, in tree order.
inline void CollectButtonLabels(GtkWidget* widget, std::string& labels)
{
    if (GTK_IS_BUTTON(widget)) {
        const gchar* label = gtk_button_get_label(GTK_BUTTON(widget));
        labels += std::string(labels.empty() ? "" : " ") + (label ? label : "(no label)");
        return;
    }
    if (!GTK_IS_CONTAINER(widget))
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next)
        CollectButtonLabels(GTK_WIDGET(child->data), labels);
    g_list_free(children);
}

inline std::string ButtonLabels(GtkMessageDialog* dialog)
{
    std::string labels;
    CollectButtonLabels(GTK_WIDGET(dialog), labels);
    return labels;
}

inline void ReadBox(GtkMessageDialog* dialog, Shown& shown)
{
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, nullptr);
    shown.text = text ? text : "";
    shown.hasSecondary = secondary != nullptr;
    shown.secondary = secondary ? secondary : "";
    g_free(text);
    g_free(secondary);
    shown.buttons = ButtonLabels(dialog);
    shown.width = gtk_widget_get_allocated_width(GTK_WIDGET(dialog));
    shown.height = gtk_widget_get_allocated_height(GTK_WIDGET(dialog));
}

// Polls, from inside the box's own loop, for the box: reads it, gives it the keyboard focus (no
// window manager does here) and presses Return on the X server once it is active. A box still
// open ten seconds on is closed by the test, so one that ignores the key fails the test instead
// of hanging it.
inline gboolean AnswerWithReturn(gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    GtkMessageDialog* dialog = OpenMessageDialog();
    if (!dialog)
        return G_SOURCE_CONTINUE;
    if (++shown->polls > 1000) {
        shown->closedByTest = true;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }
    if (shown->returnSent)
        return G_SOURCE_CONTINUE;
    if (!gtk_window_is_active(GTK_WINDOW(dialog))) {
        gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(dialog)), GDK_CURRENT_TIME);
        return G_SOURCE_CONTINUE;
    }
    ReadBox(dialog, *shown);
    shown->returnSent = XvfbDisplay::Get().Xdotool({"key", "Return"});
    return G_SOURCE_CONTINUE;
}

} // namespace ShellGuiTest
