#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// One line of text over a style-painted body.
// Stands in for the standard control until it is built: its class record, construction and default style.
class CtrlLabel : public Ctrl {
    V_DECLARE_CLASS(CtrlLabel)

    explicit CtrlLabel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}

    // The class's default style: centred text on a transparent body without a border.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
