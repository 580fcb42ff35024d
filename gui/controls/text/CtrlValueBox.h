#pragma once

#include <utility>

#include "gui/controls/text/CtrlTextBox.h"

namespace VCtrl {

// A text box that holds a number.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlValueBox : public CtrlTextBox {
    V_DECLARE_CLASS(CtrlValueBox)

    explicit CtrlValueBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlTextBox(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
