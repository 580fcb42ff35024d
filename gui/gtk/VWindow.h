#pragma once

#include "foundation/core/VObject.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VWindowAttributes.h"

typedef struct _GtkWidget GtkWidget;

namespace VCtrl {

using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;

class VWindowDelegate;

// A hook for a window's keys that an owner may pass; the application passes none and the window
// only keeps it.
class IWindowKeyHook;

// The native objects of a window, for the back end's other parts.
struct SWindowHandle {
    void* window = nullptr;      // the GtkWindow (a GtkApplicationWindow)
    void* contentView = nullptr; // its content area: the GtkOverlay that holds the root view
};

// A top-level window whose whole content is one control tree, drawn and driven by its CtrlRoot.
//
// The GTK window holds a vertical box: the menu bar (the application's main menu, see
// GtkMenuSystem) above the content overlay, whose main child is the root view
// (Pellucor_RootView, a GtkDrawingArea) and above which native edit boxes lie. The content size
// is the overlay's allocation, and the minimum size applies to it. Positions are on the screen
// with y measured down from the top; the scale factor stays 1.0 (GDK scales for high-resolution
// screens itself).
//
// What happens to the window is reported to its delegate by its controller
// (Pellucor_VWindowController). A granted request to close orders the window out; the native
// window lives as long as the VWindow. Main thread only.
class VWindow : public VObject, public CtrlRoot::IScalingFactorDelegate {
    V_DECLARE_CLASS(VWindow)

    explicit VWindow(IWindowKeyHook* keyHook = nullptr, VClass* cls = nullptr);
    // Lets go of the controller, the root (with its view) and the delegate, then destroys the
    // native window.
    ~VWindow() override;
    VWindow(const VWindow&) = delete;
    VWindow& operator=(const VWindow&) = delete;

    // Makes the native window once (true at once when it exists) and shows it when asked;
    // answers the creation's result, or Show's.
    bool Create(const VWindowAttributes& attributes, bool show);
    // The native window, its controller, content and, unless the attributes' options ask for a
    // plain content view (2), the root and its view. False when OnNativeWindowCreated refuses;
    // the window then exists but is not shown.
    bool CreateNativeWindow(const VWindowAttributes& attributes);
    // Called once the native window and the root exist; false makes the creation fail.
    virtual bool OnNativeWindowCreated() { return true; }

    // Orders the window front with the keyboard focus, then reports WindowOpened. False, with no
    // report, before creation.
    bool Show();
    // Orders the window out, then reports WindowHidden. False, with no report, before creation.
    bool Hide();
    // Orders the window front with the keyboard focus; no report.
    void BringToFront();
    // Moves the window's top-left corner so that a rectangle of the content's size would stand
    // in the middle of the window's screen (the primary one before the window is on a screen).
    void CenterOnScreen();

    void SetDelegate(VWindowDelegate* delegate) { m_delegate = delegate; }
    VWindowDelegate* GetDelegate() const { return m_delegate; }
    SWindowHandle& GetWindowHandle() { return m_handle; }
    IWindowKeyHook* GetKeyHook() const { return m_keyHook; }
    const VWindowAttributes& GetAttributes() const { return m_attributes; }
    // The control root; null before creation and for a plain content view.
    CtrlRoot* GetRoot() const { return m_root.Get(); }
    // The content rectangle on the screen.
    const TRect<int>& GetRect() const { return m_rect; }
    bool IsCreated() const { return m_created; }
    bool IsVisible() const { return m_visible; }
    // The window's GtkMenuBar; null before creation.
    GtkWidget* GetMenuBar() const { return m_menuBar; }

    // Reads the content rectangle back from the native window (all zero without one) and has
    // the content and the root redrawn whole. For the controller, after a move or a resize.
    void UpdateFrameFromNative();
    // The outer frame's top-left corner on the screen; (0, 0) before creation.
    TPoint<int> GetScreenPosition() const;
    // A request to close the window was granted: it is ordered out (no report). For the
    // controller.
    void OrderOutAfterClose();
    // Closes what would stay behind at its old place when the window moves or changes size:
    // the root's popups (as a press outside them would), its tooltip and an open menu of the
    // menu bar. For the controller.
    void ClosePopups();

private:
    GtkWidget* NativeWindow() const;
    GtkWidget* ContentView() const;
    // The default size that gives the content the attributes' size below the menu bar.
    void SizeWindowToContent();
    void DestroyNativeWindow();

    VWindowAttributes m_attributes;
    VWindowDelegate* m_delegate = nullptr;
    IWindowKeyHook* m_keyHook;
    TRect<int> m_rect;
    bool m_created = false;
    bool m_visible = false;
    VObjectRef<CtrlRoot> m_root;
    SWindowHandle m_handle;
    GtkWidget* m_menuBar = nullptr;
    void* m_controller = nullptr; // owned, ended through CocoaReleaseObject
};

} // namespace VCtrl
