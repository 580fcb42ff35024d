/*
 * Turns presses, drags and SetValue calls into one stored value and keeps the handle's rectangle
 * in step with it. UpdateHandleRect derives m_handleRect from value, size and portion; hit
 * testing, the drag's travel and both drawing steps read that rectangle, so a change to any of the
 * three has to lay it out again. A press anchors the drag and notes the start value, and a
 * captured move adds the drag's change to that start, not to the last value. The setters of size,
 * portion and inset release the drawing cache; SetValue does not, because the track's cache key
 * carries the value.
 */
#include "gui/special/sliders/CtrlSlider.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/SString.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/special/ValueControlSupport.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlSlider, Ctrl)

namespace {

// The handle's inner disc sits this share of the cross size inside its ring.
constexpr float kHandleRingShare = 0.125f;

} // namespace

CtrlSlider::CtrlSlider(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), ThisClassOr(cls)) {}

VObjectRef<CtrlStyle> CtrlSlider::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetColour(CtrlStyle::kColAltFill, VColour::StandardControlBackgroundDark());
    return style;
}

void CtrlSlider::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    // A skin without an inset means none, unlike a slider made in code.
    SerializeAttribute(node, "realSliderPortion", m_sliderPortion, direction, 1.0f);
    SerializeAttribute(node, "realTrackInset", m_trackInset, direction, 0.0f);
    SerializeAttribute(node, "realWheelDelta", m_wheelDelta, direction, 0.05f);
    if (!VFoundation::IsSaving(direction))
        UpdateHandleRect();
}

void CtrlSlider::SetSliderPortion(float portion)
{
    m_sliderPortion = portion;
    // The track is split at the handle's centre, so the rectangle is renewed before the cached
    // images are dropped and the repaint is asked for. A portion of 0.5 on a 20 by 100 slider
    // gives a handle 10 pixels long.
    UpdateHandleRect();
    ReleaseDrawingCache();
    Invalidate();
}

void CtrlSlider::SetTrackInset(float inset)
{
    // The handle does not depend on the inset and needs no new layout. The cache has to go all the
    // same, since GetCacheEntries adds the value to the track's key but not the inset.
    m_trackInset = inset;
    ReleaseDrawingCache();
    Invalidate();
}

// --- Value and geometry ---

void CtrlSlider::SetValue(float value)
{
    // This comes before the comparison because NaN equals nothing, not even itself, and would get
    // past the early return. No eAction is raised here, so a listener can set the value without
    // calling itself again.
    value = Finite(value, 0.0f, 1.0f);
    if (value == m_value)
        return;
    m_value = value;
    UpdateHandleRect();
    Invalidate();
}

void CtrlSlider::SetBounds(int x, int y, int w, int h)
{
    Ctrl::SetBounds(x, y, w, h);
    UpdateHandleRect();
    ReleaseDrawingCache();
}

void CtrlSlider::UpdateHandleRect()
{
    // A value far beyond the range lays the handle out far beyond the end, not past what an int holds.
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    if (IsVertical()) {
        // The travel is the height less the handle's length, with value 1 at y 0. At 20 by 100 and
        // portion 1 the handle is 20 long and travels 80, so a value of 0.25 puts it at y = 0.75 *
        // 80 = 60.
        const float length = w * m_sliderPortion;
        m_handleRect = TRect<int>(0, FarPixel((1.0f - m_value) * (h - length)), GetWidth(), FarPixel(length));
    } else {
        const float length = h * m_sliderPortion;
        m_handleRect = TRect<int>(FarPixel((w - length) * m_value), 0, FarPixel(length), GetHeight());
    }
}

void CtrlSlider::SetValueFromPoint(const TPoint<int>& point)
{
    // An empty slider has no length to map a point onto; its value stays.
    if (GetWidth() <= 0 || GetHeight() <= 0)
        return;
    // The point is measured against the full length, not the handle's travel. On a slider 100 tall
    // a press at y 25 gives 0.75, which lays a 20 pixel handle out from 20 to 40.
    const float v = IsVertical() ? 1.0f - Clamp01(static_cast<float>(point.y) / static_cast<float>(GetHeight()))
                                 : Clamp01(static_cast<float>(point.x) / static_cast<float>(GetWidth()));
    m_value = Clamp01(v);
    UpdateHandleRect();
    Invalidate();
    RaiseEventAt(CtrlEvent::eAction, point, 0);
}

// --- Input ---

void CtrlSlider::Anchor(const TPoint<int>& point, int modifiers)
{
    // The change m_drag reports counts from this point, so the value it is added to must be the
    // one held at the same moment.
    m_drag.Anchor(point, modifiers);
    m_startValue = m_value;
}

bool CtrlSlider::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    if (m_handleRect.w == 0 && m_handleRect.h == 0)
        UpdateHandleRect();
    CaptureMouse();
    Anchor(point, modifiers);
    const TRect<int>& hr = m_handleRect;
    // The handle's far edges are exclusive. A press on the handle leaves the value alone, even off
    // centre. A press elsewhere jumps and then renews the start value, or the next move would add
    // its change to the value from before the jump.
    if (point.x < hr.x || point.x >= hr.x + hr.w || point.y < hr.y || point.y >= hr.y + hr.h) {
        SetValueFromPoint(point);
        m_startValue = m_value;
    }
    Invalidate();
    Ctrl::OnMouseLButtonDown(point, modifiers);
    return true;
}

bool CtrlSlider::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    ReleaseMouse();
    Invalidate();
    Ctrl::OnMouseLButtonUp(point, modifiers);
    return true;
}

bool CtrlSlider::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled()) {
        Ctrl::OnMouseMove(point, modifiers);
        return true;
    }
    if (!HasMouseCapture())
        return true;
    // Pressing or letting go of a modifier mid-drag re-anchors, so the handle never jumps.
    if (m_drag.FollowModifiers(point, modifiers))
        m_startValue = m_value;
    const bool vertical = IsVertical();
    const float factor = LinearDrag::SliderFineFactor(GetEffectiveStyle().Get(), modifiers);
    // This is the distance UpdateHandleRect spreads the values over, 80 pixels for a 20 pixel
    // handle on a slider 100 long.
    const float travel = static_cast<float>(vertical ? GetHeight() - m_handleRect.h : GetWidth() - m_handleRect.w);
    // A handle as long as the slider leaves no travel to divide by: the value stays.
    const LinearDrag::eAxis axis = vertical ? LinearDrag::kVertical : LinearDrag::kHorizontal;
    if (const std::optional<float> change = m_drag.Change(point, axis, factor, travel))
        m_value = Clamp01(m_startValue + *change);
    UpdateHandleRect();
    // Raised on each captured move, even one that leaves the value as it was, so listeners must
    // bear repeats.
    RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    Invalidate();
    Ctrl::OnMouseMove(point, modifiers);
    return true;
}

// --- Drawing ---

void CtrlSlider::Draw(GraphicsContext& gc)
{
    DrawTrack(gc);
    DrawHandle(gc);
}

void CtrlSlider::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawTrack(gc);
    else
        DrawHandle(gc);
}

void CtrlSlider::DrawTrack(GraphicsContext& gc)
{
    // The split below is read from the handle, so a rectangle still in its default state is laid
    // out first.
    if (m_handleRect == TRect<int>())
        UpdateHandleRect();
    TRect<int> track = GetLocalRect();
    const int k = RoundHalfAway(FarClamped(static_cast<float>(CrossSize()) * m_trackInset));
    TRect<int> valuePart;
    if (IsVertical()) {
        track.x += k;
        track.w -= 2 * k;
        // At 20 by 100 and a value of 0.25 the handle starts at 60 and its centre is 70: the value
        // part takes 70 to 100, the rest 0 to 70. The limits at 0 keep a value outside 0..1, whose
        // handle lies beyond an end, from giving a negative height.
        const int y = m_handleRect.y + m_handleRect.h / 2;
        valuePart = TRect<int>(track.x, y, track.w, std::max(track.y + track.h - y, 0));
        track.h = std::max(y - track.y, 0);
    } else {
        track.y += k;
        track.h -= 2 * k;
        const int x = m_handleRect.x + m_handleRect.w / 2;
        valuePart = TRect<int>(track.x, track.y, std::max(x - track.x, 0), track.h);
        // The right edge is noted before track.x moves, since the remaining width is measured from
        // it.
        const int right = track.x + track.w;
        track.x += valuePart.w;
        track.w = std::max(0, right - track.x);
    }
    const int radius = RoundHalfAway(GetCornerRounding(0.0f));
    const SColour fill = GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground));
    gc.FillRoundedRect(track, radius, fill);
    gc.FillRoundedRect(valuePart, radius, GetStyleColour(CtrlStyle::kColFillHighlight, fill.Darker(0.7f)));
}

void CtrlSlider::DrawHandle(GraphicsContext& gc)
{
    // Rounded up, so a small handle keeps a ring of at least one pixel. A cross size of 20 gives
    // 2.5, hence 3, and a disc of 14 inside a handle of 20.
    const float k = std::ceil(static_cast<float>(CrossSize()) * kHandleRingShare);
    const TRect<int>& hr = m_handleRect;
    gc.FillEllipse(hr, GetStyleColour(CtrlStyle::kColAltBorder, StandardColourValue(&VColour::White)));
    gc.FillEllipse(TRect<float>(static_cast<float>(hr.x) + k, static_cast<float>(hr.y) + k,
                                static_cast<float>(hr.w) - 2 * k, static_cast<float>(hr.h) - 2 * k),
                   GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::Black)));
}

Ctrl::CacheEntries CtrlSlider::GetCacheEntries()
{
    // The entries stand in DrawLayer's order, track before handle. The handle looks the same
    // wherever it sits, so its key leaves the value out and only its rectangle follows.
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    return {{key + VFoundation::FormatString("%0.3f", static_cast<double>(m_value)), GetLocalRect()},
            {key + "handle", m_handleRect}};
}

} // namespace VCtrl
