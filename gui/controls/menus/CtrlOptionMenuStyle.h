#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of option menus: divider and submenu-arrow colours.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlOptionMenuStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlOptionMenuStyle)

    explicit CtrlOptionMenuStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
