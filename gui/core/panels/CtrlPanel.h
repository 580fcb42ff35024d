#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// The plain container panel: paints a style-painted body under its children; the base of most panels.
class CtrlPanel : public Ctrl {
    V_DECLARE_CLASS(CtrlPanel)

    explicit CtrlPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}

    // A new plain panel with no style, made without the class registry.
    static VObjectRef<CtrlPanel> New();
};

} // namespace VCtrl
