#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of CtrlOptionMenuStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_CTRL_OPTION_MENU_STYLE_ATTRIBUTES(X)                                                                        \
    X(ColSubMenuArrow, "colSubMenuArrow", Colour, StandardColourValue(&VColour::DarkGrey))                             \
    X(ColDivider, "colDivider", Colour, StandardColourValue(&VColour::DarkGrey))

// The style of option menus: submenu-arrow and divider colours.
// Stands in for the standard control until it is built: its attribute table, class record and construction.
class CtrlOptionMenuStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlOptionMenuStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_CTRL_OPTION_MENU_STYLE_ATTRIBUTES)

    explicit CtrlOptionMenuStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
