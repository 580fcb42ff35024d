#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// One line of text over a style-painted body.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlLabel : public Ctrl {
    V_DECLARE_CLASS(CtrlLabel)

    explicit CtrlLabel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
