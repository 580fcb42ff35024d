#pragma once

// Keyboard events of GDK as the framework sees them: the modifier state as key flags and the
// key as a Windows-style virtual-key number. Pure functions of the event's fields, so the root
// view calls them per event and tests call them without a display.

namespace VCtrl {

// The framework's key flags (the modifiers of a CtrlEvent). Super plays the part of the
// Control flag and Ctrl the part of the Command flag, so Ctrl+Q quits as a Linux user expects.
inline constexpr int kKeyFlagShift = 1;   // Shift
inline constexpr int kKeyFlagControl = 2; // Super
inline constexpr int kKeyFlagOption = 4;  // Alt
inline constexpr int kKeyFlagCommand = 8; // Ctrl

// The key flags of a GDK modifier state (GdkModifierType bits). Caps Lock, Num Lock, the other
// modifiers and the mouse buttons never appear.
int KeyFlagsFromState(unsigned state);

// The key flag that a modifier key stands for (Shift_L gives kKeyFlagShift, ...); 0 for every
// other key.
int KeyFlagOfModifierKey(unsigned keyval);

// The key flags once a modifier key went down or up: GDK's state holds the modifiers as they
// were before the event.
int KeyFlagsAfterModifierKey(unsigned state, unsigned keyval, bool pressed);

// The virtual-key number of a GDK keyval, or -1 for a key that has none: the editing and
// function keys by table, the keypad keys by table, and otherwise the key's character when it
// is ASCII (letters upper-cased, so "a" and "A" both give 65).
int KeyCodeFromKeyval(unsigned keyval);

} // namespace VCtrl
