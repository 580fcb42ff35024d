#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A linear slider.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlSlider : public Ctrl {
    V_DECLARE_CLASS(CtrlSlider)

    explicit CtrlSlider(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: no border, a darker second fill.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
