#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// One row of an option menu.
// Stands in for the standard control until it is built: its class record, construction and default style.
class CtrlOptionMenuItem : public CtrlPanel {
    V_DECLARE_CLASS(CtrlOptionMenuItem)

    explicit CtrlOptionMenuItem(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}

    // The class's default style: no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
