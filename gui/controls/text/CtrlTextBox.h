#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A text field edited through the native edit box.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlTextBox : public Ctrl {
    V_DECLARE_CLASS(CtrlTextBox)

    explicit CtrlTextBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
