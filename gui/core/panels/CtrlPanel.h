#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// The plain container panel: paints a background from its style, then its children; the base of
// dialogs, pages, the layout containers and most composite controls. Its painting comes in two
// layers, 0 the background and 1 the children, so that the cached renderer can keep the
// background as a bitmap while the children are drawn live.
//
// The background is the body painter's (no shadow), or a linear gradient from "colFill" to
// "colAltFill" when the panel's effective style is itself a GradientPanelStyle that sets one of
// its points.
class CtrlPanel : public Ctrl {
    V_DECLARE_CLASS(CtrlPanel)

    explicit CtrlPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // A new plain panel with no style, made without the class registry.
    static VObjectRef<CtrlPanel> New();

    // The default style of plain panels: a border, no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // DrawLayer 0, then DrawLayer 1, so a subclass that overrides DrawLayer changes either.
    void Draw(GraphicsContext& gc) override;
    // 0: the background; any other layer: the children.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the background under the drawing-cache key, then the children
    // under an empty key (drawn live), each over the whole panel. Without one: none.
    CacheEntries GetCacheEntries() override;

    using Ctrl::DrawBackground;
    void DrawBackground(GraphicsContext& gc);

private:
    void DrawGradientBackground(GraphicsContext& gc, const CtrlStyle& style);
};

} // namespace VCtrl
