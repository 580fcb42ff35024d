#include "gui/gtk/MenuHandler.h"

#include "gui/gtk/VAppMenu.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/VWindowDelegate.h"

namespace VCtrl {

namespace {

constexpr const char* kPreferencesTitle = "Preferences";

} // namespace

Pellucor_MenuHandler::Pellucor_MenuHandler() : m_self(std::make_shared<Pellucor_MenuHandler*>(this)) {}

Pellucor_MenuHandler::~Pellucor_MenuHandler() { *m_self = nullptr; }

void Pellucor_MenuHandler::HandleMenuEvent(int tag)
{
    if (!m_rootWindow)
        return;
    if (VWindowDelegate* delegate = m_rootWindow->GetDelegate())
        delegate->MenuCommand(m_rootWindow, tag);
}

void Pellucor_MenuHandler::RegisterMenu(INativeMenu* menu)
{
    if (!menu)
        return;
    std::weak_ptr<Pellucor_MenuHandler*> handler = m_self;
    menu->RouteItems([handler](int tag) {
        if (const auto self = handler.lock(); self && *self)
            (*self)->HandleMenuEvent(tag);
    });
}

void Pellucor_MenuHandler::RegisterAppMenu(VAppMenu* menu)
{
    if (menu)
        RegisterMenu(menu->GetNativeMenu());
}

void* CocoaCreateMenuHandler(VWindow* window)
{
    auto* handler = new Pellucor_MenuHandler();
    handler->SetWindow(window);
    return handler;
}

void CocoaRegisterAppMenu(void* handler, VAppMenu* menu)
{
    if (handler)
        static_cast<Pellucor_MenuHandler*>(handler)->RegisterAppMenu(menu);
}

void CocoaRegisterPreferencesMenu(void* handler)
{
    if (!handler)
        return;
    INativeMenu* mainMenu = GetNativeMenuSystem().GetMainMenu();
    if (!mainMenu)
        return;
    const std::unique_ptr<INativeMenu> applicationMenu = mainMenu->GetSubmenuAt(0);
    if (!applicationMenu)
        return;
    const std::unique_ptr<INativeMenu> preferences = applicationMenu->GetSubmenuOfItem(kPreferencesTitle);
    static_cast<Pellucor_MenuHandler*>(handler)->RegisterMenu(preferences.get());
}

} // namespace VCtrl
