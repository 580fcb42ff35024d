#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// Text wrapped over several lines.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlMultiLineLabel : public Ctrl {
    V_DECLARE_CLASS(CtrlMultiLineLabel)

    explicit CtrlMultiLineLabel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
