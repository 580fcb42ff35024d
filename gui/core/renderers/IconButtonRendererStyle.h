#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of IconButtonRenderer: the up and down icons and their offsets.
class IconButtonRendererStyle : public CtrlStyle {
    V_DECLARE_CLASS(IconButtonRendererStyle)

    explicit IconButtonRendererStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
