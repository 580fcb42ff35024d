#pragma once

#include "gui/graphics/Geometry.h"

namespace VCtrl {

// What the window back end knows of the keyboard and the pointer outside any event: the root
// reads the modifiers for its key flags, the window sizer the pointer's screen position.
class IPointerState {
public:
    virtual ~IPointerState() = default;
    // The modifier keys held now: Shift 1, Control 2, Option 4, Command 8.
    virtual int GetKeyModifiers() = 0;
    // The pointer in screen coordinates, in points, y measured down from the top of the first
    // screen.
    virtual TPoint<int> GetScreenPosition() = 0;
};

// Registers the source (borrowed; null unregisters it).
void SetPointerState(IPointerState* state);
// The registered source's answers; no modifiers and (0, 0) while none is registered.
int GetCurrentKeyModifiers();
TPoint<int> GetPointerScreenPosition();

} // namespace VCtrl
