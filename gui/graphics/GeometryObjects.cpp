/*
 * Gives plain points, rectangles and sizes their object form: construction, assignment, storage as
 * integer attributes and cloning. Each constructor hands the class to the object base and the
 * numbers to the value base. Serialize covers both directions and returns early when saving. Clone
 * creates a default object and then runs the value assignment on it, so only the numbers are
 * carried over.
 */
#include "gui/graphics/GeometryObjects.h"

#include "foundation/serialization/SerializationNode.h"

using VFoundation::SerializationNode;
using VFoundation::VClass;
using VFoundation::VCopyableObject;
using VFoundation::VObjectRef;

namespace VCtrl {

namespace {

void SaveInt(SerializationNode* node, const char* name, int value) { node->SetIntAttribute(name, value); }

// Replaces the field only when the node has the attribute.
void LoadIntIfPresent(const SerializationNode* node, const char* name, int& field)
{
    if (node->HasAttribute(name))
        field = node->GetIntAttribute(name);
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(VPoint, VFoundation::VObject)
V_IMPLEMENT_CREATABLE_CLASS(VRect, VFoundation::VObject)
V_IMPLEMENT_CREATABLE_CLASS(VSize, VFoundation::VObject)

// --- VPoint ---

VPoint::VPoint(VClass* cls) : VCopyableObject(ThisClassOr(cls)) {}

VPoint::VPoint(int px, int py, VClass* cls) : VCopyableObject(ThisClassOr(cls)), TPoint<int>(px, py) {}

VPoint::VPoint(const TPoint<int>& point, VClass* cls) : VCopyableObject(ThisClassOr(cls)), TPoint<int>(point) {}

VPoint& VPoint::operator=(const TPoint<int>& point)
{
    // The base operator must be named: a plain "*this = point" would call this method again
    // without end.
    TPoint<int>::operator=(point);
    return *this;
}

void VPoint::Serialize(SerializationNode* node, int direction)
{
    if (VFoundation::IsSaving(direction)) {
        SaveInt(node, "x", x);
        SaveInt(node, "y", y);
        return;
    }
    // A node holding only "x" = 5 turns (1, 2) into (5, 2).
    LoadIntIfPresent(node, "x", x);
    LoadIntIfPresent(node, "y", y);
}

VObjectRef<VCopyableObject> VPoint::Clone() const
{
    // The cast below selects the assignment from a plain value; without it the implicit copy
    // assignment would be chosen, which covers the object base too.
    VObjectRef<VPoint> copy = VPoint::Create();
    *copy = static_cast<const TPoint<int>&>(*this);
    return copy;
}

// --- VRect ---

VRect::VRect(VClass* cls) : VCopyableObject(ThisClassOr(cls)) {}

// The numbers are taken unchecked: a negative width or height is kept, and IsEmpty then reports
// true.
VRect::VRect(int px, int py, int width, int height, VClass* cls)
    : VCopyableObject(ThisClassOr(cls)),
      TRect<int>(px, py, width, height)
{}

VRect::VRect(const TRect<int>& rect, VClass* cls) : VCopyableObject(ThisClassOr(cls)), TRect<int>(rect) {}

VRect& VRect::operator=(const TRect<int>& rect)
{
    TRect<int>::operator=(rect);
    return *this;
}

void VRect::Serialize(SerializationNode* node, int direction)
{
    if (VFoundation::IsSaving(direction)) {
        SaveInt(node, "x", x);
        SaveInt(node, "y", y);
        SaveInt(node, "w", w);
        SaveInt(node, "h", h);
        return;
    }
    // No presence test here, unlike VPoint and VSize: a node with only "w" and "h" moves a
    // rectangle from (10, 20) to (0, 0).
    x = node->GetIntAttribute("x");
    y = node->GetIntAttribute("y");
    w = node->GetIntAttribute("w");
    h = node->GetIntAttribute("h");
}

VObjectRef<VCopyableObject> VRect::Clone() const
{
    VObjectRef<VRect> copy = VRect::Create();
    *copy = static_cast<const TRect<int>&>(*this);
    return copy;
}

// --- VSize ---

VSize::VSize(VClass* cls) : VCopyableObject(ThisClassOr(cls)) {}

VSize::VSize(int width, int height, VClass* cls) : VCopyableObject(ThisClassOr(cls)), TSize<int>(width, height) {}

VSize::VSize(const TSize<int>& size, VClass* cls) : VCopyableObject(ThisClassOr(cls)), TSize<int>(size) {}

VSize& VSize::operator=(const TSize<int>& size)
{
    TSize<int>::operator=(size);
    return *this;
}

void VSize::Serialize(SerializationNode* node, int direction)
{
    if (VFoundation::IsSaving(direction)) {
        SaveInt(node, "width", w);
        SaveInt(node, "height", h);
        return;
    }
    // VRect stores "w" and "h" instead, so a node written by VRect leaves a size unchanged.
    LoadIntIfPresent(node, "width", w);
    LoadIntIfPresent(node, "height", h);
}

VObjectRef<VCopyableObject> VSize::Clone() const
{
    VObjectRef<VSize> copy = VSize::Create();
    *copy = static_cast<const TSize<int>&>(*this);
    return copy;
}

} // namespace VCtrl
