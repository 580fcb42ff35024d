/*
 * Keeps a menu's state on the GTK items themselves, as object data, so a GtkNativeMenu is a light
 * wrapper that can be made anew for the same shell at will. Lookups read the shell's children
 * afresh on each call. RouteItems hangs a copy of the activation on the command items, and
 * OnItemActivated reads it back when one fires; an item appended later reports nothing until
 * RouteItems runs again. GtkMenuSystem gives its menus one shared accelerator group and moves that
 * group from window to window with the menu bar.
 */
#include "gui/gtk/GtkNativeMenu.h"

#include "gui/gtk/CallbackGuard.h"

#include <vector>

using VFoundation::SString;

namespace VCtrl {

namespace {

// Data an item carries.
constexpr const char* kTagKey = "zp-menu-tag";         // the tag of a command item
// A separate mark is needed because tag 0 is stored as a null pointer, which looks the same as no
// tag at all.
constexpr const char* kCommandKey = "zp-menu-command"; // set on command items only
constexpr const char* kRouteKey = "zp-menu-route";     // the MenuActivation it reports to

// A snapshot of borrowed widgets in menu order, separators and submenu items included.
std::vector<GtkWidget*> ItemsOf(GtkMenuShell* shell)
{
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* child = children; child; child = child->next)
        items.push_back(GTK_WIDGET(child->data));
    // Frees the list's nodes only; the widgets still belong to the shell.
    g_list_free(children);
    return items;
}

bool IsCommandItem(GtkWidget* item) { return g_object_get_data(G_OBJECT(item), kCommandKey) != nullptr; }

int TagOf(GtkWidget* item) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kTagKey)); }

void DeleteRoute(gpointer route) { delete static_cast<MenuActivation*>(route); }

void OnItemActivated(GtkMenuItem* item, gpointer)
{
    const auto* route = static_cast<const MenuActivation*>(g_object_get_data(G_OBJECT(item), kRouteKey));
    if (!route || !*route)
        return;
    // A copy: the command may rebuild the menus and with them this item's route.
    const MenuActivation activation = *route;
    GuardCallback("menu item", [&] { activation(TagOf(GTK_WIDGET(item))); });
}

void RouteItem(GtkWidget* item, const MenuActivation& activation)
{
    // The signal is connected once per item, since the handler looks the route up when it fires. A
    // second connection would run the command twice per click.
    const bool connected = g_object_get_data(G_OBJECT(item), kRouteKey) != nullptr;
    // Replacing the data deletes the previous route through DeleteRoute, as does the end of the
    // item.
    g_object_set_data_full(G_OBJECT(item), kRouteKey, new MenuActivation(activation), &DeleteRoute);
    if (!connected)
        g_signal_connect(item, "activate", G_CALLBACK(&OnItemActivated), nullptr);
}

} // namespace

// --- GtkNativeMenu ---

GtkNativeMenu::GtkNativeMenu(GtkMenuShell* shell, GtkAccelGroup* accelerators)
    : m_shell(GTK_MENU_SHELL(g_object_ref_sink(shell))),
      m_accelerators(accelerators)
{}

// Gives up only the wrapper's own reference: a menu hanging below an item lives on with it. The
// accelerator group is borrowed and not released here.
GtkNativeMenu::~GtkNativeMenu() { g_object_unref(m_shell); }

int GtkNativeMenu::GetItemCount() const { return static_cast<int>(ItemsOf(m_shell).size()); }

void GtkNativeMenu::AppendSeparator()
{
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_widget_show(separator);
    gtk_menu_shell_append(m_shell, separator);
}

void GtkNativeMenu::AppendItem(const SString& title, int tag, bool checked, const MenuAccelerator& accelerator)
{
    GtkWidget* item =
        checked ? gtk_check_menu_item_new_with_label(title.c_str()) : gtk_menu_item_new_with_label(title.c_str());
    // Setting the state emits "activate", which is harmless here because the item has no route
    // yet.
    if (checked)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    g_object_set_data(G_OBJECT(item), kTagKey, GINT_TO_POINTER(tag));
    g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(1));
    if (!accelerator.IsNone() && m_accelerators) {
        gtk_widget_add_accelerator(item, "activate", m_accelerators, accelerator.keyval,
                                   static_cast<GdkModifierType>(accelerator.modifiers), GTK_ACCEL_VISIBLE);
    }
    gtk_widget_set_sensitive(item, TRUE);
    gtk_widget_show(item);
    gtk_menu_shell_append(m_shell, item);
}

void GtkNativeMenu::AppendSubmenu(const SString& title, INativeMenu* submenu)
{
    GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
    // A GtkMenu hangs below one item only; one that hangs elsewhere already stays there.
    if (auto* gtkSubmenu = dynamic_cast<GtkNativeMenu*>(submenu)) {
        GtkWidget* shell = GTK_WIDGET(gtkSubmenu->GetShell());
        if (GTK_IS_MENU(shell) && !gtk_menu_get_attach_widget(GTK_MENU(shell)))
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), shell);
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(m_shell, item);
}

// Searches this menu only, not its submenus; with duplicate tags the first item wins.
GtkWidget* GtkNativeMenu::FindItem(int tag) const
{
    for (GtkWidget* item : ItemsOf(m_shell)) {
        if (IsCommandItem(item) && TagOf(item) == tag)
            return item;
    }
    return nullptr;
}

bool GtkNativeMenu::SetItemTitle(int tag, const SString& title)
{
    GtkWidget* item = FindItem(tag);
    if (!item)
        return false;
    gtk_menu_item_set_label(GTK_MENU_ITEM(item), title.c_str());
    return true;
}

bool GtkNativeMenu::SetItemEnabled(int tag, bool enabled)
{
    GtkWidget* item = FindItem(tag);
    if (!item)
        return false;
    gtk_widget_set_sensitive(item, enabled);
    return true;
}

// Gives null for a null item or one without a submenu. Each call makes a new wrapper with its own
// reference to the same shell.
std::unique_ptr<INativeMenu> GtkNativeMenu::Wrap(GtkWidget* item) const
{
    GtkWidget* submenu = item && GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
    if (!submenu)
        return nullptr;
    return std::make_unique<GtkNativeMenu>(GTK_MENU_SHELL(submenu), m_accelerators);
}

std::unique_ptr<INativeMenu> GtkNativeMenu::GetSubmenuAt(int index)
{
    const std::vector<GtkWidget*> items = ItemsOf(m_shell);
    // Separators count: in New, separator, Recent, the submenu of Recent is at index 2, and index
    // 1 gives null.
    if (index < 0 || index >= static_cast<int>(items.size()))
        return nullptr;
    return Wrap(items[static_cast<size_t>(index)]);
}

std::unique_ptr<INativeMenu> GtkNativeMenu::GetSubmenuOfItem(const SString& title)
{
    // The first item with the title decides, so the result is null when that one has no submenu,
    // even if a later namesake has.
    for (GtkWidget* item : ItemsOf(m_shell)) {
        if (GTK_IS_MENU_ITEM(item) && !GTK_IS_SEPARATOR_MENU_ITEM(item) &&
            title == gtk_menu_item_get_label(GTK_MENU_ITEM(item)))
            return Wrap(item);
    }
    return nullptr;
}

void GtkNativeMenu::RouteItems(const MenuActivation& activation)
{
    for (GtkWidget* item : ItemsOf(m_shell)) {
        // The wrapper made for a submenu goes after the recursion; the routes stay, as they hang
        // on the items.
        if (IsCommandItem(item))
            RouteItem(item, activation);
        else if (std::unique_ptr<INativeMenu> submenu = Wrap(item))
            submenu->RouteItems(activation);
    }
}

// --- GtkMenuSystem ---

GtkMenuSystem& GtkMenuSystem::Shared()
{
    static GtkMenuSystem shared;
    return shared;
}

GtkMenuSystem::~GtkMenuSystem()
{
    // Comes before the group is released, because detaching the window and dropping the main menu
    // still rely on it.
    SetMainMenuBar(nullptr, nullptr);
    if (m_accelerators)
        g_object_unref(m_accelerators);
}

GtkAccelGroup* GtkMenuSystem::GetAccelGroup()
{
    if (!m_accelerators)
        m_accelerators = gtk_accel_group_new();
    return m_accelerators;
}

void GtkMenuSystem::SetMainMenuBar(GtkMenuBar* bar, GtkWindow* window)
{
    // The weak pointer nulls m_window when the window dies, so a non-null value is a live window.
    if (m_window) {
        gtk_window_remove_accel_group(m_window, GetAccelGroup());
        // Without this, the old window's end would later null m_window while it points to the new
        // one.
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
        m_window = nullptr;
    }
    m_mainMenu = bar ? std::make_unique<GtkNativeMenu>(GTK_MENU_SHELL(bar), GetAccelGroup()) : nullptr;
    if (window) {
        m_window = window;
        g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
        gtk_window_add_accel_group(m_window, GetAccelGroup());
    }
}

std::unique_ptr<INativeMenu> GtkMenuSystem::CreateMenu(const SString& title)
{
    // GTK shows a menu's title only on the item it hangs below.
    GtkWidget* menu = gtk_menu_new();
    // The wrapper alone holds the new menu until AppendSubmenu hangs it below an item, so the
    // caller must keep it until then.
    return std::make_unique<GtkNativeMenu>(GTK_MENU_SHELL(menu), GetAccelGroup());
}

} // namespace VCtrl
