#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A linear slider with a modulation range.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlQuellanSlider : public Ctrl {
    V_DECLARE_CLASS(CtrlQuellanSlider)

    explicit CtrlQuellanSlider(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: a dark body on a light grey track, highlighted modulation colours.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
