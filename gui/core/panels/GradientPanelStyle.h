#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of GradientPanelStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_GRADIENT_PANEL_STYLE_ATTRIBUTES(X)                                                                          \
    X(PntStart, "pntStart", Point, TPoint<int>(0, 0))                                                                  \
    X(PntEnd, "pntEnd", Point, TPoint<int>(0, 0))

// The style of a panel painted with a linear gradient: start and end in percent of the panel's size.
// Panels use it by name; no control class has it as its default.
class GradientPanelStyle : public CtrlStyle {
    V_DECLARE_CLASS(GradientPanelStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_GRADIENT_PANEL_STYLE_ATTRIBUTES)

    explicit GradientPanelStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
