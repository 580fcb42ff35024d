#pragma once

#include "foundation/core/VObject.h"

#include <cstdint>

namespace VFoundation {

// An array of floats in a 16-byte-aligned buffer.
class VFloatVector : public VObject {
    V_DECLARE_CLASS(VFloatVector)

    explicit VFloatVector(uint32_t count = 0, VClass* cls = nullptr);
    VFloatVector(const VFloatVector&) = delete;
    VFloatVector& operator=(const VFloatVector&) = delete;
    ~VFloatVector() override;

    // `count` zeros; a larger buffer is allocated when needed (old values are not kept).
    void SetSize(uint32_t count);
    // 0.0 outside the count.
    float GetAt(uint32_t index) const;
    float* GetData() const { return m_values; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    // Empties the vector; the buffer is kept.
    void SetCountZero() { m_count = 0; }

private:
    float* m_values = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

// A list of x/y points kept in two float vectors of equal count, saved as a "count"
// attribute and one "element" child per point.
class VFloatVectorMapXY : public VObject {
    V_DECLARE_CLASS(VFloatVectorMapXY)

    explicit VFloatVectorMapXY(VClass* cls = nullptr);

    void WriteToNode(SerializationNode* node) override;
    void ReadFromNode(SerializationNode* node) override;

    void SetPoints(const float* x, const float* y, uint32_t count);
    uint32_t GetCount() const { return m_x.GetCount(); }

    VFloatVector m_x;
    VFloatVector m_y;
};

} // namespace VFoundation
