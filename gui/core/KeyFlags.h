#pragma once

// The framework's key flags: the modifier bits that every input handler and CtrlEvent carries.
// The window back end fills them from the native modifier state (gui/gtk/KeyTranslation.h);
// controls and dialogs test them by these names and build their masks from them, never from
// numbers of their own.

namespace VCtrl {

enum eKeyFlag : int {
    kKeyFlagShift = 0x1,
    // Super plays the part of the Control flag and Ctrl the part of the Command flag, so Ctrl+Q
    // quits and Ctrl+click toggles rows as a Linux user expects.
    kKeyFlagControl = 0x2, // Super
    kKeyFlagOption = 0x4,  // Alt
    kKeyFlagCommand = 0x8, // Ctrl
    // The mouse buttons held, which only CtrlRoot::GetKeyFlags adds; input events never carry them.
    kKeyFlagLeftButton = 0x10,
    kKeyFlagRightButton = 0x20,
    kKeyFlagMiddleButton = 0x40,
};

// The four modifier keys, without the mouse buttons.
inline constexpr int kKeyFlagModifiers = kKeyFlagShift | kKeyFlagControl | kKeyFlagOption | kKeyFlagCommand;

// Listeners, the application's shortcuts and the menu bar's key equivalents have always seen
// these numbers.
static_assert(kKeyFlagShift == 1 && kKeyFlagControl == 2 && kKeyFlagOption == 4 && kKeyFlagCommand == 8,
              "the modifier bits are part of every event's contract");
static_assert(kKeyFlagModifiers == 0xF && (kKeyFlagLeftButton | kKeyFlagRightButton | kKeyFlagMiddleButton) == 0x70,
              "the mouse-button bits sit above the four modifiers");

// Shift held without Control, Option or Command (mouse buttons aside): the fine drag of the value
// controls.
inline bool IsShiftAlone(int flags) { return (flags & kKeyFlagModifiers) == kKeyFlagShift; }

} // namespace VCtrl
