#include "gui/core/containers/CtrlAutoStackBox.h"

#include <algorithm>
#include <cstdint>

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlAutoStackBox, CtrlContainer)

void CtrlAutoStackBox::LayoutContents()
{
    if (!CanLayOut())
        return;
    const bool vertical = IsVertical();
    const int64_t gap = GetIntraSpacing();
    const int64_t nearMargin = vertical ? GetTopSpacing() : GetLeftSpacing();
    const int64_t farMargin = vertical ? GetBottomSpacing() : GetRightSpacing();
    auto lengthOf = [vertical](const Ctrl& child) -> int64_t {
        return std::max(0, vertical ? child.GetHeight() : child.GetWidth());
    };

    int64_t childLengths = 0;
    ForEachChildInOrder([&](Ctrl& child) { childLengths += lengthOf(child); });
    const TRect<int> box = GetRect();
    const int64_t boxLength =
        std::max<int64_t>(0, nearMargin + farMargin + int64_t(GetChildCount() - 1) * gap + childLengths);
    const TRect<int> newBox =
        vertical ? BoundedRect(box.x, box.y, box.w, boxLength) : BoundedRect(box.x, box.y, boxLength, box.h);

    // Across the axis each child fills the inner area; along it, it takes its own length.
    const int64_t across = vertical ? std::max<int64_t>(0, int64_t(box.w) - GetRightSpacing() - GetLeftSpacing())
                                    : std::max<int64_t>(0, int64_t(box.h) - GetBottomSpacing() - GetTopSpacing());
    int64_t position = nearMargin;
    int64_t length = 0;
    const bool fromTop = IsLayoutFromTop();
    ForEachChildInOrder([&](Ctrl& child) {
        const int64_t childLength = lengthOf(child);
        if (!fromTop) {
            // From the far end: the first child, and any after an empty slot, goes against the
            // far margin; the others go before the previous one.
            if (across == 0 || length == 0)
                position = boxLength - farMargin - childLength;
            else
                position = position - gap - childLength;
        }
        length = childLength;
        child.SetBounds(vertical ? BoundedRect(GetLeftSpacing(), position, across, length)
                                 : BoundedRect(position, GetTopSpacing(), length, across));
        if (fromTop)
            position += childLength + gap;
    });
    SetBounds(newBox);
}

} // namespace VCtrl
