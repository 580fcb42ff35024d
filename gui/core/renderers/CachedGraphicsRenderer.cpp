#include "gui/core/renderers/CachedGraphicsRenderer.h"

#include <cmath>

#include "foundation/core/VClass.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/backend/ScreenScaleProbe.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/cairo/OffscreenGraphicsContext.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CachedGraphicsRenderer, GraphicsRenderer)

namespace {

// Bitmaps are made at a whole number of pixels per unit, so that they copy back without
// resampling at the common scales.
float OffscreenScale(float rootScale)
{
    return std::fabs(rootScale - 1.0f) >= 1e-6f ? std::ceil(rootScale) : rootScale;
}

bool HasArea(const TRect<int>& rect) { return rect.w > 0 && rect.h > 0; }

// Whether a bitmap of the layer's area at scale is small enough to keep. A larger layer (a
// control larger than the window, up to the geometry bound) is drawn live instead: clipped to
// what the window shows, it costs what shows, where its bitmap would cost its whole area.
bool IsSmallEnoughToCache(const TRect<int>& rect, float scale, const CtrlRoot* root)
{
    const double bytes =
        std::ceil(rect.w * static_cast<double>(scale)) * std::ceil(rect.h * static_cast<double>(scale)) * 4.0;
    const size_t largest = root ? root->GetLargestCachedLayerBytes() : CtrlRoot::kSmallestImageStoreBudget / 8;
    return bytes <= static_cast<double>(largest);
}

// Paints layer of ctrl into a new bitmap of the rectangle's area at scale; null when no bitmap
// could be made.
VObjectRef<VImage> PaintLayer(Ctrl& ctrl, int layer, const TRect<int>& rect, float scale, const SString& key)
{
    OffscreenGraphicsContext offscreen;
    if (!offscreen.Begin(static_cast<unsigned>(rect.w), static_cast<unsigned>(rect.h), 0, 0, scale))
        return nullptr;
    offscreen.GetContext()->SetOrigin(-rect.x, -rect.y); // the rectangle lands at the corner
    ctrl.DrawLayer(*offscreen.GetContext(), layer);
    if (!offscreen.End())
        return nullptr;
    VObjectRef<VImage> image = offscreen.GetImage();
    if (image)
        image->SetPath(key);
    return image;
}

} // namespace

bool CachedGraphicsRenderer::CanRender(VClass* cls) { return cls && VClass::IsKindOf(cls, Ctrl::GetStaticClass()); }

void CachedGraphicsRenderer::RenderDisabled(GraphicsContext& gc, Ctrl* ctrl)
{
    GetPlainRenderer()->RenderDisabled(gc, ctrl);
}

void CachedGraphicsRenderer::Render(GraphicsContext& gc, Ctrl* ctrl)
{
    if (!ctrl)
        return;
    const Ctrl::CacheEntries entries = ctrl->GetCacheEntries();
    if (entries.empty()) {
        GraphicsRenderer::Render(gc, ctrl);
        return;
    }
    CtrlRoot* root = ctrl->GetRoot();
    std::vector<SString> keys;
    keys.reserve(entries.size());
    for (const Ctrl::CacheEntry& entry : entries)
        keys.push_back(entry.key);
    std::vector<VObjectRef<VImage>> images =
        root ? root->GetCachedImages(keys) : std::vector<VObjectRef<VImage>>(entries.size());
    const float rootScale = root ? root->GetScalingFactor() : 1.0f;

    if (IsHighResolutionScreenPresent() && ctrl->CanDrawLayersDirectly()) {
        for (size_t layer = 0; layer < entries.size(); ++layer)
            ctrl->DrawLayer(gc, static_cast<int>(layer));
        return;
    }
    const float scale = OffscreenScale(rootScale);
    for (size_t layer = 0; layer < entries.size(); ++layer) {
        const Ctrl::CacheEntry& entry = entries[layer];
        const int layerIndex = static_cast<int>(layer);
        VObjectRef<VImage>& image = images[layer];
        // An empty key: a layer that changes too often to keep (a panel's children); and a layer
        // too large to keep.
        if (entry.key.IsEmpty() || (!image && !IsSmallEnoughToCache(entry.rect, scale, root))) {
            ctrl->DrawLayer(gc, layerIndex);
            continue;
        }
        if (!image && HasArea(entry.rect)) {
            image = PaintLayer(*ctrl, layerIndex, entry.rect, scale, entry.key);
            // Without a root the bitmap lives for this drawing only.
            if (image && root)
                root->SetCachedImage(entry.key, image, ctrl->GetDrawingCacheKey());
        }
        if (image && HasArea(entry.rect)) {
            gc.DrawImage(
                image,
                TRect<float>(0.0f, 0.0f, static_cast<float>(image->GetWidth()), static_cast<float>(image->GetHeight())),
                TRect<float>(entry.rect), 1.0f);
        }
    }
}

} // namespace VCtrl
