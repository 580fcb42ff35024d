#pragma once

#include <utility>

#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

// A container that lays its children out in a row or a column.
class CtrlLayoutBox : public CtrlContainer {
    V_DECLARE_CLASS(CtrlLayoutBox)

    explicit CtrlLayoutBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlContainer(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
