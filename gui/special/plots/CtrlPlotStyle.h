#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of CtrlPlotStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_CTRL_PLOT_STYLE_ATTRIBUTES(X)                                                                               \
    X(RealLineWidth, "realLineWidth", Real, 1.0f)                                                                      \
    X(ColLine, "colLine", Colour, StandardColourValue(&VColour::Blue))                                                 \
    X(IntInset, "intInset", Int, 0)                                                                                    \
    X(OptShowXCursorPos, "optShowXCursorPos", Bool, false)

// The style of plots: the curve's width and colour, the inset and the cursor line.
class CtrlPlotStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlPlotStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_CTRL_PLOT_STYLE_ATTRIBUTES)

    explicit CtrlPlotStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
