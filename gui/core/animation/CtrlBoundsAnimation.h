#pragma once

#include "foundation/core/VObject.h"
#include "gui/core/animation/Animation.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class Ctrl;

// Moves and resizes a control from the rectangle it has when the animation is made to a target
// rectangle; each step sets the bounds and repaints the old and the new place in the parent.
// Ctrl::SetBoundsAnimated makes and registers one.
class CtrlBoundsAnimation : public Animation {
public:
    CtrlBoundsAnimation(VFoundation::VObjectRef<Ctrl> control, const TRect<int>& target, EasingFunction easing,
                        float durationMs);
    ~CtrlBoundsAnimation() override;

    void Step(float elapsedMs) override;
    // Also finished when the control already has the target rectangle.
    bool IsFinished() const override;

    const TRect<int>& GetTarget() const { return m_target; }
    const TRect<int>& GetStart() const { return m_start; }

private:
    TRect<int> m_target;
    TRect<int> m_start;
    VFoundation::VObjectRef<Ctrl> m_control;
};

} // namespace VCtrl
