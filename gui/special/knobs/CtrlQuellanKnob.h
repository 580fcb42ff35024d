#pragma once

#include <utility>

#include "gui/special/knobs/CtrlKnob.h"

namespace VCtrl {

// A rotary knob with a modulation ring.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlQuellanKnob : public CtrlKnob {
    V_DECLARE_CLASS(CtrlQuellanKnob)

    explicit CtrlQuellanKnob(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlKnob(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: the knob's colours with highlighted modulation colours.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
