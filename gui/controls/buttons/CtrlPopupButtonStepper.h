#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A popup button with step buttons beside it.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlPopupButtonStepper : public CtrlPanel {
    V_DECLARE_CLASS(CtrlPopupButtonStepper)

    explicit CtrlPopupButtonStepper(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
