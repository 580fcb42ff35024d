#pragma once

// What a window reports to its owner. Every operation has an empty default; WindowShouldClose
// answers true.

#include "gui/graphics/Geometry.h"

namespace VCtrl {

class VWindow;

class VWindowDelegate {
public:
    virtual ~VWindowDelegate() = default;

    // Reported once for keyboard focus and once for being the main window.
    virtual void WindowActivated(VWindow* window) {}
    virtual void WindowDeactivated(VWindow* window) {}
    // The new content size.
    virtual void WindowResized(const TSize<int>& size, VWindow* window) {}
    // The frame's top-left position on screen.
    virtual void WindowMoved(const TPoint<int>& position, VWindow* window) {}
    // The user asks to close the window; false keeps it open.
    virtual bool WindowShouldClose(VWindow* window) { return true; }
    virtual void WindowOpened(VWindow* window) {}
    virtual void WindowHidden(VWindow* window) {}
    virtual void WindowMiniaturized(VWindow* window) {}
    virtual void WindowDeminiaturized(VWindow* window) {}
    // A menu item was chosen; the id is the item's tag.
    virtual void MenuCommand(VWindow* window, int commandId) {}
};

} // namespace VCtrl
