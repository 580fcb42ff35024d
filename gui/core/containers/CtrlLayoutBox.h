#pragma once

#include <utility>

#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

// Divides its inner area equally among its children along the axis and keeps its own size; it
// lays out again whenever it is moved or resized. The base of CtrlButtonGroup.
class CtrlLayoutBox : public CtrlContainer {
    V_DECLARE_CLASS(CtrlLayoutBox)

    explicit CtrlLayoutBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlContainer(std::move(style), ThisClassOr(cls))
    {}

    using CtrlContainer::SetBounds;
    // The control's operation, then LayoutContents; the other forms end here.
    void SetBounds(int x, int y, int w, int h) override;
    // Equal slots; the remainder of the division stays empty at the far end of the stacking.
    void LayoutContents() override;
};

} // namespace VCtrl
