#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A rotary knob.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlKnob : public Ctrl {
    V_DECLARE_CLASS(CtrlKnob)

    explicit CtrlKnob(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {
        SetShadowInPaintRect(true);
    }

    // The class's default style: a dark grey body with a light ring, no border, no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    // Sets the knob's fills, border colour, no border and no shadow (the modulation-ring knob
    // starts from them too).
    static void SetKnobColours(CtrlStyle& style);
};

} // namespace VCtrl
