#pragma once

// The application's menus on GTK: every menu a GtkMenuShell (a GtkMenu, or the window's
// GtkMenuBar as the main menu), every command item a GtkMenuItem carrying its tag, separators
// as GtkSeparatorMenuItem, accelerators in one GtkAccelGroup attached to the window of the menu
// bar. GTK does not activate the accelerator of an insensitive item, so a disabled item's keys
// do nothing.

#include "gui/gtk/NativeMenu.h"

#include <gtk/gtk.h>

#include <memory>

namespace VCtrl {

class GtkNativeMenu final : public INativeMenu {
public:
    // Wraps a menu shell, holding a reference to it; accelerators of its items go into the group.
    GtkNativeMenu(GtkMenuShell* shell, GtkAccelGroup* accelerators);
    ~GtkNativeMenu() override;
    GtkNativeMenu(const GtkNativeMenu&) = delete;
    GtkNativeMenu& operator=(const GtkNativeMenu&) = delete;

    GtkMenuShell* GetShell() const { return m_shell; }

    int GetItemCount() const override;
    void AppendSeparator() override;
    void AppendItem(const VFoundation::SString& title, int tag, bool checked,
                    const MenuAccelerator& accelerator) override;
    void AppendSubmenu(const VFoundation::SString& title, INativeMenu* submenu) override;
    bool SetItemTitle(int tag, const VFoundation::SString& title) override;
    bool SetItemEnabled(int tag, bool enabled) override;
    std::unique_ptr<INativeMenu> GetSubmenuAt(int index) override;
    std::unique_ptr<INativeMenu> GetSubmenuOfItem(const VFoundation::SString& title) override;
    void RouteItems(const MenuActivation& activation) override;

    // The command item with the tag (borrowed), null when there is none.
    GtkWidget* FindItem(int tag) const;

private:
    std::unique_ptr<INativeMenu> Wrap(GtkWidget* item) const;

    GtkMenuShell* m_shell;
    GtkAccelGroup* m_accelerators;
};

class GtkMenuSystem final : public INativeMenuSystem {
public:
    static GtkMenuSystem& Shared();

    GtkMenuSystem() = default;
    ~GtkMenuSystem() override;
    GtkMenuSystem(const GtkMenuSystem&) = delete;
    GtkMenuSystem& operator=(const GtkMenuSystem&) = delete;

    // The window's menu bar becomes the main menu and the accelerators work in the window; null
    // for both leaves the application without a main menu.
    void SetMainMenuBar(GtkMenuBar* bar, GtkWindow* window);
    // The main menu's bar; null without one.
    GtkMenuBar* GetMainMenuBar() const { return m_mainMenu ? GTK_MENU_BAR(m_mainMenu->GetShell()) : nullptr; }
    // The group every menu's accelerators go into (made on first use).
    GtkAccelGroup* GetAccelGroup();

    std::unique_ptr<INativeMenu> CreateMenu(const VFoundation::SString& title) override;
    INativeMenu* GetMainMenu() override { return m_mainMenu.get(); }

private:
    GtkAccelGroup* m_accelerators = nullptr;
    std::unique_ptr<GtkNativeMenu> m_mainMenu;
    GtkWindow* m_window = nullptr; // held weakly
};

} // namespace VCtrl
