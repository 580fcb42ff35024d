#pragma once

// Points, sizes and rectangles as objects, where a value must travel as a VObject: skin
// elements, event values, drag payloads. Each is the plain value plus the object header.

#include "foundation/core/VObject.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class VPoint : public VFoundation::VCopyableObject, public TPoint<int> {
    V_DECLARE_CLASS(VPoint)

    explicit VPoint(VFoundation::VClass* cls = nullptr);
    VPoint(int px, int py, VFoundation::VClass* cls = nullptr);
    explicit VPoint(const TPoint<int>& point, VFoundation::VClass* cls = nullptr);

    // Assignment copies the value only; the object keeps its class and reference count.
    VPoint& operator=(const TPoint<int>& point);

    // Attributes "x" and "y"; on loading, a missing attribute keeps its field.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    VFoundation::VObjectRef<VFoundation::VCopyableObject> Clone() const override;
};

class VRect : public VFoundation::VCopyableObject, public TRect<int> {
    V_DECLARE_CLASS(VRect)

    explicit VRect(VFoundation::VClass* cls = nullptr);
    VRect(int px, int py, int width, int height, VFoundation::VClass* cls = nullptr);
    explicit VRect(const TRect<int>& rect, VFoundation::VClass* cls = nullptr);

    VRect& operator=(const TRect<int>& rect);

    // Attributes "x", "y", "w", "h"; on loading all four are replaced, a missing one by 0.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    VFoundation::VObjectRef<VFoundation::VCopyableObject> Clone() const override;
};

class VSize : public VFoundation::VCopyableObject, public TSize<int> {
    V_DECLARE_CLASS(VSize)

    explicit VSize(VFoundation::VClass* cls = nullptr);
    VSize(int width, int height, VFoundation::VClass* cls = nullptr);
    explicit VSize(const TSize<int>& size, VFoundation::VClass* cls = nullptr);

    VSize& operator=(const TSize<int>& size);

    // Attributes "width" and "height"; on loading, a missing attribute keeps its field.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    VFoundation::VObjectRef<VFoundation::VCopyableObject> Clone() const override;
};

} // namespace VCtrl
