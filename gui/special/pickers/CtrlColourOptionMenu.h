#pragma once

#include <utility>

#include "gui/controls/menus/CtrlOptionMenu.h"

namespace VCtrl {

// The framework's option menu under a class name of its own, so that a skin can place a menu as
// "CtrlColourOptionMenu" and style it by class. It adds nothing to CtrlOptionMenu: whoever fills
// it gives it its items. No default style is registered for the class, so a style registered
// for it reaches these menus and never plain option menus.
class CtrlColourOptionMenu : public CtrlOptionMenu {
    V_DECLARE_CLASS(CtrlColourOptionMenu)

    explicit CtrlColourOptionMenu(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlOptionMenu(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
