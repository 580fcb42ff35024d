#include "gui/core/containers/CtrlAutoStackBox.h"

#include <algorithm>

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlAutoStackBox, CtrlContainer)

void CtrlAutoStackBox::LayoutContents()
{
    if (!CanLayOut())
        return;
    const bool vertical = IsVertical();
    const int gap = GetIntraSpacing();
    const int nearMargin = vertical ? GetTopSpacing() : GetLeftSpacing();
    const int farMargin = vertical ? GetBottomSpacing() : GetRightSpacing();
    auto lengthOf = [vertical](const Ctrl& child) {
        return std::max(0, vertical ? child.GetHeight() : child.GetWidth());
    };

    int childLengths = 0;
    ForEachChildInOrder([&](Ctrl& child) { childLengths += lengthOf(child); });
    const TRect<int> box = GetRect();
    const int boxLength = std::max(0, nearMargin + farMargin + (GetChildCount() - 1) * gap + childLengths);
    const TRect<int> newBox =
        vertical ? TRect<int>(box.x, box.y, box.w, boxLength) : TRect<int>(box.x, box.y, boxLength, box.h);

    // The running rectangle: across the axis it fills the inner area; along it, it takes each
    // child's length in turn.
    TRect<int> slot = vertical ? TRect<int>(GetLeftSpacing(), GetTopSpacing(),
                                            std::max(0, box.w - GetRightSpacing() - GetLeftSpacing()), 0)
                               : TRect<int>(GetLeftSpacing(), GetTopSpacing(), 0,
                                            std::max(0, box.h - GetBottomSpacing() - GetTopSpacing()));
    int& position = vertical ? slot.y : slot.x;
    int& length = vertical ? slot.h : slot.w;
    const bool fromTop = IsLayoutFromTop();
    ForEachChildInOrder([&](Ctrl& child) {
        const int childLength = lengthOf(child);
        if (fromTop) {
            length = childLength;
            child.SetBounds(slot);
            position += childLength + gap;
            return;
        }
        // From the far end: the first child, and any after an empty slot, goes against the far
        // margin; the others go before the previous one.
        if (slot.w == 0 || slot.h == 0)
            position = boxLength - farMargin - childLength;
        else
            position = position - gap - childLength;
        length = childLength;
        child.SetBounds(slot);
    });
    SetBounds(newBox);
}

} // namespace VCtrl
