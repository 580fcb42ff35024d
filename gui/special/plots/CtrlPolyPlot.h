#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A plot of several curves.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlPolyPlot : public CtrlPanel {
    V_DECLARE_CLASS(CtrlPolyPlot)

    explicit CtrlPolyPlot(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
