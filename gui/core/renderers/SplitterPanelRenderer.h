#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints a splitter's bar: the bar as a panel, with a grip of seven dots across its middle.
class SplitterPanelRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(SplitterPanelRenderer)

    explicit SplitterPanelRenderer(VClass* cls = nullptr) : GraphicsRenderer(cls ? cls : GetStaticClass()) {}

    // Panels and their subclasses.
    bool CanRender(VClass* cls) override;
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return nullptr; }
};

} // namespace VCtrl
