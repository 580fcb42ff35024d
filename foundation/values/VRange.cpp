/*
 * Defines two small value types, an integer location and length and a floating-point start time
 * and duration, that can be saved, loaded, compared and cloned. Each handles saving and loading in
 * one Serialize, chosen by direction, with the same attribute names both ways.
 */
#include "foundation/values/VRange.h"

#include "foundation/serialization/SerializationNode.h"

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VRange, VObject)
V_IMPLEMENT_CREATABLE_CLASS(VTimeRange, VObject)

VRange::VRange(int location, int length, VClass* cls)
    : VCopyableObject(ThisClassOr(cls)),
      m_location(location),
      m_length(length)
{}

void VRange::Serialize(SerializationNode* node, int direction)
{
    if (IsSaving(direction)) {
        node->SetIntAttribute("location", m_location);
        node->SetIntAttribute("length", m_length);
        return;
    }
    // An absent attribute leaves its field as it was: a range (2, 10) read from a node with only a
    // length of 4 becomes (2, 4).
    if (node->HasAttribute("location"))
        m_location = node->GetIntAttribute("location");
    if (node->HasAttribute("length"))
        m_length = node->GetIntAttribute("length");
}

bool VRange::IsEqual(const VObject* other) const
{
    // The class test comes first because the static_cast below relies on it.
    if (!other || other->GetClass() != GetClass())
        return false;
    const auto* range = static_cast<const VRange*>(other);
    return range->m_length == m_length && range->m_location == m_location;
}

VObjectRef<VCopyableObject> VRange::Clone() const
{
    return VObjectRef<VCopyableObject>(new VRange(m_location, m_length));
}

VTimeRange::VTimeRange(double startTime, double duration, VClass* cls)
    : VCopyableObject(ThisClassOr(cls)),
      m_startTime(startTime),
      m_duration(duration)
{}

void VTimeRange::Serialize(SerializationNode* node, int direction)
{
    if (IsSaving(direction)) {
        node->SetDoubleAttribute("startTime", 16, m_startTime);
        node->SetDoubleAttribute("duration", 16, m_duration);
        return;
    }
    if (node->HasAttribute("startTime"))
        m_startTime = node->GetDoubleAttribute("startTime");
    if (node->HasAttribute("duration"))
        m_duration = node->GetDoubleAttribute("duration");
}

bool VTimeRange::IsEqual(const VObject* other) const
{
    if (!other || other->GetClass() != GetClass())
        return false;
    const auto* range = static_cast<const VTimeRange*>(other);
    // Exact comparison without tolerance: 0.1 + 0.2 does not equal 0.3, and a NaN in either field
    // makes a range unequal even to itself.
    return range->m_startTime == m_startTime && range->m_duration == m_duration;
}

VObjectRef<VCopyableObject> VTimeRange::Clone() const
{
    return VObjectRef<VCopyableObject>(new VTimeRange(m_startTime, m_duration));
}

} // namespace VFoundation
