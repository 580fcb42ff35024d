#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A button that opens a menu of choices.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlPopupButton : public Ctrl {
    V_DECLARE_CLASS(CtrlPopupButton)

    explicit CtrlPopupButton(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
