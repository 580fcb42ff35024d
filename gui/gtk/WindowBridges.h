#pragma once

// The plain functions through which framework code makes, joins and lets go of the window back
// end's native objects, passed around as untyped pointers. Every pointer they hand out is a
// NativeObject, and only such pointers may be handed back.

#include "foundation/core/VObject.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class CtrlRoot;
class VWindow;

// The base of the back end's native objects, so that one untyped release can end any of them.
class NativeObject {
public:
    virtual ~NativeObject() = default;
};

// A new root view showing root, not yet in any parent view; frame in view points.
void* CocoaCreateRootView(VFoundation::VObjectRef<CtrlRoot>& root, const TRect<int>& frame);
// Lets the view go of its root and takes it out of its parent view; the view itself stays until
// released. Nothing for null.
void CocoaRemoveRootView(void* view);
// A new window controller, not yet listening to any window.
void* CocoaCreateWindowController();
// Points the controller at the window (which it reports to); nothing for a null controller.
void CocoaSetControllerWindow(void* controller, VWindow* window);
// Ends a native object made by one of the functions above; nothing for null.
void CocoaReleaseObject(void* object);

} // namespace VCtrl
