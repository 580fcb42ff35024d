#pragma once

#include <utility>

#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

// A container that stacks its children one after the other.
class CtrlAutoStackBox : public CtrlContainer {
    V_DECLARE_CLASS(CtrlAutoStackBox)

    explicit CtrlAutoStackBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlContainer(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
