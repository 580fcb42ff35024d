/*
 * Runs a second window of inspector pages that looks into the controls of a main window. The
 * window is built on the first Open, then hidden and shown again, and its raw page pointers stay
 * usable only while m_content keeps the panel tree alive. While it is open, a capturing gesture on
 * the main window's content passes presses to InspectControlAt, which fills the attribute page. In
 * the other direction, clicks and keys released in the inspector ask for a refresh, which OnTimer
 * carries out on the main window. Close, WindowShouldClose and the destructor must each stop the
 * following.
 */
#include "app/InspectorWindow.h"

#include "gui/core/CtrlRoot.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/core/panels/CtrlTabPanel.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/gtk/GtkNativeMenu.h"
#include "gui/gtk/PointerTranslation.h"
#include "gui/inspectors/CtrlAttributeInspector.h"
#include "gui/inspectors/CtrlQLZRuntimeObjectPanel.h"
#include "gui/inspectors/CtrlQLZRuntimePanel.h"
#include "gui/inspectors/CtrlStyleInspector.h"

#include <gtk/gtk.h>

#include <algorithm>

using VCtrl::Ctrl;
using VCtrl::TPoint;
using VCtrl::TRect;
using VCtrl::TSize;
using VFoundation::VObjectRef;

V_IMPLEMENT_CREATABLE_CLASS(InspectorWindow, VCtrl::VWindow)

namespace {

constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 400;
constexpr int kTabButtonsWidth = 300;
constexpr int32_t kFixedNear = 1;

GtkWidget* NativeWindowOf(VCtrl::VWindow& window) { return static_cast<GtkWidget*>(window.GetWindowHandle().window); }

GtkWidget* ContentViewOf(VCtrl::VWindow& window)
{
    return static_cast<GtkWidget*>(window.GetWindowHandle().contentView);
}

// Takes the pointer by reference so that the caller's member is nulled too, which makes a second
// call harmless. In GTK 3 a widget does not own its gestures, so dropping the creator's reference
// ends the signals.
void DropController(GtkGesture*& gesture)
{
    if (gesture)
        g_object_unref(gesture);
    gesture = nullptr;
}

void OnMainWindowPressed(GtkGestureMultiPress*, gint, gdouble x, gdouble y, gpointer self)
{
    auto* inspector = static_cast<InspectorWindow*>(self);
    inspector->InspectControlAt(TPoint<int>(static_cast<int>(x), static_cast<int>(y)));
}

// Connected swapped, so the window comes first and the differing arguments of "released" and
// "key-released" are ignored. It runs in the capture phase, before the control concerned has
// handled the input, so it requests a refresh instead of doing one.
void OnOwnInput(gpointer self) { static_cast<InspectorWindow*>(self)->RequestMainWindowRefresh(); }

// A gesture of the widget that sees its presses and releases before the widget's children do.
GtkGesture* NewCapturingClicks(GtkWidget* widget)
{
    GtkGesture* clicks = gtk_gesture_multi_press_new(widget);
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(clicks), 0); // any button
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(clicks), GTK_PHASE_CAPTURE);
    return clicks;
}

} // namespace

InspectorWindow::InspectorWindow(VCtrl::VWindow* mainWindow)
    : VCtrl::VWindow(nullptr, GetStaticClass()),
      CAutoTimerCallback(1),
      m_mainWindow(mainWindow)
{
    SetDelegate(this);
}

InspectorWindow::~InspectorWindow()
{
    // Goes first because it reaches through m_runtimePanel and m_attributeInspector, which lie in
    // the tree that m_content releases last.
    StopFollowingMainWindow();
    DropController(m_ownClicks);
    if (m_ownKeys)
        g_object_unref(m_ownKeys);
    m_ownKeys = nullptr;
    SetDelegate(nullptr);
    m_content.Reset();
}

// --- Opening and closing ---

bool InspectorWindow::Open()
{
    // Everything below uses the main window and its root without checking again.
    if (!m_mainWindow || !m_mainWindow->GetRoot())
        return false;
    // An inspector already open is only raised: it keeps its place, and its style rows are not
    // rebuilt.
    if (m_open) {
        BringToFront();
        return true;
    }
    if (!IsCreated() && !CreateWindow())
        return false;
    GdkRectangle screen{};
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                                            gtk_widget_get_window(NativeWindowOf(*m_mainWindow)));
    // Without a monitor the screen stays all zeros, and PlaceBeside still gives a position, such
    // as 0,0 for a main window at x 100.
    if (monitor)
        gdk_monitor_get_geometry(monitor, &screen);
    int width = kWidth;
    int height = kHeight;
    // Asks for the present size, so that a window resized before it was closed is placed by that
    // size and not by the initial constants.
    gtk_window_get_size(GTK_WINDOW(NativeWindowOf(*this)), &width, &height);
    const TPoint<int> at = PlaceBeside(MainWindowFrame(), TSize<int>(width, height),
                                       TRect<int>(screen.x, screen.y, screen.width, screen.height));
    gtk_window_move(GTK_WINDOW(NativeWindowOf(*this)), at.x, at.y);
    // Styles come and go while the window is closed (pages register theirs when they first need
    // them): the rows are made anew from the registry as it is now.
    m_styleInspector->BuildStyleTable();
    StartFollowingMainWindow();
    m_open = true;
    Show();
    return true;
}

// Harmless when already closed. The pages and the window's own event controllers stay for the next
// Open.
void InspectorWindow::Close()
{
    if (!m_open)
        return;
    m_open = false;
    StopFollowingMainWindow();
    Hide();
}

// Same steps as Close without the Hide; leaving out either would keep the main window's presses
// coming here or make the next Open merely raise a closed window.
bool InspectorWindow::WindowShouldClose(VCtrl::VWindow*)
{
    m_open = false;
    StopFollowingMainWindow();
    return true; // the window back end orders it out
}

TRect<int> InspectorWindow::MainWindowFrame() const
{
    GdkRectangle frame{};
    // The frame extents include the window manager's borders. Before the main window is realized
    // there is no native window, and the frame is all zeros.
    if (GdkWindow* native = gtk_widget_get_window(NativeWindowOf(*m_mainWindow)))
        gdk_window_get_frame_extents(native, &frame);
    return TRect<int>(frame.x, frame.y, frame.width, frame.height);
}

// Prefers the right side, then the left, else overlaps at the roomier edge. On a screen 1920 wide
// with an inspector 700 wide, a main frame from 100 to 1100 leaves 820 on the right, so x is 1100;
// one from 800 to 1800 leaves 120 there but 800 on the left, so x is 100; one from 300 to 1700
// leaves 220 and 300, so x is 0.
TPoint<int> InspectorWindow::PlaceBeside(const TRect<int>& mainFrame, const TSize<int>& size, const TRect<int>& screen)
{
    const int roomRight = screen.Right() - mainFrame.Right();
    const int roomLeft = mainFrame.x - screen.x;
    int x = 0;
    if (roomRight >= size.w)
        x = mainFrame.Right();
    else if (roomLeft >= size.w)
        x = mainFrame.x - size.w;
    else
        x = roomRight >= roomLeft ? screen.Right() - size.w : screen.x;
    // Aligns the tops unless the bottom would leave the screen: at height 800 on a screen 1080
    // high, a main frame at y 600 gives 280. The outer max keeps the top edge visible when the
    // window is taller than the screen.
    const int y = std::max(screen.y, std::min(mainFrame.y, screen.Bottom() - size.h));
    return TPoint<int>(std::max(screen.x, x), y);
}

// --- Building ---

bool InspectorWindow::CreateWindow()
{
    VCtrl::VWindowAttributes attributes;
    attributes.Set(kTitle, 0, TRect<int>(0, 0, kWidth, kHeight), TSize<int>(kMinimumWidth, kMinimumHeight));
    if (!Create(attributes, false) || !GetRoot())
        return false;
    GiveMenusBackToMainWindow();
    gtk_widget_hide(GetMenuBar()); // the application's menus live in the main window
    // The style inspector's "+" opens the root's context menu, styled as the main window's.
    GetRoot()->GetContextMenu(true, true, true, VCtrl::CtrlStyle::FindStyleByName("MenuStyle"));
    BuildTabs();
    m_ownClicks = NewCapturingClicks(ContentViewOf(*this));
    g_signal_connect_swapped(m_ownClicks, "released", G_CALLBACK(&OnOwnInput), this);
    // Keys are watched on the toplevel, where GTK delivers them first, and clicks on the content
    // view.
    m_ownKeys = gtk_event_controller_key_new(NativeWindowOf(*this));
    gtk_event_controller_set_propagation_phase(m_ownKeys, GTK_PHASE_CAPTURE);
    g_signal_connect_swapped(m_ownKeys, "key-released", G_CALLBACK(&OnOwnInput), this);
    return true;
}

void InspectorWindow::GiveMenusBackToMainWindow()
{
    // A new window makes its own (empty) bar the main menu; the main window's stays it.
    if (m_mainWindow && m_mainWindow->GetMenuBar())
        VCtrl::GtkMenuSystem::Shared().SetMainMenuBar(GTK_MENU_BAR(m_mainWindow->GetMenuBar()),
                                                      GTK_WINDOW(NativeWindowOf(*m_mainWindow)));
}

void InspectorWindow::BuildTabs()
{
    VCtrl::CtrlRoot* root = GetRoot();
    const TRect<int> area(0, 0, root->GetWidth(), root->GetHeight());
    m_content = VCtrl::CtrlPanel::New();
    m_content->Setup(0, area, root, nullptr);
    m_content->SetAnchorStretch(3);

    VObjectRef<VCtrl::CtrlButtonGroup> tabButtons = VCtrl::CtrlButtonGroup::Create();
    tabButtons->SetName("InspectorTabButtons");
    tabButtons->Setup(0, TRect<int>(0, 0, kTabButtonsWidth, kTabBarHeight), m_content.Get(), nullptr);
    tabButtons->SetLayout(3, 3, 3, 3, 0, false);
    tabButtons->SetUseChildID(true);

    VObjectRef<VCtrl::CtrlTabPanel> tabs = VCtrl::CtrlTabPanel::Create();
    tabs->Setup(0, TRect<int>(0, kTabBarHeight, area.w, area.h - kTabBarHeight), m_content.Get(), nullptr);
    tabs->SetAxisResizeInfo({Ctrl::AxisResizeInfo{kFixedNear, static_cast<float>(kTabBarHeight)},
                             Ctrl::AxisResizeInfo{kFixedNear, 0.0f}, Ctrl::AxisResizeInfo{kFixedNear, 0.0f},
                             Ctrl::AxisResizeInfo{kFixedNear, 0.0f}});
    tabs->SetTabBar(tabButtons);
    m_tabs = tabs.Get();

    const TRect<int> page(0, 0, area.w, area.h - kTabBarHeight);
    // The reference passed in ends with the call, so the returned pointer relies on the tab panel
    // holding the page after AddPage.
    const auto addPage = [this, &page](VObjectRef<Ctrl> control, const char* name) {
        control->SetName(name);
        control->SetBounds(page);
        control->SetAnchorStretch(3);
        m_tabs->AddPage(control.Get());
        return control.Get();
    };
    // The cast only undoes the widening to Ctrl, since addPage returns the object it was given.
    m_styleInspector =
        static_cast<VCtrl::CtrlStyleInspector*>(addPage(VObjectRef<Ctrl>(new VCtrl::CtrlStyleInspector()), kStylesTab));
    m_attributeInspector = static_cast<VCtrl::CtrlAttributeInspector*>(
        addPage(VObjectRef<Ctrl>(new VCtrl::CtrlAttributeInspector()), kAttributesTab));
    m_runtimePanel = static_cast<VCtrl::CtrlQLZRuntimePanel*>(
        addPage(VObjectRef<Ctrl>(new VCtrl::CtrlQLZRuntimePanel()), kRuntimeTab));
    m_tabs->RefreshLayout();
}

void InspectorWindow::WindowResized(const TSize<int>& size, VCtrl::VWindow*)
{
    if (VCtrl::CtrlRoot* root = GetRoot()) {
        root->SetBounds(0, 0, size.w, size.h);
        root->Invalidate();
    }
}

// --- Following the main window ---

void InspectorWindow::StartFollowingMainWindow()
{
    // The check prevents a second gesture, which would inspect each press twice.
    if (!m_mainWindowClicks) {
        m_mainWindowClicks = NewCapturingClicks(ContentViewOf(*m_mainWindow));
        // Narrows the any-button gesture to the primary button, so other presses leave the
        // inspected control as it is.
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_mainWindowClicks), GDK_BUTTON_PRIMARY);
        g_signal_connect(m_mainWindowClicks, "pressed", G_CALLBACK(&OnMainWindowPressed), this);
    }
    if (m_runtimePanel && m_runtimePanel->GetObjectPanel())
        m_runtimePanel->GetObjectPanel()->SetTrackedRoot(m_mainWindow->GetRoot());
}

// May run repeatedly, and before the pages exist, hence the null checks. Emptying the attribute
// page also drops its references to the main window's controls.
void InspectorWindow::StopFollowingMainWindow()
{
    DropController(m_mainWindowClicks);
    if (m_runtimePanel && m_runtimePanel->GetObjectPanel())
        m_runtimePanel->GetObjectPanel()->SetTrackedRoot(nullptr);
    if (m_attributeInspector)
        m_attributeInspector->SetControls(VCtrl::CtrlAttributeInspector::Controls());
}

void InspectorWindow::InspectControlAt(const TPoint<int>& viewPoint)
{
    VCtrl::CtrlRoot* root = m_mainWindow ? m_mainWindow->GetRoot() : nullptr;
    if (!root || !m_attributeInspector)
        return;
    // As the root routes a left press: view points in root units, less the root's origin.
    const TPoint<int> scaled = VCtrl::ScalePoint(viewPoint.x, viewPoint.y, root->GetScalingFactor());
    const TPoint<int> offset = root->GetOriginOffset();
    // The vertical offset is added while the horizontal one is subtracted: a scaled point 200,100
    // with offset 10,20 becomes 190,120.
    const TPoint<int> rootPoint(scaled.x - offset.x, scaled.y + offset.y);
    Ctrl* control = root->FindControlAtPoint(rootPoint, VCtrl::CtrlEvent::eMouseLButtonDown);
    // Stays empty when the press hits no control, which clears the page.
    VCtrl::CtrlAttributeInspector::Controls controls;
    if (control)
        controls.Append(VObjectRef<VFoundation::VObject>(control));
    m_attributeInspector->SetControls(controls);
    m_attributeInspector->Invalidate();
}

void InspectorWindow::OnTimer()
{
    if (!m_refreshMainWindow)
        return;
    // Cleared before the work, so a request arriving during the refresh is kept for the next tick;
    // several requests between two ticks cost one refresh.
    m_refreshMainWindow = false;
    RefreshMainWindow();
}

void InspectorWindow::RefreshMainWindow()
{
    VCtrl::CtrlRoot* root = m_mainWindow ? m_mainWindow->GetRoot() : nullptr;
    if (!root)
        return;
    // Paths, gradients and cached bitmaps were made with the styles as they were.
    if (VCtrl::GraphicsContextCairo* gc = root->GetGraphicsContext())
        gc->ClearPathAndGradientCaches();
    root->RemoveCachedImagesWithPrefix(VFoundation::SString());
    // Comes after the caches are emptied, so that the repaint makes their contents anew.
    root->Invalidate();
}
