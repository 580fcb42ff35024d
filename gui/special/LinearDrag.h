#pragma once

#include <optional>

#include "gui/graphics/Geometry.h"

namespace VCtrl {

class CtrlStyle;

// The drag of the linear value controls (CtrlSlider, CtrlQuellanSlider, CtrlQuellanKnob): the
// value follows the pointer's distance from where the drag was anchored, divided by what the
// control divides by; up and to the right raise it. Pressing or letting go of a modifier
// mid-drag anchors again at the pointer, so the value never jumps. The control keeps the
// value(s) it saved at the anchor and applies the change itself.
//
// What each control divides by:
//   - the sliders: SliderFineFactor, then the travel in pixels (the length less the handle's),
//     so one travel covers the range and Shift alone makes it realMacroValueScalar x 0.1 times
//     finer;
//   - the modulation knob: KnobDivisor pixels for the range (realMacroValueScalar,
//     realMicroValueScaler with Shift alone), which the plain knob's step-by-step drag and its
//     wheel take too.
class LinearDrag {
public:
    enum eAxis { kHorizontal, kVertical };

    // How much finer a slider's drag runs: realMacroValueScalar x 0.1 (200 without a style, so 20
    // times) with Shift alone, else 1.
    static float SliderFineFactor(const CtrlStyle* style, int modifiers);
    // The pixels a knob's drag or wheel takes for the whole range: realMicroValueScaler with Shift
    // alone, else realMacroValueScalar (2000 and 200 without a style).
    static float KnobDivisor(const CtrlStyle* style, int modifiers);

    // Anchors the drag at point with the modifiers held.
    void Anchor(const TPoint<int>& point, int modifiers);
    // Anchors again at point when modifiers differ from the anchor's; answers whether it did, so
    // the control saves its value(s) anew.
    bool FollowModifiers(const TPoint<int>& point, int modifiers);
    // The drag is over: the next move with any modifier held anchors again.
    void ForgetModifiers() { m_modifiers = 0; }

    // The change of the value for the pointer at point: the distance from the anchor along axis
    // (upwards for kVertical) divided by factor and then by travel. None when they leave nothing
    // to divide by (a factor of 0, a travel of 0 or less): the value stays.
    std::optional<float> Change(const TPoint<int>& point, eAxis axis, float factor, float travel = 1.0f) const;

    const TPoint<int>& GetAnchor() const { return m_anchor; }
    int GetModifiers() const { return m_modifiers; }

private:
    TPoint<int> m_anchor;
    int m_modifiers = 0;
};

} // namespace VCtrl
