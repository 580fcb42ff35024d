// Ctrl: bounds, paint rectangles, coordinates, hit test and invalidation.

#include <algorithm>

#include "gui/core/Ctrl.h"

namespace VCtrl {

void Ctrl::SetBounds(const TPoint<int>& position, const TSize<int>& size)
{
    SetBounds(position.x, position.y, size.w, size.h);
}

void Ctrl::SetBounds(const TRect<int>& rect) { SetBounds(rect.x, rect.y, rect.w, rect.h); }

void Ctrl::SetBounds(int x, int y, int w, int h)
{
    const TRect<int> old = m_bounds;
    const bool resized = w != old.w || h != old.h;
    const bool moved = x != old.x || y != old.y;
    if (!resized && !moved)
        return;
    if (resized)
        ReleaseDrawingCache(); // keyed by the size about to change
    const TRect<int> oldPaint = GetPaintRect();
    m_bounds = TRect<int>(x, y, w, h);
    if (resized) {
        // A first sizing applies the fixed, relative and centred anchors with no growth.
        const bool firstSizing = old.w == 0 && old.h == 0;
        LayoutChildren(firstSizing ? m_bounds : old, m_bounds);
    }
    // Both paint rectangles, so that a shadow left at the old place is repainted too.
    if (m_parent)
        m_parent->InvalidateRect(oldPaint.Union(GetPaintRect()), nullptr);
    else
        Invalidate();
    if (resized)
        RaiseEvent(CtrlEvent::eResized);
}

TPoint<int> Ctrl::GetAbsolutePosition() const
{
    TPoint<int> position;
    for (const Ctrl* control = this; control; control = control->m_parent) {
        position.x += control->m_bounds.x;
        position.y += control->m_bounds.y;
    }
    return position;
}

TRect<int> Ctrl::GetAbsoluteRect() const { return TRect<int>(GetAbsolutePosition(), m_bounds.GetSize()); }

TPoint<int> Ctrl::RootToLocal(const TPoint<int>& point) const
{
    const TPoint<int> origin = GetAbsolutePosition();
    return TPoint<int>(point.x - origin.x, point.y - origin.y);
}

TRect<float> Ctrl::GetLocalRectF(bool pixelAlign) const
{
    TRect<float> rect(0.0f, 0.0f, static_cast<float>(m_bounds.w), static_cast<float>(m_bounds.h));
    if (pixelAlign)
        rect.AlignToHalfPixels();
    return rect;
}

ShadowAttributes Ctrl::GetShadowAttributes() const
{
    ShadowAttributes shadow;
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyleInherited();
    if (!style)
        return shadow;
    shadow.drawShadow = style->HasAttribute(CtrlStyle::kOptDrawShadow) && style->GetBool(CtrlStyle::kOptDrawShadow);
    shadow.opacity = style->GetReal(CtrlStyle::kRealShadowOpacity);
    shadow.angle = style->GetReal(CtrlStyle::kRealShadowAngle);
    shadow.size = style->GetReal(CtrlStyle::kRealShadowSize);
    shadow.distance = style->GetReal(CtrlStyle::kRealShadowDistance);
    shadow.blur = style->GetReal(CtrlStyle::kRealShadowBlur);
    shadow.style = style->GetEnum(CtrlStyle::kEnumShadowStyle);
    return shadow;
}

// rect grown by the style's shadow when the control paints its shadow.
static TRect<int> WithShadow(const Ctrl& control, const TRect<int>& rect)
{
    if (!control.GetShadowInPaintRect())
        return rect;
    const ShadowAttributes shadow = control.GetShadowAttributes();
    return ShadowMap::GetShadowBounds(&shadow, rect);
}

TRect<int> Ctrl::GetPaintRect() { return WithShadow(*this, m_bounds); }

TRect<int> Ctrl::GetPaintRectInRoot() { return WithShadow(*this, GetAbsoluteRect()); }

TRect<int> Ctrl::GetLocalPaintRect() { return WithShadow(*this, GetLocalRect()); }

TRect<int> Ctrl::GetDrawnPaintRect() const
{
    return const_cast<Ctrl*>(this)->GetPaintRect(); // as the control's class computes it
}

float Ctrl::GetDrawnAlpha() const { return const_cast<Ctrl*>(this)->GetAlpha(); }

void Ctrl::SetInLiveResize(bool inLiveResize)
{
    m_inLiveResize = inLiveResize;
    RaiseEvent(CtrlEvent::eLiveResize);
}

bool Ctrl::HitTest(const TPoint<int>& point)
{
    return m_enabled && point.x >= 0 && point.x < m_bounds.w && point.y >= 0 && point.y < m_bounds.h;
}

void Ctrl::Invalidate()
{
    if (m_visible && m_parent)
        m_parent->InvalidateRect(GetPaintRect(), this);
}

void Ctrl::InvalidateRect(const TRect<int>& rect, Ctrl* source)
{
    InvalidateRect(rect.x, rect.y, rect.w, rect.h, source ? source : this);
}

void Ctrl::InvalidateRect(int x, int y, int w, int h, Ctrl* source)
{
    if (!m_visible || !m_parent)
        return;
    // Clipped to this control at every level, so only what can show reaches the root.
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    const int right = std::min(x + w, m_bounds.w);
    const int bottom = std::min(y + h, m_bounds.h);
    if (right <= left || bottom <= top)
        return;
    m_parent->InvalidateRect(TRect<int>(left + m_bounds.x, top + m_bounds.y, right - left, bottom - top), this);
}

} // namespace VCtrl
