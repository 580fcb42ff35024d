#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// One row of an option menu.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlOptionMenuItem : public CtrlPanel {
    V_DECLARE_CLASS(CtrlOptionMenuItem)

    explicit CtrlOptionMenuItem(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
