/*
 * Wraps one buffered stdio handle for binary reading: opening fills the handle, the read and
 * position calls work through it, and closing clears it. A null handle means that no file is open,
 * and it is tested before stdio is touched.
 */
#include "foundation/files/VFile.h"

#include <sys/types.h>

namespace VFoundation {

// A VFile is only made directly: its create function yields nothing.
V_IMPLEMENT_ABSTRACT_CLASS(VFile, VObject)

VFile::VFile(VClass* cls) : VObject(ThisClassOr(cls)) {}

VFile::~VFile() { CloseHandle(); }

bool VFile::CloseHandle()
{
    if (!m_file)
        return false;
    const bool closed = std::fclose(m_file) == 0;
    // Cleared even when fclose reports an error: the stream is gone either way, and closing it
    // twice is undefined.
    m_file = nullptr;
    return closed;
}

bool VFile::OpenForRead(const SString& path)
{
    if (m_file)
        return false;
    m_file = std::fopen(path.c_str(), "rb");
    return m_file != nullptr;
}

bool VFile::Read(void* buffer, size_t length)
{
    if (!m_file)
        return false;
    return std::fread(buffer, 1, length, m_file) == length;
}

int64_t VFile::GetSize()
{
    if (!m_file)
        return 0;
    // The size is measured by moving the position that Read uses, so it is saved here and put back
    // afterwards.
    const off_t position = ftello(m_file);
    fseeko(m_file, 0, SEEK_END);
    const off_t end = ftello(m_file);
    fseeko(m_file, position, SEEK_SET);
    return end;
}

int64_t VFile::GetRemaining()
{
    if (!m_file)
        return 0;
    const off_t position = ftello(m_file);
    // At position 30 of a 100-byte file this gives 70.
    return GetSize() - position;
}

bool VFile::Seek(int offset, int origin)
{
    static const int whence[] = {SEEK_CUR, SEEK_SET, SEEK_END};
    if (m_file && origin >= 0 && origin <= 2)
        fseeko(m_file, offset, whence[origin]);
    return true;
}

} // namespace VFoundation
