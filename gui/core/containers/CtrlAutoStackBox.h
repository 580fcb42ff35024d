#pragma once

#include <utility>

#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

// Stacks its children with their own lengths along the axis, stretches them across it, and
// resizes itself to fit them. The base of the table header and the table view panel.
class CtrlAutoStackBox : public CtrlContainer {
    V_DECLARE_CLASS(CtrlAutoStackBox)

    explicit CtrlAutoStackBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlContainer(std::move(style), ThisClassOr(cls))
    {}

    // The box's length becomes the margins, the gaps and the children's lengths; a child of
    // negative length counts, and is placed, as 0 long.
    void LayoutContents() override;
};

} // namespace VCtrl
