#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A linear slider with a modulation range.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlQuellanSlider : public Ctrl {
    V_DECLARE_CLASS(CtrlQuellanSlider)

    explicit CtrlQuellanSlider(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
