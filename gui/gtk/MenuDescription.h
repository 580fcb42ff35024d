#pragma once

// The application's menus as the owning window describes them: nested records that
// SMenuBar::Create turns into native menus.

#include "foundation/text/SString.h"

#include <memory>
#include <utility>
#include <vector>

namespace VCtrl {

class VAppMenu;

// One item. The title "---" makes a separator; an item with children becomes a submenu, one
// without a command item whose commandId is its tag and the id of the window's MenuCommand.
// key is a virtual-key number or a character, -1 for none (AcceleratorForKey), with the four
// modifier flags.
struct MenuItemDescription {
    MenuItemDescription() = default;
    // A command item, or a separator for "---".
    MenuItemDescription(const VFoundation::SString& itemTitle, int itemCommandId, int itemKey = -1,
                        bool withShift = false, bool withCommand = false, bool withOption = false,
                        bool withControl = false)
        : title(itemTitle),
          commandId(itemCommandId),
          key(itemKey),
          shift(withShift),
          command(withCommand),
          option(withOption),
          control(withControl)
    {}
    // An item whose submenu holds the children.
    MenuItemDescription(const VFoundation::SString& itemTitle, std::vector<MenuItemDescription> itemChildren)
        : title(itemTitle),
          children(std::move(itemChildren))
    {}

    VFoundation::SString title;
    int commandId = 0;
    int key = -1;
    bool shift = false;
    bool command = false;
    bool option = false;
    bool control = false;
    std::shared_ptr<VAppMenu> submenu; // built for an item with children
    std::vector<MenuItemDescription> children;
};

// One top-level menu of the menu bar.
struct MenuDescription {
    std::vector<MenuItemDescription> items;
    VFoundation::SString title;
    std::shared_ptr<VAppMenu> menu; // built for it
};

} // namespace VCtrl
