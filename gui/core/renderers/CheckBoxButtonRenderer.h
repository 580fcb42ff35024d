#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints a button as a check box with a tick when on.
class CheckBoxButtonRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(CheckBoxButtonRenderer)

    explicit CheckBoxButtonRenderer(VClass* cls = nullptr) : GraphicsRenderer(cls ? cls : GetStaticClass()) {}

    VObjectRef<CtrlStyle> CreateDefaultStyle() override;
};

} // namespace VCtrl
