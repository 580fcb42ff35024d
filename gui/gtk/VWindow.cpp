/*
 * Gives a control tree its GTK window: creation builds the widgets, registers the menu bar, joins
 * the controller and then attaches the root to the content overlay. Afterwards m_handle leads the
 * other methods to the widgets. m_rect starts from the requested size and is later read back by
 * UpdateFrameFromNative, which the controller calls after moves and resizes. The destructor starts
 * with the controller and ends with the native window, so the controller passes on no signal from
 * a window that is half gone.
 */
#include "gui/gtk/VWindow.h"

#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/gtk/GtkNativeMenu.h"
#include "gui/gtk/VWindowDelegate.h"
#include "gui/gtk/WindowBridges.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(VWindow, VObject)

namespace {

// The option of VWindowAttributes that asks for a plain content view without a control root.
constexpr int32_t kPlainContentView = 2;

// A GtkApplicationWindow, in the default application once that has started (GTK refuses
// windows before); the window's own menu bar stands in for the application's menu model.
GtkWidget* NewApplicationWindow()
{
    GtkWidget* window = GTK_WIDGET(g_object_new(GTK_TYPE_APPLICATION_WINDOW, "show-menubar", FALSE, nullptr));
    GApplication* application = g_application_get_default();
    if (application && GTK_IS_APPLICATION(application) && g_application_get_is_registered(application))
        gtk_window_set_application(GTK_WINDOW(window), GTK_APPLICATION(application));
    return window;
}

// Each property is set both ways, so a bit missing from the mask switches its property off.
// CreateNativeWindow reads the resizable property back to choose how the size is applied, so the
// mask has to be applied before that.
void ApplyStyleMask(GtkWindow* window, uint32_t mask)
{
    gtk_window_set_decorated(window, (mask & VWindowAttributes::kTitled) != 0);
    gtk_window_set_deletable(window, (mask & VWindowAttributes::kClosable) != 0);
    gtk_window_set_resizable(window, (mask & VWindowAttributes::kResizable) != 0);
}

// The frame of the screen the window is on, else of the primary screen; false without a
// display.
bool GetScreenFrame(GtkWidget* window, GdkRectangle& frame)
{
    GdkDisplay* display = window ? gtk_widget_get_display(window) : gdk_display_get_default();
    if (!display)
        return false;
    GdkWindow* native = window ? gtk_widget_get_window(window) : nullptr;
    // A widget has no GdkWindow until it is realised, so a window not yet shown is measured
    // against the primary monitor. That can be null where no monitor is marked primary, and then
    // monitor 0 stands in.
    GdkMonitor* monitor =
        native ? gdk_display_get_monitor_at_window(display, native) : gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return false;
    gdk_monitor_get_geometry(monitor, &frame);
    return true;
}

// Without a window manager to hold a window to its minimum (Xvfb, some kiosk setups) the X
// server may size it to anything, and GTK would lay the content out below what it can take.
// Runs before GTK reads the event: a size below the minimum is read as the minimum, and the
// window is sized back to it.
gboolean KeepAtLeastMinimumSize(GtkWidget* window, GdkEventConfigure* event, gpointer)
{
    GtkRequisition minimum{0, 0};
    gtk_widget_get_preferred_size(window, &minimum, nullptr);
    if (event->width >= minimum.width && event->height >= minimum.height)
        return FALSE;
    // Each side is raised separately: with a minimum of 300 by 200, a reported 250 by 400 becomes
    // 300 by 400. This handler is connected before the controller's, so OnConfigure already sees
    // the raised size, and returning FALSE lets GTK's own handler read it as well.
    event->width = std::max(event->width, minimum.width);
    event->height = std::max(event->height, minimum.height);
    gdk_window_resize(event->window, event->width, event->height);
    return FALSE;
}

} // namespace

VWindow::VWindow(IWindowKeyHook* keyHook, VClass* cls) : VObject(ThisClassOr(cls)), m_keyHook(keyHook) {}

VWindow::~VWindow()
{
    CocoaReleaseObject(m_controller);
    m_controller = nullptr;
    m_created = false;
    m_visible = false;
    m_rect = TRect<int>();
    if (m_root) {
        m_root->ReleaseNativeViews();
        m_root->SetMouseCapture(nullptr);
        m_root->SetFocus(nullptr);
        m_root->RemoveAllChildren();
        m_root.Reset();
    }
    m_delegate = nullptr;
    DestroyNativeWindow();
}

GtkWidget* VWindow::NativeWindow() const { return static_cast<GtkWidget*>(m_handle.window); }

GtkWidget* VWindow::ContentView() const { return static_cast<GtkWidget*>(m_handle.contentView); }

// --- Creation ---

bool VWindow::Create(const VWindowAttributes& attributes, bool show)
{
    if (m_created)
        return true;
    const bool created = CreateNativeWindow(attributes);
    if (created && show)
        return Show();
    return created;
}

bool VWindow::CreateNativeWindow(const VWindowAttributes& attributes)
{
    m_attributes = attributes;
    const TRect<int>& rect = attributes.m_rect;

    GtkWidget* window = NewApplicationWindow();
    g_object_ref(window); // ours until the destructor, whoever else destroys it
    m_handle.window = window;
    g_signal_connect(window, "configure-event", G_CALLBACK(&KeepAtLeastMinimumSize), nullptr);
    ApplyStyleMask(GTK_WINDOW(window), attributes.m_styleMask);
    gtk_window_set_title(GTK_WINDOW(window), attributes.m_title.c_str());

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    m_menuBar = gtk_menu_bar_new();
    GtkWidget* content = gtk_overlay_new();
    gtk_box_pack_start(GTK_BOX(box), m_menuBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    // Shows the box and what it holds but not the window itself, which stays hidden until it is
    // presented.
    gtk_widget_show_all(box);
    m_handle.contentView = content;
    GtkMenuSystem::Shared().SetMainMenuBar(GTK_MENU_BAR(m_menuBar), GTK_WINDOW(window));

    // GTK sizes a window that cannot be resized from what its content asks for and passes over the
    // default size, so the full size is requested here. For a resizable window the request is the
    // minimum instead, and -1 in either dimension skips both: -1 by 300 sets no minimum height.
    if (!gtk_window_get_resizable(GTK_WINDOW(window)))
        gtk_widget_set_size_request(content, rect.w, rect.h);
    else if (attributes.m_minimumSize.w != -1 && attributes.m_minimumSize.h != -1)
        gtk_widget_set_size_request(content, attributes.m_minimumSize.w, attributes.m_minimumSize.h);
    gtk_window_set_default_size(GTK_WINDOW(window), rect.w, rect.h);
    gtk_window_move(GTK_WINDOW(window), rect.x, rect.y);

    m_controller = CocoaCreateWindowController();
    // SetWindow connects signals to the widgets it finds in m_handle, so both the window and the
    // content view have to be stored before this call.
    CocoaSetControllerWindow(m_controller, this);

    // GetScreenPosition answers (0, 0) until this flag is set, so it has to come before the next
    // line.
    m_created = true;
    const TPoint<int> position = GetScreenPosition();
    m_rect = TRect<int>(position.x, position.y, rect.w, rect.h);

    // A plain content view ends here: it gets no root, and OnNativeWindowCreated is not called for
    // it.
    if (attributes.m_options == kPlainContentView)
        return true;
    if (!m_root)
        m_root = VObjectRef<CtrlRoot>(new CtrlRoot(this, TRect<int>(0, 0, rect.w, rect.h)));
    m_root->SetBounds(TRect<int>(0, 0, rect.w, rect.h));
    m_root->AttachToNativeView(content, 0, 0, rect.w, rect.h);
    if (!OnNativeWindowCreated())
        return false;
    m_root->Invalidate();
    return true;
}

void VWindow::SizeWindowToContent()
{
    int barHeight = 0;
    if (gtk_widget_get_visible(m_menuBar))
        gtk_widget_get_preferred_height_for_width(m_menuBar, m_rect.w, nullptr, &barHeight);
    // The default size covers the menu bar as well as the content: 800 by 600 with a bar 25 high
    // asks for 800 by 625. A hidden bar adds 0.
    gtk_window_set_default_size(GTK_WINDOW(NativeWindow()), m_rect.w, m_rect.h + barHeight);
}

void VWindow::DestroyNativeWindow()
{
    GtkWidget* window = NativeWindow();
    if (!window)
        return;
    if (GtkMenuSystem::Shared().GetMainMenuBar() == GTK_MENU_BAR(m_menuBar))
        GtkMenuSystem::Shared().SetMainMenuBar(nullptr, nullptr);
    // The handle is emptied before the widget is destroyed, so code that runs during the
    // destruction finds no window through it. The reference taken at creation keeps the local
    // pointer valid until the unref.
    m_handle = SWindowHandle();
    m_menuBar = nullptr;
    gtk_widget_destroy(window);
    g_object_unref(window);
}

// --- Showing ---

bool VWindow::Show()
{
    GtkWidget* window = NativeWindow();
    if (!m_created || !window)
        return false;
    // The menus are built between creation and the first showing: only now is the bar's height
    // known.
    if (!gtk_widget_get_realized(window))
        SizeWindowToContent();
    gtk_window_present(GTK_WINDOW(window));
    // The report comes before m_visible is set: on the first showing IsVisible still answers false
    // inside WindowOpened, and the window must outlive the call because a member is written after
    // it.
    if (m_delegate)
        m_delegate->WindowOpened(this);
    m_visible = true;
    return true;
}

bool VWindow::Hide()
{
    GtkWidget* window = NativeWindow();
    if (!m_created || !window)
        return false;
    m_visible = false;
    gtk_widget_hide(window);
    if (m_delegate)
        m_delegate->WindowHidden(this);
    return true;
}

void VWindow::BringToFront()
{
    if (GtkWidget* window = NativeWindow(); m_created && window)
        gtk_window_present(GTK_WINDOW(window));
}

void VWindow::OrderOutAfterClose()
{
    m_visible = false;
    if (GtkWidget* window = NativeWindow())
        gtk_widget_hide(window);
}

void VWindow::ClosePopups()
{
    if (m_root) {
        CtrlFocusPanel::DismissAllIn(*m_root);
        if (auto* tooltip = dynamic_cast<IToolTipControl*>(m_root->GetToolTipControl()))
            tooltip->Hide();
    }
    if (m_menuBar)
        gtk_menu_shell_cancel(GTK_MENU_SHELL(m_menuBar));
}

// --- Geometry ---

void VWindow::CenterOnScreen()
{
    GtkWidget* window = NativeWindow();
    int x = m_rect.x;
    int y = m_rect.y;
    if (GdkRectangle screen; GetScreenFrame(window, screen)) {
        // The screen's own origin counts: on a monitor that starts at x 1920 and is 1920 wide,
        // content 800 wide goes to 1920 + 560 = 2480. Without a screen the position stays that of
        // m_rect.
        x = screen.x + static_cast<int>((screen.width - m_rect.w) * 0.5);
        y = screen.y + static_cast<int>((screen.height - m_rect.h) * 0.5);
    }
    // m_rect follows when the window reports the move.
    if (m_created && window)
        gtk_window_move(GTK_WINDOW(window), x, y);
}

void VWindow::UpdateFrameFromNative()
{
    GtkWidget* window = NativeWindow();
    if (!window) {
        m_rect = TRect<int>();
        return;
    }
    GtkWidget* content = ContentView();
    // Origin and offset add up to the content's corner: a window at (100, 80) with a menu bar 25
    // high above the content gives (100, 105). Before realisation m_rect keeps its values, while
    // the redraw below is still requested.
    if (GdkWindow* native = gtk_widget_get_window(window); native && gtk_widget_get_realized(content)) {
        int originX = 0, originY = 0;
        gdk_window_get_origin(native, &originX, &originY);
        int offsetX = 0, offsetY = 0;
        gtk_widget_translate_coordinates(content, window, 0, 0, &offsetX, &offsetY);
        GtkAllocation allocation;
        gtk_widget_get_allocation(content, &allocation);
        m_rect = TRect<int>(originX + offsetX, originY + offsetY, allocation.width, allocation.height);
    }
    gtk_widget_queue_draw(content);
    if (m_root)
        m_root->InvalidateRect(m_root->GetRect(), m_root.Get());
}

TPoint<int> VWindow::GetScreenPosition() const
{
    GtkWidget* window = NativeWindow();
    if (!m_created || !window)
        return TPoint<int>();
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    return TPoint<int>(x, y);
}

} // namespace VCtrl
