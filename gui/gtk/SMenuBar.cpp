/*
 * Turns the menu descriptions into native menus through VAppMenu and registers each menu with one
 * handler. The created menus are stored back into the descriptions, which therefore keep them
 * alive as long as the bar holds them.
 */
#include "gui/gtk/SMenuBar.h"

namespace VCtrl {

void SMenuBar::Create()
{
    root = std::make_unique<VAppMenu>("", window, false);
    // The handler has to exist before the menus are built, because the build steps register each
    // menu with it.
    handler.reset(static_cast<Pellucor_MenuHandler*>(CocoaCreateMenuHandler(window)));
    BuildTopLevelMenus();
    if (handler) {
        CocoaRegisterAppMenu(handler.get(), root.get());
        CocoaRegisterPreferencesMenu(handler.get());
    }
}

void SMenuBar::BuildTopLevelMenus()
{
    for (MenuDescription& description : menus) {
        description.menu = std::make_shared<VAppMenu>(description.title, window, true);
        BuildMenuItems(description.items, description.menu.get());
        CocoaRegisterAppMenu(handler.get(), description.menu.get());
    }
}

void SMenuBar::BuildMenuItems(std::vector<MenuItemDescription>& items, VAppMenu* parent)
{
    for (MenuItemDescription& item : items) {
        if (item.children.empty()) {
            // Separators take this path too: AddItem recognises them by title.
            parent->AddItem(item.title, item.commandId, false, item.key, item.shift, item.control, item.option,
                            item.command);
            continue;
        }
        // The null window matters: with a window and no place in the main menu, VAppMenu would
        // create no native menu to hang below the parent.
        item.submenu = std::make_shared<VAppMenu>(item.title, nullptr, false);
        BuildMenuItems(item.children, item.submenu.get());
        parent->AddSubmenu(item.submenu.get());
        CocoaRegisterAppMenu(handler.get(), item.submenu.get());
    }
}

} // namespace VCtrl
