#pragma once

#include <utility>

#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

// A container that divides its area into a grid of equal cells.
class CtrlMatrix : public CtrlContainer {
    V_DECLARE_CLASS(CtrlMatrix)

    explicit CtrlMatrix(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlContainer(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
