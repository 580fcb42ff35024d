#pragma once

// A window's menu bar: the owner fills window and menus, then Create builds the native menus,
// appended to the main menu in description order, and routes every item to the window's
// delegate.

#include "gui/gtk/MenuDescription.h"
#include "gui/gtk/MenuHandler.h"
#include "gui/gtk/VAppMenu.h"

#include <memory>
#include <vector>

namespace VCtrl {

class VWindow;

struct SMenuBar {
    // Built once: the menu-bar root (no native menu) and the handler; null before Create.
    std::unique_ptr<VAppMenu> root;
    VWindow* window = nullptr;
    std::unique_ptr<Pellucor_MenuHandler> handler;
    std::vector<MenuDescription> menus;

    void Create();
    void BuildTopLevelMenus();
    // Adds the items to the parent: command items and separators, and for an item with
    // children a detached submenu built the same way and registered with the handler.
    void BuildMenuItems(std::vector<MenuItemDescription>& items, VAppMenu* parent);
};

} // namespace VCtrl
