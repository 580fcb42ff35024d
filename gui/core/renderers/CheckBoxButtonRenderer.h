#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints a button as a check box: a (rounded) box, filled and outlined in the colours of its
// state, with a tick while on. Draws only buttons whose style is a CheckBoxButtonRendererStyle
// (or has none).
class CheckBoxButtonRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(CheckBoxButtonRenderer)

    explicit CheckBoxButtonRenderer(VClass* cls = nullptr) : GraphicsRenderer(ThisClassOr(cls)) {}

    void Render(GraphicsContext& gc, Ctrl* ctrl) override;
    bool CanRender(VClass* cls) override;
    // A new, unnamed CheckBoxButtonRendererStyle.
    VObjectRef<CtrlStyle> CreateDefaultStyle() override;
};

} // namespace VCtrl
