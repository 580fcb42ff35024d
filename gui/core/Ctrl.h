#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/VString.h"
#include "gui/core/CtrlEvent.h"
#include "gui/core/animation/Animation.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/Geometry.h"
#include "gui/graphics/drawing/IDrawnControl.h"

namespace VFoundation {
class SerializationNode;
}

namespace VCtrl {

using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;
using VFoundation::VString;

class CToolTipProviderRequest;
class CtrlRoot;
class GraphicsContext;
class ICtrlDragSource;
class ICtrlListener;
class ICtrlToolTipProvider;
class VMouseCursor;

// The base of every control. A window's content is a tree of controls under one CtrlRoot: each
// control holds its children through a reference-counting array and knows its parent by a plain
// back pointer. Controls raise CtrlEvents to one handler per event type and to their listeners.
//
// Where the bodies are (each section below names its file):
//   Ctrl.cpp              life cycle, copy and clone
//   CtrlEvents.cpp        input defaults, capture and focus, drag and drop, events and listeners
//   CtrlDrawing.cpp       painting the children and the body
//   CtrlGeometry.cpp      invalidation, geometry, what the drawing scopes read
//   CtrlTree.cpp          the tree and its notifications; the child walk
//   CtrlState.cpp         identity and flags, style assignment and the renderer
//   CtrlStyleAccess.cpp   the style in force, per-control style settings, the painters' reads
//   CtrlDrawingCache.cpp  the drawing cache's keys and their release
//   CtrlLayout.cpp        anchors and the layout of children (CtrlAnchorNames.cpp: the names)
//   CtrlSkin.cpp          the skin form
//   CtrlSearch.cpp        searches, and FindControl and FindChildControl below the class
class Ctrl : public VFoundation::VCopyableObject, public IDrawnControl {
    V_DECLARE_CLASS(Ctrl)

    using Children = VFoundation::VObjectArrayTmpl<Ctrl>;
    using EventHandler = std::function<void(const CtrlEvent&)>;
    using ToolTipFunction =
        std::function<void(const CToolTipProviderRequest*, VString& text, TRect<int>& anchor, unsigned& position)>;

    // One attached listener; the low 32 bits of the mask are compared with event types.
    struct CtrlListener {
        ICtrlListener* listener = nullptr;
        uint64_t mask = 0;
    };

    // The anchor rule of one edge (edges in the order Top, Left, Bottom, Right).
    struct AxisResizeInfo {
        int32_t mode = 0;
        float value = 0.0f;
    };
    using Anchors = std::array<AxisResizeInfo, 4>;

    // --- Life cycle, copy and clone (Ctrl.cpp) ---
    // Every control class passes its own class record; either argument may be null.
    explicit Ctrl(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~Ctrl() override;
    Ctrl(const Ctrl&) = delete;
    Ctrl& operator=(const Ctrl&) = delete;

    // A new plain control with no style, made without the class registry.
    static VObjectRef<Ctrl> New();

    // Copies the copyable state of source and replaces the children by clones of the source's
    // non-transient children. Listeners, handlers and the parent are not copied.
    void CopyFrom(const Ctrl& source);
    // A new control of this control's own class (through its class record) holding a copy.
    VObjectRef<VFoundation::VCopyableObject> Clone() const override;

    // --- Input defaults (CtrlEvents.cpp): each raises its event and answers whether it handled it ---
    virtual bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers);
    virtual bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers);
    virtual bool OnMouseRButtonDown(const TPoint<int>& point, int modifiers);
    virtual bool OnMouseRButtonUp(const TPoint<int>& point, int modifiers);
    virtual bool OnMouseMove(const TPoint<int>& point, int modifiers);
    virtual bool OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers);
    virtual bool OnMouseEnter();
    virtual bool OnMouseLeave();
    virtual bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta);
    virtual bool OnKeyDown(int key, int modifiers);
    virtual bool OnKeyUp(int key, int modifiers);
    virtual bool OnModifiersChanged(int modifiers);
    virtual bool OnCharacter(int character);

    // --- Drawing (CtrlDrawing.cpp): a parent paints each child through the child's renderer ---
    // Paints the control in its own coordinates. The base paints only its children; a drawn
    // control paints itself and then, usually, its children.
    virtual void Draw(GraphicsContext& gc);
    // One layer of the control's look, for controls that split it (a panel's background is
    // layer 0, its children layer 1) so that the cached renderer can keep a layer as a bitmap.
    // Nothing here.
    virtual void DrawLayer(GraphicsContext& gc, int layer) {}
    // Paints the visible children in array order, each inside a ChildDrawContext and through
    // its renderer (Render when enabled, RenderDisabled when not). Children that miss the dirty
    // area are skipped unless the whole control is being redrawn. Nothing when hidden.
    void DrawChildren(GraphicsContext& gc);
    // The body painter with two colour attributes of the effective style (e.g. kColFill and
    // kColBorder): see DrawBackgroundWithColours.
    void DrawBackground(GraphicsContext& gc, int fillIndex, int borderIndex, bool shadow);
    // Fills the control's shape (rectangle, circle, rounded or partly rounded rectangle, as the
    // style's corners and radius say) and strokes its border inside it when the style sets
    // "optDrawBorder" true with a border width. With kCastShadow the fill casts the style's drop
    // shadow; the border never does.
    void DrawBackgroundWithColours(GraphicsContext& gc, const SColour& fill, const SColour& border, bool shadow);
    static constexpr bool kCastShadow = true;
    static constexpr bool kNoShadow = false;
    // Orders the children by zorder, lower first (painted underneath and first in every walk);
    // null entries first; equal zorders keep their order. kRecursive sorts every level below.
    void SortChildrenByZOrder(bool recursive);
    static constexpr bool kRecursive = true;
    static constexpr bool kThisLevel = false;

    // --- Invalidation (CtrlGeometry.cpp): a control asks for repainting and never draws directly ---
    virtual void Invalidate();
    virtual void InvalidateRect(const TRect<int>& rect, Ctrl* source);
    virtual void InvalidateRect(int x, int y, int w, int h, Ctrl* source);

    // --- Geometry (CtrlGeometry.cpp; SetBoundsAnimated in CtrlLayout.cpp) ---
    // The central setter: drops the drawing cache and lays out the children when the size
    // changes, repaints the union of the old and new paint rectangles in the parent, and sends
    // eResized when the size changed.
    virtual void SetBounds(int x, int y, int w, int h);
    virtual void SetBounds(const TPoint<int>& position, const TSize<int>& size);
    virtual void SetBounds(const TRect<int>& rect);
    void SetWidth(int w) { SetBounds(m_bounds.x, m_bounds.y, w, m_bounds.h); }
    void SetHeight(int h) { SetBounds(m_bounds.x, m_bounds.y, m_bounds.w, h); }
    // Moves without repainting or eResized, then lays out the children (with no growth).
    void SetPositionForLayout(int x, int y);
    // The area the control paints: its bounds, grown by its style's drop shadow when
    // shadowInPaintRect is set; in the parent's, the root's or its own coordinates.
    virtual TRect<int> GetPaintRect();
    virtual TRect<int> GetPaintRectInRoot();
    virtual TRect<int> GetLocalPaintRect();
    // point in the control's own coordinates; the right and bottom edges are outside, and a
    // disabled control is never hit.
    virtual bool HitTest(const TPoint<int>& point);
    const TRect<int>& GetRect() const { return m_bounds; }
    TPoint<int> GetPosition() const { return m_bounds.GetOrigin(); }
    TSize<int> GetSize() const { return m_bounds.GetSize(); }
    int GetX() const { return m_bounds.x; }
    int GetY() const { return m_bounds.y; }
    int GetWidth() const { return m_bounds.w; }
    int GetHeight() const { return m_bounds.h; }
    int GetRight() const { return m_bounds.Right(); }
    int GetBottom() const { return m_bounds.Bottom(); }
    TRect<int> GetLocalRect() const { return TRect<int>(0, 0, m_bounds.w, m_bounds.h); }
    // With kPixelAlign, aligned to half pixels so that one-pixel lines are crisp.
    static constexpr bool kPixelAlign = true;
    static constexpr bool kExact = false;
    TRect<float> GetLocalRectF(bool pixelAlign) const;
    // The position in the topmost ancestor's coordinates (that ancestor's own position included).
    TPoint<int> GetAbsolutePosition() const;
    TRect<int> GetAbsoluteRect() const;
    TRect<int> GetAbsoluteBounds() const { return GetAbsoluteRect(); }
    // A point in root coordinates made local to this control.
    TPoint<int> RootToLocal(const TPoint<int>& point) const;
    bool GetShadowInPaintRect() const { return m_shadowInPaintRect; }
    void SetShadowInPaintRect(bool include) { m_shadowInPaintRect = include; }
    // Stores the flag and sends eLiveResize; the window back end calls it when a live resize of
    // the window starts and ends.
    void SetInLiveResize(bool inLiveResize);
    bool IsInLiveResize() const { return m_inLiveResize; }
    // The shadow attributes of the effective style (the class default searched along the bases).
    ShadowAttributes GetShadowAttributes() const;

    // --- What the drawing scopes read (IDrawnControl; CtrlGeometry.cpp) ---
    TRect<int> GetDrawnBounds() const override { return m_bounds; }
    TRect<int> GetDrawnPaintRect() const override;
    float GetDrawnAlpha() const override;
    bool GetDrawnClipsChildren() const override { return m_clipChildren; }
    ShadowAttributes GetDrawnShadow() const override { return GetShadowAttributes(); }

    // --- Tree (CtrlTree.cpp) ---
    // Moves child here, from a former parent too; false for null, for a child already in this
    // control's array and for a child that would become its own ancestor.
    virtual bool AddChild(Ctrl* child);
    virtual bool RemoveChild(Ctrl* child);
    virtual bool RemoveAllChildren();
    virtual void OnAddedToRoot();
    virtual void OnRemovingFromRoot();
    virtual void OnRemovedFromRoot();
    virtual bool SetParent(Ctrl* parent);
    virtual bool IsChildOf(Ctrl* control);
    virtual bool IsDescendantOf(Ctrl* control);
    virtual bool Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener);
    virtual CtrlRoot* GetRoot();
    virtual Children* GetChildren() { return m_children.Get(); }
    virtual const Children* GetChildren() const { return m_children.Get(); }
    Ctrl* GetParent() const { return m_parent; }
    int GetChildCount() const;
    Ctrl* GetChildAt(int index) const;
    // Array only: appends child unless it is already there; no parent link, no notification.
    virtual bool InsertChild(Ctrl* child);
    // Array only: takes child out with invalidation of its area and the root's notice.
    virtual bool DetachChild(Ctrl* child);
    // Sets child's parent field with the root notifications; arrays untouched.
    static void SetParentLink(Ctrl* child, Ctrl* parent);
    // Tells the root about every descendant, deepest first; not about this control itself.
    void ReportRemovedDescendants();

    // --- Identity and flags (CtrlState.cpp; ForwardToParent in CtrlTree.cpp) ---
    virtual void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    virtual bool CanShowToolTip() { return true; }
    // Answers the topmost ancestor (this control without a parent).
    virtual Ctrl* ForwardToParent(Ctrl* from);
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    virtual void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    virtual void SetVisibleAndEnabled(bool value);
    bool IsVisibleInHierarchy() const;
    virtual void SetTakesFocusOnClick(bool takesFocus) { m_takesFocusOnClick = takesFocus; }
    bool GetTakesFocusOnClick() const { return m_takesFocusOnClick; }
    // For a control that starts something (a program, a window, the browser or the file manager,
    // a removal, a request): a double or triple click on it acts once. The root gives the later
    // presses of a click run begun on it to no control, and none of a run begun elsewhere to it:
    // the first press may have changed what lies under the pointer. Off, each press acts, as a
    // toggle's or a stepper's must.
    void SetOneActionPerClickRun(bool once) { m_oneActionPerClickRun = once; }
    bool HasOneActionPerClickRun() const { return m_oneActionPerClickRun; }
    virtual void SetTransient(bool transient) { m_transient = transient; }
    bool IsTransient() const { return m_transient; }
    virtual float GetAlpha() { return m_alpha; }
    virtual void SetAlpha(float alpha) { m_alpha = alpha; }
    virtual void SetName(const char* name);
    virtual void SetDisplayName(const char* text);
    virtual const VString& GetName() const { return m_name; }
    virtual const VString& GetDisplayName() const { return m_displayName; }
    virtual const TPoint<int>& GetLastMouseDownPoint(Ctrl* asker);
    int16_t GetZOrder() const { return m_zorder; }
    void SetZOrder(int16_t zorder) { m_zorder = zorder; }
    uint64_t GetMouseEventMask() const { return m_mouseEventMask; }
    // The mouse events the root routes to this control (CtrlEvent bits); a control without an
    // event's bit is passed over by the hit test and its parent gets the event.
    void SetMouseEventMask(uint64_t mask) { m_mouseEventMask = mask; }
    bool GetAcceptsDrops() const { return m_acceptsDrops; }
    const Anchors& GetAxisResizeInfo() const { return m_anchors; }
    // Replaces the four anchor rules; they act from the parent's next size change.
    void SetAxisResizeInfo(const Anchors& anchors) { m_anchors = anchors; }
    // 0: no anchors; 1: Left and Right fixed near; 2: Top and Bottom fixed near; 3: all four.
    void SetAnchorStretch(const int& mode);
    const VString& GetOverloadClass() const { return m_overloadClass; }
    void SetOverloadClass(const char* name) { m_overloadClass = name; }
    ICtrlToolTipProvider* GetToolTipProvider() const { return m_toolTipProvider; }
    void SetToolTipProvider(ICtrlToolTipProvider* provider) { m_toolTipProvider = provider; }
    const ToolTipFunction& GetToolTipFunction() const { return m_toolTipFunction; }
    void SetToolTipFunction(ToolTipFunction function) { m_toolTipFunction = std::move(function); }

    // --- Capture and focus (CtrlEvents.cpp): requests to the root; nothing (or false) without one ---
    virtual void CaptureMouse();
    virtual void ReleaseMouse();
    virtual void TakeFocus();
    virtual void ClearMouseCapture();
    virtual void ClearFocus();
    virtual bool HasMouseCapture();
    virtual bool HasFocus();

    // --- Values (here): value controls override them ---
    virtual bool GetBoolValue() { return false; }
    virtual float GetFloatValue() { return 0.0f; }
    virtual int GetIntValue() { return 0; }
    virtual void SetValue(float value) {}
    virtual void SetValue(bool value) {}
    virtual void SetValue(int value) {}

    // --- Style and renderer (CtrlState.cpp; the style in force in CtrlStyleAccess.cpp) ---
    virtual void OnStyleChanged();
    virtual void SetStyle(VObjectRef<CtrlStyle> style);
    virtual VObjectRef<CtrlStyle> CreateDefaultStyle();
    virtual void UseSharedStyle();
    const VObjectRef<CtrlStyle>& GetStyle() const { return m_style; }
    const VObjectRef<CtrlStyle>& GetLocalStyle() const { return m_localStyle; }
    void SetRenderer(VObjectRef<GraphicsRenderer> renderer);
    const VObjectRef<GraphicsRenderer>& GetRenderer() const { return m_renderer; }
    // The style in force: the local style, else the assigned style, else the default recorded
    // for exactly this control's class (ApplicationStyle when none).
    const VObjectRef<CtrlStyle>& GetEffectiveStyle() const;
    // The same, with the class default searched along the base classes.
    const VObjectRef<CtrlStyle>& GetEffectiveStyleInherited() const;
    // Copy on write: makes the local style (the renderer's default style, else this control's)
    // with the style in force as its one parent, so per-control settings override it.
    void EnsureLocalStyle();
    // Per-control settings: each makes the local style when needed, sets the attribute in it
    // and calls OnStyleChanged.
    virtual void SetStyleAttributes(VObjectRef<CtrlStyle> from);
    virtual void SetStyleInt(unsigned index, int value);
    virtual void SetStyleEnum(unsigned index, int value);
    virtual void SetStyleBool(unsigned index, bool value);
    virtual void SetStyleReal(unsigned index, float value);
    virtual void SetStyleRect(unsigned index, const TRect<int>& value);
    virtual void SetStylePoint(unsigned index, const TPoint<int>& value);
    virtual void SetStyleColour(unsigned index, const SColour& value);
    virtual void SetStyleImage(unsigned index, VObjectRef<VImage> value);
    virtual void SetStyleFont(unsigned index, VObjectRef<VFont> value);
    virtual void SetStyleObject(unsigned index, VObjectRef<VObject> value);
    // Only with a local style: clear in it (first to end - 1 for the range), then OnStyleChanged.
    virtual void ClearStyleAttribute(unsigned index);
    virtual void ClearStyleAttributes(unsigned first, unsigned end);

    // --- Style reads of the painters (CtrlStyleAccess.cpp): the caller's default where the style sets nothing ---
    SColour GetStyleColour(int index, const SColour& defaultColour) const;
    // The style's font, else the shared default font ("Tahoma" 12).
    VObjectRef<VFont> GetStyleFont(int index) const;
    int GetTextHorizontalAlign(int defaultValue) const;
    int GetTextVerticalAlign(int defaultValue) const;
    // A negative default counts as 0; a negative value set in the style is answered as it is.
    float GetCornerRounding(float defaultValue) const;
    // Top-left, top-right, bottom-left, bottom-right; true where the style sets nothing.
    void GetRoundedCorners(bool corners[4]) const;
    float GetBorderWidth() const;
    // The text rectangle moved by the style's text offset towards the text's alignment.
    TRect<float> ApplyTextOffset(const TRect<float>& rect) const;
    // The text shortened by the style's shortening algorithm to fit maxWidth (the control's
    // width when negative); unchanged when the style asks for none. A class that knows which
    // words of its text matter most may shorten it its own way.
    virtual VFoundation::SString ShortenText(const VFoundation::SString& text, GraphicsContext& gc,
                                             float maxWidth) const;

    // --- Drag and drop (CtrlEvents.cpp) ---
    // The mouse cursor of the control: the standard open hand (kOpenHandCursor) unless a class
    // says otherwise; null while no back end has registered its cursors.
    virtual VMouseCursor* GetCursor();
    // The cursor the window's drag mapper shows while a drag is over the control: GetCursor.
    virtual VMouseCursor* GetDragCursor(ICtrlDragSource* source, VObject* item);
    virtual bool CanAcceptDrag(ICtrlDragSource* source, VObject* item) { return false; }
    virtual bool BeginDrag(ICtrlDragSource* source, VObject* item);
    virtual bool OnDragEnter(ICtrlDragSource* source, VObject* items, const TPoint<int>& point, int modifiers);
    virtual bool OnDragLeave(ICtrlDragSource* source, VObject* items);
    virtual bool OnDragOver(ICtrlDragSource* source, VObject* items, const TPoint<int>& point, int modifiers);
    virtual bool OnDragFinished(ICtrlDragSource* source, VObject* items);
    virtual void SetAcceptsDrops(bool accepts) { m_acceptsDrops = accepts; }
    virtual bool OnDragDrop(const TPoint<int>& point, int modifiers, VObject* items, ICtrlDragSource* source);
    virtual bool CanDrawLayersDirectly() { return true; }

    // --- Drawing cache (CtrlDrawingCache.cpp): bitmaps of a control's layers that the root keeps by key ---
    // One layer the cached renderer handles: kept as a bitmap under key, or drawn live every
    // time when key is empty; rect in the control's own coordinates.
    struct CacheEntry {
        VFoundation::SString key;
        TRect<int> rect;
        bool operator==(const CacheEntry&) const = default;
    };
    using CacheEntries = std::vector<CacheEntry>;
    // The layers the cached renderer keeps for this control; none here.
    virtual CacheEntries GetCacheEntries();
    // Further root cache keys that belong to this control and go with its cache; none here.
    virtual std::vector<VFoundation::SString> GetExtraCacheKeys();
    // MakeDrawingCacheKey, for classes that key their bitmaps otherwise.
    virtual VFoundation::SString GetDrawingCacheKey();
    // The drawing-cache UID followed by "_<width>x<height>" (the UID "panelBg" on a 200 x 30
    // control gives "panelBg_200x30"); empty without a UID. The size is part of the key, so a
    // bitmap made for one size is never shown at another.
    VFoundation::SString MakeDrawingCacheKey() const;
    // Drops this control's bitmaps from its root: those under its extra keys, and every one
    // whose key begins with its drawing-cache key. Nothing outside a root.
    virtual void ReleaseDrawingCache();
    // A UID makes the control cached: it switches to the shared CachedGraphicsRenderer, and an
    // empty UID drops it and goes back to the plain renderer.
    void SetDrawingCacheUID(const VFoundation::SString& uid);
    // The UID's text; empty when the control is not cached.
    VFoundation::SString GetDrawingCacheUID() const;

    // --- Layout (CtrlLayout.cpp) ---
    // Places the children by their anchor rules for a change of this control's size from
    // oldRect's to newRect's (only the sizes count); nothing when the old size is 0 x 0.
    virtual void LayoutChildren(const TRect<int>& oldRect, const TRect<int>& newRect);
    // Lays the children out again for the current size, then repaints.
    void RefreshLayout();

    // Moves and sizes the control to rect over durationMs, through easing, with the root's
    // animations; completion runs once when it arrives. Outside a root: at once, without
    // completion. A second call while one runs adds a second animation.
    void SetBoundsAnimated(const TRect<int>& rect, EasingFunction easing,
                           AnimationNotifier::FinishedCallback completion, float durationMs);

    // Class init hook of "Ctrl": the anchor edge and mode names that skins use.
    static void InitClassAnchorNames();

    // --- Skin form (CtrlSkin.cpp) ---
    // The element of a control: its attributes, its non-transient children as child elements
    // named by their classes, and its anchors. A class adds its own attributes in Serialize
    // and hands over to these.
    void WriteToNode(VFoundation::SerializationNode* node) override;
    // Reads name, renderer, drawing-cache UID, style, rect, id, display name, overload class,
    // zorder, alpha, clip flags, anchors and, when the element has children, replaces the
    // children by new controls made from them by class name (or by their "overloadClass").
    void ReadFromNode(VFoundation::SerializationNode* node) override;
    // For LoadSkinFile and BuildFromNode: keep the control's own id, name or rect rather than
    // the skin's; make each control element a new child rather than describing this control.
    static constexpr bool kRestore = true;
    static constexpr bool kTakeFromSkin = false;
    static constexpr bool kCreateAsChildren = true;
    static constexpr bool kSkinDescribesSelf = false;
    // Loads a skin file and builds from it (BuildFromNode); image paths in it are found beside
    // the file. False, with nothing changed, when the file cannot be read or parsed, or is larger
    // than kMaxSkinFileBytes (real skins are well under a megabyte).
    static constexpr int64_t kMaxSkinFileBytes = int64_t(32) << 20;
    virtual bool LoadSkinFile(const VString& path, bool restoreId, bool restoreName, bool restoreRect,
                              bool createAsChildren);
    // Drops every child, then applies the parsed skin (SerializeFromNode) and puts back the
    // id, name and bounds asked for.
    virtual void BuildFromNode(VFoundation::SerializationNode* node, bool restoreId, bool restoreName, bool restoreRect,
                               bool createAsChildren);
    // The top-level elements of a skin: styles, colours and fonts are made and registered by
    // name (values copied into a registered object of the same name); a control element is
    // read by this control itself or, with createAsChildren, becomes a new child. An element
    // naming no registered class is reported on standard error and skipped.
    void SerializeFromNode(VFoundation::SerializationNode* node, bool createAsChildren);
    bool GetClipSelf() const { return m_clipSelf; }

    // --- Events and listeners (CtrlEvents.cpp) ---
    // Stores handler for exactly type; an empty function removes the one stored.
    void SetEventHandler(CtrlEvent::eEventID type, EventHandler handler);
    EventHandler GetEventHandler(CtrlEvent::eEventID type) const;
    void AddListener(ICtrlListener* listener, unsigned mask = CtrlEvent::kDefaultListenerMask);
    void SetListener(ICtrlListener* listener, unsigned mask = CtrlEvent::kDefaultListenerMask);
    void RemoveListener(ICtrlListener* listener);
    void ClearListenersAndHandlers();
    const std::vector<CtrlListener>& GetListeners() const { return m_listeners; }
    // The handler for exactly the event's type, then every listener whose mask has its bit.
    void SendEvent(const CtrlEvent& event);
    void RaiseEvent(CtrlEvent::eEventID type);
    void RaiseEventAt(CtrlEvent::eEventID type, const TPoint<int>& point, int modifiers);
    void RaiseEventWithValue(CtrlEvent::eEventID type, const VFoundation::SValue& value, int modifiers);

    // --- Searches (CtrlSearch.cpp) ---
    Ctrl* FindChildByName(const char* name, bool recursive);
    Ctrl* FindChildByDisplayName(const char* text, bool recursive);
    void FindChildrenOfClass(VClass* cls, Children* out, bool recursive);
    Ctrl* FindAncestorOfClass(VClass* cls);
    // The visible child under point (this control's coordinates) with the highest zorder above
    // 0; among equal zorders the later child, drawn on top, wins.
    Ctrl* GetChildAtPoint(const TPoint<int>& point);

private:
    // --- Helpers: the child walk and the tree's (CtrlTree.cpp), listeners and drag events
    // (CtrlEvents.cpp), text and class searches (CtrlSearch.cpp), anchors and children of the
    // skin form (CtrlSkin.cpp) ---
    // Calls f(child) for each child in array order, holding a reference to the child while f
    // runs and re-reading the count at every step, so that f may add or remove children.
    template <class F>
    void ForEachChild(F&& f);
    // Where a walk goes on after visiting child at index: the entry after it, wherever the
    // visit moved it, or the same index when the visit took it out of the array.
    int NextChildIndex(int index, Ctrl* child) const;
    void AttachListener(ICtrlListener* listener, uint64_t mask, bool alone);
    bool RaiseDragEvent(CtrlEvent::eEventID type, VObject* items, const TPoint<int>& point, int modifiers);
    // One child of RemoveAllChildren: drops focus and capture it holds, unlinks it, reports it.
    void UnlinkForRemoval(Ctrl* child, CtrlRoot* root, Ctrl* capture, Ctrl* focus);
    // Leaves the current parent with the removal notifications against the current root.
    void LeaveParentAndRoot();
    bool WouldBecomeOwnAncestor(Ctrl* parent) const;
    using TextField = const VString& (Ctrl::*)() const;
    Ctrl* FindChildByText(const char* text, bool recursive, TextField field);
    void CollectChildrenOfClass(VClass* cls, Children* out, bool recursive);
    void ReadAnchors(VFoundation::SerializationNode* node);
    void WriteAnchors(VFoundation::SerializationNode* node) const;
    void ReadChildren(VFoundation::SerializationNode* node);

    std::vector<CtrlListener> m_listeners;
    std::map<CtrlEvent::eEventID, EventHandler> m_handlers;
    int32_t m_id = 0;
    TRect<int> m_bounds;
    float m_alpha = 1.0f;
    bool m_clipSelf = true;
    bool m_clipChildren = true;
    bool m_visible = true;
    bool m_shadowInPaintRect = false;
    uint64_t m_mouseEventMask = 0;
    Ctrl* m_parent = nullptr;
    VObjectRef<Children> m_children;
    // How many child arrays hold this control (through InsertChild): at 0, InsertChild knows
    // without a search that the control is not yet in its array, which keeps loading many
    // siblings linear.
    int m_childArrayCount = 0;
    ICtrlToolTipProvider* m_toolTipProvider = nullptr;
    ToolTipFunction m_toolTipFunction;
    VString m_overloadClass;
    VString m_name;
    VString m_displayName;
    int16_t m_zorder = 1;
    bool m_acceptsDrops = true;
    Anchors m_anchors{};
    VObjectRef<GraphicsRenderer> m_renderer;
    VObjectRef<VString> m_drawingCacheUID;
    bool m_takesFocusOnClick = true;
    bool m_oneActionPerClickRun = false;
    bool m_enabled = true;
    bool m_transient = false;
    bool m_inLiveResize = false;
    VObjectRef<CtrlStyle> m_style;
    VObjectRef<CtrlStyle> m_localStyle;
};

template <class F>
void Ctrl::ForEachChild(F&& f)
{
    for (int i = 0; i < GetChildCount();) {
        VObjectRef<Ctrl> child(GetChildAt(i));
        if (child)
            f(child.Get());
        i = NextChildIndex(i, child);
    }
}

// Binds a named control of a loaded skin: finds it under parent (recursively), checks its class
// against expected (when given), attaches listener with the default mask and gives it id.
bool FindControl(Ctrl*& out, Ctrl* parent, const char* name, int id, VClass* expected, ICtrlListener* listener);

// The named control of class T under parent, as it is (no id given, no listener attached); null
// when there is none or it is of another class.
template <class T>
VFoundation::VObjectRef<T> FindNamedControl(Ctrl* parent, const char* name)
{
    Ctrl* found = nullptr;
    if (!FindControl(found, parent, name, -1, T::GetStaticClass(), nullptr))
        return VFoundation::VObjectRef<T>();
    return VFoundation::VObjectRef<T>(static_cast<T*>(found));
}

} // namespace VCtrl
