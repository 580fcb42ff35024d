#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// Paints each cacheable layer of a control once into an offscreen bitmap, keeps the bitmap in
// the control's root under the layer's cache key, and on later redraws only copies it back. A
// control takes it by getting a drawing-cache UID (Ctrl::SetDrawingCacheUID); its cache entries
// (Ctrl::GetCacheEntries) name the layers, and a layer with an empty key is drawn live. The key
// carries the control's size, and a control whose look changes releases its bitmaps.
//
// Bitmaps are made at the window's scale rounded up to a whole number, then drawn back at the
// layer's size. Where a screen of more than one pixel per point is present the cache is not
// used at all: every layer is drawn live (IsHighResolutionScreenPresent).
class CachedGraphicsRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(CachedGraphicsRenderer)

    explicit CachedGraphicsRenderer(VClass* cls = nullptr) : GraphicsRenderer(ThisClassOr(cls)) {}

    void Render(GraphicsContext& gc, Ctrl* ctrl) override;
    // A disabled control is painted by the plain renderer's rules, without the cache.
    void RenderDisabled(GraphicsContext& gc, Ctrl* ctrl) override;
    // Every control.
    bool CanRender(VClass* cls) override;
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return nullptr; }
};

} // namespace VCtrl
