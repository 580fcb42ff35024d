#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints a button as a drop-down button: the body, the button's text shortened to fit on the
// left, and on the right a square arrow box with a downward triangle behind a separator line.
class PopupButtonRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(PopupButtonRenderer)

    explicit PopupButtonRenderer(VClass* cls = nullptr) : GraphicsRenderer(ThisClassOr(cls)) {}

    void Render(GraphicsContext& gc, Ctrl* ctrl) override;
    bool CanRender(VClass* cls) override;
};

} // namespace VCtrl
