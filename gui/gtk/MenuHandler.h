#pragma once

// Routes chosen menu items to a window's delegate: MenuCommand with the window and the item's
// tag. Registering a menu routes its command items, and those of its submenus at any depth, to
// the handler. Main thread only.

#include "gui/gtk/NativeMenu.h"

#include <memory>

namespace VCtrl {

class VAppMenu;
class VWindow;

class Pellucor_MenuHandler {
public:
    Pellucor_MenuHandler();
    // Items registered with the handler report to nobody once it is gone.
    ~Pellucor_MenuHandler();
    Pellucor_MenuHandler(const Pellucor_MenuHandler&) = delete;
    Pellucor_MenuHandler& operator=(const Pellucor_MenuHandler&) = delete;

    // The window whose delegate receives the commands (not owned).
    void SetWindow(VWindow* window) { m_rootWindow = window; }
    VWindow* GetWindow() const { return m_rootWindow; }

    // A chosen item: the delegate's MenuCommand when the window and its delegate exist; dropped
    // otherwise.
    void HandleMenuEvent(int tag);

    // Routes the command items of a native menu (null: nothing) and of its submenus here.
    void RegisterMenu(INativeMenu* menu);
    // The same for a VAppMenu's native menu.
    void RegisterAppMenu(VAppMenu* menu);

private:
    VWindow* m_rootWindow = nullptr;
    // The routes of registered items hold this weakly, so they end with the handler.
    std::shared_ptr<Pellucor_MenuHandler*> m_self;
};

// Bridges through which framework code reaches the handler, as an untyped pointer.
// A new handler for the window; the caller owns it.
void* CocoaCreateMenuHandler(VWindow* window);
// Registers a VAppMenu with the handler; nothing for a null handler.
void CocoaRegisterAppMenu(void* handler, VAppMenu* menu);
// Registers the Preferences submenu of the application menu (the main menu's first item ->
// its submenu -> the item titled "Preferences" -> its submenu); nothing when a link is missing.
void CocoaRegisterPreferencesMenu(void* handler);

// Kept for the file dialogs that open one around their modal run. GTK's dialogs handle their
// own clipboard keys and block the menu bar while they run, so it has nothing to add.
class TemporaryEditMenu {
public:
    TemporaryEditMenu() = default;
    TemporaryEditMenu(const TemporaryEditMenu&) = delete;
    TemporaryEditMenu& operator=(const TemporaryEditMenu&) = delete;
};

} // namespace VCtrl
