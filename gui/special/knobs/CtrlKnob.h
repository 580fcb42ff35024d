#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A rotary knob.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlKnob : public Ctrl {
    V_DECLARE_CLASS(CtrlKnob)

    explicit CtrlKnob(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
