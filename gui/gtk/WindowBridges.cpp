/*
 * Creates, joins and ends the back end's native objects behind untyped pointers, going through
 * NativeObject in both directions.
 */
#include "gui/gtk/WindowBridges.h"

#include "gui/gtk/RootView.h"
#include "gui/gtk/WindowController.h"

namespace VCtrl {

namespace {

template <class Native>
Native* As(void* object)
{
    // Null for a null pointer and for a native object of another kind, so the callers then do
    // nothing.
    return dynamic_cast<Native*>(static_cast<NativeObject*>(object));
}

} // namespace

void* CocoaCreateRootView(VFoundation::VObjectRef<CtrlRoot>& root, const TRect<int>& frame)
{
    // The conversion to NativeObject must come before the one to an untyped pointer: the way back
    // casts to NativeObject, not to the view's own type.
    return static_cast<NativeObject*>(new Pellucor_RootView(root, frame));
}

void CocoaRemoveRootView(void* view)
{
    if (auto* rootView = As<Pellucor_RootView>(view)) {
        rootView->ClearRootControl();
        rootView->RemoveFromParent();
    }
}

void* CocoaCreateWindowController() { return static_cast<NativeObject*>(new Pellucor_VWindowController()); }

void CocoaSetControllerWindow(void* controller, VWindow* window)
{
    if (auto* windowController = As<Pellucor_VWindowController>(controller))
        windowController->SetWindow(window);
}

void CocoaReleaseObject(void* object) { delete static_cast<NativeObject*>(object); }

} // namespace VCtrl
