#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of a panel painted with a gradient fill.
class GradientPanelStyle : public CtrlStyle {
    V_DECLARE_CLASS(GradientPanelStyle)

    explicit GradientPanelStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
