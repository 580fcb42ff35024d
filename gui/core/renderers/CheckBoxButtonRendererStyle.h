#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of CheckBoxButtonRendererStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_CHECK_BOX_BUTTON_RENDERER_STYLE_ATTRIBUTES(X)                                                               \
    X(RealTickInset, "realTickInset", Real, 2.0f)                                                                      \
    X(RealTickLineWidth, "realTickLineWidth", Real, 2.0f)                                                              \
    X(ColTick, "colTick", Colour, StandardColourValue(&VColour::StandardControlBorder))

// The style of CheckBoxButtonRenderer: how far the tick keeps from the box's edge, its line
// width and its colour.
class CheckBoxButtonRendererStyle : public CtrlStyle {
    V_DECLARE_CLASS(CheckBoxButtonRendererStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_CHECK_BOX_BUTTON_RENDERER_STYLE_ATTRIBUTES)

    explicit CheckBoxButtonRendererStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
