#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A value box with step buttons beside it.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlValueStepper : public CtrlPanel {
    V_DECLARE_CLASS(CtrlValueStepper)

    explicit CtrlValueStepper(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
