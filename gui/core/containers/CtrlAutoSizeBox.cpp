#include "gui/core/containers/CtrlAutoSizeBox.h"

#include <algorithm>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/SkinAttributes.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlAutoSizeBox, CtrlContainer)

namespace {
constexpr int kDefaultChildDimension = 50;
} // namespace

void CtrlAutoSizeBox::SetLayout(int childDimension, int intraSpacing, int topSpacing, int bottomSpacing,
                                int leftSpacing, int rightSpacing, bool isVertical)
{
    CtrlContainer::SetLayout(intraSpacing, topSpacing, bottomSpacing, leftSpacing, rightSpacing, isVertical);
    SetChildDimension(childDimension);
}

void CtrlAutoSizeBox::SetChildDimension(int childDimension)
{
    m_childDimension = childDimension;
    LayoutContents();
}

void CtrlAutoSizeBox::LayoutContents()
{
    if (!CanLayOut())
        return;
    const bool vertical = IsVertical();
    const int gap = GetIntraSpacing();
    const int farMargin = vertical ? GetBottomSpacing() : GetRightSpacing();
    const int length = std::max(0, m_childDimension);
    const int count = GetChildCount();
    const TRect<int> box = GetRect();
    const int boxLength =
        std::max(0, (vertical ? GetTopSpacing() : GetLeftSpacing()) + farMargin + (count - 1) * gap + count * length);
    const TRect<int> newBox =
        vertical ? TRect<int>(box.x, box.y, box.w, boxLength) : TRect<int>(box.x, box.y, boxLength, box.h);

    TRect<int> slot = vertical ? TRect<int>(GetLeftSpacing(), GetTopSpacing(),
                                            std::max(0, box.w - GetRightSpacing() - GetLeftSpacing()), length)
                               : TRect<int>(GetLeftSpacing(), GetTopSpacing(), length,
                                            std::max(0, box.h - GetBottomSpacing() - GetTopSpacing()));
    int& position = vertical ? slot.y : slot.x;
    const bool fromTop = IsLayoutFromTop();
    if (!fromTop)
        position = boxLength - farMargin - length;
    const int step = fromTop ? length + gap : -(length + gap);
    ForEachChildInOrder([&](Ctrl& child) {
        child.SetBounds(slot);
        position += step;
    });
    SetBounds(newBox);
}

void CtrlAutoSizeBox::Serialize(VFoundation::SerializationNode* node, int direction)
{
    CtrlContainer::Serialize(node, direction);
    SerializeAttribute(node, "intChildDimension", m_childDimension, direction, kDefaultChildDimension, kUnsignedText);
}

} // namespace VCtrl
