#pragma once

#include "foundation/core/VObject.h"
#include "gui/core/animation/Animation.h"

namespace VCtrl {

class Ctrl;

// Fades a control's alpha to a target, from wherever it stands at the first step.
class CtrlAlphaAnimation : public Animation {
public:
    CtrlAlphaAnimation(VFoundation::VObjectRef<Ctrl> control, EasingFunction easing, float targetAlpha,
                       float durationMs);
    ~CtrlAlphaAnimation() override;

    void Step(float elapsedMs) override;
    // Also finished when the control's alpha is the target.
    bool IsFinished() const override;

    float GetStartAlpha() const { return m_startAlpha; }
    float GetTargetAlpha() const { return m_targetAlpha; }

private:
    float m_startAlpha = 1.0f;
    float m_targetAlpha;
    VFoundation::VObjectRef<Ctrl> m_control;
};

} // namespace VCtrl
