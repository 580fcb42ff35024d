#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A level strip with peak and clip marks.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlLevelStrip : public Ctrl {
    V_DECLARE_CLASS(CtrlLevelStrip)

    explicit CtrlLevelStrip(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: the level colours, no marks.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
