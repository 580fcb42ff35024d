#pragma once

// One menu of the application's menus. How it is made decides its native side:
// - added to the main menu: a new native menu hung below a new item of the same title at the
//   end of the main menu (the window's menu bar);
// - neither added nor given a window: a detached native menu, to become someone's submenu;
// - given a window and not added: no native menu at all; this is the root of a window's menu
//   bar, whose items are only counted.
// Every operation on a menu without a native menu does nothing but count.

#include "foundation/text/VString.h"
#include "gui/gtk/NativeMenu.h"

#include <memory>

namespace VCtrl {

class VWindow;

class VAppMenu {
public:
    VAppMenu(const VFoundation::SString& title, VWindow* window, bool addToMainMenu);
    virtual ~VAppMenu();
    VAppMenu(const VAppMenu&) = delete;
    VAppMenu& operator=(const VAppMenu&) = delete;

    // Appends a separator for the title "---", else an enabled command item carrying the tag,
    // with the key's accelerator (AcceleratorForKey) and checked or not. The count grows by one
    // either way.
    void AddItem(const VFoundation::SString& title, int tag, bool checked, int key, bool shift, bool control,
                 bool option, bool command);
    // Appends an item titled as the child whose submenu is the child's native menu, to this
    // menu or, when this menu has none, to the main menu.
    void AddSubmenu(VAppMenu* child);
    // Retitle and enable the command item with the tag; unknown tags are ignored.
    void SetItemTitle(int tag, const VFoundation::SString& title);
    void SetItemEnabled(int tag, bool enabled);

    int GetItemCount() const { return m_itemCount; }
    const VFoundation::VString& GetTitle() const { return m_title; }
    bool HasWindow() const { return m_hasWindow; }
    VWindow* GetWindow() const { return m_window; }
    // The native menu; null for a menu-bar root.
    INativeMenu* GetNativeMenu() const { return m_menu.get(); }

private:
    int m_itemCount = 0;
    VFoundation::VString m_title;
    bool m_hasWindow;
    VWindow* m_window;
    std::unique_ptr<INativeMenu> m_menu;
};

} // namespace VCtrl
