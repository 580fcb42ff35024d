/*
 * Turns vertical drags and wheel steps into one value from 0 to 1 and draws it as a ring, an arc
 * and a dot. A press captures the mouse, and that capture is the drag flag: moves change the value
 * only while it is held, and SetValue is refused meanwhile. A user step clamps the value first and
 * raises eAction afterwards, so listeners read the new one. Drawing and cache entries both start
 * from the clamped value; a setting that alters the picture but not the cache key has to release
 * the cache.
 */
#include "gui/special/knobs/CtrlKnob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/SString.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/special/LinearDrag.h"
#include "gui/special/ValueControlSupport.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlKnob, Ctrl)

namespace {

constexpr float kValueTolerance = 1e-6f;
// The pointer dot's inner disc sits this share of half the line width inside its ring.
constexpr float kDotRingShare = 0.4f;

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

} // namespace

CtrlKnob::CtrlKnob(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), ThisClassOr(cls))
{
    SetShadowInPaintRect(true);
}

void CtrlKnob::SetKnobColours(CtrlStyle& style)
{
    style.SetColour(CtrlStyle::kColFill, VColour::Grey().Darker(0.75f));
    style.SetColour(CtrlStyle::kColAltFill, SColour(41, 48, 51).Lighter(0.75f));
    style.SetColour(CtrlStyle::kColBorder, VColour::DarkGrey());
    style.SetBool(CtrlStyle::kOptDrawBorder, false);
    style.SetBool(CtrlStyle::kOptDrawShadow, false);
}

VObjectRef<CtrlStyle> CtrlKnob::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    SetKnobColours(*style);
    return style;
}

void CtrlKnob::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    SerializeAttribute(node, "intNumberOfFrames", m_numberOfFrames, direction, 64u);
    SerializeAttribute(node, "realDialThickness", m_dialThickness, direction, 0.2f);
    SerializeAttribute(node, "realDialDim", m_dialDim, direction, 1.0f);
    node->SerializeBoolAttribute("optCentered", m_centred, direction, false);
}

void CtrlKnob::SetDialThickness(float thickness)
{
    m_dialThickness = thickness;
    // The cache key names the UID and the size but not the thickness, so images drawn with the old
    // one would be shown again if they were kept.
    ReleaseDrawingCache();
    Invalidate();
}

void CtrlKnob::SetCentred(bool centred)
{
    m_centred = centred;
    ReleaseDrawingCache();
    Invalidate();
}

// --- Value and input ---

void CtrlKnob::SetValue(float value)
{
    // Kept beyond the range too, but always a number.
    value = Finite(value, 0.0f, 1.0f);
    // The user's drag wins over updates from code.
    if (HasMouseCapture() || std::fabs(m_knobValue - value) < kValueTolerance)
        return;
    m_knobValue = value;
    Invalidate();
}

bool CtrlKnob::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    CaptureMouse();
    // The first move measures its step from here; a stale point from an earlier drag would make
    // the value jump.
    m_lastPoint = point;
    Invalidate();
    Ctrl::OnMouseLButtonDown(point, modifiers);
    return true;
}

bool CtrlKnob::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    // Ends the drag: without the capture OnMouseMove stops changing the value and SetValue works
    // again.
    ReleaseMouse();
    Invalidate();
    Ctrl::OnMouseLButtonUp(point, modifiers);
    return true;
}

bool CtrlKnob::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled()) {
        Ctrl::OnMouseMove(point, modifiers);
        return true;
    }
    if (!HasMouseCapture())
        return true;
    // Only the step since the last move counts, not the distance from the press. With a divisor of
    // 200, going from y 100 to y 80 gives dy = -20 and raises the value by 0.1. Because each step
    // is clamped, travel past an end is not stored up and turning back acts at once.
    const float dy = static_cast<float>(point.y - m_lastPoint.y);
    const float divisor = LinearDrag::KnobDivisor(GetEffectiveStyle().Get(), modifiers);
    if (divisor != 0.0f)
        m_knobValue = Clamp01(m_knobValue - dy / divisor);
    // Raised for every captured move, sideways ones and those held at an end included.
    RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    m_lastPoint = point;
    Invalidate();
    Ctrl::OnMouseMove(point, modifiers);
    return true;
}

bool CtrlKnob::OnMouseWheel(const TPoint<int>& point, int modifiers, float delta)
{
    if (!HasFocus()) {
        // Not to the root, though: a turn handed to it goes to the control under the pointer,
        // this knob, again and again. Unhandled, it ends there as for a knob without a parent.
        Ctrl* parent = GetParent();
        if (parent && parent != GetRoot()) {
            // The parent is given the point in its own coordinates, so the knob's position is
            // added.
            const TPoint<int> inParent(point.x + GetX(), point.y + GetY());
            return parent->OnMouseWheel(inParent, modifiers, delta);
        }
        Ctrl::OnMouseWheel(point, modifiers, delta);
        return false;
    }
    const float divisor = LinearDrag::KnobDivisor(GetEffectiveStyle().Get(), modifiers);
    if (divisor != 0.0f)
        m_knobValue = Clamp01(m_knobValue + delta / divisor);
    RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    Invalidate();
    Ctrl::OnMouseWheel(point, modifiers, delta);
    return true;
}

// --- Drawing ---

CtrlKnob::Arc CtrlKnob::ValueArc(float v, bool centred)
{
    const float angle = kRingStart + kRingSweep * v;
    if (!centred)
        return {kRingStart, kRingSweep * v, true};
    // Left of the top the arc runs backwards from 270: v = 0.25 gives an angle of 190, so a sweep
    // of 80. v = 0.5 lands on the top with a sweep of 0.
    if (angle < kTop)
        return {kTop, kTop - angle, false};
    return {kTop, angle - kTop, true};
}

void CtrlKnob::Draw(GraphicsContext& gc) { DrawLayer(gc, 0); }

void CtrlKnob::DrawLayer(GraphicsContext& gc, int)
{
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    const float lw = FarClamped(m_dialThickness * w);
    const float half = lw / 2.0f;
    // The stroke is centred on its path, so the path lies half a line width inside the bounds: 50
    // x 50 pixels at thickness 0.2 give lw = 10 and an arc box of 5, 5, 40, 40.
    const TRect<float> arcRect(half, half, w - lw, h - lw);
    const SColour track = GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground));
    gc.StrokeArc(arcRect, true, track, GraphicsContext::kDashSolid, kRingStart, kRingSweep, lw);

    const float v = Clamp01(m_knobValue);
    const Arc arc = ValueArc(v, m_centred);
    gc.StrokeArc(arcRect, arc.forward, GetStyleColour(CtrlStyle::kColFillHighlight, track.Darker(0.7f)),
                 GraphicsContext::kDashSolid, arc.start, arc.sweep, lw);

    if (GetWidth() <= kSmallSize || GetHeight() <= kSmallSize)
        return;
    const float angle = Radians(kRingStart + kRingSweep * v);
    const float radius = w / 2.0f - half;
    const float cx = w / 2.0f + radius * std::cos(angle);
    const float cy = h / 2.0f + radius * std::sin(angle);
    const TRect<int> dot(RoundHalfAway(cx - half), RoundHalfAway(cy - half), RoundHalfAway(lw), RoundHalfAway(lw));
    gc.FillEllipse(dot, GetStyleColour(CtrlStyle::kColAltBorder, StandardColourValue(&VColour::White)));
    // At least one pixel of the ring stays visible: a half width of 5 gives n = 2, and one of 1
    // still gives 1.
    const int n = RoundHalfAway(std::max(kDotRingShare * half, 1.0f));
    gc.FillEllipse(TRect<int>(dot.x + n, dot.y + n, dot.w - 2 * n, dot.h - 2 * n),
                   GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::Black)));
}

SString CtrlKnob::GetDrawingCacheKey()
{
    // An empty key stays empty, so GetCacheEntries can tell that nothing is to be cached.
    const SString key = MakeDrawingCacheKey();
    return key.IsEmpty() ? key : key + "_frame";
}

Ctrl::CacheEntries CtrlKnob::GetCacheEntries()
{
    const SString key = GetDrawingCacheKey();
    // Without frames every value would share one image, which would stop following the value.
    if (key.IsEmpty() || m_numberOfFrames == 0)
        return {};
    // In double, which holds every unsigned count exactly (a float rounds the largest past the
    // unsigned range); the value's end gives the last frame, the count itself.
    const double frames = m_numberOfFrames;
    // With 64 frames a value of 0.5 gives frame 32 and a value of 1 gives frame 64, so 65 images
    // can exist.
    const auto frame = static_cast<unsigned>(std::min(std::floor(frames * Clamp01(m_knobValue)), frames));
    return {{key + VFoundation::FormatString("_%u", frame), GetLocalRect()}};
}

} // namespace VCtrl
