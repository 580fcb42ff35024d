#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A bar that shows how far a task has come.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlProgressBar : public Ctrl {
    V_DECLARE_CLASS(CtrlProgressBar)

    explicit CtrlProgressBar(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
