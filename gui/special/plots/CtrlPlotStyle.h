#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of plots: line width, colour and inset.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlPlotStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlPlotStyle)

    explicit CtrlPlotStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
