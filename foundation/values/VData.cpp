/*
 * Holds a run of bytes that the object either owns or borrows, and frees an owned buffer the way
 * it was allocated. SetLength and Append get 16-byte-aligned memory from Allocate, copy the old
 * bytes across, and only then call Adopt, which frees the old buffer and records the new one.
 * SetData instead takes in a caller's pointer. The ownership flags, alignment offset and capacity
 * describe the current buffer, so they have to change together with the pointer.
 */
#include "foundation/values/VData.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/core/VException.h"

namespace VFoundation {

namespace {
constexpr size_t kAlignSlack = 15;
}

V_IMPLEMENT_CREATABLE_CLASS(VData, VCopyableObject)

VData::VData(VClass* cls) : VCopyableObject(ThisClassOr(cls)) {}

VData::VData(size_t length, int zeroFill, VClass* cls) : VCopyableObject(ThisClassOr(cls))
{
    if (length == 0)
        return;
    SetLength(length, true);
    // Other values leave the bytes uninitialised, because Allocate does not clear them.
    if (zeroFill == 1)
        std::memset(m_data, 0, length);
}

VData::VData(const void* bytes, size_t length, VClass* cls) : VCopyableObject(ThisClassOr(cls))
{
    if (!bytes || length == 0)
        return;
    SetLength(length, false);
    std::memcpy(m_data, bytes, length);
}

VData::VData(const VData& other) : VCopyableObject(GetStaticClass())
{
    if (other.m_length == 0)
        return;
    SetLength(other.GetLength(), false);
    std::memcpy(m_data, other.m_data, other.GetLength());
}

VData::VData(VData&& other) noexcept
    : VCopyableObject(GetStaticClass()),
      m_data(other.m_data),
      m_length(other.m_length),
      m_ownsData(other.m_ownsData),
      m_alignedArray(other.m_alignedArray),
      m_alignOffset(other.m_alignOffset),
      m_capacity(other.m_capacity)
{
    // The source must give up ownership, or both destructors would free the same buffer.
    other.m_data = nullptr;
    other.m_length = 0;
    other.m_ownsData = false;
    other.m_alignedArray = false;
    other.m_alignOffset = 0;
    other.m_capacity = 0;
}

VData::~VData() { FreeBuffer(); }

VData& VData::operator=(const VData& other)
{
    if (this == &other)
        return *this;
    SetLength(other.GetLength(), true);
    if (other.m_length)
        std::memcpy(m_data, other.m_data, other.GetLength());
    return *this;
}

VData::Allocation VData::Allocate(size_t length)
{
    if (length > SIZE_MAX - kAlignSlack)
        return {nullptr, 0};
    uint8_t* raw = new (std::nothrow) uint8_t[length + kAlignSlack];
    if (!raw)
        return {nullptr, 0};
    uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    // Distance to the next multiple of 16: an address with remainder 8 moves by 8, an aligned one
    // by (16 - 0) % 16 = 0. The largest step is 15, which kAlignSlack covers.
    int8_t offset = static_cast<int8_t>((16 - address % 16) % 16);
    return {raw + offset, offset};
}

void VData::FreeBuffer()
{
    if (m_data && m_ownsData) {
        // delete[] needs the pointer that new[] returned, so the alignment step is taken back. The
        // fields still hold the old values afterwards; Adopt and Clear overwrite them at once.
        if (m_alignedArray)
            delete[](m_data - m_alignOffset);
        else
            std::free(m_data); // adopted single blocks come from malloc
    }
}

void VData::Adopt(Allocation allocation, size_t length, size_t capacity)
{
    FreeBuffer();
    m_data = allocation.data;
    m_alignOffset = allocation.offset;
    m_ownsData = true;
    m_alignedArray = true;
    m_length = length;
    m_capacity = capacity;
}

bool VData::SetLength(size_t length, bool preserve)
{
    // An equal length keeps the present buffer, whoever owns it. A different length, even a
    // shorter one, moves to a new array whose capacity is exactly that length.
    if (length == m_length)
        return true;
    Allocation allocation = Allocate(length);
    if (!allocation.data)
        throw VException(1, this, "Error setting VData length", -1);
    if (m_data && preserve) {
        size_t keep = m_length < length ? GetLength() : length;
        if (keep)
            std::memcpy(allocation.data, m_data, keep);
    }
    Adopt(allocation, length, length);
    return true;
}

bool VData::Append(const void* bytes, size_t count)
{
    if (count == 0)
        return true;
    size_t length = GetLength();
    // Written as a subtraction so that length + count, and the slack Allocate adds, cannot wrap.
    if (count > SIZE_MAX - kAlignSlack - length)
        throw VException(1, nullptr, nullptr, -1);
    size_t needed = length + count;
    // A buffer taken in by SetData has capacity 0, so the first non-empty append moves it to an
    // array allocated here.
    if (m_ownsData && m_alignedArray && needed <= m_capacity) {
        // memmove: the bytes may come from this very buffer.
        std::memmove(m_data + length, bytes, count);
        m_length = needed;
        return true;
    }
    // Grow geometrically so that a run of appends copies each byte a bounded number of times.
    size_t capacity = needed;
    // Length 10 plus 3 bytes gives capacity 20, not 13; plus 15 gives 25, as doubling is too
    // small. The first test keeps length * 2 from overflowing.
    if (length <= (SIZE_MAX - kAlignSlack) / 2 && length * 2 > capacity)
        capacity = length * 2;
    Allocation allocation = Allocate(capacity);
    if (!allocation.data)
        throw VException(1, nullptr, nullptr, -1);
    if (length)
        std::memcpy(allocation.data, m_data, length);
    std::memcpy(allocation.data + length, bytes, count); // old buffer still alive: self-append is safe
    Adopt(allocation, needed, capacity);
    return true;
}

bool VData::Append(const VData& other) { return Append(other.m_data, other.GetLength()); }

void VData::SetData(void* bytes, size_t length, bool owns, bool alignedArray)
{
    Clear();
    m_data = static_cast<uint8_t*>(bytes);
    m_length = length;
    m_ownsData = owns;
    m_alignedArray = alignedArray;
    // Zero makes FreeBuffer pass delete[] exactly the caller's pointer.
    m_alignOffset = 0;
    m_capacity = 0; // never written beyond its length
}

void VData::Clear()
{
    FreeBuffer();
    m_data = nullptr;
    m_length = 0;
    m_ownsData = false;
    m_alignedArray = false;
    m_alignOffset = 0;
    m_capacity = 0;
}

bool VData::WriteToFile(const char* path) const
{
    if (!path)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    // An empty object leaves an empty file and counts as success.
    size_t written = m_length ? std::fwrite(m_data, 1, GetLength(), file) : 0;
    // A failed flush on close is a failed write too: the last bytes never reached the file.
    bool closed = std::fclose(file) == 0;
    return written == m_length && closed;
}

bool VData::IsEqual(const VObject* other) const
{
    if (!other || other->GetClass() != GetClass())
        return false;
    const VData* data = static_cast<const VData*>(other);
    if (data->m_length != m_length)
        return false;
    if (m_data && data->m_data && m_data != data->m_data)
        return std::memcmp(m_data, data->m_data, GetLength()) == 0;
    return true;
}

VObjectRef<VCopyableObject> VData::Clone() const
{
    // The copy gets its own buffer even when this object only borrows one.
    VObjectRef<VData> copy = Create();
    if (copy && m_length) {
        copy->SetLength(GetLength(), false);
        std::memcpy(copy->m_data, m_data, GetLength());
    }
    return copy;
}

} // namespace VFoundation
