#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A plot of one curve.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlPlot : public CtrlPanel {
    V_DECLARE_CLASS(CtrlPlot)

    explicit CtrlPlot(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: a red curve one unit wide, inset by 2, no cursor line.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
