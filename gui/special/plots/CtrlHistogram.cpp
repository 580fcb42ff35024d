/*
 * A bar that shows a value as a filled block and lets the user set it by click, drag or wheel. The
 * mouse handlers turn the pointer into a value held to 0..1, raise the action event and ask for a
 * redraw; SetValue stores a value without an event. GetFillRect turns value, orientation and lock
 * edge into the block's rectangle, which DrawFill insets and paints over the background.
 * Background and block are separate layers, so that a new value need not change the cached
 * background.
 */
#include "gui/special/plots/CtrlHistogram.h"

#include <cmath>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/SString.h"
#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/KeyFlags.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsContextPath.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/special/ValueControlSupport.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlHistogram, Ctrl)

namespace {

// With no style in force at all the drag covers the range over 0.9 of the length, ten times that
// with Shift.
constexpr float kStylelessDragShare = 0.9f;
constexpr float kStylelessFineFactor = 10.0f;

// A block of a value far outside 0..1 reaches far beyond the box, but no further than can be
// drawn: its edges are held within reach, its size follows them.
TRect<float> Within(const TRect<float>& rect)
{
    if (std::fabs(rect.x) + std::fabs(rect.w) < kFarPixels && std::fabs(rect.y) + std::fabs(rect.h) < kFarPixels)
        return rect;
    // Both edges are clamped and the size is taken from the results. Clamping position and size
    // separately could move the far edge.
    const float left = FarClamped(rect.x);
    const float top = FarClamped(rect.y);
    return TRect<float>(left, top, FarClamped(rect.x + rect.w) - left, FarClamped(rect.y + rect.h) - top);
}

} // namespace

CtrlHistogram::CtrlHistogram(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), ThisClassOr(cls))
{
    Invalidate();
}

void CtrlHistogram::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    SerializeAttribute(node, "WheelDelta", m_wheelDelta, direction, 0.05f, 3);
    if (VFoundation::IsSaving(direction)) {
        // An edge that was never set to a valid one is saved as bottom or right, the same edges
        // GetFillRect falls back to, so the saved bar looks the same.
        const int edge = IsAnchorEdge(m_lockEdge) ? m_lockEdge : (IsVertical() ? kEdgeBottom : kEdgeRight);
        node->SetAttribute("LockEdge", AnchorEdgeName(edge), "ARBottom");
    } else {
        m_lockEdge = AnchorEdgeFromName(node->GetAttribute("LockEdge", SString()).c_str());
    }
}

void CtrlHistogram::SetLockEdge(int edge)
{
    // The edge is stored unchecked: GetFillRect treats anything but top (vertical) or left
    // (horizontal) as the opposite edge.
    m_lockEdge = edge;
    Invalidate();
}

void CtrlHistogram::SetValue(float value)
{
    m_value = Finite(value, 0.0f, 1.0f);
    Invalidate();
}

void CtrlHistogram::SetBounds(int x, int y, int w, int h)
{
    // The orientation is compared before and after the resize so that the lock edge can turn with
    // the bar. Top pairs with right, where the block covers 1 - value, and bottom with left, where
    // it covers the value. A bar at 0.25 locked to the top is filled to 75 percent, and still is
    // when it lies down locked to the right.
    const bool wasVertical = IsVertical();
    Ctrl::SetBounds(x, y, w, h);
    const bool vertical = IsVertical();
    if (wasVertical && !vertical)
        m_lockEdge = m_lockEdge == kEdgeTop ? kEdgeRight : kEdgeLeft;
    else if (!wasVertical && vertical)
        m_lockEdge = m_lockEdge == kEdgeRight ? kEdgeTop : kEdgeBottom;
}

// --- Input ---

bool CtrlHistogram::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    CaptureMouse();
    // The drag measures its first step from here. The value then jumps to the point: in a vertical
    // bar 100 high, y = 25 gives 1 - 0.25 = 0.75, as y grows downwards.
    m_lastPoint = point;
    // A box of no size has nowhere to map the point to: the value stays.
    if (IsVertical() && GetHeight() > 0)
        m_value = 1.0f - Clamp01(static_cast<float>(point.y) / static_cast<float>(GetHeight()));
    else if (!IsVertical() && GetWidth() > 0)
        m_value = Clamp01(static_cast<float>(point.x) / static_cast<float>(GetWidth()));
    RaiseEventAt(CtrlEvent::eAction, point, 0);
    Invalidate();
    Ctrl::OnMouseLButtonDown(point, modifiers);
    return true;
}

bool CtrlHistogram::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    ReleaseMouse();
    Invalidate();
    Ctrl::OnMouseLButtonUp(point, modifiers);
    return true;
}

bool CtrlHistogram::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled()) {
        Ctrl::OnMouseMove(point, modifiers);
        return true;
    }
    if (!HasMouseCapture())
        return true;
    const bool vertical = IsVertical();
    // The step since the last move, not since the button went down. After running past an end, the
    // value therefore turns back as soon as the mouse does.
    const float d = static_cast<float>(vertical ? point.y - m_lastPoint.y : point.x - m_lastPoint.x);
    const bool fine = IsShiftAlone(modifiers);
    // The class has no default style: a bar without a style of its own drags by the application
    // style's scalars; only with no style in force at all by its length.
    float divisor;
    // The divisor is the distance in pixels that covers the whole range, so a larger one drags
    // more finely. Without a style, a bar 100 long has 90, and a move of 9 pixels changes the
    // value by 0.1; with Shift it is 900 and 0.01.
    if (const VObjectRef<CtrlStyle>& style = GetEffectiveStyle())
        divisor = style->GetReal(fine ? CtrlStyle::kRealMicroValueScaler : CtrlStyle::kRealMacroValueScalar);
    else
        divisor = kStylelessDragShare * static_cast<float>(vertical ? GetHeight() : GetWidth()) *
                  (fine ? kStylelessFineFactor : 1.0f);
    // A divisor of 0, from the style or a bar of no length, leaves the value alone; the event is
    // raised all the same.
    if (divisor != 0.0f)
        m_value = Clamp01(vertical ? m_value - d / divisor : m_value + d / divisor);
    RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    m_lastPoint = point;
    Invalidate();
    Ctrl::OnMouseMove(point, modifiers);
    return true;
}

bool CtrlHistogram::OnMouseWheel(const TPoint<int>& point, int modifiers, float delta)
{
    // With a wheel delta of 0.05, a delta of 2 adds 0.1, in either orientation. The result stops
    // at 0 and 1.
    m_value = Clamp01(m_value + m_wheelDelta * delta);
    RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    Invalidate();
    Ctrl::OnMouseWheel(point, modifiers, IsVertical() ? -delta : delta);
    return true;
}

// --- Drawing ---

TRect<float> CtrlHistogram::GetFillRect() const
{
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    const float v = m_value;
    // Locked to the top or right the block covers 1 - value, otherwise the value itself. At 0.25 a
    // vertical bar 100 high is filled from 0 to 75 when locked to the top, and from 75 to 100 when
    // locked to the bottom.
    if (IsVertical())
        return m_lockEdge == kEdgeTop ? Within(TRect<float>(0, 0, w, h * (1.0f - v)))
                                      : Within(TRect<float>(0, h - v * h, w, v * h));
    return m_lockEdge == kEdgeLeft ? Within(TRect<float>(0, 0, v * w, h))
                                   : Within(TRect<float>(w - w * (1.0f - v), 0, w * (1.0f - v), h));
}

void CtrlHistogram::Draw(GraphicsContext& gc)
{
    DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    DrawFill(gc);
}

void CtrlHistogram::DrawLayer(GraphicsContext& gc, int layer)
{
    // The layer numbers follow the order of the entries in GetCacheEntries: the background first,
    // then the block. Change both together.
    if (layer == 0)
        DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    else
        DrawFill(gc);
}

void CtrlHistogram::DrawFill(GraphicsContext& gc)
{
    const float b = GetBorderWidth();
    const TRect<float> fill = GetFillRect();
    // Leaves the border and one more pixel free on each side: with a border of 1 the inset is 2,
    // and a block 100 wide is drawn 96 wide.
    const float inset = 1.0f + b;
    TRect<float> rect(fill.x + inset, fill.y + inset, fill.w - 2 * inset, fill.h - 2 * inset);
    rect.AlignToHalfPixels();
    bool corners[4];
    GetRoundedCorners(corners);
    AutoGraphicsContextPath block(&gc);
    if (auto path = block.GetPath().lock())
        path->AddRoundedRectCornerFlags(rect, corners, GetCornerRounding(0.0f));
    // The fill goes first so that the border, stroked along the same path, stays on top of it.
    gc.FillPath(block.GetPath(),
                GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::StandardControlHighlight)));
    gc.StrokePath(
        block.GetPath(),
        GetStyleColour(CtrlStyle::kColAltBorder, StandardColourValue(&VColour::StandardControlHighlightDarker)),
        GraphicsContext::kDashSolid, b);
}

Ctrl::CacheEntries CtrlHistogram::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    // Without a base key there is nothing to build the entries on, so none are given.
    if (key.IsEmpty())
        return {};
    const TRect<int> whole = GetLocalRect();
    // Only the block's key carries the value, so the background's entry survives a change. Three
    // decimals are kept: 0.5001 and 0.5002 both end in "_0.500" and share one drawing.
    return {{key, whole}, {key + VFoundation::FormatString("_%0.3f", static_cast<double>(m_value)), whole}};
}

} // namespace VCtrl
