#pragma once

#include <utility>

#include "gui/controls/menus/CtrlOptionMenu.h"

namespace VCtrl {

// An option menu of colours.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlColourOptionMenu : public CtrlOptionMenu {
    V_DECLARE_CLASS(CtrlColourOptionMenu)

    explicit CtrlColourOptionMenu(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlOptionMenu(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
