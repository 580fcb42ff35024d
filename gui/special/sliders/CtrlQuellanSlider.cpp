/*
 * A vertical slider whose handle sets a value and, while modulation is on, a second marker sets
 * the depth end. Everything hangs on m_handleRect, which LayoutHandle derives from the size, the
 * value, the band share and the handle portion; drawing, hit testing and the cache entries read
 * it, so a change to any of these must be followed by LayoutHandle. A press picks the drag mode
 * and saves an anchor, moves compute the values from that anchor, and the release ends the mode.
 * Drawing runs in four layers, in the same order as the cache entries of an enabled slider.
 */
#include "gui/special/sliders/CtrlQuellanSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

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

V_IMPLEMENT_CREATABLE_CLASS(CtrlQuellanSlider, Ctrl)

namespace {

constexpr float kHandleRingShare = 0.125f;
constexpr float kIndicationAlpha = 0.2f;

// Moves each side in by the given amount: a 20 pixel wide rectangle at x = 0 inset by 2 starts at
// 2 and is 16 wide. Nothing stops the size from going negative for a larger inset.
TRect<float> Inset(const TRect<int>& rect, float by)
{
    return TRect<float>(static_cast<float>(rect.x) + by, static_cast<float>(rect.y) + by,
                        static_cast<float>(rect.w) - 2 * by, static_cast<float>(rect.h) - 2 * by);
}

} // namespace

CtrlQuellanSlider::CtrlQuellanSlider(VObjectRef<CtrlStyle> style, VClass* cls)
    : Ctrl(std::move(style), ThisClassOr(cls))
{}

CtrlQuellanSlider::~CtrlQuellanSlider() = default;

VObjectRef<CtrlStyle> CtrlQuellanSlider::MakeDefaultStyle()
{
    // Six colours are set here; those of the handle, the band and the modulation indication stay
    // as CtrlQuellanStyle has them.
    VObjectRef<CtrlQuellanStyle> style = CtrlQuellanStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::Grey().Darker(0.75f));
    style->SetColour(CtrlStyle::kColAltFill, VColour::LightGrey());
    style->SetColour(CtrlStyle::kColBorder, VColour::LightGrey().Lighter(0.4f));
    style->SetColour(CtrlStyle::kColAltBorder, VColour::LightGrey().Lighter(0.4f));
    style->SetColour(CtrlQuellanStyle::kColModulationPos, VColour::StandardControlHighlight().WithHue(10.0f));
    style->SetColour(CtrlQuellanStyle::kColDepth, VColour::StandardControlHighlight());
    return style;
}

void CtrlQuellanSlider::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    SerializeCursors(node, direction);
    SerializeAttribute(node, "realModDim", m_modDim, direction, 0.25f);
    SerializeAttribute(node, "realSliderPortion", m_sliderPortion, direction, 1.0f);
    SerializeAttribute(node, "realTrackInset", m_trackInset, direction, 0.0f);
    SerializeAttribute(node, "realWheelDelta", m_wheelDelta, direction, 0.05f);
    // The loaded band share and handle portion change the handle's size, so it is laid out again
    // after loading; saving changes nothing.
    if (!VFoundation::IsSaving(direction))
        LayoutHandle();
}

void CtrlQuellanSlider::SetModDim(float modDim)
{
    m_modDim = modDim;
    LayoutHandle();
    // The background, position and handle cache keys do not name the band share, so pictures drawn
    // for the old one have to be dropped.
    ReleaseDrawingCache();
    Invalidate();
}

// --- Parameters ---

void CtrlQuellanSlider::SetParameterValue(int parameter, float value)
{
    // When StoreParameter returns false, neither layout nor repaint follows.
    if (!StoreParameter(parameter, value))
        return;
    LayoutHandle();
    Invalidate();
}

float CtrlQuellanSlider::GetParameterValue(int parameter) { return ReadParameter(parameter); }

void CtrlQuellanSlider::SetModulationMode(int mode)
{
    QuellanBase::SetModulationMode(mode);
    LayoutHandle();
}

void CtrlQuellanSlider::SetModulationPosition(float position)
{
    // The position does not enter into the handle's rectangle, so a repaint is enough.
    if (StorePosition(position))
        Invalidate();
}

// --- Geometry ---

void CtrlQuellanSlider::SetBounds(int x, int y, int w, int h)
{
    // The base class goes first because LayoutHandle reads the new width and height.
    Ctrl::SetBounds(x, y, w, h);
    LayoutHandle();
}

float CtrlQuellanSlider::HandleLength() const
{
    // Within the drawing's reach however far out a skin sets the band and the portion.
    const float w = static_cast<float>(GetWidth());
    // The height follows from the width: 40 pixels with a band share of 0.25 and a portion of 1
    // give 30, the same as the column's width, so the handle is a circle. A smaller portion
    // flattens it.
    return FarClamped((w - FarClamped(w * m_modDim)) * m_sliderPortion);
}

void CtrlQuellanSlider::LayoutHandle()
{
    const float length = HandleLength();
    const int column = std::max(GetWidth() - RoundHalfAway(FarClamped(static_cast<float>(GetWidth()) * m_modDim)), 0);
    // Value 1 puts the handle at the top, 0 at the bottom. With height 130 and length 30 the
    // travel is 100, so 0.25 gives y = 75.
    m_handleRect = TRect<int>(0, FarPixel((1.0f - Clamp01(m_value)) * (static_cast<float>(GetHeight()) - length)),
                              column, FarPixel(length));
}

int CtrlQuellanSlider::HitMode(const TPoint<int>& point, int modifiers)
{
    // Without modulation the whole control drags the value. With it, the column left of the band
    // drags both ends, or the value alone with Option, and every other point, outside the control
    // too, takes the depth end.
    if (m_modulationMode == 0)
        return kDragBoth;
    LayoutHandle();
    if (point.y >= 0 && point.y < GetHeight() && point.x >= 0 && point.x < m_handleRect.w)
        return (modifiers & kKeyFlagOption) ? kDragValue : kDragBoth;
    return kDragDepthEnd;
}

CtrlQuellanSlider::TrackRects CtrlQuellanSlider::GetTrackRects() const
{
    TrackRects rects;
    const int width = GetWidth();
    const int k = RoundHalfAway(FarClamped(static_cast<float>(width) * m_trackInset));
    TRect<int>& t = rects.track;
    TRect<int>& v = rects.value;
    t = TRect<int>(k, 0, width - 2 * k, GetHeight());
    v = t;
    // The handle's centre divides the column: track above, value below. For a 40 by 130 control
    // without inset, a band share of 0.25 and a handle at y = 75 that is 30 high, c is 90, so the
    // track is 90 high, the value part 40, and both are 30 wide.
    const int c = m_handleRect.y + m_handleRect.h / 2;
    v.y = c;
    v.h = std::max(t.y + t.h - c, 0);
    t.h = std::max(c - t.y, 0);
    const float band = FarClamped(static_cast<float>(t.w) * m_modDim);
    auto loseBand = [band](TRect<int>& r) {
        r.w = std::max(RoundHalfAway(static_cast<float>(r.x + r.w) - band) - r.x, 0);
    };
    loseBand(t);
    loseBand(v);
    // The band takes what the column leaves, less the inset on both sides: width 40, inset 4 and
    // share 0.25 give a column from 4 to 28 and a band from 28 to 36.
    rects.band = TRect<int>(t.x + t.w, t.y, width - t.w - 2 * t.x, v.y + v.h - t.y);
    // Rounded up, so a control of any positive width has a ring of at least one pixel.
    rects.k8 = static_cast<int>(std::ceil(static_cast<float>(width) * kHandleRingShare));
    return rects;
}

// --- Input ---

bool CtrlQuellanSlider::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    // An empty rectangle means that no layout has taken place yet.
    if (m_handleRect == TRect<int>())
        LayoutHandle();
    CaptureMouse();
    m_dragMode = HitMode(point, modifiers);
    SetCursorForDragMode(m_dragMode);
    // Saved after the mode is chosen and before the event; the moves add their change to these
    // saved values, not to the current ones.
    SaveAnchor(point, modifiers);
    RaiseParameterEvent(*this, CtrlEvent::eMouseLButtonDown, m_dragMode);
    Ctrl::OnMouseLButtonDown(point, modifiers);
    Invalidate();
    return true;
}

bool CtrlQuellanSlider::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    m_drag.ForgetModifiers();
    // With the mode cleared, a later move only updates the cursor.
    m_dragMode = kDragNone;
    SetCursorForDragMode(kDragNone);
    ReleaseMouse();
    Invalidate();
    Ctrl::OnMouseLButtonUp(point, modifiers);
    return true;
}

bool CtrlQuellanSlider::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    // Between drags the cursor shows what a press here would take hold of; during a drag it keeps
    // the mode chosen at the press, wherever the pointer goes.
    SetCursorForDragMode(m_dragMode == kDragNone ? HitMode(point, modifiers) : m_dragMode);
    if (!HasMouseCapture() || m_dragMode == kDragNone)
        return true;
    FollowModifiers(point, modifiers);
    const float factor = LinearDrag::SliderFineFactor(GetEffectiveStyle().Get(), modifiers);
    // The travel is what the handle can cover, so height 130 and a handle of 30 give 100 pixels
    // for the full range.
    const float travel = static_cast<float>(GetHeight() - m_handleRect.h);
    // A handle as tall as the slider leaves no travel to divide by: the values stay.
    if (const std::optional<float> d = m_drag.Change(point, LinearDrag::kVertical, factor, travel)) {
        // Clamping the sum and not the anchor keeps the handle with the pointer: from a saved 0.9,
        // a change of 0.3 stops at 1, and going back to a change of 0.05 gives 0.95.
        switch (m_dragMode) {
        case kDragValue: m_value = Clamp01(m_savedValue + *d); break;
        case kDragDepthEnd: m_depthEnd = Clamp01(m_savedDepthEnd + *d); break;
        case kDragBoth: {
            // Kept because m_value is overwritten before MoveDepthEndWithValue, which needs the
            // old value to work out the step.
            const float before = m_value;
            m_value = Clamp01(m_savedValue + *d);
            MoveDepthEndWithValue(before);
            break;
        }
        default: break;
        }
    }
    // Raised on every move of a drag, even when the values stayed. The layout comes after it, so a
    // value altered by a handler is still taken into account.
    RaiseParameterEvent(*this, CtrlEvent::eAction, m_dragMode);
    LayoutHandle();
    Invalidate();
    Ctrl::OnMouseMove(point, modifiers);
    return true;
}

// --- Drawing ---

void CtrlQuellanSlider::Draw(GraphicsContext& gc)
{
    for (int layer = 0; layer <= 3; ++layer)
        DrawLayer(gc, layer);
}

void CtrlQuellanSlider::DrawLayer(GraphicsContext& gc, int layer)
{
    // Layer 3, like any other number, draws the handle.
    switch (layer) {
    case 0: DrawBackground(gc); break;
    case 1: DrawDepth(gc); break;
    case 2: DrawModulationPosition(gc); break;
    default: DrawHandle(gc); break;
    }
}

void CtrlQuellanSlider::DrawBackground(GraphicsContext& gc)
{
    const SColour background = StandardColourValue(&VColour::StandardControlBackground);
    const SColour fill = GetStyleColour(CtrlStyle::kColFill, background);
    if (!IsEnabled()) {
        // The flat fill does not depend on the value, which is why the disabled slider needs just
        // one cached picture.
        gc.FillRect(GetLocalRect(), fill);
        return;
    }
    const TrackRects rects = GetTrackRects();
    gc.FillRect(rects.track, fill);
    gc.FillRect(rects.value, GetStyleColour(CtrlStyle::kColAltFill, background));
    gc.FillRect(rects.band, GetStyleColour(CtrlQuellanStyle::kColModTrackFill, StandardColourValue(&VColour::Grey)));
    if (m_modulationMode != 0) {
        const SColour indication = GetStyleColour(CtrlQuellanStyle::kColModulationIndication,
                                                  StandardColourValue(&VColour::StandardControlHighlight));
        // The low alpha lets the band's own colour show through.
        gc.FillRect(rects.band, indication.WithAlpha(kIndicationAlpha));
    }
}

void CtrlQuellanSlider::DrawDepth(GraphicsContext& gc)
{
    if (m_modulationMode == 0)
        return;
    const TrackRects rects = GetTrackRects();
    const float length = HandleLength();
    const float travel = static_cast<float>(GetHeight()) - length;
    // The top of a handle standing at the depth end. With travel 100, length 30 and depth end 0.5,
    // g is 50 and the centre 65; against a handle centre of 90 the bar starts at y = 65 and is 25
    // high.
    const int g = static_cast<int>((1.0f - Clamp01(m_depthEnd)) * travel);
    const int depthCentre = g + static_cast<int>(length) / 2;
    const int c = m_handleRect.y + m_handleRect.h / 2;
    // The three results go unused: the call only decides whether there is a range to show, and the
    // bar's ends come from the pixel centres above.
    float v, e, m;
    if (GetModulationRange(v, e, m))
        gc.FillRect(
            TRect<int>(rects.track.x, std::min(c, depthCentre),
                       std::max(rects.band.x + rects.band.w - rects.track.x, 0), std::abs(c - depthCentre)),
            GetStyleColour(CtrlQuellanStyle::kColDepth, StandardColourValue(&VColour::StandardControlHighlight)));
    const SColour border = GetStyleColour(CtrlQuellanStyle::kColHandleBorder, StandardColourValue(&VColour::White));
    const float middle = length / 2.0f + static_cast<float>(g);
    const int y = RoundHalfAway(middle);
    gc.DrawLine(0, y, GetWidth(), y, border, GraphicsContext::kDashSolid, 2.0f);
    // A square as wide as the band, centred on the line: 10 wide around 65 starts at y = 60. Its
    // ring is half as thick as the handle's.
    const TRect<int> dot(rects.band.x, RoundHalfAway(middle - static_cast<float>(rects.band.w) / 2.0f), rects.band.w,
                         rects.band.w);
    gc.FillEllipse(dot, border);
    gc.FillEllipse(Inset(dot, static_cast<float>(RoundHalfAway(static_cast<float>(rects.k8) / 2.0f))),
                   GetStyleColour(CtrlQuellanStyle::kColHandleFill, StandardColourValue(&VColour::Black)));
}

void CtrlQuellanSlider::DrawModulationPosition(GraphicsContext& gc)
{
    const float length = HandleLength();
    const float travel = static_cast<float>(GetHeight()) - length;
    // The bar starts at the centre of a handle standing at this position and is a quarter of its
    // length high: position 0.5 with travel 100 and length 30 gives y = 65 and 7 pixels. It is
    // drawn whatever the modulation mode.
    const int y = static_cast<int>(length / 2.0f) + static_cast<int>((1.0f - Clamp01(m_modulationPosition)) * travel);
    gc.FillRect(TRect<int>(0, y, GetWidth(), static_cast<int>(std::floor(length / 4.0f))),
                GetStyleColour(CtrlQuellanStyle::kColModulationPos, StandardColourValue(&VColour::Red)));
}

void CtrlQuellanSlider::DrawHandle(GraphicsContext& gc)
{
    const TrackRects rects = GetTrackRects();
    // The ring is what the smaller inner ellipse leaves of the outer one: a 30 pixel handle with
    // k8 = 5 keeps an inner 20.
    gc.FillEllipse(m_handleRect,
                   GetStyleColour(CtrlQuellanStyle::kColHandleBorder, StandardColourValue(&VColour::White)));
    gc.FillEllipse(Inset(m_handleRect, static_cast<float>(rects.k8)),
                   GetStyleColour(CtrlQuellanStyle::kColHandleFill, StandardColourValue(&VColour::Black)));
}

Ctrl::CacheEntries CtrlQuellanSlider::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    // Without a key nothing can be cached, so the list is empty.
    if (key.IsEmpty())
        return {};
    const TRect<int> whole = GetLocalRect();
    if (!IsEnabled())
        return {{key + "backdis", whole}};
    bool has = false;
    const SString range = RangeKey(has);
    const bool on = m_modulationMode != 0;
    // The background's key carries the value because the split moves with it. The handle's does
    // not: one picture serves every position, as only its rectangle moves. The depth entry has an
    // empty rectangle while modulation is off, when DrawDepth paints nothing.
    return {
        {key + VFoundation::FormatString("back%s_%d", on ? "sec" : "", CacheKeyPercent(Clamp01(m_value))), whole},
        {key + range + (has ? "_has" : "_not"), on ? whole : TRect<int>()},
        {key + VFoundation::FormatString("mpos_%d_%s", CacheKeyPercent(m_modulationPosition), on ? "sec" : "nsec"),
         whole},
        {key + "handle", m_handleRect},
    };
}

} // namespace VCtrl
