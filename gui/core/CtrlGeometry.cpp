// Ctrl: bounds, paint rectangles, hit test and invalidation.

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
    if (resized)
        ReleaseDrawingCache(); // keyed by the size about to change
    m_bounds = TRect<int>(x, y, w, h);
    if (resized) {
        // A first sizing applies the fixed, relative and centred anchors with no growth.
        const bool firstSizing = old.w == 0 && old.h == 0;
        // Passing the new bounds as both sizes makes the growth 0: going from 0x0 to 200x100,
        // locked edges stay put instead of shifting by 200. The real old size would not do, since
        // LayoutChildren returns at once for a 0x0 old rectangle.
        LayoutChildren(firstSizing ? m_bounds : old, m_bounds);
    }
    if (resized || moved) {
        // The area has to include the old place as well, or the spot the control left would not be
        // repainted.
        if (m_parent)
            m_parent->InvalidateRect(old.Union(m_bounds), nullptr);
        else
            Invalidate();
    }
    // Sent last, so handlers see the new bounds with the children laid out, and no member is
    // touched after a handler that may release the control.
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

TRect<int> Ctrl::GetPaintRect() { return m_bounds; }

TRect<int> Ctrl::GetPaintRectInRoot()
{
    const TPoint<int> position = GetAbsolutePosition();
    return TRect<int>(position.x, position.y, m_bounds.w, m_bounds.h);
}

TRect<int> Ctrl::GetLocalPaintRect() { return TRect<int>(0, 0, m_bounds.w, m_bounds.h); }

// Takes a point in the control's own coordinates; the far edges are exclusive, so a width of 10
// accepts x from 0 to 9. Visibility is not tested here.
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
    // Shifted into the parent's coordinates. For a control 50 wide at x 100, a rectangle at x -10
    // with width 30 is clipped to 0..20 and passed on as x 100, width 20.
    m_parent->InvalidateRect(TRect<int>(left + m_bounds.x, top + m_bounds.y, right - left, bottom - top), this);
}

} // namespace VCtrl
