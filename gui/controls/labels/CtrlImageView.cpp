/*
 * Shows one image over a styled body, either stretched to the view or centred at its own size. The
 * image arrives from code, from a path in a skin or from a drop, and all three ways end in
 * SetImage, which stores it, releases the cached drawing and asks for a redraw. A path that yields
 * no image leaves the current one in place.
 */
#include "gui/controls/labels/CtrlImageView.h"

#include <algorithm>

#include "foundation/files/VFileSystem.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/VString.h"
#include "gui/core/SkinAttributes.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlImageView, Ctrl)

CtrlImageView::CtrlImageView(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), ThisClassOr(cls))
{
    // The body casts the style's drop shadow.
    SetShadowInPaintRect(true);
}

CtrlImageView::~CtrlImageView() = default;

VObjectRef<CtrlImageView> CtrlImageView::New() { return VObjectRef<CtrlImageView>(new CtrlImageView()); }

TRect<float> CtrlImageView::ImageDestination(const TSize<int>& view, const TSize<int>& image, bool stretch)
{
    // Fills the view exactly, so the image's proportions are not kept.
    if (stretch)
        return TRect<float>(0.0f, 0.0f, static_cast<float>(view.w), static_cast<float>(view.h));
    // Centred at its own size, without shrinking: a 40 x 80 image in a 100 x 60 view lands at (30,
    // -10) and reaches 10 past the top and the bottom. Negative image sizes count as 0.
    return TRect<float>(static_cast<float>(view.w - image.w) * 0.5f, static_cast<float>(view.h - image.h) * 0.5f,
                        static_cast<float>(std::max(image.w, 0)), static_cast<float>(std::max(image.h, 0)));
}

void CtrlImageView::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    node->SerializeBoolAttribute("optStretchImage", m_stretchImage, direction, true);
    SerializeAttribute(node, "realImageAlpha", m_imageAlpha, direction, 1.0f);
    node->SerializeBoolAttribute("optSupportsDnD", m_supportsDnD, direction, true);

    if (VFoundation::IsSaving(direction)) {
        node->SetAttribute("image", m_image ? m_image->GetPath() : SString());
        return;
    }
    if (!node->HasAttribute("image"))
        return;
    // As written, else beside the skin; a path that is neither leaves the image as it is.
    SString path = node->GetAttribute("image");
    if (path.IsEmpty())
        return;
    // The path as written wins over a file of the same name in the resource directory.
    if (!VFoundation::FileExists(path)) {
        path = VImage::GetResourceDirectory().WithPathComponent(path);
        if (!VFoundation::FileExists(path))
            return;
    }
    // An existing file may still fail to load; the view then keeps its image.
    if (VObjectRef<VImage> image = VImage::Load(path))
        TakeImage(image);
}

void CtrlImageView::Draw(GraphicsContext& gc) { DrawLayer(gc, 0); }

void CtrlImageView::DrawLayer(GraphicsContext& gc, int layer)
{
    // The layer number is not used, since everything is one layer. The body comes first and shows
    // around a smaller image, or alone when there is none.
    DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kCastShadow);
    if (!m_image)
        return;
    const TSize<int> imageSize(m_image->GetWidth(), m_image->GetHeight());
    const TRect<float> source(0.0f, 0.0f, static_cast<float>(imageSize.w), static_cast<float>(imageSize.h));
    gc.DrawImage(m_image.Get(), source, ImageDestination(GetSize(), imageSize, m_stretchImage), m_imageAlpha);
}

Ctrl::CacheEntries CtrlImageView::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    // The image's path is part of the key, so views of different files do not share a drawing.
    return {{key + (m_image ? m_image->GetPath() : SString("empty")), GetLocalRect()}};
}

void CtrlImageView::SetImage(VObjectRef<VImage> image, float alpha)
{
    m_image = std::move(image);
    SetAlpha(alpha);
    // The key knows an image only by its path, so another image with the same path would otherwise
    // meet the old drawing.
    ReleaseDrawingCache();
    Invalidate();
}

void CtrlImageView::TakeImage(VObjectRef<VImage> image) { SetImage(std::move(image), 1.0f); }

bool CtrlImageView::OnDragDrop(const TPoint<int>& point, int modifiers, VObject* items, ICtrlDragSource* source)
{
    // An empty drop is refused outright, without asking the base class.
    if (!items)
        return false;
    if (m_supportsDnD) {
        if (items->IsKindOf(VString::GetStaticClass())) {
            // A path that gives no image changes nothing and leaves the drop to others.
            VObjectRef<VImage> image = VImage::Load(*static_cast<VString*>(items));
            if (!image)
                return false;
            TakeImage(image);
            return true;
        }
        if (items->IsKindOf(VImage::GetStaticClass())) {
            // The dropped object itself becomes the view's image; no copy is made here.
            TakeImage(VObjectRef<VImage>(static_cast<VImage*>(items)));
            return true;
        }
    }
    // Reached by other kinds of object, and by any drop while m_supportsDnD is off.
    return Ctrl::OnDragDrop(point, modifiers, items, source);
}

} // namespace VCtrl
