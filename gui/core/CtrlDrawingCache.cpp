// Ctrl: the control side of the drawing cache — its keys, its layers and their release.

#include "foundation/core/VClass.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"

namespace VCtrl {

using VFoundation::SString;

Ctrl::CacheEntries Ctrl::GetCacheEntries() { return {}; }

std::vector<SString> Ctrl::GetExtraCacheKeys() { return {}; }

SString Ctrl::GetDrawingCacheKey() { return MakeDrawingCacheKey(); }

SString Ctrl::MakeDrawingCacheKey() const
{
    if (!m_drawingCacheUID)
        return SString();
    SString key(*m_drawingCacheUID);
    key += SString().Format("_%dx%d", m_bounds.w, m_bounds.h);
    return key;
}

void Ctrl::ReleaseDrawingCache()
{
    CtrlRoot* root = GetRoot();
    if (!root)
        return;
    for (const SString& key : GetExtraCacheKeys()) {
        if (!key.IsEmpty())
            root->RemoveCachedImage(key);
    }
    // Every bitmap of the current size, and those whose keys extend it (a control that caches
    // several pieces); bitmaps of other sizes went when the size changed.
    const SString key = GetDrawingCacheKey();
    if (!key.IsEmpty())
        root->RemoveCachedImagesWithPrefix(key);
}

void Ctrl::SetDrawingCacheUID(const SString& uid)
{
    auto* cached = static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(CachedGraphicsRenderer::GetStaticClass()));
    if (uid.IsEmpty()) {
        m_drawingCacheUID.Reset();
        if (m_renderer && m_renderer->IsKindOf(CachedGraphicsRenderer::GetStaticClass()))
            SetRenderer(GraphicsRenderer::GetPlainRenderer());
        return;
    }
    if (m_drawingCacheUID && *m_drawingCacheUID == uid)
        return;
    if (m_drawingCacheUID)
        *m_drawingCacheUID = uid;
    else
        m_drawingCacheUID = VObjectRef<VString>(new VString(uid));
    if (!m_renderer || !m_renderer->IsKindOf(CachedGraphicsRenderer::GetStaticClass()))
        SetRenderer(cached);
}

SString Ctrl::GetDrawingCacheUID() const { return m_drawingCacheUID ? SString(*m_drawingCacheUID) : SString(); }

} // namespace VCtrl
