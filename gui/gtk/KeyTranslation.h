#pragma once

// Keyboard events of GDK as the framework sees them: the modifier state as key flags and the
// key as a Windows-style virtual-key number. Pure functions of the event's fields, so the root
// view calls them per event and tests call them without a display.

#include "gui/core/KeyFlags.h"

namespace VCtrl {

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
