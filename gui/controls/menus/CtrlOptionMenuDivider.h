#pragma once

#include <utility>

#include "gui/controls/menus/CtrlOptionMenuItem.h"

namespace VCtrl {

// The line between groups of option-menu rows.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlOptionMenuDivider : public CtrlOptionMenuItem {
    V_DECLARE_CLASS(CtrlOptionMenuDivider)

    explicit CtrlOptionMenuDivider(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlOptionMenuItem(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
