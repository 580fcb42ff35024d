// Ctrl: the layout of children by their anchor rules; animated moves.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/animation/CtrlBoundsAnimation.h"

namespace VCtrl {

namespace {

enum eAnchorMode : int32_t {
    kNone = 0,
    kFixedNear = 1,
    kFixedFar = 2,
    kLockedNear = 3,
    kLockedFar = 4,
    kRelative = 5,
    kCenter = 6,
    kOpposite = 7,
};

enum eEdge { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3 };

// Layout arithmetic runs wide and its edges are kept within the geometry bound at the end, so
// that anchor values far out of range give far-away edges instead of undefined overflow, here
// or in the sums made later of the edges laid out.
using Wide = int64_t;

// Truncation toward zero of a float that may lie outside int (NaN gives 0).
Wide Trunc(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<Wide>(std::clamp(std::trunc(value), -4.0e18, 4.0e18));
}

// Rounds half away from zero.
Wide Round(double value) { return Trunc(value >= 0.0 ? value + 0.5 : value - 0.5); }

struct Span {
    Wide start;
    Wide length;
};

// One axis of a child: its near edge (Top or Left) and far edge (Bottom or Right) rules applied
// to the span (start, length) for a parent size going from oldSize to newSize.
Span LayoutAxis(const Ctrl::AxisResizeInfo& nearRule, const Ctrl::AxisResizeInfo& farRule, Span span, Wide oldSize,
                Wide newSize)
{
    const Wide growth = newSize - oldSize;
    const Wide size = span.length;
    Wide start = span.start;
    switch (nearRule.mode) {
    case kFixedNear: start = Round(nearRule.value); break;
    case kFixedFar: start = newSize - Round(nearRule.value); break;
    case kLockedFar: start = span.start + size + growth; break;
    case kRelative: start = Round(static_cast<double>(newSize) * nearRule.value); break;
    case kCenter: start = newSize / 2 - size / 2; break;
    default: break; // None, LockedNear, Opposite (corrected below) and unknown modes keep it
    }

    Wide length = size;
    if (farRule.mode == kCenter) {
        start = newSize / 2 - size / 2;
    } else if (farRule.mode == kOpposite) {
        length = std::max<Wide>(0, Trunc(farRule.value));
    } else {
        Wide end = start + size;
        switch (farRule.mode) {
        case kFixedNear: end = newSize - Round(farRule.value); break;
        case kFixedFar: end = start + Round(farRule.value); break;
        case kLockedNear: end = start + size + growth; break;
        case kLockedFar: end = start + growth; break;
        case kRelative: end = Round(static_cast<double>(newSize) * farRule.value); break;
        default: break;
        }
        length = std::max<Wide>(0, end - start);
    }

    if (nearRule.mode == kOpposite)
        start = start + length - Trunc(nearRule.value);
    return {start, length};
}

} // namespace

void Ctrl::LayoutChildren(const TRect<int>& oldRect, const TRect<int>& newRect)
{
    if (!m_children || (oldRect.w == 0 && oldRect.h == 0))
        return;
    ForEachChild([&](Ctrl* child) {
        const Anchors& anchors = child->m_anchors;
        if (std::all_of(anchors.begin(), anchors.end(), [](const AxisResizeInfo& a) { return a.mode == kNone; }))
            return;
        const TRect<int>& bounds = child->m_bounds;
        const Span vertical = LayoutAxis(anchors[kTop], anchors[kBottom], {bounds.y, bounds.h}, oldRect.h, newRect.h);
        const Span horizontal = LayoutAxis(anchors[kLeft], anchors[kRight], {bounds.x, bounds.w}, oldRect.w, newRect.w);
        child->SetBounds(TRect<int>(ClampGeometry(horizontal.start), ClampGeometry(vertical.start),
                                    ClampGeometry(horizontal.length), ClampGeometry(vertical.length)));
    });
}

void Ctrl::RefreshLayout()
{
    LayoutChildren(m_bounds, m_bounds);
    Invalidate();
}

void Ctrl::SetPositionForLayout(int x, int y)
{
    const TRect<int> old = m_bounds;
    m_bounds.x = x;
    m_bounds.y = y;
    LayoutChildren(old, m_bounds);
}

void Ctrl::SetBoundsAnimated(const TRect<int>& rect, EasingFunction easing,
                             AnimationNotifier::FinishedCallback completion, float durationMs)
{
    CtrlRoot* root = GetRoot();
    if (!root) {
        SetBounds(rect);
        return;
    }
    auto animation = std::make_shared<CtrlBoundsAnimation>(VObjectRef<Ctrl>(this), rect, std::move(easing), durationMs);
    animation->SetFinishedCallback(std::move(completion));
    root->AddAnimation(animation);
}

} // namespace VCtrl
