/*
 * Provides a zero-filled float array whose buffer grows but does not shrink, and a point list
 * built from two such arrays. SetSize does the allocation; the point list calls it on x and y with
 * the same count before filling them, whether the points come from a caller or from a
 * serialization node. Point i is the pair of values at index i.
 */
#include "foundation/values/VFloatVector.h"

#include "foundation/serialization/SerializationNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VFloatVector, VObject)
V_IMPLEMENT_CREATABLE_CLASS(VFloatVectorMapXY, VObject)

VFloatVector::VFloatVector(uint32_t count, VClass* cls) : VObject(ThisClassOr(cls))
{
    if (count > 0)
        SetSize(count);
}

VFloatVector::~VFloatVector() { std::free(m_values); }

void VFloatVector::SetSize(uint32_t count)
{
    if (m_capacity < count) {
        void* buffer = nullptr;
        // The new buffer is obtained before the old one is freed, so a failed allocation leaves
        // the vector as it was. Memory from posix_memalign is released with free.
        if (posix_memalign(&buffer, 16, static_cast<size_t>(count) * sizeof(float)) != 0)
            throw std::bad_alloc();
        std::free(m_values);
        m_values = static_cast<float*>(buffer);
        m_capacity = count;
    }
    m_count = count;
    // Runs for a reused buffer as well: going from 8 to 3 keeps capacity 8 and zeroes the first 3
    // values.
    if (count)
        std::fill_n(m_values, count, 0.0f);
}

float VFloatVector::GetAt(uint32_t index) const { return m_values && index < m_count ? m_values[index] : 0.0f; }

VFloatVectorMapXY::VFloatVectorMapXY(VClass* cls) : VObject(ThisClassOr(cls)) {}

void VFloatVectorMapXY::SetPoints(const float* x, const float* y, uint32_t count)
{
    m_x.SetSize(count);
    m_y.SetSize(count);
    if (count) {
        std::copy_n(x, count, m_x.GetData());
        std::copy_n(y, count, m_y.GetData());
    }
}

void VFloatVectorMapXY::WriteToNode(SerializationNode* node)
{
    const uint32_t count = m_x.GetCount();
    node->SetSizeAttribute("count", count);
    for (uint32_t i = 0; i < count; ++i) {
        SerializationNode* element = node->AddChild("element", SString(), 1);
        element->SetFloatAttribute("x", 16, m_x.GetAt(i));
        element->SetFloatAttribute("y", 16, m_y.GetAt(i));
    }
}

void VFloatVectorMapXY::ReadFromNode(SerializationNode* node)
{
    if (!node->HasAttribute("count")) {
        m_x.SetCountZero();
        m_y.SetCountZero();
        return;
    }
    // The count comes from a file: it is held to the points the node really has, so a
    // hostile count can neither allocate without bound nor go negative.
    const int declared = node->GetIntAttribute("count");
    const auto& children = node->GetChildren();
    const size_t present = static_cast<size_t>(
        std::count_if(children.begin(), children.end(), [](const auto& child) { return child != nullptr; }));
    // With 3 real children, a declared 5 gives 3, a declared 2 gives 2, and -4 gives 0.
    const uint32_t count =
        static_cast<uint32_t>(std::min<size_t>(declared > 0 ? static_cast<size_t>(declared) : 0, present));
    m_x.SetSize(count);
    m_y.SetSize(count);
    uint32_t index = 0;
    for (const auto& child : children) {
        if (!child)
            continue;
        if (index >= count)
            break;
        m_x.GetData()[index] = child->GetFloatAttribute("x");
        m_y.GetData()[index] = child->GetFloatAttribute("y");
        // Advances only for real children, so null entries leave no gap in the points.
        ++index;
    }
}

} // namespace VFoundation
