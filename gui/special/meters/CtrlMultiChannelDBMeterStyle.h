/*
 * Declares a control style whose attributes come from one X-macro list, where each row gives an
 * identifier, a text name, a type and a default. The class hands the list to
 * V_DECLARE_STYLE_ATTRIBUTES and the source file hands the same list to
 * V_IMPLEMENT_STYLE_ATTRIBUTES, so declaration and definition stay in step. A row's place sets its
 * number, so a row inserted in the middle renumbers those after it. Colour defaults pass the
 * address of a VColour function, with an adjustment such as Darker or WithAlpha where a shade is
 * wanted.
 */
#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of CtrlMultiChannelDBMeterStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_CTRL_MULTI_CHANNEL_DB_METER_STYLE_ATTRIBUTES(X)                                                             \
    X(IntMarkingSize, "intMarkingSize", Int, 12)                                                                       \
    X(IntClipDimension, "intClipDimension", Int, 10)                                                                   \
    X(IntChannelSpacing, "intChannelSpacing", Int, 2)                                                                  \
    X(ColChannelBack, "colChannelBack", Colour, StandardColourValue(&VColour::StandardControlBackground))              \
    X(ColPeak, "colPeak", Colour, StandardColourValue(&VColour::StandardControlHighlight))                             \
    X(ColClip, "colClip", Colour, StandardColourValue(&VColour::Red))                                                  \
    X(ColClipArea, "colClipArea", Colour, StandardColourValue(&VColour::Red).Darker(0.4f))                             \
    X(ColMinDB, "colMinDB", Colour, StandardColourValue(&VColour::Green))                                              \
    X(ColMidDB, "colMidDB", Colour, StandardColourValue(&VColour::Yellow))                                             \
    X(ColMaxDB, "colMaxDB", Colour, StandardColourValue(&VColour::Orange))                                             \
    X(ColMarkingText, "colMarkingText", Colour, StandardColourValue(&VColour::StandardControlBorder))                  \
    X(ColMarkingLines, "colMarkingLines", Colour,                                                                      \
      StandardColourValue(&VColour::StandardControlBorder).WithAlpha(0.25f))                                           \
    X(OptHideMarkingText, "optHideMarkingText", Bool, false)

// The style of multi-channel meters: the scale band, the channel layout and the level colours.
class CtrlMultiChannelDBMeterStyle : public CtrlStyle {
    // The constructor passes cls through ThisClassOr on its way to CtrlStyle, so a caller that has
    // no class to name can leave it null.
    V_DECLARE_CLASS(CtrlMultiChannelDBMeterStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_CTRL_MULTI_CHANNEL_DB_METER_STYLE_ATTRIBUTES)

    explicit CtrlMultiChannelDBMeterStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
