#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// The root's shared native edit box.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlPopupEditBox : public Ctrl {
    V_DECLARE_CLASS(CtrlPopupEditBox)

    explicit CtrlPopupEditBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
