/*
 * Divides a panel between two panes with a bar that the user can drag or double-click. The bar's
 * own x or y is the splitter position, so MoveBar changes the position and LayoutPanes then
 * derives both panes from the bar's rectangle. Presses arrive through handlers on the bar, which
 * capture the mouse for the splitter; the splitter's own mouse methods then carry out the drag.
 * Resizing, a change of axis and reading a skin also set thickness and position first and lay out
 * last. When m_isVertical is set, the bar moves up and down and the panes are stacked.
 */
#include "gui/core/panels/CtrlSplitterPanel.h"

#include <algorithm>
#include <cstdint>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/system/Preferences.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/StandardCursors.h"
#include "gui/core/animation/CtrlBoundsAnimation.h"
#include "gui/core/renderers/SplitterPanelRenderer.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlSplitterPanel, CtrlPanel)

namespace {

constexpr const char* kBarStyleName = "VCtrl::SplitterStyle";
// Gives "SplitterPanel0" and "SplitterPanel1", the display names by which Serialize picks children
// of a skin as panes.
constexpr const char* kPaneNameFormat = "SplitterPanel%d";
constexpr float kCollapseMs = 250.0f;

// The bar's look: the registered "VCtrl::SplitterStyle", else a private style of that name.
VObjectRef<CtrlStyle> MakeBarStyle()
{
    // A registered style is used as it is, so the colours below apply only when none is found.
    if (VObjectRef<CtrlStyle> registered = CtrlStyle::FindStyleByName(kBarStyleName))
        return registered;
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetName(kBarStyleName);
    style->SetColour(CtrlStyle::kColBorder, VColour::StandardControlBorder());
    style->SetColour(CtrlStyle::kColFill, VColour::StandardControlBorder().Lighter(0.2f));
    style->SetColour(CtrlStyle::kColAltBorder, VColour::White());
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    style->SetReal(CtrlStyle::kRealCornerRounding, 0.0f);
    return style;
}

} // namespace

CtrlSplitterPanel::CtrlSplitterPanel(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls))
{
    m_bar = CtrlPanel::New();
    m_bar->SetHeight(m_splitterDim);
    m_bar->SetRenderer(VObjectRef<GraphicsRenderer>(
        static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(SplitterPanelRenderer::GetStaticClass()))));
    m_bar->SetStyle(MakeBarStyle());
    m_bar->SetName("Splitter");
    // The negative position marks a bar that was never placed; SetBounds looks for it and centres
    // the bar.
    m_bar->Setup(0, TRect<int>(-m_splitterDim, -m_splitterDim, 100, m_splitterDim), this, nullptr);
    m_bar->SetTransient(true);
    InstallBarHandlers();
    // Both panes must exist before the first layout, because LayoutPanes uses them without a null
    // test.
    CreatePane(0);
    CreatePane(1);
}

CtrlSplitterPanel::~CtrlSplitterPanel()
{
    // Needs the bar for its position, so it runs while the bar is still held.
    SavePosition();
    // The handlers point at this splitter; the bar may outlive it in someone else's hands.
    m_bar->ClearListenersAndHandlers();
}

VObjectRef<CtrlStyle> CtrlSplitterPanel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

void CtrlSplitterPanel::CreatePane(int index)
{
    VObjectRef<CtrlPanel> pane = CtrlPanel::New();
    // The size is a placeholder until LayoutPanes gives the pane its real bounds.
    pane->Setup(0, TRect<int>(0, 0, 10, 10), this, nullptr);
    pane->SetStyle(CtrlStyle::GetInvisibleStyle());
    pane->SetTransient(true);
    (index == 0 ? m_pane0 : m_pane1) = VObjectRef<Ctrl>(pane.Get());
}

void CtrlSplitterPanel::InstallBarHandlers()
{
    // The handlers capture a plain pointer to the splitter and so must not outlive it; the
    // destructor removes them.
    m_bar->SetEventHandler(CtrlEvent::eMouseLButtonDown, [this](const CtrlEvent&) { OnBarPressed(); });
    m_bar->SetEventHandler(CtrlEvent::eMouseLButtonUp, [this](const CtrlEvent&) { OnBarReleased(); });
    m_bar->SetEventHandler(CtrlEvent::eMouseLButtonDblClick, [this](const CtrlEvent&) { OnBarDoubleClicked(); });
    m_bar->SetEventHandler(CtrlEvent::eMouseEnter, [this](const CtrlEvent&) { OnBarEntered(); });
    m_bar->SetEventHandler(CtrlEvent::eMouseLeave, [this](const CtrlEvent&) { ShowCursor(kArrowCursor); });
}

Ctrl* CtrlSplitterPanel::GetPane(int index) const
{
    if (index == 0)
        return m_pane0.Get();
    return index == 1 ? m_pane1.Get() : nullptr;
}

int CtrlSplitterPanel::GetSplitterPosition() const { return m_isVertical ? m_bar->GetY() : m_bar->GetX(); }

int CtrlSplitterPanel::GetLength() const { return m_isVertical ? GetHeight() : GetWidth(); }

int CtrlSplitterPanel::GetBarLength() const { return m_isVertical ? m_bar->GetHeight() : m_bar->GetWidth(); }

// Applies the limits in a fixed order: pane 1's minimum, pane 0's minimum, then pane 0's maximum.
// When they conflict the later one wins, so in a splitter too short for both minimums pane 0 gets
// its own.
int CtrlSplitterPanel::ClampSplitterPosition(int position) const
{
    // The farthest start at which the whole bar still fits in the splitter.
    const int available = GetLength() - GetBarLength();
    int a = position;
    if (a > available - m_minSize1) {
        if (m_snapCollapse1)
            a = available - m_minSize1 / 2 < a ? available : available - m_minSize1;
        else
            a = available - m_minSize1;
    }
    if (a < m_minSize0) {
        // The same at the start: with a minimum of 80, position 39 becomes 0 and 40 becomes 80.
        if (m_snapCollapse0)
            a = a < m_minSize0 / 2 ? 0 : m_minSize0;
        else
            a = m_minSize0;
    }
    // A maximum of -1 means no limit.
    if (m_maxSize0 != -1 && a > m_maxSize0)
        a = m_maxSize0;
    // A negative maximum or minimum (an unsigned skin number past int wraps to one) would put the
    // bar before the splitter's start, where a resize takes it for one never placed; huge ones
    // would take its far edge out of the geometry bound.
    return std::clamp(a, 0, std::max(0, kMaxGeometry - GetBarLength()));
}

// Derives the panes from the bar, so it has to run after each change of the bar's position or
// thickness. In a splitter 400 wide with a bar of 5 at x 150, pane 0 gets 150 and pane 1 starts at
// 155 with 245.
void CtrlSplitterPanel::LayoutPanes()
{
    const int w = GetWidth();
    const int h = GetHeight();
    const TRect<int> bar = m_bar->GetRect();
    if (m_pane0Shown && m_pane1Shown) {
        // Worked out wide and kept within the geometry bound: a bar as thick as the bound, or
        // one placed without clamping, has its far edge beyond it.
        const int64_t barEnd = m_isVertical ? int64_t(bar.y) + bar.h : int64_t(bar.x) + bar.w;
        const int pane1Start = ClampGeometry(barEnd);
        const int pane1Length = ClampGeometry((m_isVertical ? h : w) - barEnd);
        if (m_isVertical) {
            m_pane0->SetBounds(0, 0, w, bar.y);
            m_pane1->SetBounds(0, pane1Start, w, pane1Length);
        } else {
            m_pane0->SetBounds(0, 0, bar.x, h);
            m_pane1->SetBounds(pane1Start, 0, pane1Length, h);
        }
        m_bar->SetVisible(true);
    } else {
        (m_pane0Shown ? m_pane0 : m_pane1)->SetBounds(0, 0, w, h);
        // A single shown pane fills the whole splitter, so there is nothing left to divide.
        m_bar->SetVisible(false);
    }
    // A pane collapsed to length 0 is hidden, but its shown flag stays set, so it comes back as
    // soon as the bar leaves the end.
    auto showIfLong = [this](Ctrl& pane, bool shown) {
        const int length = m_isVertical ? pane.GetHeight() : pane.GetWidth();
        pane.SetVisible(shown && length != 0);
    };
    showIfLong(*m_pane0, m_pane0Shown);
    showIfLong(*m_pane1, m_pane1Shown);
    Invalidate();
}

// Moves the bar without touching the panes; the caller lays out when its changes are complete. The
// coordinate across the axis becomes 0.
void CtrlSplitterPanel::MoveBar(int position)
{
    m_bar->SetPositionForLayout(m_isVertical ? 0 : position, m_isVertical ? position : 0);
}

void CtrlSplitterPanel::SetSplitterPosition(int position, bool clamp, bool relayout, bool animated)
{
    if (clamp)
        position = ClampSplitterPosition(position);
    CtrlRoot* root = GetRoot();
    if (animated && root) {
        const TRect<int> bar = m_bar->GetRect();
        // The target keeps the bar's size, so only its place along the axis changes.
        const TRect<int> target =
            m_isVertical ? TRect<int>(0, position, bar.w, bar.h) : TRect<int>(position, 0, bar.w, bar.h);
        auto slide = std::make_shared<CtrlBoundsAnimation>(m_bar, target, EaseLinear, kCollapseMs);
        if (relayout) {
            // The animation holds the bar, not the splitter: a step after the splitter went finds
            // the bar without a parent and lays nothing out.
            CtrlPanel* barPanel = m_bar.Get();
            // Lays out on each step so that the panes follow the sliding bar. The plain pointer is
            // good for as long as the animation holds the bar.
            slide->SetValueCallback([barPanel](const Animation*, float) {
                Ctrl* parent = barPanel->GetParent();
                if (parent && parent->IsKindOf(CtrlSplitterPanel::GetStaticClass()))
                    static_cast<CtrlSplitterPanel*>(parent)->LayoutPanes();
            });
        }
        root->AddAnimation(slide);
        return;
    }
    // Outside a window nothing would step an animation: the bar moves at once.
    MoveBar(position);
    if (relayout)
        LayoutPanes();
}

void CtrlSplitterPanel::SetSplitterDim(int dim, bool relayout)
{
    // At least one pixel, so that a zero or negative value can't make the bar vanish.
    m_splitterDim = dim <= 0 ? 1 : dim;
    // The bar's other side takes the splitter's current extent, which is why each resize has to
    // come through here.
    if (m_isVertical) {
        m_bar->SetHeight(m_splitterDim);
        m_bar->SetWidth(GetWidth());
    } else {
        m_bar->SetHeight(GetHeight());
        m_bar->SetWidth(m_splitterDim);
    }
    if (relayout)
        LayoutPanes();
}

void CtrlSplitterPanel::SetSplitterDimAndPosition(int position, int dim)
{
    // Thickness first, because clamping the position reads the bar's length along the axis. The
    // layout is put off so that the panes never see the new thickness with the old position.
    SetSplitterDim(dim, !kRelayout);
    MoveBar(ClampSplitterPosition(position));
    LayoutPanes();
}

void CtrlSplitterPanel::SetIsVertical(bool isVertical)
{
    // Centred by the bar's thickness, its shorter side: on a change of axis its extent along the
    // new axis is still the splitter's whole width (or height), which would put it at 0.
    const int thickness = std::min(m_bar->GetWidth(), m_bar->GetHeight());
    // Must be switched before GetLength below, which then measures along the new axis. A length of
    // 400 and a thickness of 5 ask for position 197, which is then clamped.
    m_isVertical = isVertical;
    SetSplitterDimAndPosition((GetLength() - thickness) / 2, m_splitterDim);
    LayoutPanes();
}

void CtrlSplitterPanel::SetBounds(int x, int y, int w, int h)
{
    // Length and position are read before the base call changes the size; the shift below needs
    // the old length.
    const int oldLength = GetLength();
    const int oldPosition = GetSplitterPosition();
    CtrlPanel::SetBounds(x, y, w, h);
    int position = oldPosition;
    if (m_bar->GetX() < 0 || m_bar->GetY() < 0)
        position = (GetLength() - GetBarLength()) / 2; // never placed: centred
    else if (m_splitterIsLocked || m_dbClkCollapse1)
        position = oldPosition + GetLength() - oldLength; // pane 1 keeps its size
    // Goes through the clamp, so the pane limits can still override the position chosen above.
    SetSplitterDimAndPosition(position, m_splitterDim);
}

void CtrlSplitterPanel::ToggleCollapse()
{
    const int position = GetSplitterPosition();
    int target = m_restorePosition;
    // Either end counts as collapsed, whichever pane a double click folds, so the next one
    // restores.
    const bool collapsed = position == 0 || position + GetBarLength() >= GetLength();
    if (!collapsed) {
        m_restorePosition = position;
        // The full length lies beyond the last possible start; the clamp brings it back to where
        // the bar fits. If that pane doesn't snap, the bar stops at its minimum size instead.
        target = m_dbClkCollapse1 ? GetLength() : 0;
    }
    SetSplitterPosition(target, kClamp, kRelayout, kAnimated);
}

void CtrlSplitterPanel::OnBarPressed()
{
    if (m_splitterIsLocked)
        return;
    // The capture is also the sign of a running drag: OnMouseMove and OnMouseLButtonUp act on the
    // bar only while the splitter has it.
    CaptureMouse();
    m_dragStart = GetSplitterPosition();
}

void CtrlSplitterPanel::OnBarReleased()
{
    if (m_splitterIsLocked)
        return;
    ReleaseMouse();
    SavePosition();
}

void CtrlSplitterPanel::OnBarDoubleClicked()
{
    if (m_splitterIsLocked)
        return;
    ToggleCollapse();
    SavePosition();
}

void CtrlSplitterPanel::OnBarEntered()
{
    if (!m_splitterIsLocked && m_isUserDraggable)
        ShowCursor(m_isVertical ? kUpDownResizeCursor : kLeftRightResizeCursor);
}

void CtrlSplitterPanel::ShowCursor(unsigned id) { ShowStandardCursor(id); }

int CtrlSplitterPanel::DragPosition(const TPoint<int>& point)
{
    // The drag is measured from the press, so the bar doesn't jump to the pointer. With the bar at
    // 150, a press at x 152 and the pointer now at 172, the result is 150 + 20 = 170 before
    // clamping.
    const TPoint<int> press = RootToLocal(GetLastMouseDownPoint(this));
    const int moved = m_isVertical ? point.y - press.y : point.x - press.x;
    return ClampSplitterPosition(m_dragStart + moved);
}

bool CtrlSplitterPanel::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    bool moved = false;
    if (HasMouseCapture() && m_isUserDraggable) {
        const int position = DragPosition(point);
        // Raised before the bar moves: a handler finds the new position in the event's point,
        // while GetSplitterPosition still answers the old one.
        RaiseEventAt(CtrlEvent::eResized, m_isVertical ? TPoint<int>(0, position) : TPoint<int>(position, 0),
                     modifiers);
        MoveBar(position);
        LayoutPanes();
        moved = true;
    }
    // The base sees the move in either case, but the answer tells only whether the bar was
    // dragged.
    CtrlPanel::OnMouseMove(point, modifiers);
    return moved;
}

bool CtrlSplitterPanel::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    if (HasMouseCapture()) {
        if (m_isUserDraggable) {
            const int position = DragPosition(point);
            RaiseEventAt(CtrlEvent::eResized, m_isVertical ? TPoint<int>(0, position) : TPoint<int>(position, 0),
                         modifiers);
            MoveBar(ClampSplitterPosition(position));
            LayoutPanes();
        }
        // Also without dragging: the press on the bar took the mouse, and nothing else gives it back.
        ReleaseMouse();
        SavePosition();
    }
    ShowCursor(kArrowCursor);
    return CtrlPanel::OnMouseLButtonUp(point, modifiers);
}

void CtrlSplitterPanel::SavePosition()
{
    // Without a name there is no key to store under, so the position isn't kept.
    if (m_autoSaveName.IsEmpty())
        return;
    const SString* application = VFoundation::ApplicationIdentifier();
    VFoundation::SetPreferenceInt(application ? *application : SString(), m_autoSaveName, GetSplitterPosition());
}

void CtrlSplitterPanel::Serialize(SerializationNode* node, int direction)
{
    // Goes first, because on reading it replaces the children; the bar and the panes are put back
    // at the end.
    CtrlPanel::Serialize(node, direction);
    const bool saving = VFoundation::IsSaving(direction);
    node->SerializeBoolAttribute("optIsVertical", m_isVertical, direction, true);
    SerializeAttribute(node, "intMinSize0", m_minSize0, direction, 0, kUnsignedText);
    SerializeAttribute(node, "intMinSize1", m_minSize1, direction, 0, kUnsignedText);
    SerializeAttribute(node, "intMaxSize0", m_maxSize0, direction, -1);
    SerializeAttribute(node, "intMaxSize1", m_maxSize1, direction, -1);
    node->SerializeBoolAttribute("optSnapCollapse0", m_snapCollapse0, direction, true);
    node->SerializeBoolAttribute("optSnapCollapse1", m_snapCollapse1, direction, true);
    SerializeAttribute(node, "intSplitterDim", m_splitterDim, direction, 5);
    node->SerializeBoolAttribute("optDbClkCollapse1", m_dbClkCollapse1, direction, true);
    node->SerializeBoolAttribute("optSplitterIsLocked", m_splitterIsLocked, direction, false);
    node->SerializeAttribute("strAutoSaveName", m_autoSaveName, direction, SString());
    node->SerializeBoolAttribute("optIsUserDraggable", m_isUserDraggable, direction, true);
    // The position lives in the bar, so it passes through a local. On reading, -1 stands for a
    // skin that gives none.
    int position = GetSplitterPosition();
    SerializeAttribute(node, "intSplitPosition", position, direction, -1);
    if (saving) {
        // The bar's style is written by name only, so reading depends on a style registered under
        // that name.
        const VObjectRef<CtrlStyle>& barStyle = m_bar->GetEffectiveStyle();
        node->SetAttribute("SplitterPanelStyle", barStyle ? barStyle->GetName() : SString(), kBarStyleName);
        return;
    }

    // Sets the axis and centres the bar under the limits just read. It has to come before the
    // skin's own position is applied, or the centring would overwrite it.
    SetIsVertical(m_isVertical);
    SetSplitterDim(m_splitterDim, kRelayout);
    SString styleName;
    if (node->ReadAttribute("SplitterPanelStyle", styleName)) {
        VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(styleName);
        // An unknown name falls back to the standard bar style; if that isn't registered either,
        // the bar keeps the style it has.
        if (!style)
            style = CtrlStyle::FindStyleByName(kBarStyleName);
        if (style)
            m_bar->SetStyle(style);
    }
    if (position != -1)
        MoveBar(ClampSplitterPosition(position));
    // Reading child elements removed every child, the bar and the panes among them.
    m_bar->SetParent(this);
    for (int index = 0; index < 2; ++index) {
        SString name;
        name.Format(kPaneNameFormat, index);
        VObjectRef<Ctrl>& pane = index == 0 ? m_pane0 : m_pane1;
        // A child of the skin with the pane's name takes the place of the pane held so far.
        if (Ctrl* named = FindChildByDisplayName(name.c_str(), false))
            pane = VObjectRef<Ctrl>(named);
        else if (!pane || pane->GetParent() != this)
            CreatePane(index); // a pane still in place is kept, not doubled by a stray one
    }
    // Everything above may have changed the bar or exchanged the panes, so the final panes get
    // their bounds here.
    LayoutPanes();
}

} // namespace VCtrl
