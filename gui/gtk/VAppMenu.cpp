/*
 * Wraps one native menu, or none, behind the same set of calls. The constructor decides once
 * whether m_menu exists, and the other methods test it before use. The wrapper owns the native
 * menu, while the window is only a borrowed pointer.
 */
#include "gui/gtk/VAppMenu.h"

using VFoundation::SString;

namespace VCtrl {

namespace {

constexpr const char* kSeparatorTitle = "---";

} // namespace

VAppMenu::VAppMenu(const SString& title, VWindow* window, bool addToMainMenu)
    : m_title(title),
      m_hasWindow(window != nullptr),
      m_window(window)
{
    if (!addToMainMenu && window)
        return;
    INativeMenuSystem& system = GetNativeMenuSystem();
    m_menu = system.CreateMenu(title);
    if (addToMainMenu) {
        // Without a main menu the new native menu is still kept, just attached to nothing.
        if (INativeMenu* mainMenu = system.GetMainMenu())
            mainMenu->AppendSubmenu(title, m_menu.get());
    }
}

VAppMenu::~VAppMenu() = default;

void VAppMenu::AddItem(const SString& title, int tag, bool checked, int key, bool shift, bool control, bool option,
                       bool command)
{
    ++m_itemCount;
    if (!m_menu)
        return;
    // For a separator the tag, the checked state and the key are ignored.
    if (title == kSeparatorTitle)
        m_menu->AppendSeparator();
    else
        m_menu->AppendItem(title, tag, checked, AcceleratorForKey(key, shift, control, option, command));
}

void VAppMenu::AddSubmenu(VAppMenu* child)
{
    if (!child)
        return;
    // A menu-bar root has no native menu, so its submenus land directly in the main menu. Unlike
    // AddItem, this leaves the item count unchanged.
    INativeMenu* parent = m_menu ? m_menu.get() : GetNativeMenuSystem().GetMainMenu();
    if (parent)
        parent->AppendSubmenu(child->GetTitle(), child->GetNativeMenu());
}

void VAppMenu::SetItemTitle(int tag, const SString& title)
{
    if (m_menu)
        m_menu->SetItemTitle(tag, title);
}

void VAppMenu::SetItemEnabled(int tag, bool enabled)
{
    if (m_menu)
        m_menu->SetItemEnabled(tag, enabled);
}

} // namespace VCtrl
