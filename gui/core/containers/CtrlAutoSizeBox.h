#pragma once

#include <utility>

#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

// Stacks its children with one fixed length each (the child dimension) and resizes itself to
// fit them. The base of the table column, whose row height is that length.
class CtrlAutoSizeBox : public CtrlContainer {
    V_DECLARE_CLASS(CtrlAutoSizeBox)

    explicit CtrlAutoSizeBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlContainer(std::move(style), ThisClassOr(cls))
    {}

    using CtrlContainer::SetLayout;
    // The container's SetLayout with the last six, then the child dimension and one more layout.
    void SetLayout(int childDimension, int intraSpacing, int topSpacing, int bottomSpacing, int leftSpacing,
                   int rightSpacing, bool isVertical);
    void SetChildDimension(int childDimension);
    int GetChildDimension() const { return m_childDimension; }

    void LayoutContents() override;
    // The container's part, then "intChildDimension". Reading it does not lay out: the new
    // length takes effect at the next layout (in a skin, when the children are added).
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

private:
    int m_childDimension = 50;
};

} // namespace VCtrl
