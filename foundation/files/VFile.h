#pragma once

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"

#include <cstdint>
#include <cstdio>

namespace VFoundation {

// A small object around one buffered C file handle. It is only made directly (never by class
// name); the destructor closes an open file.
class VFile : public VObject {
    V_DECLARE_CLASS(VFile)
    explicit VFile(VClass* cls = nullptr);
    ~VFile() override;

    VFile(const VFile&) = delete;
    VFile& operator=(const VFile&) = delete;

    // False when a file is already open; otherwise opens the path for binary reading.
    bool OpenForRead(const SString& path);
    // One block; true only when all of it was read.
    bool Read(void* buffer, size_t length);
    // Size of the open file (0 when none); the read position is kept.
    int64_t GetSize();
    // Bytes from the read position to the end (0 when no file is open).
    int64_t GetRemaining();
    // origin 0 = from the current position, 1 = from the start, 2 = from the end; another
    // origin does nothing. Always true.
    bool Seek(int offset, int origin);

    bool IsOpen() const { return m_file != nullptr; }

protected:
    // Closes the handle, if any; true when one was open and closed cleanly.
    bool CloseHandle();

    FILE* m_file = nullptr;
};

} // namespace VFoundation
