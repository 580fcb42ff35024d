/*
 * Joins a scroll view and two scroll bars into one panel and decides, from the content's size
 * against its own, which bars show and where the three stand. Changes of size, flags or loaded
 * skin data end in UpdateLayout, which takes the needs from ComputeBarNeeds and the anchors from
 * LayoutFor, then places the children. In overlay mode the bars' events and the timer also drive
 * their alpha through FadeBar, with one stopwatch per bar for the delayed fade-out. Scrolling
 * itself runs between the view and the bars, which the constructor connects.
 */
#include "gui/controls/scrolling/CtrlScrollContainer.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollView.h"
#include "gui/core/CtrlEvent.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/animation/CtrlAlphaAnimation.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlScrollContainer, CtrlPanel)

using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

// Anchor modes for one edge of a child: with kFixedNear the edge keeps its distance from the
// container's same side, with kFixedFar from the opposite side. A left edge of Far(12) in a
// container 200 wide thus lies at x = 188.
constexpr int32_t kFixedNear = 1;
constexpr int32_t kFixedFar = 2;
constexpr int kStretchAll = 3;
constexpr float kFadeMs = 250.0f;
constexpr double kFadeOutAfterSeconds = 1.0;
// The bars tell the container when the pointer enters or leaves them and about the wheel.
constexpr unsigned kBarEvents = CtrlEvent::eMouseEnter | CtrlEvent::eMouseLeave | CtrlEvent::eMouseWheel;

// The order is top, left, bottom, right; as the four share one type, swapped arguments would
// compile unnoticed.
Ctrl::Anchors MakeAnchors(Ctrl::AxisResizeInfo top, Ctrl::AxisResizeInfo left, Ctrl::AxisResizeInfo bottom,
                          Ctrl::AxisResizeInfo right)
{
    return {top, left, bottom, right};
}

Ctrl::AxisResizeInfo Near(int value) { return {kFixedNear, static_cast<float>(value)}; }
Ctrl::AxisResizeInfo Far(int value) { return {kFixedFar, static_cast<float>(value)}; }

// The anchors of the three children for the bars needed: d is the room the view leaves for a
// bar (0 in overlay), dim the bars' thickness. A bar without anchors here keeps its old ones.
struct ScrollLayout {
    std::optional<Ctrl::Anchors> view;
    std::optional<Ctrl::Anchors> vertical;
    std::optional<Ctrl::Anchors> horizontal;
};

ScrollLayout LayoutFor(CtrlScrollContainer::BarNeeds needs, int d, int dim)
{
    ScrollLayout layout;
    if (needs.vertical && needs.horizontal) {
        // With dim 12 in a container of 200 by 100, the vertical bar covers x 188 to 200 and y 0
        // to 88, the horizontal one x 0 to 188 and y 88 to 100. Both stop dim short of the corner,
        // in overlay as well, so they don't overlap. The view is 188 by 88 with d = 12 and 200 by
        // 100 with d = 0.
        layout.view = MakeAnchors(Near(0), Near(0), Near(d), Near(d));
        layout.vertical = MakeAnchors(Near(0), Far(dim), Near(dim), Near(0));
        layout.horizontal = MakeAnchors(Far(dim), Near(0), Near(0), Near(dim));
    } else if (needs.vertical) {
        layout.view = MakeAnchors(Near(0), Near(0), Near(0), Near(d));
        layout.vertical = MakeAnchors(Near(0), Far(dim), Near(0), Near(0));
    } else if (needs.horizontal) {
        layout.view = MakeAnchors(Near(0), Near(0), Near(d), Near(0));
        layout.horizontal = MakeAnchors(Far(dim), Near(0), Near(0), Near(0));
    }
    return layout;
}

} // namespace

CtrlScrollContainer::CtrlScrollContainer(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls)),
      CAutoTimerCallback(1)
{
    m_verticalBar = CtrlScrollBar::Create();
    m_horizontalBar = CtrlScrollBar::Create();
    m_scrollView = CtrlScrollView::Create();
    for (Ctrl* child : {static_cast<Ctrl*>(m_scrollView.Get()), static_cast<Ctrl*>(m_verticalBar.Get()),
                        static_cast<Ctrl*>(m_horizontalBar.Get())})
        child->SetTransient(true);
    m_scrollView->SetHorizontalScrollBar(m_horizontalBar);
    m_scrollView->SetVerticalScrollBar(m_verticalBar);
    m_scrollView->SetName("ScrollView");
    m_verticalBar->SetName("DynVBar");
    m_horizontalBar->SetName("DynHBar");
    // In this order, so that the bars draw over the view.
    m_scrollView->Setup(0, TRect<int>(0, 0, 0, 0), this, nullptr);
    m_verticalBar->Setup(0, TRect<int>(0, 0, m_scrollBarDim, 0), this, nullptr);
    m_horizontalBar->Setup(0, TRect<int>(0, 0, 0, m_scrollBarDim), this, nullptr);
    for (CtrlScrollBar* bar : {m_verticalBar.Get(), m_horizontalBar.Get()}) {
        bar->AddListener(this, kBarEvents);
        bar->SetAlpha(0.0f);
    }
}

CtrlScrollContainer::~CtrlScrollContainer()
{
    // Other holders of references may keep the bars and the content alive longer than the
    // container, so it must leave their listener lists before it goes.
    for (CtrlScrollBar* bar : {m_verticalBar.Get(), m_horizontalBar.Get()})
        bar->RemoveListener(this);
    if (m_listenedContent)
        m_listenedContent->RemoveListener(this);
}

VObjectRef<CtrlStyle> CtrlScrollContainer::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

// --- Skin form ---

void CtrlScrollContainer::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    node->SerializeBoolAttribute("optShowVBar", m_showVBar, direction, true);
    node->SerializeBoolAttribute("optShowHBar", m_showHBar, direction, true);
    node->SerializeBoolAttribute("optAutoHide", m_autoHide, direction, false);
    node->SerializeBoolAttribute("optOverlay", m_overlay, direction, true);
    // A skin without the thickness takes the skin default, not the one of a container made in code.
    SerializeAttribute(node, "intScrollBarDim", m_scrollBarDim, direction, kSkinBarDim, kSignedText, kWithoutDefault);
    struct StyledChild {
        const char* attribute;
        const char* defaultName;
        Ctrl* child;
    };
    const StyledChild children[] = {
        {"ScrollViewStyle", "CtrlScrollContainer::ScrollView::Default", m_scrollView.Get()},
        {"VScrollBarStyle", "CtrlScrollContainer::VScrollBar::Default", m_verticalBar.Get()},
        {"HScrollBarStyle", "CtrlScrollContainer::HScrollBar::Default", m_horizontalBar.Get()},
    };
    // Saving writes the style names and returns without a layout. The default names serve only
    // this branch: on loading, a missing attribute leaves the child's present style alone.
    if (VFoundation::IsSaving(direction)) {
        for (const StyledChild& styled : children) {
            const VObjectRef<CtrlStyle>& style = styled.child->GetEffectiveStyle();
            node->SetAttribute(styled.attribute, style ? style->GetName() : SString(), styled.defaultName);
        }
        return;
    }
    for (const StyledChild& styled : children)
        ApplyStyleName(node, styled.attribute, styled.child);
    // Comes last, because the flags and the thickness just read decide the anchors.
    UpdateLayout();
}

void CtrlScrollContainer::ApplyStyleName(SerializationNode* node, const char* attribute, Ctrl* child)
{
    if (!node->HasAttribute(attribute))
        return;
    VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(node->GetAttribute(attribute));
    if (style)
        child->SetStyle(style);
}

// --- Geometry and layout ---

void CtrlScrollContainer::SetBounds(int x, int y, int w, int h)
{
    Ctrl::SetBounds(x, y, w, h);
    UpdateLayout();
}

bool CtrlScrollContainer::Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener)
{
    Ctrl::Setup(id, rect, parent, listener);
    UpdateLayout();
    return true;
}

CtrlScrollContainer::BarNeeds CtrlScrollContainer::ComputeBarNeeds() const
{
    const Ctrl* content = m_scrollView->GetContent().Get();
    if (!content)
        return {};
    const TSize<int> viewport = GetViewportSize();
    // Strictly greater: content 100 high in a viewport 100 high needs no bar, content 101 high
    // does.
    const bool tall = content->GetHeight() > viewport.h;
    const bool wide = content->GetWidth() > viewport.w;
    // Overlay goes by the content alone; otherwise a show flag keeps its bar up even when the
    // content fits. Content of 200 by 300 in a container of 200 by 100 gets only the vertical bar
    // in overlay, but both bars beside it with the flags at their default of true.
    if (m_overlay)
        return {tall, wide};
    // With auto-hide the other bar's strip would be taken off first; it cannot change the
    // outcome of these two comparisons, so it is left out.
    return {m_showVBar || tall, m_showHBar || wide};
}

// Both bars are hidden first, so one that is no longer needed stays hidden. In overlay a needed
// bar becomes visible and enabled although its alpha is 0, because its fade-in depends on the
// enter event it raises while still transparent. The anchors must be set before LayoutChildren,
// which places the children by them.
void CtrlScrollContainer::UpdateLayout()
{
    for (CtrlScrollBar* bar : {m_verticalBar.Get(), m_horizontalBar.Get()}) {
        bar->SetVisibleAndEnabled(false);
        bar->SetAlpha(m_overlay ? 0.0f : 1.0f);
    }
    const BarNeeds needs = ComputeBarNeeds();
    const ScrollLayout layout = LayoutFor(needs, m_overlay ? 0 : m_scrollBarDim, m_scrollBarDim);
    if (layout.view)
        m_scrollView->SetAxisResizeInfo(*layout.view);
    else
        m_scrollView->SetAnchorStretch(kStretchAll);
    if (layout.vertical)
        m_verticalBar->SetAxisResizeInfo(*layout.vertical);
    if (layout.horizontal)
        m_horizontalBar->SetAxisResizeInfo(*layout.horizontal);
    if (needs.vertical)
        m_verticalBar->SetVisibleAndEnabled(true);
    if (needs.horizontal)
        m_horizontalBar->SetVisibleAndEnabled(true);
    LayoutChildren(GetRect(), GetRect());
    Invalidate();
}

// Reads the bars' visibility and thickness as the last layout left them, so a changed flag counts
// only after UpdateLayout.
TRect<int> CtrlScrollContainer::GetContentArea()
{
    int w = GetWidth();
    int h = GetHeight();
    if (!m_overlay) {
        if (m_verticalBar->GetParent() == this && m_verticalBar->IsVisible())
            w -= m_verticalBar->GetWidth();
        if (m_horizontalBar->GetParent() == this && m_horizontalBar->IsVisible())
            h -= m_horizontalBar->GetHeight();
    }
    // A container 10 wide with a bar of 12 beside the content would give -2; the area stops at 0.
    return TRect<int>(0, 0, std::max(w, 0), std::max(h, 0));
}

void CtrlScrollContainer::SetContent(VObjectRef<Ctrl> content)
{
    // m_listenedContent is a separate reference to the control listened to, so the right one is
    // let go even if the scroll view was given other content directly.
    if (m_listenedContent)
        m_listenedContent->RemoveListener(this);
    m_scrollView->SetContent(content);
    m_listenedContent = std::move(content);
    if (m_listenedContent)
        m_listenedContent->AddListener(this, CtrlEvent::eResized);
}

void CtrlScrollContainer::SetShowVBar(bool show)
{
    m_showVBar = show;
    UpdateLayout();
}

void CtrlScrollContainer::SetShowHBar(bool show)
{
    m_showHBar = show;
    UpdateLayout();
}

void CtrlScrollContainer::SetAutoHide(bool autoHide)
{
    m_autoHide = autoHide;
    UpdateLayout();
}

void CtrlScrollContainer::SetOverlay(bool overlay)
{
    m_overlay = overlay;
    UpdateLayout();
}

void CtrlScrollContainer::SetVerticalWheelStep(float step)
{
    if (!m_scrollView->GetContent() || m_verticalBar->GetHeight() == 0)
        return;
    // The cast cuts towards zero, so a half is added away from zero first: 2.5 becomes 3.0 and
    // then 3, -2.5 becomes -3, and 0.4 becomes 0.9 and then 0.
    m_verticalBar->SetWheelStep(static_cast<int>(step >= 0.0f ? step + 0.5f : step - 0.5f));
}

// --- Events and fading ---

void CtrlScrollContainer::HandleControlEvent(const CtrlEvent& event)
{
    Ctrl* source = event.GetSource();
    if (event.GetType() == CtrlEvent::eResized) {
        if (source && source == m_scrollView->GetContent().Get())
            UpdateLayout();
        return;
    }
    // The needs are worked out afresh, so events of a bar the content doesn't need change nothing.
    // Outside overlay nothing fades either, as UpdateLayout has set the alpha to 1 there.
    const BarNeeds needs = ComputeBarNeeds();
    CtrlScrollBar* bar = nullptr;
    if (source == m_verticalBar.Get() && needs.vertical)
        bar = m_verticalBar.Get();
    else if (source == m_horizontalBar.Get() && needs.horizontal)
        bar = m_horizontalBar.Get();
    if (!bar || !m_overlay)
        return;

    switch (event.GetType()) {
    case CtrlEvent::eMouseEnter:
        // Entering either bar cancels both pending fade-outs; otherwise the timer could fade away
        // the bar under the pointer.
        m_horizontalFade.Stop();
        m_verticalFade.Stop();
        FadeBar(bar, 1.0f);
        break;
    case CtrlEvent::eMouseLeave: FadeBar(bar, 0.0f); break;
    case CtrlEvent::eMouseWheel:
        (bar == m_verticalBar.Get() ? m_verticalFade : m_horizontalFade).Start();
        FadeBar(bar, 1.0f);
        break;
    default: break;
    }
}

void CtrlScrollContainer::OnTimer()
{
    // Nearly every tick finds no fade due: the walk up to the root waits until one is.
    const auto due = [](const ControlStopwatch& fade) {
        return fade.IsRunning() && fade.GetElapsedSeconds() >= kFadeOutAfterSeconds;
    };
    if (!due(m_horizontalFade) && !due(m_verticalFade))
        return;
    // Outside a root the stopwatches run on, so a fade-out that is due waits for the first tick
    // with a root.
    if (!GetRoot())
        return;
    const std::pair<ControlStopwatch*, CtrlScrollBar*> fades[] = {{&m_horizontalFade, m_horizontalBar.Get()},
                                                                  {&m_verticalFade, m_verticalBar.Get()}};
    for (const auto& [stopwatch, bar] : fades) {
        if (due(*stopwatch)) {
            // Stopped before the fade, so that later ticks no longer find it due and don't add
            // another animation each time.
            stopwatch->Stop();
            FadeBar(bar, 0.0f);
        }
    }
}

void CtrlScrollContainer::FadeBar(CtrlScrollBar* bar, float alpha)
{
    CtrlRoot* root = GetRoot();
    if (!root) {
        bar->SetAlpha(alpha);
        return;
    }
    // The animation is given its own reference to the bar, so the bar can't disappear in the
    // middle of a fade.
    root->AddAnimation(std::make_shared<CtrlAlphaAnimation>(VObjectRef<Ctrl>(bar), EaseLinear, alpha, kFadeMs));
}

} // namespace VCtrl
