#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// The step buttons of value steppers: a triangle of half the button's smaller side, centred, in
// the text colour ("colAltText" while the button is on). IncButtonRenderer points it down,
// DecButtonRenderer up. Both paint buttons only.
class IncButtonRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(IncButtonRenderer)

    explicit IncButtonRenderer(VClass* cls = nullptr) : GraphicsRenderer(ThisClassOr(cls)) {}

    void Render(GraphicsContext& gc, Ctrl* ctrl) override;
    bool CanRender(VClass* cls) override;
};

class DecButtonRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(DecButtonRenderer)

    explicit DecButtonRenderer(VClass* cls = nullptr) : GraphicsRenderer(ThisClassOr(cls)) {}

    void Render(GraphicsContext& gc, Ctrl* ctrl) override;
    bool CanRender(VClass* cls) override;
};

} // namespace VCtrl
