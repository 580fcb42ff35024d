#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A histogram of bars.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlHistogram : public Ctrl {
    V_DECLARE_CLASS(CtrlHistogram)

    explicit CtrlHistogram(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
