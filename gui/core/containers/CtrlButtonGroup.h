#pragma once

#include <utility>

#include "gui/core/containers/CtrlLayoutBox.h"

namespace VCtrl {

// A row or column of buttons of which one at a time is on.
class CtrlButtonGroup : public CtrlLayoutBox {
    V_DECLARE_CLASS(CtrlButtonGroup)

    explicit CtrlButtonGroup(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlLayoutBox(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
