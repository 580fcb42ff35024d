#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A needle meter.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlMeter : public Ctrl {
    V_DECLARE_CLASS(CtrlMeter)

    explicit CtrlMeter(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
