#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of CtrlQuellanStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_CTRL_QUELLAN_STYLE_ATTRIBUTES(X)                                                                            \
    X(ColHandleBorder, "colHandleBorder", Colour, StandardColourValue(&VColour::White))                                \
    X(ColHandleFill, "colHandleFill", Colour, StandardColourValue(&VColour::Black))                                    \
    X(ColModTrackFill, "colModTrackFill", Colour, StandardColourValue(&VColour::Grey))                                 \
    X(ColDepth, "colDepth", Colour, StandardColourValue(&VColour::StandardControlHighlight))                           \
    X(ColModulationPos, "colModulationPos", Colour, StandardColourValue(&VColour::StandardControlHighlight))           \
    X(ColModulationIndication, "colModulationIndication", Colour,                                                      \
      StandardColourValue(&VColour::StandardControlHighlight))

// The style of the modulation knob and slider (CtrlQuellanKnob, CtrlQuellanSlider): the handle's
// ring and inside, the modulation band, the depth bar or arc, the modulation position marker and
// the tint of the band while modulation is on. It adds colours only, from index 32.
class CtrlQuellanStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlQuellanStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_CTRL_QUELLAN_STYLE_ATTRIBUTES)

    explicit CtrlQuellanStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
