#pragma once

#include <utility>

#include "gui/controls/menus/CtrlOptionMenuItem.h"

namespace VCtrl {

// An option-menu row with a check mark.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlOptionMenuCheckItem : public CtrlOptionMenuItem {
    V_DECLARE_CLASS(CtrlOptionMenuCheckItem)

    explicit CtrlOptionMenuCheckItem(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlOptionMenuItem(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
