#pragma once

// Hands translated input to a window's root: one line per GDK event in the root view, e.g.
//     DeliverMouseCall(*root, m_pointer.ButtonPress(*event, root->GetScalingFactor()));
//     return DeliverKeyCall(*root, TranslateKey(*event));
// The root is any type with the root's input operations (CtrlRoot; recording roots in tests).

#include "gui/gtk/KeyTranslation.h"
#include "gui/gtk/PointerTranslation.h"

#include <gdk/gdk.h>

namespace VCtrl {

enum class KeyAction { kKeyDown, kKeyUp, kModifiersChanged };

// One keyboard call on the root: the operation, the virtual-key number (-1 for none; unused for
// modifier changes) and the key flags.
struct KeyCall {
    KeyAction action = KeyAction::kKeyDown;
    int keyCode = -1;
    int flags = 0;

    bool operator==(const KeyCall&) const = default;
};

// A key press or release; a modifier key's own press or release is a change of modifiers, with
// the flags as they are after it.
inline KeyCall TranslateKey(const GdkEventKey& event)
{
    const bool pressed = event.type == GDK_KEY_PRESS;
    if (event.is_modifier)
        return {KeyAction::kModifiersChanged, -1, KeyFlagsAfterModifierKey(event.state, event.keyval, pressed)};
    return {pressed ? KeyAction::kKeyDown : KeyAction::kKeyUp, KeyCodeFromKeyval(event.keyval),
            KeyFlagsFromState(event.state)};
}

// Calls the root operation of a pointer call; kNone calls nothing. The operations' results are
// not used.
template <class Root>
void DeliverMouseCall(Root& root, const MouseCall& call)
{
    switch (call.action) {
    case MouseAction::kNone: break;
    case MouseAction::kEnter: root.OnMouseEnter(); break;
    case MouseAction::kLeave: root.OnMouseLeave(); break;
    case MouseAction::kMove: root.OnMouseMove(call.point, call.flags); break;
    case MouseAction::kLeftDown: root.OnMouseLButtonDown(call.point, call.flags, call.pressInRun); break;
    case MouseAction::kLeftUp: root.OnMouseLButtonUp(call.point, call.flags); break;
    case MouseAction::kLeftDoubleClick: root.OnMouseLButtonDblClick(call.point, call.flags); break;
    case MouseAction::kRightDown: root.OnMouseRButtonDown(call.point, call.flags); break;
    case MouseAction::kRightUp: root.OnMouseRButtonUp(call.point, call.flags); break;
    case MouseAction::kWheel: root.OnMouseWheel(call.point, call.flags, call.wheelDelta); break;
    }
}

// Calls the root operation of a key call and returns whether the root took the key. A key
// nobody takes goes on to GTK (the GDK handler returns FALSE), so menu accelerators fire.
template <class Root>
bool DeliverKeyCall(Root& root, const KeyCall& call)
{
    switch (call.action) {
    case KeyAction::kKeyDown: return root.OnKeyDown(call.keyCode, call.flags);
    case KeyAction::kKeyUp: return root.OnKeyUp(call.keyCode, call.flags);
    case KeyAction::kModifiersChanged: return root.OnModifiersChanged(call.flags);
    }
    return false;
}

} // namespace VCtrl
