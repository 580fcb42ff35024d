#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints a button as a drop-down button with an arrow box.
class PopupButtonRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(PopupButtonRenderer)

    explicit PopupButtonRenderer(VClass* cls = nullptr) : GraphicsRenderer(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
