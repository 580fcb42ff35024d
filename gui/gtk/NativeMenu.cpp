#include "gui/gtk/NativeMenu.h"

#include "gui/gtk/GtkNativeMenu.h"

#include <gdk/gdk.h>

namespace VCtrl {

namespace {

INativeMenuSystem* g_installedSystem = nullptr;

// The keyval of a description key that is a character: control characters by their keys,
// letters lower-cased.
unsigned KeyvalOfCharacter(int c)
{
    switch (c) {
    case 8: return GDK_KEY_BackSpace;
    case 9: return GDK_KEY_Tab;
    case 13: return GDK_KEY_Return;
    case 27: return GDK_KEY_Escape;
    case 127: return GDK_KEY_Delete;
    default: break;
    }
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    return gdk_unicode_to_keyval(static_cast<guint32>(c));
}

} // namespace

MenuAccelerator AcceleratorForKey(int key, bool shift, bool control, bool option, bool command)
{
    MenuAccelerator accelerator;
    switch (key) {
    case 37: accelerator.keyval = GDK_KEY_Left; break;
    case 38: accelerator.keyval = GDK_KEY_Up; break;
    case 39: accelerator.keyval = GDK_KEY_Right; break;
    case 40: accelerator.keyval = GDK_KEY_Down; break;
    case 46: accelerator.keyval = GDK_KEY_Delete; break;
    default:
        if (key < 1)
            return {};
        accelerator.keyval = KeyvalOfCharacter(key);
        break;
    }
    if (shift)
        accelerator.modifiers |= GDK_SHIFT_MASK;
    if (control)
        accelerator.modifiers |= GDK_SUPER_MASK;
    if (option)
        accelerator.modifiers |= GDK_MOD1_MASK;
    if (command)
        accelerator.modifiers |= GDK_CONTROL_MASK;
    return accelerator;
}

INativeMenuSystem& GetNativeMenuSystem() { return g_installedSystem ? *g_installedSystem : GtkMenuSystem::Shared(); }

void SetNativeMenuSystem(INativeMenuSystem* system) { g_installedSystem = system; }

} // namespace VCtrl
