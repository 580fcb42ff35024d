#pragma once

// The developer's inspector: a window of its own beside the main window, with three tabs over
// what the main window shows. "Styles" is the style inspector over the process-wide style
// registry the main window draws with; "Attributes" the attribute inspector, showing the
// control last clicked in the main window while the inspector is open; "Runtime" the runtime
// class panel, whose cache export writes the main window's cached drawings.
//
// Whatever the user does in the inspector window (a click, a key) repaints the main window on
// the next tick, so that an edited style shows there at once. Closing the inspector hides it
// and lets go of the main window: no more click tracking, no tracked root, the main window's
// menu bar and shortcuts as they were. Only the main window opens it, in developer mode.
// Main thread only.

#include "gui/core/timer/CAutoTimerCallback.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/VWindowDelegate.h"

typedef struct _GtkGesture GtkGesture;
typedef struct _GtkEventController GtkEventController;

namespace VCtrl {
class CtrlAttributeInspector;
class CtrlPanel;
class CtrlQLZRuntimePanel;
class CtrlStyleInspector;
class CtrlTabPanel;
} // namespace VCtrl

class InspectorWindow : public VCtrl::VWindow, public VCtrl::VWindowDelegate, public VCtrl::CAutoTimerCallback {
    V_DECLARE_CLASS(InspectorWindow)

public:
    using VCtrl::VWindow::Create;

    static constexpr const char* kTitle = "Inspector";
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 600;
    static constexpr int kTabBarHeight = 30;
    // The tabs in order.
    static constexpr const char* kStylesTab = "Styles";
    static constexpr const char* kAttributesTab = "Attributes";
    static constexpr const char* kRuntimeTab = "Runtime";

    // The inspector of mainWindow, which must outlive it; nothing is made before Open.
    explicit InspectorWindow(VCtrl::VWindow* mainWindow = nullptr);
    ~InspectorWindow() override;

    // Makes the window the first time, places it beside the main window, shows it and starts
    // following the main window; only brings it to the front when it is open. False when the
    // window cannot be made.
    bool Open();
    // Hides the window and lets go of the main window.
    void Close();
    bool IsOpen() const { return m_open; }

    // Where a window of size goes beside a main window whose frame is mainFrame, on a screen of
    // the frame screen: right of the main window when it fits there, else left of it, else at
    // the screen's edge on the side with more room; its top level with the main window's, kept
    // on the screen.
    static VCtrl::TPoint<int> PlaceBeside(const VCtrl::TRect<int>& mainFrame, const VCtrl::TSize<int>& size,
                                          const VCtrl::TRect<int>& screen);

    // The control of the main window under the root point (as a left press there is routed)
    // goes into the attribute inspector.
    void InspectControlAt(const VCtrl::TPoint<int>& rootPoint);

    // --- Window delegate and timer ---
    bool WindowShouldClose(VCtrl::VWindow* window) override;
    void WindowResized(const VCtrl::TSize<int>& size, VCtrl::VWindow* window) override;
    void OnTimer() override;

    VCtrl::CtrlTabPanel* GetTabs() const { return m_tabs; }
    VCtrl::CtrlStyleInspector* GetStyleInspector() const { return m_styleInspector; }
    VCtrl::CtrlAttributeInspector* GetAttributeInspector() const { return m_attributeInspector; }
    VCtrl::CtrlQLZRuntimePanel* GetRuntimePanel() const { return m_runtimePanel; }
    // Asks for a repaint of the main window at the next tick (what the inspector's input does).
    void RequestMainWindowRefresh() { m_refreshMainWindow = true; }

private:
    bool CreateWindow();
    void BuildTabs();
    // The main window's menu bar stays the application's main menu, with its shortcuts.
    void GiveMenusBackToMainWindow();
    void StartFollowingMainWindow();
    void StopFollowingMainWindow();
    void RefreshMainWindow();
    VCtrl::TRect<int> MainWindowFrame() const;

    VCtrl::VWindow* m_mainWindow;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_content;
    VCtrl::CtrlTabPanel* m_tabs = nullptr;
    VCtrl::CtrlStyleInspector* m_styleInspector = nullptr;
    VCtrl::CtrlAttributeInspector* m_attributeInspector = nullptr;
    VCtrl::CtrlQLZRuntimePanel* m_runtimePanel = nullptr;
    // Presses in the main window (capture phase, before its controls see them).
    GtkGesture* m_mainWindowClicks = nullptr;
    // Releases and keys in the inspector window.
    GtkGesture* m_ownClicks = nullptr;
    GtkEventController* m_ownKeys = nullptr;
    bool m_open = false;
    bool m_refreshMainWindow = false;
};
