#include "gui/core/containers/CtrlLayoutBox.h"

#include <algorithm>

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
    const int gap = GetIntraSpacing();
    const int count = GetChildCount();
    const int width = GetWidth();
    const int height = GetHeight();
    const int top = GetTopSpacing();
    const int bottom = GetBottomSpacing();
    const int left = GetLeftSpacing();
    const int right = GetRightSpacing();
    TRect<int> slot(left, top, 0, 0);
    if (vertical) {
        slot.w = std::max(0, width - right - left);
        slot.h = std::max(0, (height - (count - 1) * gap - top - bottom) / count);
    } else {
        slot.w = std::max(0, (width - (count - 1) * gap - left - right) / count);
        slot.h = std::max(0, height - bottom - top);
    }
    const bool fromTop = IsLayoutFromTop();
    if (!fromTop) {
        if (vertical)
            slot.y = height - bottom - slot.h;
        else
            slot.x = width - right - slot.w;
    }
    int& position = vertical ? slot.y : slot.x;
    const int length = vertical ? slot.h : slot.w;
    const int step = fromTop ? length + gap : -(length + gap);
    ForEachChildInOrder([&](Ctrl& child) {
        child.SetBounds(slot);
        position += step;
    });
    Invalidate();
}

} // namespace VCtrl
