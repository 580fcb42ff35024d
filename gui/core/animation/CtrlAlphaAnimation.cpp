/*
 * Blends a control's alpha between its starting value and the target on each step, then reports.
 * Without a control the progress and the callbacks still run.
 */
#include "gui/core/animation/CtrlAlphaAnimation.h"

#include <cmath>

#include "gui/core/Ctrl.h"

namespace VCtrl {

CtrlAlphaAnimation::CtrlAlphaAnimation(VFoundation::VObjectRef<Ctrl> control, EasingFunction easing, float targetAlpha,
                                       float durationMs)
    : Animation(std::move(easing), durationMs),
      m_targetAlpha(targetAlpha),
      m_control(std::move(control))
{}

CtrlAlphaAnimation::~CtrlAlphaAnimation() = default;

void CtrlAlphaAnimation::Step(float elapsedMs)
{
    // Must come before Advance, which sets the started mark. From 1 to 0 at eased 0.25, the alpha
    // becomes 0.75.
    if (!HasStarted() && m_control)
        m_startAlpha = m_control->GetAlpha();
    const float eased = Advance(elapsedMs);
    if (m_control) {
        m_control->SetAlpha(m_startAlpha + (m_targetAlpha - m_startAlpha) * eased);
        m_control->Invalidate();
    }
    Report(eased);
}

bool CtrlAlphaAnimation::IsFinished() const
{
    return (m_control && std::fabs(m_control->GetAlpha() - m_targetAlpha) <= 1e-6f) || Animation::IsFinished();
}

} // namespace VCtrl
