#pragma once

// The native side of the application's menus, as VAppMenu and the menu handler drive it: menus
// of items keyed by tag, separators, submenus, accelerators and the route by which a chosen
// item reports its tag. GtkNativeMenu.h implements it on GTK; tests use an in-memory stand-in.

#include "foundation/text/SString.h"

#include <functional>
#include <memory>

namespace VCtrl {

// A key combination that chooses an item: a GDK keyval and GdkModifierType bits; keyval 0 for
// none.
struct MenuAccelerator {
    unsigned keyval = 0;
    unsigned modifiers = 0;

    bool IsNone() const { return keyval == 0; }
    bool operator==(const MenuAccelerator&) const = default;
};

// The accelerator of a menu description's key: 37 to 40 the arrow keys (left, up, right,
// down), 46 Delete, -1 (or any value below 1) none and no modifiers, any other value that
// character, lower-cased. Command is Ctrl, Control is Super, Option is Alt.
MenuAccelerator AcceleratorForKey(int key, bool shift, bool control, bool option, bool command);

// Receives the tag of a chosen item.
using MenuActivation = std::function<void(int tag)>;

class INativeMenu {
public:
    virtual ~INativeMenu() = default;

    virtual int GetItemCount() const = 0;
    virtual void AppendSeparator() = 0;
    // An enabled command item carrying the tag.
    virtual void AppendItem(const VFoundation::SString& title, int tag, bool checked,
                            const MenuAccelerator& accelerator) = 0;
    // An item without a command whose submenu is the given menu (none: a plain item).
    virtual void AppendSubmenu(const VFoundation::SString& title, INativeMenu* submenu) = 0;
    // Act on the first command item with the tag; false when there is none.
    virtual bool SetItemTitle(int tag, const VFoundation::SString& title) = 0;
    virtual bool SetItemEnabled(int tag, bool enabled) = 0;

    // The submenu of the item at an index, or of the first item with a title; null when that
    // item or its submenu is missing. The result is a view of a menu this one holds.
    virtual std::unique_ptr<INativeMenu> GetSubmenuAt(int index) = 0;
    virtual std::unique_ptr<INativeMenu> GetSubmenuOfItem(const VFoundation::SString& title) = 0;

    // Sends the command items of this menu and of its submenus, at any depth, to the activation
    // when they are chosen; a later call replaces the route, so an item never reports twice.
    virtual void RouteItems(const MenuActivation& activation) = 0;
};

// Makes menus and knows the application's main menu (the menu bar).
class INativeMenuSystem {
public:
    virtual ~INativeMenuSystem() = default;
    virtual std::unique_ptr<INativeMenu> CreateMenu(const VFoundation::SString& title) = 0;
    // The main menu; null while there is none.
    virtual INativeMenu* GetMainMenu() = 0;
};

// The menu system VAppMenu uses: the installed one, else the GTK one.
INativeMenuSystem& GetNativeMenuSystem();
// Installs a menu system (not owned); null returns to the GTK one.
void SetNativeMenuSystem(INativeMenuSystem* system);

} // namespace VCtrl
