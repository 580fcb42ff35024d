#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of CtrlTableViewPanelStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_CTRL_TABLE_VIEW_PANEL_STYLE_ATTRIBUTES(X)                                                                   \
    X(OptDrawColDividers, "optDrawColDividers", Bool, true)                                                            \
    X(OptDrawRowDividers, "optDrawRowDividers", Bool, true)                                                            \
    X(ColColSelection, "colColSelection", Colour, StandardColourValue(&VColour::StandardControlHighlight))             \
    X(ColRowSelection, "colRowSelection", Colour, StandardColourValue(&VColour::StandardControlHighlight))             \
    X(ColSecRowSelection, "colSecRowSelection", Colour, StandardColourValue(&VColour::StandardControlHighlightDarker)) \
    X(ColColDivider, "colColDivider", Colour, StandardColourValue(&VColour::StandardControlBorderLighter))             \
    X(ColRowDivider, "colRowDivider", Colour, StandardColourValue(&VColour::StandardControlBorderLighter))             \
    X(ColSelectedRowDivider, "colSelectedRowDivider", Colour,                                                          \
      StandardColourValue(&VColour::StandardControlBorderLighter))                                                     \
    X(OptColourAlternate, "optColourAlternate", Bool, true)                                                            \
    X(RealRowDividerThickness, "realRowDividerThickness", Real, 1.0f)                                                  \
    X(RealColDividerThickness, "realColDividerThickness", Real, 1.0f)

// The style of a table's rows: dividers, selections and alternate row colours.
// Stands in for the standard control until it is built: its attribute table, class record and construction.
class CtrlTableViewPanelStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlTableViewPanelStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_CTRL_TABLE_VIEW_PANEL_STYLE_ATTRIBUTES)

    explicit CtrlTableViewPanelStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
