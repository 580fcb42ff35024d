#pragma once

// The buttons of the box that is up (a GtkDialog: a message box, a question, a file panel) where
// they show on the test's own X server, the close button of a window's title bar where a window
// manager draws one (XvfbWindowManager), and clicks there with xdotool, as a user clicks them.

#include "gui/graphics/Geometry.h"
#include "tests/support/XvfbDisplay.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ZpTest {

// Moves the pointer to a point of the screen and clicks the left button there.
inline bool ClickAt(const VCtrl::TPoint<int>& at)
{
    return XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click", "1"});
}

// The label of a button without its mnemonic's underscore ("_Cancel" is "Cancel").
inline std::string PlainLabel(GtkButton* button)
{
    std::string label = gtk_button_get_label(button) ? gtk_button_get_label(button) : "";
    std::erase(label, '_');
    return label;
}

inline GtkWidget* FindShownButton(GtkWidget* widget, const std::string& label)
{
    if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget) && PlainLabel(GTK_BUTTON(widget)) == label)
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && !found; child = child->next)
        found = FindShownButton(GTK_WIDGET(child->data), label);
    g_list_free(children);
    return found;
}

// The middle of the button of that label in the box that is up, on the screen; none while no box
// shows one.
inline std::optional<VCtrl::TPoint<int>> BoxButton(const std::string& label)
{
    std::optional<VCtrl::TPoint<int>> middle;
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry && !middle; entry = entry->next) {
        GtkWidget* box = GTK_WIDGET(entry->data);
        if (!GTK_IS_DIALOG(box) || !gtk_widget_get_mapped(box))
            continue;
        GtkWidget* button = FindShownButton(box, label);
        int x = 0;
        int y = 0;
        if (!button || !gtk_widget_translate_coordinates(button, box, gtk_widget_get_allocated_width(button) / 2,
                                                         gtk_widget_get_allocated_height(button) / 2, &x, &y))
            continue;
        int originX = 0;
        int originY = 0;
        gdk_window_get_origin(gtk_widget_get_window(box), &originX, &originY);
        middle = VCtrl::TPoint<int>(originX + x, originY + y);
    }
    g_list_free(windows);
    return middle;
}

// The middle of the close button on the title bar that the window manager frames window with, on
// the screen; none while the window is not framed so (no window manager, or a title bar that GTK
// draws inside the window).
inline std::optional<VCtrl::TPoint<int>> TitleBarClose(GtkWidget* window)
{
    GdkWindow* native = gtk_widget_get_window(window);
    if (!native || !gtk_widget_get_mapped(window) || gtk_window_get_titlebar(GTK_WINDOW(window)))
        return std::nullopt;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(native, &x, &y);
    const int titleBar = y - frame.y;
    if (titleBar <= 0)
        return std::nullopt;
    // openbox's title bar ends on the right with its close button, nearly as high as the bar.
    return VCtrl::TPoint<int>(frame.x + frame.width - titleBar / 2 - 2, frame.y + titleBar / 2);
}

// The close button on the title bar of the box that is up; none while no box shows one.
inline std::optional<VCtrl::TPoint<int>> BoxTitleBarClose()
{
    std::optional<VCtrl::TPoint<int>> close;
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry && !close; entry = entry->next) {
        if (GTK_IS_DIALOG(entry->data))
            close = TitleBarClose(GTK_WIDGET(entry->data));
    }
    g_list_free(windows);
    return close;
}

// Where something shows on the screen now; none while it does not.
using ScreenSpot = std::function<std::optional<VCtrl::TPoint<int>>()>;

// From inside a box's own modal loop: once the box has shown the button in one place for a moment
// (a file panel lays itself out as it reads its folder), calls `then` with its middle on the
// screen, once. The button is the box's of that label, or any spot a window shows.
class WhenBoxShows {
public:
    WhenBoxShows(const std::string& label, std::function<void(const VCtrl::TPoint<int>&)> then)
        : WhenBoxShows([label] { return BoxButton(label); }, std::move(then))
    {}
    WhenBoxShows(ScreenSpot spot, std::function<void(const VCtrl::TPoint<int>&)> then)
        : m_spot(std::move(spot)),
          m_then(std::move(then))
    {
        m_source = g_timeout_add(20, &WhenBoxShows::Poll, this);
    }
    ~WhenBoxShows()
    {
        if (m_source)
            g_source_remove(m_source);
    }
    WhenBoxShows(const WhenBoxShows&) = delete;
    WhenBoxShows& operator=(const WhenBoxShows&) = delete;

    // Where the button was when `then` was called; none before.
    const std::optional<VCtrl::TPoint<int>>& Where() const { return m_source ? m_none : m_where; }

private:
    static constexpr int kSteadyPolls = 10;

    static gboolean Poll(gpointer data)
    {
        auto* self = static_cast<WhenBoxShows*>(data);
        const std::optional<VCtrl::TPoint<int>> now = self->m_spot();
        if (!now || now != self->m_where) {
            self->m_where = now;
            self->m_steadyPolls = 0;
            return G_SOURCE_CONTINUE;
        }
        if (++self->m_steadyPolls < kSteadyPolls)
            return G_SOURCE_CONTINUE;
        self->m_source = 0;
        self->m_then(*now);
        return G_SOURCE_REMOVE;
    }

    ScreenSpot m_spot;
    std::function<void(const VCtrl::TPoint<int>&)> m_then;
    std::optional<VCtrl::TPoint<int>> m_where;
    std::optional<VCtrl::TPoint<int>> m_none;
    int m_steadyPolls = 0;
    guint m_source = 0;
};

// The second click of a double-click at the pointer, once the box its first click closed has gone
// from the screen, as a user's comes long after the application let the box go.
inline bool ClickAgainOnceTheBoxHasGone()
{
    gdk_display_sync(gdk_display_get_default());
    return XvfbDisplay::Get().Xdotool({"click", "1"});
}

} // namespace ZpTest
