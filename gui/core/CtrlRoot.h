#pragma once

#include <map>
#include <memory>
#include <vector>

#include "foundation/text/SString.h"
#include "gui/core/CImageStore.h"
#include "gui/core/Ctrl.h"
#include "gui/core/timer/CAutoTimerCallback.h"
#include "gui/graphics/images/VImage.h"

typedef struct _cairo cairo_t;

namespace VCtrl {

class Animation;
class GraphicsContextCairo;
class IAnimationClock;
class IDragMapper;
class INativeRootView;
class IOptionMenu;
class IPopupEditBox;
class IToolTipControl;

// The top of a window's control tree, where the tree meets the window back end's view.
//
// Input: the view converts each event into a point in framework units and key flags and calls
// the root's handlers; the root hit-tests the tree, honours the mouse capture and the keyboard
// focus, tracks the control under the pointer (enter and leave), lets unhandled events climb to
// the parents, moves the focus on clicks and keeps the tooltip up to date (CtrlRootInput.cpp).
//
// Drawing: controls never draw directly; their invalidations climb to the root, which collects
// dirty rectangles and, on every timer tick, first steps its animations and then asks the view
// to redraw them. The view draws through BeginDraw, Draw for each rectangle, EndDraw
// (CtrlRootDrawing.cpp).
//
// Services for the controls of its window: the tooltip, a shared context menu, two shared
// native edit boxes (CtrlRootPopups.cpp) and the image store of the drawing cache.
//
// The tree works in framework units; the window's scale factor gives view points per unit.
// Points from the view are divided by it, redraw requests multiplied by it.
class CtrlRoot : public Ctrl, public CAutoTimerCallback {
    V_DECLARE_CLASS(CtrlRoot)

    // The root's view of its window: the scale between framework units and view points.
    class IScalingFactorDelegate {
    public:
        virtual ~IScalingFactorDelegate() = default;
        float GetScalingFactor() const { return m_scalingFactor; }
        void SetScalingFactor(float factor) { m_scalingFactor = factor; }

    private:
        float m_scalingFactor = 1.0f;
    };

    // The mouse buttons held, which GetKeyFlags adds as the mouse-button key flags (KeyFlags.h).
    // The root only stores them; the window back end may fill them.
    struct MouseButtons {
        bool left = false;
        bool right = false;
        bool middle = false;
    };
    // Modifier state the back end may keep here; the root reads only inputEnabled, which gates
    // the key events (not the mouse).
    struct KeyboardModifiers {
        bool shift = false;
        bool control = false;
        bool option = false;
        bool command = false;
        bool inputEnabled = true;
    };

    // bounds in view points, like every SetBounds of the root.
    explicit CtrlRoot(IScalingFactorDelegate* delegate = nullptr, const TRect<int>& bounds = TRect<int>(),
                      VClass* cls = nullptr);
    ~CtrlRoot() override;

    CtrlRoot* GetRoot() override { return this; }
    CtrlRoot* GetCtrlRoot() { return this; }

    // --- Input: points in window coordinates; each answers whether a control handled it ---
    bool OnMouseLButtonDown(const TPoint<int>& point, int flags) override;
    // A left press that the back end knows to be the pressInRun-th of its click run (1 for a new
    // run; a triple click's third press is 3). A double-click call is always a run's second press.
    bool OnMouseLButtonDown(const TPoint<int>& point, int flags, int pressInRun);
    bool OnMouseLButtonUp(const TPoint<int>& point, int flags) override;
    bool OnMouseRButtonDown(const TPoint<int>& point, int flags) override;
    bool OnMouseRButtonUp(const TPoint<int>& point, int flags) override;
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int flags) override;
    bool OnMouseMove(const TPoint<int>& point, int flags) override;
    bool OnMouseWheel(const TPoint<int>& point, int flags, float delta) override;
    bool OnKeyDown(int key, int flags) override;
    bool OnKeyUp(int key, int flags) override;
    bool OnModifiersChanged(int flags) override;
    bool OnCharacter(int character) override;

    // The control that gets a mouse event at point (root coordinates): the deepest one under
    // the point reached through enabled children whose mouse-event mask has a bit of eventMask;
    // the root itself when none.
    Ctrl* FindControlAtPoint(const TPoint<int>& point, uint64_t eventMask);

    // --- Capture, focus, hover ---
    virtual Ctrl* GetMouseCapture() const { return m_mouseCapture.Get(); }
    virtual Ctrl* GetFocus() const { return m_focus.Get(); }
    // Replaces the capture (null clears it); no event.
    virtual void SetMouseCapture(Ctrl* control);
    // Nothing when control already has the focus; otherwise it takes it and, when not null,
    // gets eFocusGained. The control that loses the focus gets no event.
    virtual void SetFocus(Ctrl* control);
    Ctrl* GetHoveredControl() const { return m_hoveringSelf ? const_cast<CtrlRoot*>(this) : m_hovered.Get(); }
    // Called by the tree for every control that leaves it: drops the hovered control, the
    // capture, the focus and the tooltip when that control holds them. Descendants are reported
    // one by one; only the control itself is compared.
    virtual void OnChildRemoved(Ctrl* control);
    // Hides the child's tooltip, removes it as every control does (which reports it) and
    // repaints the whole root.
    bool RemoveChild(Ctrl* child) override;

    // --- Key state and points ---
    // The modifier keys held now (from the back end) with the mouse-button flags.
    virtual int GetKeyFlags();
    MouseButtons& GetMouseButtons() { return m_mouseButtons; }
    const MouseButtons& GetMouseButtons() const { return m_mouseButtons; }
    KeyboardModifiers& GetKeyboardModifiers() { return m_keyboard; }
    const KeyboardModifiers& GetKeyboardModifiers() const { return m_keyboard; }
    virtual void SetInputEnabled(bool enabled) { m_keyboard.inputEnabled = enabled; }
    bool IsInputEnabled() const { return m_keyboard.inputEnabled; }
    // The raw window points of the last left press and the last move.
    const TPoint<int>& GetLastMouseDownPoint(Ctrl* asker) override { return m_lastLeftPressPoint; }
    virtual const TPoint<int>& GetLastMouseMovePoint() const { return m_lastMovePoint; }
    // Root coordinates of the last button event routed to the tree.
    const TPoint<int>& GetLastButtonPoint() const { return m_lastButtonPoint; }
    // Subtracted from every incoming mouse point; the getter answers (x, −y).
    virtual void SetOriginOffset(const TPoint<int>& offset) { m_originOffset = offset; }
    virtual TPoint<int> GetOriginOffset() const { return TPoint<int>(m_originOffset.x, -m_originOffset.y); }

    // --- Drag and drop ---
    // The back end's drag mapper of this root; null when no back end registered one.
    virtual IDragMapper* GetDragMapper() { return m_dragMapper.get(); }
    // False for a null item or without a drag mapper. Otherwise arms the drag, releases the
    // capture when the mapper took no object, and answers true.
    bool BeginDrag(ICtrlDragSource* source, VObject* item) override;

    // --- Scale ---
    IScalingFactorDelegate* GetScalingDelegate() const { return m_delegate; }
    // View points per framework unit: the delegate's, 1 without one.
    float GetScalingFactor() const;
    bool HasFractionalScale() const;
    bool HasIntegralScale() const;

    // --- The native view ---
    // Makes the back end's view for this root inside parentView with that frame (view points);
    // nothing without a registered view factory.
    void AttachToNativeView(void* parentView, int x, int y, int width, int height);
    // Lets go of the popup edit boxes and the view, and detaches the tooltip.
    void ReleaseNativeViews();
    INativeRootView* GetNativeView() const { return m_nativeView.get(); }
    // In view points: moves the view and repaints it whole, then sizes the root to the frame
    // divided by the scale, rounded up. Every SetBounds of the root comes here.
    virtual void SetNativeFrame(int x, int y, int width, int height);
    void SetBounds(int x, int y, int w, int h) override;
    void SetBounds(const TPoint<int>& position, const TSize<int>& size) override;
    void SetBounds(const TRect<int>& rect) override;

    // --- Invalidation and drawing ---
    // The whole root.
    void Invalidate() override;
    using Ctrl::InvalidateRect;
    // Collects a dirty rectangle in root coordinates; source is not used.
    void InvalidateRect(int x, int y, int w, int h, Ctrl* source) override;
    const std::vector<TRect<int>>& GetDirtyRects() const { return m_dirtyRects; }
    // Steps the animations, then asks the view to redraw the collected rectangles (kept while
    // there is no view). The root's timer work, every tick.
    void FlushInvalidRects();
    void OnTimer() override { FlushInvalidRects(); }
    // The drawing bracket of a system redraw: port is the target the view draws on, size the
    // root's size and dirtyRect the area to draw, both in root units. Nothing without a port.
    void BeginDraw(cairo_t* port, const TSize<int>& size, const TRect<int>& dirtyRect);
    // One rectangle of a redraw (the context's dirty rectangle, set by the view): clipped to
    // it, filled with the root style's "colFill" (StandardControlBackground by default), then
    // the children.
    void Draw(GraphicsContext& gc) override;
    void EndDraw();
    // The root's drawing context: made at the first BeginDraw with a port, null before.
    GraphicsContextCairo* GetGraphicsContext() const { return m_context.get(); }

    // --- Animations ---
    void AddAnimation(std::shared_ptr<Animation> animation);
    // Takes the animation out of the list without telling it.
    void RemoveAnimation(const std::shared_ptr<Animation>& animation);
    // Steps every animation in the list by the time since the last call, then drops the
    // finished ones. The first call only starts the clock when it is not running.
    void StepAnimations();
    size_t GetAnimationCount() const { return m_animations.size(); }
    // Replaces the clock (running from construction on the monotonic clock).
    void SetAnimationClock(std::unique_ptr<IAnimationClock> clock);

    // --- Tooltips ---
    // The tooltip control of this root: a control that implements IToolTipControl (another
    // control is refused). Setting null hides the current one first.
    void SetToolTipControl(VObjectRef<Ctrl> tooltip);
    Ctrl* GetToolTipControl() const { return m_toolTip.Get(); }
    // Asks control's tooltip provider, else its tooltip function, for the tooltip of an event
    // of type at point (control coordinates), and shows the answer.
    void UpdateToolTip(Ctrl* control, int type, const TPoint<int>& point, int flags);
    // Shows text for the hovered control, or hides the tooltip: for an empty or blank text, or
    // when the capturing control or control refuses tooltips.
    virtual void ShowToolTip(const VString& text, Ctrl* control, bool immediately, unsigned position);
    // Asks again for the focus control (a double click at the last button point) while the
    // tooltip shows.
    void UpdateFocusToolTip();
    bool IsToolTipOwner(Ctrl* control) const;
    const VString& GetToolTipText() const { return m_toolTipText; }
    const TRect<int>& GetToolTipAnchor() const { return m_toolTipAnchor; }

    // --- The shared context menu and edit boxes (made by class name) ---
    // The root's option menu, made when create is set and there is none; null without one.
    // Every caller gets it in a known state: given style applied, closed when closeIfOpen,
    // emptied when removeItems, flat item texts, rounded frame, no listeners or handlers.
    VObjectRef<Ctrl> GetContextMenu(bool create, bool closeIfOpen, bool removeItems, VObjectRef<CtrlStyle> style);
    // The normal or the password edit box, made at first use; its listeners and handlers are
    // cleared on every call. Null when the class is not registered.
    VObjectRef<Ctrl> GetPopupEditBox(bool password);
    void EndPopupEdit(bool password);
    // Whether that box's native box is hidden; false when the box does not exist.
    bool IsPopupEditHidden(bool password) const;
    // Whether that box has been made.
    bool HasPopupEditBox(bool password) const { return FindPopupEditBox(password) != nullptr; }
    void SetPopupEditRect(bool password, const TRect<int>& rect);

    // --- The image store of the drawing cache: keys to images, ordered by key ---
    // The store keeps within a budget of bytes (GetImageStoreBudget), the least recently used
    // images going first (see CImageStore): whoever needs a dropped image makes it again.
    // A window full of cached controls shows about one window-sized bitmap per layer it paints:
    // a cached page under cached controls under their cached captions is three deep, and each
    // control keeps its other looks (pressed, hovered, on) beside the one shown. Eight window
    // areas hold all of that with room to spare, so a window's own cached controls stay cached;
    // a small window (a dialog) still keeps what one large control needs.
    static constexpr size_t kImageStoreWindowAreas = 8;
    static constexpr size_t kSmallestImageStoreBudget = size_t{32} << 20;
    // Inserts or replaces the image under key, as used now. Owner, when key begins with it, is
    // the drawing-cache key of the control the image belongs to: one control's images take at
    // most a quarter of the budget, its own least recently used going first.
    void SetCachedImage(const VFoundation::SString& key, VObjectRef<VImage> image,
                        const VFoundation::SString& owner = VFoundation::SString());
    virtual void RemoveCachedImage(const VFoundation::SString& key);
    // Erases every key that begins with prefix (case-sensitive).
    virtual void RemoveCachedImagesWithPrefix(const VFoundation::SString& prefix);
    // For each key in order: its image (now used), or null for an empty or unknown key.
    std::vector<VObjectRef<VImage>> GetCachedImages(const std::vector<VFoundation::SString>& keys);
    // Every image, in key order.
    std::vector<VObjectRef<VImage>> GetAllCachedImages() const;
    // The bytes of the stored images' pixels.
    size_t GetCachedImageBytes() const;
    // Eight window areas of bitmaps at the cache's scale, and never less than the smallest budget.
    size_t GetImageStoreBudget() const;
    // The largest layer the cache keeps: an eighth of the budget, at least one whole window. A
    // larger layer (a control larger than the window) is drawn live, clipped to what shows.
    size_t GetLargestCachedLayerBytes() const { return GetImageStoreBudget() / 8; }

protected:
    // The move handler's: the control under the pointer.
    // The root itself is remembered by a flag, never by a reference: holding itself would keep it
    // alive after its window let go of it.
    void SetHoveredControl(Ctrl* control)
    {
        m_hoveringSelf = control == this;
        m_hovered = m_hoveringSelf ? nullptr : control;
    }

private:
    TPoint<int> ToRootPoint(const TPoint<int>& windowPoint) const;
    bool IsInside(const TPoint<int>& rootPoint) const;
    // The capturing control, unless the root holds the capture itself (or none does).
    Ctrl* GetForeignCapture() const;
    bool DispatchMouseButton(CtrlEvent::eEventID type, Ctrl* target, const TPoint<int>& rootPoint, int flags);
    bool DispatchKey(const std::function<bool(Ctrl&)>& handler);
    // Notes the control a press reaches; answers whether the press is a later one of a click run
    // that must act on nothing (see Ctrl::SetOneActionPerClickRun).
    bool HoldsBackPress(int pressInRun, Ctrl* target);
    void UpdateHover(const TPoint<int>& rootPoint, int flags, bool& toolTipTouched);
    void HideToolTip();
    IToolTipControl* GetToolTip() const { return m_toolTipInterface; }
    IPopupEditBox* FindPopupEditBox(bool password) const;
    VObjectRef<Ctrl>& PopupEditBoxSlot(bool password) { return password ? m_passwordEditBox : m_editBox; }
    void ReleaseContextMenu();
    void ClearImageStore() { m_imageStore.Clear(); }

    IScalingFactorDelegate* m_delegate;
    std::unique_ptr<GraphicsContextCairo> m_context;
    VObjectRef<Ctrl> m_toolTip;
    IToolTipControl* m_toolTipInterface = nullptr;
    VString m_toolTipText;
    TRect<int> m_toolTipAnchor;
    VObjectRef<Ctrl> m_mouseCapture;
    VObjectRef<Ctrl> m_focus;
    VObjectRef<Ctrl> m_hovered;
    bool m_hoveringSelf = false;
    std::unique_ptr<IDragMapper> m_dragMapper;
    VObjectRef<Ctrl> m_contextMenu;
    VObjectRef<Ctrl> m_editBox;
    VObjectRef<Ctrl> m_passwordEditBox;
    // The control the current click run began on (dropped when it leaves the tree), whether that
    // control acts once per run, and whether the release of the last press belongs to a press held
    // back.
    VObjectRef<Ctrl> m_clickRunStart;
    bool m_clickRunActsOnce = false;
    bool m_holdingBackRelease = false;
    TPoint<int> m_lastButtonPoint;
    TPoint<int> m_lastLeftPressPoint;
    TPoint<int> m_lastMovePoint;
    TPoint<int> m_originOffset;
    MouseButtons m_mouseButtons;
    KeyboardModifiers m_keyboard;
    std::unique_ptr<IAnimationClock> m_animationClock;
    std::vector<std::shared_ptr<Animation>> m_animations;
    std::vector<TRect<int>> m_dirtyRects;
    CImageStore m_imageStore;
    std::unique_ptr<INativeRootView> m_nativeView;
};

} // namespace VCtrl
