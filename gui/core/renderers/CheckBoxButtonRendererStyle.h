#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of CheckBoxButtonRenderer: the tick inset, width and colour.
class CheckBoxButtonRendererStyle : public CtrlStyle {
    V_DECLARE_CLASS(CheckBoxButtonRendererStyle)

    explicit CheckBoxButtonRendererStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
