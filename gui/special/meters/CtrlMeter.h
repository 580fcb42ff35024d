#pragma once

#include <utility>

#include "foundation/text/SString.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/timer/CAutoTimerCallback.h"
#include "gui/graphics/drawing/ShadowMap.h"

namespace VCtrl {

// An analogue needle meter: a scale arc with five ticks, an optional red peak zone, a units
// caption and two range labels over the panel background, and a needle that jumps to new values
// in one direction and falls back towards the decay target by a fixed step on every tick of the
// 30 Hz timer. Angles are in degrees, anticlockwise from the positive x axis with y up; the scale
// runs clockwise from its start. Lengths are fractions of min(width, height).
class CtrlMeter : public CtrlPanel, public CAutoTimerCallback {
    V_DECLARE_CLASS(CtrlMeter)

    explicit CtrlMeter(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);

    // The base attributes, then the geometry, the range, the decay and the texts.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // Takes v (clamped to the range, NaN as its minimum) only in the jump direction: upwards when
    // the decay target is below 0.5, else downwards. The next tick repaints; values the other way are left to decay.
    void SetValue(float value) override;
    using CtrlPanel::SetValue;
    // One step towards the decay target and a repaint, unless at rest or hidden.
    void OnTimer() override;
    // The panel (background, children), then the markings and the needle.
    void Draw(GraphicsContext& gc) override;

    void DrawMarkings(GraphicsContext& gc);
    void DrawNeedle(GraphicsContext& gc);

    // The needle's present value.
    float GetCurrent() const { return m_current; }
    // The needle's angle in degrees for its present value (the scale's middle when min = max).
    float GetNeedleAngle() const;
    // The point at angle degrees and distance r from the pivot, in the meter's coordinates.
    TPoint<int> PointAt(float degrees, float r) const;

    float m_pivotX = 0.5f;
    float m_pivotY = 1.0f;
    float m_angleStart = 135.0f;
    float m_angleSize = 90.0f;
    float m_peakStart = 0.0f;
    float m_peakSize = 0.0f;
    float m_radius = 1.0f;
    float m_radiusStart = 0.0f;
    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_decayScale = 0.025f;
    VFoundation::SString m_unitsText;
    VFoundation::SString m_leftRangeText;
    VFoundation::SString m_rightRangeText;
    bool m_drawMarkings = true;
    float m_current = 0.0f;
    float m_decayTarget = 0.0f;

private:
    // The decay scale within 0..the width of the range, the decay target within the range.
    void KeepDecayOnTheScale();
    // The scale radius in pixels.
    float ScaleRadius() const;
    // A label of the style's font, offset and shortening, centred, in DarkGrey.
    void DrawLabel(GraphicsContext& gc, const VFoundation::SString& text, const TRect<float>& box);

    ShadowMap m_shadowMap;
};

} // namespace VCtrl
