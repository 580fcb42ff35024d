#pragma once

#include <memory>

#include "gui/graphics/Geometry.h"

namespace VCtrl {

class CtrlRoot;

// The window back end's view that shows a root's tree and hands it the window's input and
// redraws. The root talks to it in view points with y measured down from the view's top.
// Destroying it lets go of the root and takes the view out of its parent view.
class INativeRootView {
public:
    virtual ~INativeRootView() = default;
    // Asks for a redraw of part of the view at the next frame.
    virtual void SetNeedsDisplayInRect(const TRect<int>& rect) = 0;
    // Asks for a redraw of the whole view.
    virtual void SetNeedsDisplay() = 0;
    // Places the view in its parent view; the view's own sizing rules do not act on the call.
    virtual void SetFrame(const TRect<int>& frame) = 0;
};

// Makes the root views; the window back end registers one before the first window opens.
class INativeRootViewFactory {
public:
    virtual ~INativeRootViewFactory() = default;
    // A new view for root inside parentView (the back end's own container) at frame; null when
    // none can be made.
    virtual std::unique_ptr<INativeRootView> CreateRootView(CtrlRoot& root, void* parentView,
                                                            const TRect<int>& frame) = 0;
};

// Registers the factory (borrowed; null unregisters it).
void SetNativeRootViewFactory(INativeRootViewFactory* factory);
INativeRootViewFactory* GetNativeRootViewFactory();

} // namespace VCtrl
