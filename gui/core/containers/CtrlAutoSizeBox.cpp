/*
 * Sizes a box to fit its children, giving each the same length along the layout direction and the
 * full width between the margins across it. Changing the layout or the child dimension leads to
 * LayoutContents, which works out the box's length, places the children and then resizes the box.
 * The position and the cross size of the box stay as they were.
 */
#include "gui/core/containers/CtrlAutoSizeBox.h"

#include <algorithm>
#include <cstdint>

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
    // Goes last because it lays out, which needs the new spacing and direction.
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
    const int64_t gap = GetIntraSpacing();
    const int64_t farMargin = vertical ? GetBottomSpacing() : GetRightSpacing();
    const int64_t length = std::max(0, m_childDimension);
    const int64_t count = GetChildCount();
    const TRect<int> box = GetRect();
    // Three children of 50 with gaps of 10 and margins of 5 need 5 + 5 + 20 + 150 = 180.
    const int64_t boxLength = std::max<int64_t>(0, (vertical ? GetTopSpacing() : GetLeftSpacing()) + farMargin +
                                                       (count - 1) * gap + count * length);
    const TRect<int> newBox =
        vertical ? BoundedRect(box.x, box.y, box.w, boxLength) : BoundedRect(box.x, box.y, boxLength, box.h);

    // Margins wider than the box give the children a cross size of 0, not a negative one.
    const int64_t across = vertical ? std::max<int64_t>(0, int64_t(box.w) - GetRightSpacing() - GetLeftSpacing())
                                    : std::max<int64_t>(0, int64_t(box.h) - GetBottomSpacing() - GetTopSpacing());
    const bool fromTop = IsLayoutFromTop();
    // In that example the children start at 5, 65 and 125 from the top, or at 180 - 5 - 50 = 125,
    // then 65 and 5 in the other direction.
    int64_t position = fromTop ? (vertical ? GetTopSpacing() : GetLeftSpacing()) : boxLength - farMargin - length;
    const int64_t step = fromTop ? length + gap : -(length + gap);
    ForEachChildInOrder([&](Ctrl& child) {
        child.SetBounds(vertical ? BoundedRect(GetLeftSpacing(), position, across, length)
                                 : BoundedRect(position, GetTopSpacing(), length, across));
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
