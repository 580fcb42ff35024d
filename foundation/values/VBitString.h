#pragma once

#include "foundation/core/VObject.h"
#include "foundation/values/VData.h"

#include <cstdint>

namespace VFoundation {

// An array of bits kept in bytes: bit k is bit (k mod 8), from the least significant end, of
// byte k / 8. Bits of the last byte beyond the count take no part in comparisons.
class VBitString : public VCopyableObject {
    V_DECLARE_CLASS(VBitString)

    explicit VBitString(uint32_t bitCount = 0, VClass* cls = nullptr);
    VBitString(const VBitString&) = delete;
    VBitString& operator=(const VBitString&) = delete;

    bool IsEqual(const VObject* other) const override;
    VObjectRef<VCopyableObject> Clone() const override;

    uint32_t GetBitCount() const { return m_bitCount; }
    // Bits outside the count read as false and are not written.
    bool GetBit(uint32_t index) const;
    void SetBit(uint32_t index, bool value);
    VData& GetBytes() { return m_bits; }

    VData m_bits;
    uint32_t m_bitCount;
};

} // namespace VFoundation
