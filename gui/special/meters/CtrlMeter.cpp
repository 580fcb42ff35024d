/*
 * Shows a value as a needle on an arc scale, with ticks, captions and an optional red zone.
 * SetValue moves the needle at once, but only away from its resting value, and OnTimer carries it
 * back step by step and asks for the repaint. Drawing turns the current value into an angle with
 * GetNeedleAngle and angles into pixels with PointAt, which the ticks and captions use too. Both
 * SetValue and OnTimer first bring the decay settings within the scale, since these can be changed
 * directly.
 */
#include "gui/special/meters/CtrlMeter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "gui/core/SkinAttributes.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/text/VFont.h"
#include "gui/special/ValueControlSupport.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlMeter, CtrlPanel)

namespace {

constexpr float kAtRest = 1e-6f;
constexpr float kNoPeakZone = 1e-6f;
constexpr float kEmptyRange = 1e-6f;
// Five ticks leave four steps: an arc starting at 135 degrees with a size of 90 has them at 135,
// 112.5, 90, 67.5 and 45.
constexpr int kTickCount = 5;
// This and the next three are fractions of ScaleRadius, so the ticks lie just outside the arc and
// the caption inside it.
constexpr float kArcRadius = 0.95f;
constexpr float kTickInner = 0.99f;
constexpr float kTickOuter = 1.05f;
constexpr float kCaptionRadius = 0.8f;
constexpr float kTextHeight = 12.0f;
constexpr float kRangeLabelWidth = 20.0f;

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

} // namespace

CtrlMeter::CtrlMeter(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls)),
      CAutoTimerCallback(1)
{}

void CtrlMeter::Serialize(SerializationNode* node, int direction)
{
    CtrlPanel::Serialize(node, direction);
    SerializeAttribute(node, "realPivotX", m_pivotX, direction, 0.5f);
    SerializeAttribute(node, "realPivotY", m_pivotY, direction, 1.0f);
    SerializeAttribute(node, "realAngleStart", m_angleStart, direction, 135.0f);
    SerializeAttribute(node, "realAngleSize", m_angleSize, direction, 90.0f);
    SerializeAttribute(node, "realPeakStart", m_peakStart, direction, 0.0f);
    SerializeAttribute(node, "realPeakSize", m_peakSize, direction, 0.0f);
    SerializeAttribute(node, "realRadius", m_radius, direction, 1.0f);
    SerializeAttribute(node, "realRadiusStart", m_radiusStart, direction, 0.0f);
    SerializeAttribute(node, "realMin", m_min, direction, 0.0f);
    SerializeAttribute(node, "realMax", m_max, direction, 1.0f);
    SerializeAttribute(node, "realDecayScale", m_decayScale, direction, 0.025f);
    SerializeAttribute(node, "realDecayTarget", m_decayTarget, direction, 0.0f);
    if (!VFoundation::IsSaving(direction))
        KeepDecayOnTheScale();
    node->SerializeAttribute("textUnits", m_unitsText, direction, SString());
    node->SerializeAttribute("textLeftRange", m_leftRangeText, direction, SString());
    node->SerializeAttribute("textRightRange", m_rightRangeText, direction, SString());
    node->SerializeBoolAttribute("optDrawMarkings", m_drawMarkings, direction, true);
}

// --- Ballistics ---

void CtrlMeter::KeepDecayOnTheScale()
{
    // In double: a range from the lowest float to the highest is wider than a float holds.
    const double low = std::min(m_min, m_max);
    // Ordered by size because std::clamp needs its lower bound first, also when the scale runs
    // backwards.
    const double high = std::max(m_min, m_max);
    const auto width = static_cast<float>(std::min(high - low, double{FLT_MAX}));
    // A step against the target or past the whole scale would carry the needle off it for good.
    m_decayScale = std::clamp(Finite(m_decayScale, 0.0f, width), 0.0f, width);
    // A target outside the scale would draw the needle past its end stop.
    m_decayTarget = static_cast<float>(std::clamp(double{Finite(m_decayTarget, m_min, m_max)}, low, high));
}

void CtrlMeter::SetValue(float value)
{
    KeepDecayOnTheScale(); // the members may have been set since the last tick
    const float d = std::max(std::min(Finite(value, m_min, m_max), m_max), m_min);
    // The target tells which way the needle rests. With a target of 0 and the needle at 0.6, a
    // value of 0.4 is ignored and the decay does the falling, while 0.8 is taken at once. With a
    // target of 0.5 or more only lower values are taken.
    const bool jumpsUp = m_decayTarget < 0.5f;
    if (jumpsUp ? d > m_current : d < m_current)
        m_current = d;
}

void CtrlMeter::OnTimer()
{
    // A hidden meter keeps its needle where it is, and the decay resumes from there when it is
    // shown again.
    if (!IsVisibleInHierarchy())
        return;
    KeepDecayOnTheScale();
    const double current = m_current;
    const double target = m_decayTarget;
    // At rest nothing is repainted. SetValue relies on this check as well: it does not invalidate,
    // and the next tick that finds the needle off its target does.
    if (std::fabs(target - current) < kAtRest)
        return;
    // In double, so that a step of most of a float's range does not overflow on the way.
    if (current > target)
        m_current = static_cast<float>(std::max(current - m_decayScale, target));
    else
        m_current = static_cast<float>(std::min(current + m_decayScale, target));
    Invalidate();
}

// --- Geometry ---

float CtrlMeter::ScaleRadius() const { return m_radius * static_cast<float>(std::min(GetWidth(), GetHeight())); }

// Angles run counterclockwise from the right, and the sine is subtracted because y grows
// downwards. With the pivot at (50, 50), 0 degrees and a radius of 40 give (90, 50). A radius of 0
// gives the pivot itself.
TPoint<int> CtrlMeter::PointAt(float degrees, float r) const
{
    // Skin geometry at the float limits puts points far outside the meter, not past an int.
    const int px = FarPixel(std::floor(static_cast<float>(GetWidth()) * m_pivotX));
    const int py = FarPixel(std::floor(static_cast<float>(GetHeight()) * m_pivotY));
    const float a = Radians(degrees);
    return TPoint<int>(px + FarPixel(std::floor(r * std::cos(a))), py - FarPixel(std::floor(r * std::sin(a))));
}

float CtrlMeter::GetNeedleAngle() const
{
    // In double: a range from the lowest float to the highest is wider than a float holds.
    const double range = static_cast<double>(m_max) - m_min;
    // On a scale from 0 to 1, 0.25 gives 135 - 0.25 * 90 = 112.5 degrees. A scale with practically
    // no width puts the needle in the middle instead of dividing by nearly zero.
    const double g = std::fabs(range) >= kEmptyRange ? (m_current - static_cast<double>(m_min)) / range : 0.5;
    return static_cast<float>(std::clamp(m_angleStart - g * m_angleSize, -double{FLT_MAX}, double{FLT_MAX}));
}

// --- Drawing ---

void CtrlMeter::Draw(GraphicsContext& gc)
{
    CtrlPanel::Draw(gc);
    DrawMarkings(gc);
    DrawNeedle(gc);
}

void CtrlMeter::DrawLabel(GraphicsContext& gc, const SString& text, const TRect<float>& box)
{
    // The offset is applied first, so the text is shortened to the width of the box it is really
    // drawn in.
    const TRect<float> moved = ApplyTextOffset(box);
    const SString shown = ShortenText(text, gc, moved.w);
    gc.DrawText(moved, shown, VColour::DarkGrey(), GetStyleFont(CtrlStyle::kFont), 1,
                static_cast<uint8_t>(GetTextVerticalAlign(1)));
}

void CtrlMeter::DrawMarkings(GraphicsContext& gc)
{
    if (!m_drawMarkings)
        return;
    const float R = ScaleRadius();
    const TPoint<int> pivot = PointAt(0.0f, 0.0f);
    const int m = FarPixel(std::floor(kArcRadius * R));
    const TRect<int> arc(pivot.x - m, pivot.y - m, 2 * m, 2 * m);
    // Mirrors the angle for the arc call, so that the arc lies under the ticks: 135 becomes 225,
    // and a sweep of 90 ends at 315, which is the last tick's 45.
    gc.StrokeArc(arc, true, VColour::DarkGrey(), GraphicsContext::kDashSolid, 360.0f - m_angleStart, m_angleSize, 1.0f);
    const bool peakZone = std::fabs(m_peakSize) > kNoPeakZone;
    if (peakZone)
        gc.StrokeArc(arc, true, VColour::Red(), GraphicsContext::kDashSolid, 360.0f - m_peakStart, m_peakSize, 2.0f);

    if (!m_unitsText.IsEmpty()) {
        const float mid = m_angleStart - m_angleSize * 0.5f;
        // The caption is centred on the middle of the arc, in a box as wide as the meter.
        const TPoint<int> at = PointAt(mid, kCaptionRadius * R);
        const float width = static_cast<float>(GetWidth());
        DrawLabel(gc, m_unitsText, TRect<float>(at.x - width / 2, static_cast<float>(at.y), width, kTextHeight));
    }

    for (int i = 0; i < kTickCount; ++i) {
        const float a = m_angleStart - static_cast<float>(i) * m_angleSize / (kTickCount - 1);
        const TPoint<int> inner = PointAt(a, kTickInner * R);
        const TPoint<int> outer = PointAt(a, kTickOuter * R);
        // Angles decrease along the scale, so with a peak start of 67.5 the last two of the
        // default ticks turn red.
        const bool red = peakZone && a <= m_peakStart;
        gc.DrawLine(inner, outer, red ? VColour::Red() : VColour::DarkGrey(), GraphicsContext::kDashSolid, 1.0f);
        // Only the end ticks have a caption. The conditional yields a temporary, which the const
        // reference keeps alive until the end of the pass.
        const SString& label = i == 0 ? m_leftRangeText : (i == kTickCount - 1 ? m_rightRangeText : SString());
        if (!label.IsEmpty())
            DrawLabel(gc, label,
                      TRect<float>(outer.x - kRangeLabelWidth / 2, outer.y - 10.0f, kRangeLabelWidth, kTextHeight));
    }
}

void CtrlMeter::DrawNeedle(GraphicsContext& gc)
{
    const float a = GetNeedleAngle();
    // A start radius above 0 leaves a gap between the pivot and the needle.
    const float start = m_radiusStart * static_cast<float>(std::min(GetWidth(), GetHeight()));
    ShadowContext shadow(&gc, this, &m_shadowMap);
    gc.DrawLine(PointAt(a, start), PointAt(a, ScaleRadius()), VColour::DarkGrey(), GraphicsContext::kDashSolid, 2.0f);
}

} // namespace VCtrl
