#pragma once

#include <utility>

#include "gui/core/Ctrl.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

// One image over a style-painted body (colFill, colBorder, with the style's drop shadow),
// stretched to the control or centred at its natural size, drawn with realImageAlpha. It loads
// its image from the path a skin names and, with optSupportsDnD, takes an image or a file path
// dropped on it.
class CtrlImageView : public Ctrl {
    V_DECLARE_CLASS(CtrlImageView)

    explicit CtrlImageView(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlImageView() override;

    // A new view with no style, made directly.
    static VObjectRef<CtrlImageView> New();

    // Where an image of imageSize is drawn in a view of viewSize: the whole view when stretched,
    // else the image's own size centred (a negative corner when the image is larger).
    static TRect<float> ImageDestination(const TSize<int>& viewSize, const TSize<int>& imageSize, bool stretch);

    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // One layer: the body, then the image.
    void Draw(GraphicsContext& gc) override;
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the control's key followed by the image's path ("empty" without
    // an image), so views of one UID and size with different images never share a bitmap.
    CacheEntries GetCacheEntries() override;

    // Replaces the image; alpha becomes the control's own opacity (SetAlpha), not the image's.
    void SetImage(VObjectRef<VImage> image, float alpha);
    const VObjectRef<VImage>& GetImage() const { return m_image; }
    float GetImageAlpha() const { return m_imageAlpha; }
    bool GetStretchImage() const { return m_stretchImage; }
    bool GetSupportsDnD() const { return m_supportsDnD; }

    // A dropped VString is a path to load, a dropped VImage is shown as it is; either is taken
    // only with optSupportsDnD and a path only when it loads. Anything else goes to Ctrl's drop
    // handling (the drop event).
    bool OnDragDrop(const TPoint<int>& point, int modifiers, VObject* items, ICtrlDragSource* source) override;

private:
    // Shows image at full opacity; the drawing cache is keyed by its path.
    void TakeImage(VObjectRef<VImage> image);

    VObjectRef<VImage> m_image;
    float m_imageAlpha = 1.0f;
    bool m_stretchImage = true;
    bool m_supportsDnD = true;
};

} // namespace VCtrl
