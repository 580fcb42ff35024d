#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A scroll bar.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlScrollBar : public Ctrl {
    V_DECLARE_CLASS(CtrlScrollBar)

    explicit CtrlScrollBar(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
