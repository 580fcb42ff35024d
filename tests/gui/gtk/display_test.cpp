// Menus and cursors on a real display: a plain GTK window with a GtkMenuBar on the test's own
// Xvfb, driven by xdotool. Accelerators reach the window's delegate, a disabled item's do not;
// cursors land on the current root view's window; the pointer position reads back.

#include "gui/graphics/images/VImage.h"
#include "gui/gtk/CursorTarget.h"
#include "gui/gtk/GtkNativeMenu.h"
#include "gui/gtk/PointerTranslation.h"
#include "gui/gtk/SMenuBar.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/VWindowDelegate.h"
#include "tests/gui/gtk/GtkOnXvfb.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

using namespace VCtrl;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

struct RecordingDelegate : VWindowDelegate {
    void MenuCommand(VWindow*, int commandId) override { commands.push_back(commandId); }
    std::vector<int> commands;
};

// One plain window: a menu bar above an empty area, shown and holding the keyboard focus.
class PlainWindow {
public:
    PlainWindow()
    {
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 600, 400);
        gtk_window_move(GTK_WINDOW(m_window), 0, 0);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        m_bar = gtk_menu_bar_new();
        m_area = gtk_drawing_area_new();
        gtk_box_pack_start(GTK_BOX(box), m_bar, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), m_area, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(m_window), box);
    }
    ~PlainWindow() { gtk_widget_destroy(m_window); }

    GtkWindow* Window() const { return GTK_WINDOW(m_window); }
    GtkMenuBar* Bar() const { return GTK_MENU_BAR(m_bar); }
    GdkWindow* AreaWindow() const { return gtk_widget_get_window(m_area); }

    // Shows the window and gives it the keyboard focus (there is no window manager to do it).
    bool ShowFocused()
    {
        gtk_widget_show_all(m_window);
        if (!PumpUntil([this] { return gtk_widget_get_mapped(m_window) && AreaWindow(); }))
            return false;
        XvfbDisplay::Get().Xdotool({"mousemove", "300", "300"});
        gdk_window_focus(gtk_widget_get_window(m_window), GDK_CURRENT_TIME);
        return PumpUntil([this] { return gtk_window_is_active(Window()) != FALSE; });
    }

private:
    GtkWidget* m_window;
    GtkWidget* m_bar;
    GtkWidget* m_area;
};

std::vector<GtkWidget*> Children(GtkWidget* container)
{
    std::vector<GtkWidget*> children;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* child = list; child; child = child->next)
        children.push_back(GTK_WIDGET(child->data));
    g_list_free(list);
    return children;
}

class OnDisplay : public ZpTest::GtkOnXvfb {};

} // namespace

TEST_F(OnDisplay, AcceleratorsReachTheDelegateUnlessTheItemIsDisabled)
{
    PlainWindow plain;
    GtkMenuSystem::Shared().SetMainMenuBar(plain.Bar(), plain.Window());
    // The application menu comes first.
    GtkWidget* application = gtk_menu_item_new_with_label("Zarn Pellucor");
    gtk_menu_shell_append(GTK_MENU_SHELL(plain.Bar()), application);

    RecordingDelegate delegate;
    VWindow window;
    window.SetDelegate(&delegate);
    SMenuBar bar;
    bar.window = &window;
    bar.menus.resize(2);
    bar.menus[0].title = "Products";
    bar.menus[0].items = {
        {"Refresh Products List...", 1008}, {"---", 0}, {"Open Download Ticket", 1011, 'O', false, true}};
    bar.menus[1].title = "View";
    bar.menus[1].items = {{"Products", 1003, 'L', false, true}, {"More", {{"Back", 2001, 37, false, true}}}};
    bar.Create();

    // The native menus as built.
    const std::vector<GtkWidget*> top = Children(GTK_WIDGET(plain.Bar()));
    ASSERT_EQ(top.size(), 3u);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(top[1])), "Products");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(top[2])), "View");
    const std::vector<GtkWidget*> products = Children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[1])));
    ASSERT_EQ(products.size(), 3u);
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(products[1]));
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(products[2])), "Open Download Ticket");
    guint found = 0;
    gtk_accel_group_query(GtkMenuSystem::Shared().GetAccelGroup(), GDK_KEY_o, GDK_CONTROL_MASK, &found);
    EXPECT_EQ(found, 1u);

    ASSERT_TRUE(plain.ShowFocused());
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"key", "ctrl+o"}));
    ASSERT_TRUE(PumpUntil([&] { return !delegate.commands.empty(); }));
    EXPECT_EQ(delegate.commands, (std::vector<int>{1011}));

    // A disabled item's accelerator does nothing; the key after it shows the keys were read.
    bar.menus[1].menu->SetItemEnabled(1003, false);
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"key", "ctrl+l", "ctrl+o"}));
    ASSERT_TRUE(PumpUntil([&] { return delegate.commands.size() >= 2; }));
    bar.menus[1].menu->SetItemEnabled(1003, true);
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"key", "ctrl+l"}));
    ASSERT_TRUE(PumpUntil([&] { return delegate.commands.size() >= 3; }));
    EXPECT_EQ(delegate.commands, (std::vector<int>{1011, 1011, 1003}));

    // A submenu's item is registered on its own and again with its menu: it still reports once.
    const std::vector<GtkWidget*> view = Children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[2])));
    ASSERT_EQ(view.size(), 2u);
    const std::vector<GtkWidget*> more = Children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(view[1])));
    ASSERT_EQ(more.size(), 1u);
    gtk_menu_item_activate(GTK_MENU_ITEM(more[0]));
    EXPECT_EQ(delegate.commands, (std::vector<int>{1011, 1011, 1003, 2001}));

    GtkMenuSystem::Shared().SetMainMenuBar(nullptr, nullptr);
}

TEST_F(OnDisplay, CursorsLandOnTheCurrentRootViewsWindow)
{
    PlainWindow plain;
    ASSERT_TRUE(plain.ShowFocused());
    GdkWindow* area = plain.AreaWindow();
    GdkDisplay* display = gdk_window_get_display(area);
    GdkWindowCursorTarget::Shared().SetWindow(area);

    VMouseCursor* resize = VMouseCursor::GetStandardCursor(4);
    GdkCursor* native = resize->GetNativeCursor()->Realise(display);
    ASSERT_NE(native, nullptr) << "the display has an ew-resize cursor";
    EXPECT_TRUE(VMouseCursor::SetCurrent(resize));
    EXPECT_EQ(gdk_window_get_cursor(area), native);

    // What counts as shown is the window's own cursor: one set behind our back is replaced.
    gdk_window_set_cursor(area, nullptr);
    EXPECT_TRUE(VMouseCursor::SetCurrent(resize));
    EXPECT_EQ(gdk_window_get_cursor(area), native);

    // A cursor without a native cursor shows the arrow.
    VFoundation::VObjectRef<VMouseCursor> bare(new VMouseCursor());
    EXPECT_TRUE(VMouseCursor::SetCurrent(bare));
    EXPECT_EQ(gdk_window_get_cursor(area), VMouseCursor::GetStandardCursor(0)->GetNativeCursor()->Realise(display));

    // An image cursor (X gives no way to read its hot spot back).
    VFoundation::VObjectRef<VImage> image(new VImage());
    image->SetImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16));
    VFoundation::VObjectRef<VMouseCursor> fromImage = VMouseCursor::CreateFromImage(image, 3, 5);
    EXPECT_TRUE(VMouseCursor::SetCurrent(fromImage));
    GdkCursor* shown = gdk_window_get_cursor(area);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, fromImage->GetNativeCursor()->Realise(display));

    // The pointer on screen.
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"mousemove", "100", "200"}));
    EXPECT_TRUE(PumpUntil([] { return VMouseCursor::GetScreenPosition() == TPoint<int>(100, 200); }))
        << VMouseCursor::GetScreenPosition().x << ", " << VMouseCursor::GetScreenPosition().y;
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"mousemove", "0", "0"}));
    EXPECT_TRUE(PumpUntil([] { return VMouseCursor::GetScreenPosition() == TPoint<int>(0, 0); }));
}

TEST_F(OnDisplay, AWindowThatGoesLeavesNoCursorTarget)
{
    {
        PlainWindow plain;
        ASSERT_TRUE(plain.ShowFocused());
        GdkWindowCursorTarget::Shared().SetWindow(plain.AreaWindow());
    }
    EXPECT_EQ(GdkWindowCursorTarget::Shared().GetWindow(), nullptr);
    EXPECT_TRUE(VMouseCursor::SetCurrent(VMouseCursor::GetStandardCursor(5)));
}

TEST_F(OnDisplay, ClickRunsUseGtksDoubleClickSettings)
{
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_NE(settings, nullptr);
    g_object_set(settings, "gtk-double-click-time", 250, "gtk-double-click-distance", 8, nullptr);
    ClickCounter clicks = ClickCounter::FromDefaultSettings();
    EXPECT_EQ(clicks.Press(1, 1000, 10, 10), 1);
    EXPECT_EQ(clicks.Press(1, 1249, 18, 2), 2);
    EXPECT_EQ(clicks.Press(1, 1499, 18, 2), 1) << "250 ms after the previous press";
    EXPECT_EQ(clicks.Press(1, 1500, 27, 2), 1) << "9 pixels away";
}
