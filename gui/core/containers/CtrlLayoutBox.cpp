/*
 * Gives the children equal slots computed from the box's current size, and repeats this whenever
 * its bounds are set. LayoutContents changes the bounds of the children and not of the box, so
 * SetBounds can call it without recursion.
 */
#include "gui/core/containers/CtrlLayoutBox.h"

#include <algorithm>
#include <cstdint>

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLayoutBox, CtrlContainer)

void CtrlLayoutBox::SetBounds(int x, int y, int w, int h)
{
    CtrlContainer::SetBounds(x, y, w, h);
    LayoutContents();
}

void CtrlLayoutBox::LayoutContents()
{
    if (!CanLayOut())
        return;
    const bool vertical = IsVertical();
    const int64_t gap = GetIntraSpacing();
    // At least 1 after CanLayOut, so the divisions below are valid. Empty entries count here but
    // are skipped when placing, which leaves their share free at the far end.
    const int64_t count = GetChildCount();
    const int64_t width = GetWidth();
    const int64_t height = GetHeight();
    const int64_t top = GetTopSpacing();
    const int64_t bottom = GetBottomSpacing();
    const int64_t left = GetLeftSpacing();
    const int64_t right = GetRightSpacing();

    // Each child gets an equal share of the inner length, and the whole inner length across.
    int64_t x = left;
    int64_t y = top;
    int64_t w = 0;
    int64_t h = 0;
    if (vertical) {
        w = std::max<int64_t>(0, width - right - left);
        // Height 100, three children, gap and margins 2: (100 - 4 - 4) / 3 = 30.
        h = std::max<int64_t>(0, (height - (count - 1) * gap - top - bottom) / count);
    } else {
        w = std::max<int64_t>(0, (width - (count - 1) * gap - left - right) / count);
        h = std::max<int64_t>(0, height - bottom - top);
    }
    const bool fromTop = IsLayoutFromTop();
    if (!fromTop) {
        if (vertical)
            y = height - bottom - h;
        else
            x = width - right - w;
    }
    // A reference to x or y, so that advancing it moves the slot the lambda passes to SetBounds.
    int64_t& position = vertical ? y : x;
    const int64_t length = vertical ? h : w;
    const int64_t step = fromTop ? length + gap : -(length + gap);
    ForEachChildInOrder([&](Ctrl& child) {
        child.SetBounds(BoundedRect(x, y, w, h));
        position += step;
    });
    Invalidate();
}

} // namespace VCtrl
