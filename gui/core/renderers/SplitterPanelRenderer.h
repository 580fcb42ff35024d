#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints a splitter's bar: the bar as a panel, with a grip of seven dots across its middle.
class SplitterPanelRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(SplitterPanelRenderer)

    explicit SplitterPanelRenderer(VClass* cls = nullptr) : GraphicsRenderer(ThisClassOr(cls)) {}

    // The bar as a panel (fill and border of its style), then seven dots of 4 x 4 pixels every 6
    // pixels, centred along the bar, in the style's "colAltBorder" (white when unset). A bar
    // thinner than 4 pixels gets no dots.
    void Render(GraphicsContext& gc, Ctrl* ctrl) override;
    // Panels and their subclasses.
    bool CanRender(VClass* cls) override;
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return nullptr; }
};

} // namespace VCtrl
