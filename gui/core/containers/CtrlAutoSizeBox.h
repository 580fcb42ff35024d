#pragma once

#include <utility>

#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

// A container that sizes itself to its stacked children.
class CtrlAutoSizeBox : public CtrlContainer {
    V_DECLARE_CLASS(CtrlAutoSizeBox)

    explicit CtrlAutoSizeBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlContainer(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
