#pragma once

// The view that shows a window's control tree: a GtkDrawingArea, the main child of the window's
// content overlay (native edit boxes lie above it in the same overlay). It paints the root when
// GTK asks it to draw, hands the root every pointer and key event of its window as one call
// each, and turns the root's redraw requests into queued draws of its area.

#include "foundation/core/VObject.h"
#include "gui/core/backend/NativeRootView.h"
#include "gui/gtk/LiveResize.h"
#include "gui/gtk/PointerTranslation.h"
#include "gui/gtk/WindowBridges.h"

#include <gtk/gtk.h>

namespace VCtrl {

class CtrlRoot;

class Pellucor_RootView final : public INativeRootView, public NativeObject {
public:
    // A view showing root (held by a counted reference until ClearRootControl); frame in view
    // points. The view is in no parent yet.
    Pellucor_RootView(VFoundation::VObjectRef<CtrlRoot>& root, const TRect<int>& frame);
    // Lets go of the root and leaves its parent.
    ~Pellucor_RootView() override;
    Pellucor_RootView(const Pellucor_RootView&) = delete;
    Pellucor_RootView& operator=(const Pellucor_RootView&) = delete;

    // Makes the view the main child of the overlay, which must already be inside its window:
    // the window's key events reach the root before GTK's own key handling (menu accelerators)
    // while the view, or nothing, has the window's keyboard focus.
    void AttachTo(GtkOverlay* parent);
    // From now on drawing and pointer events do nothing and keys go on to GTK untouched.
    void ClearRootControl();
    // Takes the view out of its parent (and its window's key events); it can be attached again.
    void RemoveFromParent();

    GtkWidget* GetWidget() const { return m_area; }
    // The overlay the view is in; null when it is in none.
    GtkOverlay* GetParentOverlay() const;
    CtrlRoot* GetRoot() const { return m_rootCtrl.Get(); }
    const TRect<int>& GetFrame() const { return m_frame; }
    bool IsInLiveResize() const { return m_liveResize.IsActive(); }

    // INativeRootView: redraw requests in view points.
    void SetNeedsDisplayInRect(const TRect<int>& rect) override;
    void SetNeedsDisplay() override;
    // Kept only: the overlay sizes its main child to the whole content area.
    void SetFrame(const TRect<int>& frame) override;

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean OnWindowKey(GtkWidget* window, GdkEventKey* event, gpointer self);
    static void OnRealize(GtkWidget* widget, gpointer self);
    static void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);

    // Paints the dirty rectangles of a redraw through the root's drawing bracket.
    void Draw(cairo_t* cr);
    void Deliver(const MouseCall& call);
    // The cursor shows on the window of the view under the pointer.
    void BecomeCursorTarget();
    // The window the view is in; null while it is in none.
    GtkWindow* ToplevelWindow() const;
    void ListenToWindowKeys(GtkWidget* toplevel);
    void StopListeningToWindowKeys();

    VFoundation::VObjectRef<CtrlRoot> m_rootCtrl;
    GtkWidget* m_area;                // our own reference
    GtkWidget* m_keyWindow = nullptr; // the toplevel whose keys we take, held weakly
    gulong m_keyPressHandler = 0;
    gulong m_keyReleaseHandler = 0;
    PointerTranslator m_pointer;
    LiveResize m_liveResize;
    TRect<int> m_frame;
    TSize<int> m_allocatedSize{-1, -1}; // none before the first allocation
};

// Makes the root views of CtrlRoot::AttachToNativeView; the parent view is the window's content
// overlay. Registered at start-up by RegisterWindowBackEndClasses.
class GtkRootViewFactory final : public INativeRootViewFactory {
public:
    std::unique_ptr<INativeRootView> CreateRootView(CtrlRoot& root, void* parentView, const TRect<int>& frame) override;
};

} // namespace VCtrl
