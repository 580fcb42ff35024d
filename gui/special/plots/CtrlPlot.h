#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A plot of one curve.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlPlot : public CtrlPanel {
    V_DECLARE_CLASS(CtrlPlot)

    explicit CtrlPlot(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
