#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A fader split into two halves.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlSplitFader : public Ctrl {
    V_DECLARE_CLASS(CtrlSplitFader)

    explicit CtrlSplitFader(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: no border.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
