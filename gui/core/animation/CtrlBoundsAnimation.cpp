#include "gui/core/animation/CtrlBoundsAnimation.h"

#include <cmath>

#include "gui/core/Ctrl.h"

namespace VCtrl {

namespace {

int Interpolate(int from, int to, float eased)
{
    return from + static_cast<int>(std::floor(eased * static_cast<float>(to - from)));
}

} // namespace

CtrlBoundsAnimation::CtrlBoundsAnimation(VFoundation::VObjectRef<Ctrl> control, const TRect<int>& target,
                                         EasingFunction easing, float durationMs)
    : Animation(std::move(easing), durationMs),
      m_target(target),
      m_start(control ? control->GetRect() : TRect<int>()),
      m_control(std::move(control))
{}

CtrlBoundsAnimation::~CtrlBoundsAnimation() = default;

void CtrlBoundsAnimation::Step(float elapsedMs)
{
    const float eased = Advance(elapsedMs);
    if (m_control) {
        const TRect<int> old = m_control->GetRect();
        // The step that finishes lands on the target itself: a sum of tick lengths can leave the
        // eased value a rounding error short of 1, which the floor would turn into a pixel.
        const TRect<int> next =
            Animation::IsFinished()
                ? m_target
                : TRect<int>(Interpolate(m_start.x, m_target.x, eased), Interpolate(m_start.y, m_target.y, eased),
                             Interpolate(m_start.w, m_target.w, eased), Interpolate(m_start.h, m_target.h, eased));
        m_control->SetBounds(next);
        if (Ctrl* parent = m_control->GetParent()) {
            parent->InvalidateRect(old, nullptr);
            parent->InvalidateRect(next, nullptr);
        }
    }
    Report(eased);
}

bool CtrlBoundsAnimation::IsFinished() const
{
    return Animation::IsFinished() || (m_control && m_control->GetRect() == m_target);
}

} // namespace VCtrl
