#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/core/VObject.h"

namespace VFoundation {

// Reference-counted byte buffer. Buffers it allocates are 16-byte aligned. Appends grow the
// buffer geometrically.
class VData : public VCopyableObject {
    V_DECLARE_CLASS(VData)

    explicit VData(VClass* cls = nullptr);
    // zeroFill exactly 1 clears the bytes.
    VData(size_t length, int zeroFill, VClass* cls = nullptr);
    VData(const void* bytes, size_t length, VClass* cls = nullptr);
    VData(const VData& other);
    VData(VData&& other) noexcept;
    ~VData() override;

    VData& operator=(const VData& other);

    // Resizes, keeping min(old, new) bytes when preserve. Throws VException (code 1) when the
    // buffer cannot be allocated; the object is then unchanged.
    bool SetLength(size_t length, bool preserve = true);
    // Throws VException (code 1) when the buffer cannot be allocated.
    bool Append(const void* bytes, size_t count);
    bool Append(const VData& other);
    // Adopts a caller's buffer without copying. With owns the object frees it: with delete[]
    // when alignedArray, else with free. SetData(bytes, n, kOwnsBuffer, kMallocBlock)
    static constexpr bool kOwnsBuffer = true;
    static constexpr bool kBorrowsBuffer = false;
    static constexpr bool kAlignedArray = true;
    static constexpr bool kMallocBlock = false;
    void SetData(void* bytes, size_t length, bool owns, bool alignedArray);
    void Clear();
    bool WriteToFile(const char* path) const;

    uint8_t* GetData() const { return m_data; }
    size_t GetLength() const { return static_cast<size_t>(m_length); }

    bool IsEqual(const VObject* other) const override;
    VObjectRef<VCopyableObject> Clone() const override;

private:
    struct Allocation {
        uint8_t* data;
        int8_t offset;
    };
    // Allocates an aligned array of at least `length` bytes; data is null on failure.
    static Allocation Allocate(size_t length);
    void FreeBuffer();
    void Adopt(Allocation allocation, size_t length, size_t capacity);

    uint8_t* m_data = nullptr;
    uint64_t m_length = 0;
    bool m_ownsData = false;
    bool m_alignedArray = false;
    int8_t m_alignOffset = 0;
    size_t m_capacity = 0; // bytes usable at m_data; 0 for buffers not allocated here
};

} // namespace VFoundation
