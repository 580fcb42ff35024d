#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints a button as its background layer with the icon of its state centred on it
// ("imgIconUp" while off, "imgIconDown" while on; a state without its icon shows none), moved
// by "intIconOffsetX" and "intIconOffsetY".
class IconButtonRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(IconButtonRenderer)

    explicit IconButtonRenderer(VClass* cls = nullptr) : GraphicsRenderer(ThisClassOr(cls)) {}

    void Render(GraphicsContext& gc, Ctrl* ctrl) override;
    bool CanRender(VClass* cls) override;
    // A new, unnamed IconButtonRendererStyle.
    VObjectRef<CtrlStyle> CreateDefaultStyle() override;
};

} // namespace VCtrl
