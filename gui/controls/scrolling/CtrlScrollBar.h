#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A scroll bar.
// Stands in for the standard control until it is built: its class record, construction and default style.
class CtrlScrollBar : public Ctrl {
    V_DECLARE_CLASS(CtrlScrollBar)

    explicit CtrlScrollBar(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}

    // The class's default style: a light grey rounded thumb on a transparent track.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
