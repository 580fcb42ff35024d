#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints a button as its background with an icon for its state.
class IconButtonRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(IconButtonRenderer)

    explicit IconButtonRenderer(VClass* cls = nullptr) : GraphicsRenderer(cls ? cls : GetStaticClass()) {}

    VObjectRef<CtrlStyle> CreateDefaultStyle() override;
};

} // namespace VCtrl
