// CtrlRoot: dirty rectangles and their redraw requests, the drawing bracket, the image store.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/backend/NativeRootView.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

using VFoundation::SString;

namespace {

// Beyond this many rectangles between two ticks the list becomes their bounding box: a tree
// that invalidates many small pieces must not grow the list without end.
constexpr size_t kMostDirtyRects = 64;

bool Inside(const TRect<int>& inner, const TRect<int>& outer)
{
    return inner.x >= outer.x && inner.x + inner.w <= outer.x + outer.w && inner.y >= outer.y &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Overlapping or touching: closed intervals on both axes.
bool Meets(const TRect<int>& a, const TRect<int>& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

// A rectangle of root units in view points (y down): the left edge rounded up with the width
// of what remains to the right edge, the top rounded down and the bottom rounded up.
TRect<int> ToViewRect(const TRect<int>& rect, float scale)
{
    const float left = std::ceil(static_cast<float>(rect.x) * scale);
    const float width = std::floor(static_cast<float>(rect.x + rect.w) * scale - left);
    const float top = std::floor(static_cast<float>(rect.y) * scale);
    const float bottom = std::ceil(static_cast<float>(rect.y + rect.h) * scale);
    return TRect<int>(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                      static_cast<int>(bottom - top));
}

} // namespace

// --- Dirty rectangles ---

void CtrlRoot::Invalidate()
{
    const TPoint<int> origin = GetAbsolutePosition();
    InvalidateRect(origin.x, origin.y, GetWidth(), GetHeight(), nullptr);
}

void CtrlRoot::InvalidateRect(int x, int y, int w, int h, Ctrl* source)
{
    const TRect<int> rect(x, y, w, h);
    const TRect<int> whole(0, 0, GetWidth(), GetHeight());
    if (rect == whole) {
        m_dirtyRects.assign(1, rect);
        return;
    }
    if (m_dirtyRects.size() == 1 && m_dirtyRects.front() == whole)
        return;
    if (m_dirtyRects.empty()) {
        m_dirtyRects.push_back(rect);
        return;
    }
    // An entry the new rectangle covers is overwritten by it.
    auto covered = std::find_if(m_dirtyRects.begin(), m_dirtyRects.end(),
                                [&rect](const TRect<int>& entry) { return Inside(entry, rect); });
    if (covered != m_dirtyRects.end()) {
        *covered = rect;
        return;
    }
    // At a fractional scale the edges of neighbours fall inside shared pixels: merged at once.
    if (HasFractionalScale()) {
        auto touching = std::find_if(m_dirtyRects.begin(), m_dirtyRects.end(),
                                     [&rect](const TRect<int>& entry) { return Meets(entry, rect); });
        if (touching != m_dirtyRects.end()) {
            *touching = touching->Union(rect);
            return;
        }
    }
    if (m_dirtyRects.size() >= kMostDirtyRects) {
        TRect<int> box = rect;
        for (const TRect<int>& entry : m_dirtyRects)
            box = box.Union(entry);
        m_dirtyRects.assign(1, box);
        return;
    }
    m_dirtyRects.push_back(rect);
}

void CtrlRoot::FlushInvalidRects()
{
    KeepAlive hold(this); // an animation's callback may let go of the window
    StepAnimations();
    if (m_dirtyRects.empty() || !m_nativeView)
        return;
    const float scale = GetScalingFactor();
    if (HasIntegralScale()) {
        for (const TRect<int>& entry : m_dirtyRects) {
            const TRect<int> view = ToViewRect(entry, scale);
            if (view.w > 0 && view.h > 0)
                m_nativeView->SetNeedsDisplayInRect(view);
        }
    } else {
        TRect<int> box = m_dirtyRects.front();
        for (const TRect<int>& entry : m_dirtyRects)
            box = box.Union(entry);
        m_nativeView->SetNeedsDisplayInRect(ToViewRect(box, scale));
    }
    m_dirtyRects.clear();
}

// --- The drawing bracket ---

void CtrlRoot::BeginDraw(cairo_t* port, const TSize<int>& size, const TRect<int>& dirtyRect)
{
    if (!port)
        return;
    if (!m_context)
        m_context = std::make_unique<GraphicsContextCairo>();
    const float scale = GetScalingFactor();
    const TSize<int> pixels(static_cast<int>(std::ceil(static_cast<float>(size.w) * scale)),
                            static_cast<int>(std::ceil(static_cast<float>(size.h) * scale)));
    m_context->BeginDraw(port, pixels, scale);
    m_imageStore.BeginDrawing();
    m_context->SaveState();
    m_context->SetDirtyRect(dirtyRect);
    m_context->SetLocalDirtyRect(dirtyRect);
}

void CtrlRoot::Draw(GraphicsContext& gc)
{
    const TRect<int> dirty = gc.GetDirtyRect();
    ClipRectContext clip(&gc, dirty);
    gc.FillRect(TRect<float>(dirty), GetStyleColour(CtrlStyle::kColFill, VColour::StandardControlBackground()));
    DrawChildren(gc);
}

void CtrlRoot::EndDraw()
{
    if (!m_context)
        return;
    m_context->RestoreState();
    m_context->EndDraw();
}

// --- The image store ---

void CtrlRoot::SetCachedImage(const SString& key, VObjectRef<VImage> image, const SString& owner)
{
    const size_t budget = GetImageStoreBudget();
    m_imageStore.Set(key, std::move(image), owner, budget, budget / 4);
}

void CtrlRoot::RemoveCachedImage(const SString& key) { m_imageStore.Remove(key); }

void CtrlRoot::RemoveCachedImagesWithPrefix(const SString& prefix) { m_imageStore.RemoveWithPrefix(prefix); }

std::vector<VObjectRef<VImage>> CtrlRoot::GetCachedImages(const std::vector<SString>& keys)
{
    std::vector<VObjectRef<VImage>> images;
    images.reserve(keys.size());
    for (const SString& key : keys)
        images.push_back(m_imageStore.Find(key));
    return images;
}

std::vector<VObjectRef<VImage>> CtrlRoot::GetAllCachedImages() const { return m_imageStore.GetAll(); }

size_t CtrlRoot::GetCachedImageBytes() const { return m_imageStore.GetBytes(); }

size_t CtrlRoot::GetImageStoreBudget() const
{
    // The cache's bitmaps are made at the next whole scale.
    const double scale = std::ceil(std::max(GetScalingFactor(), 1.0f));
    const double window = std::ceil(GetWidth() * scale) * std::ceil(GetHeight() * scale) * 4.0;
    const double budget = std::max(window * kImageStoreWindowAreas, static_cast<double>(kSmallestImageStoreBudget));
    return budget < static_cast<double>(SIZE_MAX / 2) ? static_cast<size_t>(budget) : SIZE_MAX / 2;
}

} // namespace VCtrl
