/*
 * Two value objects of the same shape, one in 32-bit whole numbers and one in double seconds. Both
 * override saving, comparing and cloning, so code holding a VCopyableObject can handle either.
 */
#pragma once

#include "foundation/core/VObject.h"

#include <cstdint>

namespace VFoundation {

// An integer range: location and length.
class VRange : public VCopyableObject {
    V_DECLARE_CLASS(VRange)

    VRange(int location = 0, int length = 0, VClass* cls = nullptr);

    void Serialize(SerializationNode* node, int direction) override;
    bool IsEqual(const VObject* other) const override;
    VObjectRef<VCopyableObject> Clone() const override;

    int32_t m_location;
    // An extent, not an end position: changing m_location alone moves the whole range.
    int32_t m_length;
};

// A time range: start time and duration in seconds.
class VTimeRange : public VCopyableObject {
    V_DECLARE_CLASS(VTimeRange)

    VTimeRange(double startTime = 0.0, double duration = 0.0, VClass* cls = nullptr);

    void Serialize(SerializationNode* node, int direction) override;
    bool IsEqual(const VObject* other) const override;
    VObjectRef<VCopyableObject> Clone() const override;

    double m_startTime;
    double m_duration;
};

} // namespace VFoundation
