/*
 * Keeps a counted run of bits in a VData byte buffer and reads, writes, compares and copies them.
 * The bit count is the authority: GetBit and SetBit check the index against it before touching a
 * byte, and IsEqual uses it to mask the last byte.
 */
#include "foundation/values/VBitString.h"

#include "foundation/core/VCreateOfSameClass.h"

#include <cstring>

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VBitString, VObject)

VBitString::VBitString(uint32_t bitCount, VClass* cls) : VCopyableObject(ThisClassOr(cls)), m_bitCount(bitCount)
{
    // Rounds up to whole bytes: 9 bits give (9 + 7) / 8 = 2. Widening first keeps the + 7 out of
    // 32-bit arithmetic where size_t is wider.
    const size_t bytes = (static_cast<size_t>(bitCount) + 7) / 8;
    m_bits.SetLength(bytes, true);
    // A new bit string starts cleared, so two new strings of one length are equal.
    if (bytes)
        std::memset(m_bits.GetData(), 0, bytes);
}

bool VBitString::GetBit(uint32_t index) const
{
    if (index >= m_bitCount)
        return false;
    return (m_bits.GetData()[index / 8] >> (index % 8)) & 1;
}

void VBitString::SetBit(uint32_t index, bool value)
{
    if (index >= m_bitCount)
        return;
    uint8_t& byte = m_bits.GetData()[index / 8];
    const uint8_t mask = static_cast<uint8_t>(1u << (index % 8));
    byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

bool VBitString::IsEqual(const VObject* other) const
{
    if (!other || other->GetClass() != GetClass())
        return false;
    const auto* bits = static_cast<const VBitString*>(other);
    if (bits->m_bitCount != m_bitCount)
        return false;
    // Without this exit the masked comparison at the end would read a byte that a zero-length
    // buffer does not have.
    if (m_bitCount == 0)
        return true;
    const uint8_t* mine = m_bits.GetData();
    const uint8_t* theirs = bits->m_bits.GetData();
    uint32_t remaining = m_bitCount;
    size_t byte = 0;
    // Stops with 1 to 8 bits left for the masked comparison: 12 bits compare one whole byte, then
    // use mask 0x0F; 8 bits skip the loop and use 0xFF.
    for (; remaining > 8; remaining -= 8, ++byte)
        if (mine[byte] != theirs[byte])
            return false;
    const uint8_t mask = static_cast<uint8_t>((1u << remaining) - 1u);
    return (mine[byte] & mask) == (theirs[byte] & mask);
}

VObjectRef<VCopyableObject> VBitString::Clone() const
{
    VObjectRef<VBitString> copy = CreateOfSameClass<VBitString>(*this);
    if (!copy)
        return VObjectRef<VCopyableObject>();
    copy->m_bits = m_bits;
    copy->m_bitCount = m_bitCount;
    return VObjectRef<VCopyableObject>(copy);
}

} // namespace VFoundation
