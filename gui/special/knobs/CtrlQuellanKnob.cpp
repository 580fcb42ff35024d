/*
 * Implements a knob with a modulation ring: a pointer for the value, a handle for the end of the
 * modulation depth and a marker for the modulation position. A press picks a drag mode from where
 * it lands and saves an anchor, and each move computes the dragged value anew from that anchor.
 * LayoutRing keeps the hit area m_ringRect from the current size and settings, so callers change
 * those first. Painting goes through six layers, and later ones cover parts of earlier ones. Input
 * and drawing here work on m_value and m_depthEnd, not on CtrlKnob's own value.
 */
#include "gui/special/knobs/CtrlQuellanKnob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/SString.h"
#include "gui/core/KeyFlags.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/special/ValueControlSupport.h"
#include "gui/special/modulation/CtrlQuellanStyle.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlQuellanKnob, CtrlKnob)

namespace {

constexpr float kValueTolerance = 1e-6f;
// Wheel steps: delta / 150, with Shift delta / 300.
constexpr float kWheelDivisor = 150.0f;
constexpr float kFineWheelDivisor = 300.0f;
// The modulation position marker: 10 degrees long, inside the ring's 320.
constexpr float kMarkerTravel = 310.0f;
constexpr float kMarkerSweep = 10.0f;
constexpr float kIndicationAlpha = 0.2f;

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

TRect<float> Inset(const TRect<float>& rect, float by)
{
    return TRect<float>(rect.x + by, rect.y + by, rect.w - 2 * by, rect.h - 2 * by);
}

} // namespace

CtrlQuellanKnob::CtrlQuellanKnob(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlKnob(std::move(style), ThisClassOr(cls))
{
    m_dialThickness = 0.16f;
    SetShadowInPaintRect(false);
}

CtrlQuellanKnob::~CtrlQuellanKnob() = default;

VObjectRef<CtrlStyle> CtrlQuellanKnob::MakeDefaultStyle()
{
    VObjectRef<CtrlQuellanStyle> style = CtrlQuellanStyle::Create();
    SetKnobColours(*style);
    style->SetColour(CtrlStyle::kColAltBorder, VColour::StandardControlHighlight());
    style->SetColour(CtrlQuellanStyle::kColModulationPos, VColour::StandardControlHighlightDarker());
    style->SetColour(CtrlQuellanStyle::kColDepth, VColour::StandardControlHighlight());
    return style;
}

void CtrlQuellanKnob::Serialize(SerializationNode* node, int direction)
{
    SerializeCursors(node, direction);
    SerializeAttribute(node, "realModDim", m_modDim, direction, 0.25f);
    CtrlKnob::Serialize(node, direction);
    // Needed only after loading, and only once the base class has read its attributes: LayoutRing
    // works from the size, the dial thickness and m_modDim.
    if (!VFoundation::IsSaving(direction))
        LayoutRing();
}

void CtrlQuellanKnob::SetModDim(float modDim)
{
    m_modDim = modDim;
    LayoutRing();
    ReleaseDrawingCache();
    Invalidate();
}

// --- Parameters ---

void CtrlQuellanKnob::SetParameterValue(int parameter, float value)
{
    if (StoreParameter(parameter, value))
        Invalidate();
}

float CtrlQuellanKnob::GetParameterValue(int parameter) { return ReadParameter(parameter); }

void CtrlQuellanKnob::SetModulationMode(int mode)
{
    QuellanBase::SetModulationMode(mode);
    LayoutRing();
}

void CtrlQuellanKnob::SetModulationPosition(float position)
{
    if (StorePosition(position))
        Invalidate();
}

// --- Geometry ---

float CtrlQuellanKnob::ModulationWidth() const { return FarClamped(m_modDim * static_cast<float>(GetWidth())); }

float CtrlQuellanKnob::DialWidth() const { return FarClamped(m_dialThickness * static_cast<float>(GetWidth())); }

void CtrlQuellanKnob::SetBounds(int x, int y, int w, int h)
{
    CtrlKnob::SetBounds(x, y, w, h);
    LayoutRing();
}

// Finds the area inside the modulation ring, centred in the control, for HitMode. At 100 x 100
// with m_modDim 0.25 the inner box is 75 x 75 at 12.5, which gives m_ringRect 12, 12, 75, 75: the
// corner rounds down and the size rounds up.
void CtrlQuellanKnob::LayoutRing()
{
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    TRect<float> inner(0, 0, w - FarClamped(m_modDim * w), h - FarClamped(m_modDim * h));
    inner.x = w / 2.0f - inner.w / 2.0f;
    inner.y = h / 2.0f - inner.h / 2.0f;
    // A small knob loses half a dial width on each side, which widens the outer zone that grabs
    // the depth end: at 32 x 32 with thickness 0.16 the box shrinks from 24 to 18.88, stored as
    // 19.
    if (IsSmall())
        inner = Inset(inner, DialWidth() / 2.0f);
    m_ringRect = TRect<int>(FarPixel(std::floor(inner.x)), FarPixel(std::floor(inner.y)), FarPixel(std::ceil(inner.w)),
                            FarPixel(std::ceil(inner.h)));
}

// Maps a point to what a drag or wheel turn there changes. In modulation mode 0 that is both ends
// everywhere; otherwise outside the disc it is the depth end, inside it both, and inside with
// Option the value alone.
int CtrlQuellanKnob::HitMode(const TPoint<int>& point, int modifiers) const
{
    if (m_modulationMode == 0)
        return kDragBoth;
    if (m_ringRect.w != m_ringRect.h)
        return kDragDepthEnd;
    // In 64 bits: a ring laid out from a skin's far-out numbers squares past an int.
    const int64_t r = m_ringRect.h / 2;
    const int64_t dx = m_ringRect.x + r - point.x;
    const int64_t dy = m_ringRect.y + r - point.y;
    // Comparing squares needs no root, and a point on the edge still counts as inside: with r = 37
    // around 49, 49 the point 49, 12 is in and 49, 11 is out.
    if (dx * dx + dy * dy > r * r)
        return kDragDepthEnd;
    return (modifiers & kKeyFlagOption) ? kDragValue : kDragBoth;
}

// --- Input ---

bool CtrlQuellanKnob::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    // The mode is fixed here for the whole drag, so crossing the disc's edge later changes
    // nothing. It has to be known before the cursor and the event that depend on it.
    m_dragMode = HitMode(point, modifiers);
    SetCursorForDragMode(m_dragMode);
    SaveAnchor(point, modifiers);
    RaiseParameterEvent(*this, CtrlEvent::eMouseLButtonDown, m_dragMode);
    CtrlKnob::OnMouseLButtonDown(point, modifiers);
    return true;
}

bool CtrlQuellanKnob::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    m_drag.ForgetModifiers();
    m_dragMode = kDragNone;
    SetCursorForDragMode(kDragNone);
    Invalidate();
    CtrlKnob::OnMouseLButtonUp(point, modifiers);
    return true;
}

bool CtrlQuellanKnob::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    SetCursorForDragMode(m_dragMode == kDragNone ? HitMode(point, modifiers) : m_dragMode);
    // Comes before the change is computed: a modifier can alter the divisor, and the old distance
    // divided by a new divisor would make the value jump.
    FollowModifiers(point, modifiers);
    // Measured from the anchor, not from the last move: 50 pixels up with a divisor of 200 gives d
    // = 0.25, so a saved 0.5 becomes 0.75. A divisor of 0 leaves d at 0.
    const float d = m_drag.Change(point, LinearDrag::kVertical, Divisor(modifiers)).value_or(0.0f);
    const bool fine = IsShiftAlone(modifiers);
    float change = 0.0f;
    switch (m_dragMode) {
    case kDragBoth: {
        const float before = m_value;
        m_value = Clamp01(m_savedValue + d);
        MoveDepthEndWithValue(before);
        change = m_value - before;
        break;
    }
    case kDragValue: {
        const float before = m_value;
        // ApplyDetent is given the opposite end as well, here the depth end; Shift alone goes
        // round it.
        m_value = fine ? Clamp01(m_savedValue + d) : ApplyDetent(m_savedValue, m_depthEnd, d);
        change = m_value - before;
        break;
    }
    case kDragDepthEnd: {
        const float before = m_depthEnd;
        m_depthEnd = fine ? Clamp01(m_savedDepthEnd + d) : ApplyDetent(m_savedDepthEnd, m_value, d);
        change = m_depthEnd - before;
        break;
    }
    default: break;
    }
    // A move that leaves the dragged value where it was, as at an end of the range or while
    // hovering, neither repaints nor raises an event.
    if (std::fabs(change) >= kValueTolerance) {
        Invalidate();
        RaiseParameterEvent(*this, CtrlEvent::eAction, m_dragMode);
    }
    // CtrlKnob::OnMouseMove would step its own value and raise a second eAction, so the call goes
    // straight to Ctrl.
    Ctrl::OnMouseMove(point, modifiers);
    return true;
}

bool CtrlQuellanKnob::OnMouseWheel(const TPoint<int>& point, int modifiers, float delta)
{
    if (!IsEnabled())
        return true;
    // Any combination with Shift counts as fine here, whereas the drag's fine mode asks for Shift
    // alone. A delta of 15 gives 0.1, or 0.05 with Shift.
    const float step = delta / ((modifiers & kKeyFlagShift) ? kFineWheelDivisor : kWheelDivisor);
    const int mode = HitMode(point, modifiers);
    // Both ends are clamped separately, so the gap between them can shrink: a value of 0.95 and a
    // depth end of 0.5 with a step of 0.1 end at 1 and 0.6.
    if (mode == kDragDepthEnd || mode == kDragBoth)
        m_depthEnd = Clamp01(m_depthEnd + step);
    if (mode == kDragValue || mode == kDragBoth)
        m_value = Clamp01(m_value + step);
    Invalidate();
    // Raised for every turn, even one that changes nothing; unlike the plain knob, this one does
    // not ask for the focus.
    RaiseParameterEvent(*this, CtrlEvent::eAction, mode);
    Ctrl::OnMouseWheel(point, modifiers, delta);
    return true;
}

// --- Drawing ---

void CtrlQuellanKnob::Draw(GraphicsContext& gc)
{
    for (int layer = 0; layer <= 5; ++layer)
        DrawLayer(gc, layer);
}

void CtrlQuellanKnob::DrawLayer(GraphicsContext& gc, int layer)
{
    switch (layer) {
    case 0: DrawModulationTrack(gc); break;
    case 1: DrawDial(gc); break;
    case 2: DrawDepthArc(gc); break;
    case 3: DrawModulationPosition(gc); break;
    case 4: DrawDepthHandle(gc); break;
    default: DrawPointer(gc); break;
    }
}

void CtrlQuellanKnob::DrawModulationTrack(GraphicsContext& gc)
{
    const float md = ModulationWidth();
    const float lw = DialWidth();
    // At 100 x 100 with a modulation width of 25 and a dial width of 16 the stroke is 20.5 wide
    // and covers radius 29.5 to 50. It reaches the middle of the dial ring, which layer 1 then
    // paints over it.
    const float width = (md + lw) / 2.0f;
    const TRect<float> rect = Inset(GetLocalRectF(kExact), width / 2.0f);
    gc.StrokeArc(rect, true, GetStyleColour(CtrlQuellanStyle::kColModTrackFill, StandardColourValue(&VColour::Grey)),
                 GraphicsContext::kDashSolid, kRingStart, kRingSweep, width);
    if (m_modulationMode != 0 && IsEnabled()) {
        const SColour indication = GetStyleColour(CtrlQuellanStyle::kColModulationIndication,
                                                  StandardColourValue(&VColour::StandardControlHighlight));
        gc.StrokeArc(rect, true, indication.WithAlpha(kIndicationAlpha), GraphicsContext::kDashSolid, kRingStart,
                     kRingSweep, width);
    }
}

void CtrlQuellanKnob::DrawDial(GraphicsContext& gc)
{
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    const float md = ModulationWidth();
    const float lw = DialWidth();
    const TRect<float> rect = Inset(TRect<float>(md / 2.0f, md / 2.0f, w - md, h - md), lw / 2.0f);
    const SColour background = StandardColourValue(&VColour::StandardControlBackground);
    gc.StrokeArc(rect, true, GetStyleColour(CtrlStyle::kColFill, background), GraphicsContext::kDashSolid, kRingStart,
                 kRingSweep, lw);
    if (!IsEnabled())
        return;
    const Arc arc = ValueArc(Clamp01(m_value), m_centred);
    gc.StrokeArc(rect, arc.forward, GetStyleColour(CtrlStyle::kColAltFill, background), GraphicsContext::kDashSolid,
                 arc.start, arc.sweep, lw);
}

void CtrlQuellanKnob::DrawDepthArc(GraphicsContext& gc)
{
    float v, e, mirror;
    if (m_modulationMode == 0 || !GetModulationRange(v, e, mirror))
        return;
    // Wide enough for the modulation ring and the dial together, 12.5 + 16 = 28.5 in the same
    // example, so the arc also covers part of what layer 1 drew.
    const float width = ModulationWidth() / 2.0f + DialWidth();
    const TRect<float> rect = Inset(GetLocalRectF(kExact), width / 2.0f);
    const SColour depth =
        GetStyleColour(CtrlQuellanStyle::kColDepth, StandardColourValue(&VColour::StandardControlHighlight));
    // The range may run downwards: v = 0.5 and e = 0.25 give a start of 270 and a backward sweep
    // of 80.
    const bool forward = e >= v;
    gc.StrokeArc(rect, forward, depth, GraphicsContext::kDashSolid, kRingStart + kRingSweep * v,
                 kRingSweep * (forward ? e - v : v - e), width);
}

void CtrlQuellanKnob::DrawModulationPosition(GraphicsContext& gc)
{
    if (!IsEnabled())
        return;
    const float t = std::max(0.3f * ModulationWidth(), 1.0f);
    const TRect<float> rect = Inset(GetLocalRectF(kExact), t / 2.0f);
    // The marker's start travels 310 degrees, so at position 1 it starts at 420 and ends at 430,
    // just where the ring ends.
    gc.StrokeArc(rect, true, GetStyleColour(CtrlQuellanStyle::kColModulationPos, StandardColourValue(&VColour::Red)),
                 GraphicsContext::kDashSolid, kRingStart + kMarkerTravel * Clamp01(m_modulationPosition), kMarkerSweep,
                 t);
}

void CtrlQuellanKnob::DrawDepthHandle(GraphicsContext& gc)
{
    if (!IsEnabled() || m_modulationMode == 0)
        return;
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    const float md = ModulationWidth();
    const float lw = DialWidth();
    const float angle = Radians(kRingStart + kRingSweep * Clamp01(m_depthEnd));
    const TPoint<float> centre(w / 2.0f, h / 2.0f);
    auto along = [&](float radius) {
        return TPoint<float>(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    };
    const SColour border = GetStyleColour(CtrlQuellanStyle::kColHandleBorder, StandardColourValue(&VColour::White));
    gc.DrawLine(along((w - md - 2 * lw) / 2.0f), along(w / 2.0f), border, GraphicsContext::kDashSolid, 2.0f);
    if (IsSmall())
        return;
    const float s = (md + lw) / 4.0f;
    const TPoint<float> dot = along((w - md / 2.0f) / 2.0f);
    const TRect<float> square(dot.x - s / 2.0f, dot.y - s / 2.0f, s, s);
    gc.FillEllipse(square, border);
    gc.FillEllipse(Inset(square, std::max(0.2f * lw, 1.0f) / 2.0f),
                   GetStyleColour(CtrlQuellanStyle::kColHandleFill, StandardColourValue(&VColour::Black)));
}

void CtrlQuellanKnob::DrawPointer(GraphicsContext& gc)
{
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    if (!IsEnabled() || IsSmall()) {
        SColour outline =
            GetStyleColour(CtrlQuellanStyle::kColDepth, StandardColourValue(&VColour::StandardControlHighlight));
        outline.SetAlpha(255);
        gc.StrokeEllipse(TRect<int>(1, 1, GetWidth() - 2, GetHeight() - 2), outline, GraphicsContext::kDashSolid, 3.0f);
        return;
    }
    const float md = ModulationWidth();
    const float lw = DialWidth();
    const float angle = Radians(kRingStart + kRingSweep * Clamp01(m_value));
    // The middle of the dial's width, so on a square knob a dot of diameter lw fills the ring from
    // edge to edge.
    const float radius = (w - md - lw) / 2.0f;
    const TRect<float> square(w / 2.0f + radius * std::cos(angle) - lw / 2.0f,
                              h / 2.0f + radius * std::sin(angle) - lw / 2.0f, lw, lw);
    gc.FillEllipse(square, GetStyleColour(CtrlQuellanStyle::kColHandleBorder, StandardColourValue(&VColour::White)));
    gc.FillEllipse(Inset(square, std::max(0.2f * lw, 1.0f)),
                   GetStyleColour(CtrlQuellanStyle::kColHandleFill, StandardColourValue(&VColour::Black)));
}

Ctrl::CacheEntries CtrlQuellanKnob::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    bool has = false;
    const SString range = RangeKey(has);
    const int value = CacheKeyPercent(Clamp01(m_value));
    const bool on = m_modulationMode != 0;
    const bool enabled = IsEnabled();
    const TRect<int> whole = GetLocalRect();
    const TRect<int> none;
    // The entries follow the order of layers 0 to 4. A disabled dial uses 200, which no value from
    // 0 to 100 percent can produce, so one name serves them all. An empty rectangle keeps an
    // entry's place where its layer has nothing to draw.
    CacheEntries entries{
        {key + VFoundation::FormatString("outer%s%s", on ? "sec" : "nsec", enabled ? "en" : "nen"), whole},
        {key + VFoundation::FormatString("track%d", enabled ? value : 200), whole},
        {key + range + (has ? "_has" : "_not"), on ? whole : none},
        {key + VFoundation::FormatString("mpos_%d_%s", CacheKeyPercent(m_modulationPosition), enabled ? "en" : "nen"),
         whole},
        {key + range + (on ? "_dsce" : "_ndsec") + (IsSmall() ? "_sm" : "_lrg"), enabled ? whole : none},
    };
    if (enabled && !IsSmall())
        entries.push_back({key + VFoundation::FormatString("hdle_%d", value), whole});
    return entries;
}

} // namespace VCtrl
