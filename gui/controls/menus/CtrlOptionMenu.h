#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A popup menu of items, with submenus.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlOptionMenu : public CtrlPanel {
    V_DECLARE_CLASS(CtrlOptionMenu)

    explicit CtrlOptionMenu(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
