#include "gui/gtk/RootView.h"

#include "gui/core/CtrlRoot.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/gtk/CallbackGuard.h"
#include "gui/gtk/ClickRuns.h"
#include "gui/gtk/CursorTarget.h"
#include "gui/gtk/DialogParent.h"
#include "gui/gtk/InputDelivery.h"
#include "gui/gtk/NativeDragging.h"
#include "gui/gtk/RedrawRects.h"

namespace VCtrl {

using VFoundation::VObjectRef;

namespace {

constexpr int kInputEvents = GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                             GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                             GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK;

Pellucor_RootView* ViewOf(gpointer self) { return static_cast<Pellucor_RootView*>(self); }

// The root's drawing bracket around the target's own saved state, closed however the drawing
// ends: the root's context must never stay bound to a target GTK has let go of.
class DrawBracket {
public:
    DrawBracket(CtrlRoot& root, cairo_t* cr, const TRect<int>& area) : m_root(root), m_cr(cr)
    {
        cairo_save(m_cr);
        m_root.BeginDraw(m_cr, TSize<int>(m_root.GetWidth(), m_root.GetHeight()), area);
    }
    ~DrawBracket()
    {
        m_root.EndDraw();
        cairo_restore(m_cr);
    }
    DrawBracket(const DrawBracket&) = delete;
    DrawBracket& operator=(const DrawBracket&) = delete;

private:
    CtrlRoot& m_root;
    cairo_t* m_cr;
};

} // namespace

Pellucor_RootView::Pellucor_RootView(VObjectRef<CtrlRoot>& root, const TRect<int>& frame)
    : m_rootCtrl(root),
      m_area(gtk_drawing_area_new()),
      m_liveResize([this](bool inLiveResize) {
          if (VObjectRef<CtrlRoot> held = m_rootCtrl)
              GuardCallback("root view, live resize", [&] { held->SetInLiveResize(inLiveResize); });
      }),
      m_frame(frame)
{
    g_object_ref_sink(m_area);
    // A click run crosses the application's windows: its presses are counted before any window
    // (this one, a box, a chooser) gets them.
    WatchApplicationClickRuns();
    gtk_widget_add_events(m_area, kInputEvents);
    // The view is its window's key view: it holds the keyboard focus whenever no edit box does.
    gtk_widget_set_can_focus(m_area, TRUE);
    gtk_widget_set_hexpand(m_area, TRUE);
    gtk_widget_set_vexpand(m_area, TRUE);
    g_signal_connect(m_area, "draw", G_CALLBACK(&Pellucor_RootView::OnDraw), this);
    g_signal_connect(m_area, "button-press-event", G_CALLBACK(&Pellucor_RootView::OnButtonPress), this);
    g_signal_connect(m_area, "button-release-event", G_CALLBACK(&Pellucor_RootView::OnButtonRelease), this);
    g_signal_connect(m_area, "motion-notify-event", G_CALLBACK(&Pellucor_RootView::OnMotion), this);
    g_signal_connect(m_area, "enter-notify-event", G_CALLBACK(&Pellucor_RootView::OnCrossing), this);
    g_signal_connect(m_area, "leave-notify-event", G_CALLBACK(&Pellucor_RootView::OnCrossing), this);
    g_signal_connect(m_area, "scroll-event", G_CALLBACK(&Pellucor_RootView::OnScroll), this);
    g_signal_connect(m_area, "realize", G_CALLBACK(&Pellucor_RootView::OnRealize), this);
    g_signal_connect(m_area, "size-allocate", G_CALLBACK(&Pellucor_RootView::OnSizeAllocate), this);
    // Files and texts dragged in from other programs, and files dragged out of the window, go
    // through the root's drag mapper.
    InstallDropTarget(m_area, m_rootCtrl.Get());
    InstallFileDragSource(m_area, m_rootCtrl.Get());
    gtk_widget_show(m_area);
}

Pellucor_RootView::~Pellucor_RootView()
{
    ClearRootControl();
    RemoveFromParent();
    g_signal_handlers_disconnect_by_data(m_area, this);
    if (GdkWindow* window = gtk_widget_get_window(m_area);
        window && GdkWindowCursorTarget::Shared().GetWindow() == window)
        GdkWindowCursorTarget::Shared().SetWindow(nullptr);
    gtk_widget_destroy(m_area);
    g_object_unref(m_area);
}

void Pellucor_RootView::AttachTo(GtkOverlay* parent)
{
    RemoveFromParent();
    if (!parent)
        return;
    gtk_container_add(GTK_CONTAINER(parent), m_area);
    ListenToWindowKeys(gtk_widget_get_toplevel(m_area));
    gtk_widget_grab_focus(m_area);
}

void Pellucor_RootView::ClearRootControl()
{
    m_liveResize.Cancel();
    if (m_rootCtrl)
        UninstallDropTarget(m_area);
    m_rootCtrl.Reset();
}

void Pellucor_RootView::RemoveFromParent()
{
    StopListeningToWindowKeys();
    if (GtkWidget* parent = gtk_widget_get_parent(m_area))
        gtk_container_remove(GTK_CONTAINER(parent), m_area);
}

GtkOverlay* Pellucor_RootView::GetParentOverlay() const
{
    GtkWidget* parent = gtk_widget_get_parent(m_area);
    return parent && GTK_IS_OVERLAY(parent) ? GTK_OVERLAY(parent) : nullptr;
}

void Pellucor_RootView::SetNeedsDisplayInRect(const TRect<int>& rect)
{
    gtk_widget_queue_draw_area(m_area, rect.x, rect.y, rect.w, rect.h);
}

void Pellucor_RootView::SetNeedsDisplay() { gtk_widget_queue_draw(m_area); }

void Pellucor_RootView::SetFrame(const TRect<int>& frame) { m_frame = frame; }

// --- Drawing ---

gboolean Pellucor_RootView::OnDraw(GtkWidget*, cairo_t* cr, gpointer self)
{
    Pellucor_RootView* view = ViewOf(self);
    if (!view->m_rootCtrl || !cr)
        return FALSE;
    return GuardCallback("root view, drawing", TRUE, [&] {
        view->Draw(cr);
        return TRUE;
    });
}

void Pellucor_RootView::Draw(cairo_t* cr)
{
    const VObjectRef<CtrlRoot> root = m_rootCtrl;
    const float scale = root->GetScalingFactor();
    // Read before the bracket scales the context.
    const TRect<int> area = RedrawAreaOfClip(cr, scale);
    const std::vector<TRect<int>> rects = RedrawRectsOfClip(cr, scale);
    DrawBracket bracket(*root, cr, area);
    GraphicsContextCairo* gc = root->GetGraphicsContext();
    if (!gc)
        return;
    for (const TRect<int>& rect : rects) {
        ClipRectContext clip(gc, rect);
        gc->SetDirtyRect(rect);
        gc->SetLocalDirtyRect(rect);
        root->Draw(*gc);
    }
}

// --- Input ---

void Pellucor_RootView::Deliver(const MouseCall& call)
{
    // The call may end this view (a handler closing the window): nothing of it is touched after.
    const VObjectRef<CtrlRoot> root = m_rootCtrl;
    const DialogParentScope asking(ToplevelWindow());
    GuardCallback("root view, pointer", [&] { DeliverMouseCall(*root, call); });
}

gboolean Pellucor_RootView::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self)
{
    Pellucor_RootView* view = ViewOf(self);
    if (!view->m_rootCtrl)
        return FALSE;
    // A click gives the view the keyboard back (from an edit box, for one). GDK's own double- and
    // triple-press events follow a press that was already delivered, and that press may have
    // opened an edit box (an edit on double-click): taking the keyboard then would end the edit
    // the moment it began.
    if (event->type == GDK_BUTTON_PRESS && !gtk_widget_has_focus(widget))
        gtk_widget_grab_focus(widget);
    view->Deliver(view->m_pointer.ButtonPress(*event, view->m_rootCtrl->GetScalingFactor()));
    return TRUE;
}

gboolean Pellucor_RootView::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self)
{
    Pellucor_RootView* view = ViewOf(self);
    if (!view->m_rootCtrl)
        return FALSE;
    view->Deliver(view->m_pointer.ButtonRelease(*event, view->m_rootCtrl->GetScalingFactor()));
    return TRUE;
}

gboolean Pellucor_RootView::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self)
{
    Pellucor_RootView* view = ViewOf(self);
    if (!view->m_rootCtrl)
        return FALSE;
    view->Deliver(view->m_pointer.Motion(*event, view->m_rootCtrl->GetScalingFactor()));
    return TRUE;
}

gboolean Pellucor_RootView::OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self)
{
    Pellucor_RootView* view = ViewOf(self);
    if (event->type == GDK_ENTER_NOTIFY)
        view->BecomeCursorTarget();
    if (!view->m_rootCtrl)
        return FALSE;
    view->Deliver(view->m_pointer.Crossing(*event, view->m_rootCtrl->GetScalingFactor()));
    return TRUE;
}

gboolean Pellucor_RootView::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self)
{
    Pellucor_RootView* view = ViewOf(self);
    if (!view->m_rootCtrl)
        return FALSE;
    view->Deliver(view->m_pointer.Scroll(*event, view->m_rootCtrl->GetScalingFactor()));
    return TRUE;
}

gboolean Pellucor_RootView::OnWindowKey(GtkWidget* window, GdkEventKey* event, gpointer self)
{
    Pellucor_RootView* view = ViewOf(self);
    const VObjectRef<CtrlRoot> root = view->m_rootCtrl;
    if (!root)
        return FALSE;
    // Keys belong to the widget that has the focus when it is not this view (an edit box).
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (focus && focus != view->m_area)
        return FALSE;
    // A key nobody takes goes on to GTK: menu accelerators, then the focus widget.
    const DialogParentScope asking(GTK_WINDOW(window));
    return GuardCallback("root view, keys", FALSE,
                         [&] { return DeliverKeyCall(*root, TranslateKey(*event)) ? TRUE : FALSE; });
}

void Pellucor_RootView::ListenToWindowKeys(GtkWidget* toplevel)
{
    StopListeningToWindowKeys();
    if (!toplevel || !GTK_IS_WINDOW(toplevel))
        return;
    m_keyWindow = toplevel;
    g_object_add_weak_pointer(G_OBJECT(m_keyWindow), reinterpret_cast<gpointer*>(&m_keyWindow));
    m_keyPressHandler =
        g_signal_connect(m_keyWindow, "key-press-event", G_CALLBACK(&Pellucor_RootView::OnWindowKey), this);
    m_keyReleaseHandler =
        g_signal_connect(m_keyWindow, "key-release-event", G_CALLBACK(&Pellucor_RootView::OnWindowKey), this);
}

void Pellucor_RootView::StopListeningToWindowKeys()
{
    if (m_keyWindow) {
        g_signal_handler_disconnect(m_keyWindow, m_keyPressHandler);
        g_signal_handler_disconnect(m_keyWindow, m_keyReleaseHandler);
        g_object_remove_weak_pointer(G_OBJECT(m_keyWindow), reinterpret_cast<gpointer*>(&m_keyWindow));
    }
    m_keyWindow = nullptr;
    m_keyPressHandler = 0;
    m_keyReleaseHandler = 0;
}

// --- Window life ---

GtkWindow* Pellucor_RootView::ToplevelWindow() const
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(m_area);
    return gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

void Pellucor_RootView::BecomeCursorTarget()
{
    if (GdkWindow* window = gtk_widget_get_window(m_area))
        GdkWindowCursorTarget::Shared().SetWindow(window);
}

void Pellucor_RootView::OnRealize(GtkWidget*, gpointer self) { ViewOf(self)->BecomeCursorTarget(); }

void Pellucor_RootView::OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self)
{
    Pellucor_RootView* view = ViewOf(self);
    const TSize<int> size(allocation->width, allocation->height);
    const bool changed = view->m_allocatedSize.w >= 0 && !(size == view->m_allocatedSize);
    view->m_allocatedSize = size;
    if (changed && view->m_rootCtrl)
        view->m_liveResize.SizeChanged();
}

// --- Bridges and factory ---

std::unique_ptr<INativeRootView> GtkRootViewFactory::CreateRootView(CtrlRoot& root, void* parentView,
                                                                    const TRect<int>& frame)
{
    VObjectRef<CtrlRoot> held(&root);
    auto* view = dynamic_cast<Pellucor_RootView*>(static_cast<NativeObject*>(CocoaCreateRootView(held, frame)));
    std::unique_ptr<INativeRootView> owned(view);
    if (view && parentView && GTK_IS_OVERLAY(parentView))
        view->AttachTo(GTK_OVERLAY(parentView));
    return owned;
}

} // namespace VCtrl
