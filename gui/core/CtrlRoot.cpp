// CtrlRoot: life cycle, capture and focus, the scale and the native view.

#include "gui/core/CtrlRoot.h"

#include <algorithm>
#include <cmath>

#include "gui/core/KeyFlags.h"
#include "gui/core/animation/Animation.h"
#include "gui/core/animation/AnimationClock.h"
#include "gui/core/backend/DragMapper.h"
#include "gui/core/backend/NativeRootView.h"
#include "gui/core/backend/PointerState.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

namespace {
// HasFractionalScale and HasIntegralScale compare the scale's distance from its floor with this:
// 2.0 gives 0 and counts as whole, 1.5 gives 0.5 and counts as fractional.
constexpr float kScaleEpsilon = 1e-6f;
} // namespace

void CtrlRoot::CreateInstance(VObjectRef<VObject>& out)
{
    // With no delegate the scale is 1, so this root measures 100 by 100 in view points and in
    // framework units alike.
    out = VObjectRef<VObject>(new CtrlRoot(nullptr, TRect<int>(0, 0, 100, 100)));
}
V_IMPLEMENT_CLASS(CtrlRoot, "CtrlRoot", &Ctrl::GetStaticClass, nullptr, nullptr)

CtrlRoot::CtrlRoot(IScalingFactorDelegate* delegate, const TRect<int>& bounds, VClass* cls)
    : Ctrl(nullptr, ThisClassOr(cls)),
      CAutoTimerCallback(1),
      m_delegate(delegate),
      m_animationClock(MakeMonotonicAnimationClock())
{
    // Without a registered factory m_dragMapper stays null, and BeginDrag then answers false.
    if (IDragMapperFactory* factory = GetDragMapperFactory())
        m_dragMapper = factory->CreateDragMapper(*this);
    SetTakesFocusOnClick(true);
    SetZOrder(0);
    // No native view exists yet, so this only sizes the root. It already divides by the delegate's
    // scale, so m_delegate must be set before it; the root keeps that pointer without owning it
    // and reads it anew at each use.
    SetBounds(bounds);
}

CtrlRoot::~CtrlRoot()
{
    // The order matters: this step and the removal of the children still reach the tooltip through
    // the plain pointer m_toolTipInterface, so m_toolTip is let go only after both.
    ReleaseNativeViews();
    ReleaseContextMenu();
    SetFocus(nullptr);
    SetMouseCapture(nullptr);
    SetHoveredControl(nullptr);
    RemoveAllChildren();
    m_toolTip.Reset();
    m_toolTipInterface = nullptr;
    ClearImageStore();
    if (m_context) {
        m_context->FlushCaches();
        m_context.reset();
    }
    m_animations.clear();
}

// --- Capture, focus, hover ---

void CtrlRoot::OnChildRemoved(Ctrl* control)
{
    if (!control)
        return;
    // The tooltip keeps its owner as a plain pointer: it must not outlive the owner's place.
    if (IToolTipControl* tooltip = GetToolTip())
        tooltip->HideForControl(control);
    if (m_hovered == control)
        m_hovered.Reset();
    if (m_mouseCapture == control)
        SetMouseCapture(nullptr);
    if (m_focus == control)
        SetFocus(nullptr);
    if (m_clickRunStart == control)
        m_clickRunStart.Reset();
}

bool CtrlRoot::RemoveChild(Ctrl* child)
{
    // The tree reports the child to OnChildRemoved as it goes (and a child of another parent
    // is not this root's to report).
    if (IToolTipControl* tooltip = GetToolTip(); tooltip && child && child->GetParent() == this)
        tooltip->HideForControl(child);
    const bool removed = Ctrl::RemoveChild(child);
    Invalidate();
    return removed;
}

void CtrlRoot::SetMouseCapture(Ctrl* control) { m_mouseCapture = control; }

void CtrlRoot::SetFocus(Ctrl* control)
{
    if (m_focus == control)
        return;
    // Stored before the event is raised, so a handler that asks for the focus sees the new
    // control, and one that sets the same control again returns at once instead of recursing.
    m_focus = control;
    if (control)
        control->RaiseEvent(CtrlEvent::eFocusGained);
}

Ctrl* CtrlRoot::GetForeignCapture() const
{
    Ctrl* capture = m_mouseCapture.Get();
    return capture == this ? nullptr : capture;
}

int CtrlRoot::GetKeyFlags()
{
    int flags = GetCurrentKeyModifiers();
    if (m_mouseButtons.left)
        flags |= kKeyFlagLeftButton;
    if (m_mouseButtons.right)
        flags |= kKeyFlagRightButton;
    if (m_mouseButtons.middle)
        flags |= kKeyFlagMiddleButton;
    return flags;
}

bool CtrlRoot::BeginDrag(ICtrlDragSource* source, VObject* item)
{
    if (!item || !m_dragMapper)
        return false;
    m_dragMapper->BeginDrag(source, item);
    if (!m_dragMapper->HoldsDragObject())
        SetMouseCapture(nullptr);
    return true;
}

// --- Scale ---

float CtrlRoot::GetScalingFactor() const { return m_delegate ? m_delegate->GetScalingFactor() : 1.0f; }

bool CtrlRoot::HasFractionalScale() const
{
    const float scale = GetScalingFactor();
    return m_delegate && std::fabs(std::floor(scale) - scale) >= kScaleEpsilon;
}

bool CtrlRoot::HasIntegralScale() const
{
    const float scale = GetScalingFactor();
    return !m_delegate || std::fabs(std::floor(scale) - scale) <= kScaleEpsilon;
}

// --- The native view ---

void CtrlRoot::AttachToNativeView(void* parentView, int x, int y, int width, int height)
{
    INativeRootViewFactory* factory = GetNativeRootViewFactory();
    if (!factory)
        return;
    // The new view is made before the assignment destroys an earlier one. The root's own bounds
    // are not set here; that is SetNativeFrame's work.
    m_nativeView = factory->CreateRootView(*this, parentView, TRect<int>(x, y, width, height));
}

void CtrlRoot::ReleaseNativeViews()
{
    m_editBox.Reset();
    m_passwordEditBox.Reset();
    m_nativeView.reset();
    if (IToolTipControl* tooltip = GetToolTip())
        tooltip->Detach();
}

void CtrlRoot::SetNativeFrame(int x, int y, int width, int height)
{
    if (m_nativeView) {
        m_nativeView->SetFrame(TRect<int>(x, y, width, height));
        m_nativeView->SetNeedsDisplay();
    }
    // Only the size is scaled; x and y are stored as given. Rounding up keeps a partly covered
    // last unit inside the root: a width of 100 at scale 1.5 gives 66.67, hence 67 units.
    const float scale = GetScalingFactor();
    // The qualified call is needed: the root's own SetBounds overrides lead back to SetNativeFrame
    // and would recurse without end.
    Ctrl::SetBounds(x, y, static_cast<int>(std::ceil(static_cast<float>(width) / scale)),
                    static_cast<int>(std::ceil(static_cast<float>(height) / scale)));
}

void CtrlRoot::SetBounds(int x, int y, int w, int h) { SetNativeFrame(x, y, w, h); }

void CtrlRoot::SetBounds(const TPoint<int>& position, const TSize<int>& size)
{
    SetNativeFrame(position.x, position.y, size.w, size.h);
}

void CtrlRoot::SetBounds(const TRect<int>& rect) { SetNativeFrame(rect.x, rect.y, rect.w, rect.h); }

// --- Animations ---

void CtrlRoot::AddAnimation(std::shared_ptr<Animation> animation)
{
    if (animation)
        m_animations.push_back(std::move(animation));
}

void CtrlRoot::RemoveAnimation(const std::shared_ptr<Animation>& animation)
{
    // Matches by pointer and takes out the first entry only. AddAnimation does not look for
    // duplicates, so an animation added twice stays in the list once more.
    auto entry = std::find(m_animations.begin(), m_animations.end(), animation);
    if (entry != m_animations.end())
        m_animations.erase(entry);
}

void CtrlRoot::SetAnimationClock(std::unique_ptr<IAnimationClock> clock)
{
    // A null clock is ignored because StepAnimations uses m_animationClock without checking it.
    if (clock)
        m_animationClock = std::move(clock);
}

void CtrlRoot::StepAnimations()
{
    if (!m_animationClock->IsRunning()) {
        m_animationClock->Restart();
        return;
    }
    // Animations are stepped in milliseconds: 0.016 seconds elapsed becomes a step of 16.
    const auto elapsedMs = static_cast<float>(m_animationClock->GetElapsedSeconds() * 1000.0);
    // Restarted before the stepping, so the time the steps themselves take counts towards the next
    // tick instead of being lost.
    m_animationClock->Restart();
    // Those in the list now; one added while stepping waits for the next tick, one removed
    // meanwhile is not stepped any more.
    const std::vector<std::shared_ptr<Animation>> due = m_animations;
    // The copied list holds its own references, so an animation that removes itself inside Step
    // stays alive until the call returns, and changes to m_animations cannot upset this loop.
    for (const std::shared_ptr<Animation>& animation : due) {
        if (std::find(m_animations.begin(), m_animations.end(), animation) != m_animations.end())
            animation->Step(elapsedMs);
    }
    // Finished animations go only after the loop, in one sweep over the current list, which
    // includes those added while stepping.
    std::erase_if(m_animations, [](const std::shared_ptr<Animation>& animation) { return animation->IsFinished(); });
}

} // namespace VCtrl
