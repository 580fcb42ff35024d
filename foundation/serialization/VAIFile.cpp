/*
 * Reads and writes binary files made of nested chunks: a four-byte identifier, a 32-bit length,
 * then the data. Open chunks form a stack m_depth levels high, kept in three parallel arrays;
 * reading uses the lengths and consumed counts, writing the start positions. Each successful
 * BeginReadChunk or BeginWriteChunk needs its EndChunk, which moves on past the chunk or goes back
 * to fill in its length. In bounded reading, ReadBytes and the >> operators stay within the
 * innermost chunk and charge it for what they take, while the raw Read functions neither check nor
 * charge.
 */
#include "foundation/serialization/VAIFile.h"

#include "foundation/logging/VLog.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <sys/types.h>

namespace VFoundation {

void VAIFile::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VAIFile()); }

V_IMPLEMENT_CLASS(VAIFile, "VAIFile", &VObject::GetStaticClass, nullptr, nullptr)

namespace {

constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;
// The largest count a 16-bit field holds. The count includes the terminating zero, so at most
// 65534 characters of a text are written.
constexpr uint32_t kTextCountLimit = 0xFFFF;

void Reverse(unsigned char* bytes, size_t width) { std::reverse(bytes, bytes + width); }

} // namespace

VAIFile::VAIFile(VClass* cls)
    : VFile(ThisClassOr(cls)),
      m_chunkLength(new uint64_t[kMaxDepth]()),
      m_chunkConsumed(new uint64_t[kMaxDepth]()),
      m_chunkStart(new uint64_t[kMaxDepth]())
{}

VAIFile::~VAIFile()
{
    if (m_file)
        Close();
    delete[] m_chunkLength;
    delete[] m_chunkConsumed;
    delete[] m_chunkStart;
}

// --- Raw values -----------------------------------------------------------------------------

bool VAIFile::NeedsSwap() const { return IsLittleEndian() != kHostLittleEndian; }

void VAIFile::WriteOrdered(const void* value, size_t width, bool swap)
{
    if (!m_file || !value)
        return;
    // Works on a copy so that the caller's value is not reversed; width must not exceed 8. On a
    // little-endian host, 0x01020304 for a big-endian file goes out as 01 02 03 04.
    unsigned char bytes[8];
    std::memcpy(bytes, value, width);
    if (swap)
        Reverse(bytes, width);
    std::fwrite(bytes, 1, width, m_file);
}

// Callers that must cope with a short read set the destination beforehand, as the bool and text
// operators do with 0.
void VAIFile::ReadOrdered(void* value, size_t width, bool swap)
{
    if (!m_file || !value)
        return;
    unsigned char bytes[8];
    if (std::fread(bytes, 1, width, m_file) != width)
        return; // a short read leaves the destination as it was
    if (swap)
        Reverse(bytes, width);
    std::memcpy(value, bytes, width);
}

void VAIFile::Write8(const void* value) { WriteOrdered(value, 1, false); }
void VAIFile::Write16(const void* value) { WriteOrdered(value, 2, NeedsSwap()); }
void VAIFile::Write32(const void* value) { WriteOrdered(value, 4, NeedsSwap()); }
void VAIFile::Write64(const void* value) { WriteOrdered(value, 8, NeedsSwap()); }
void VAIFile::Read8(void* value) { ReadOrdered(value, 1, false); }
void VAIFile::Read16(void* value) { ReadOrdered(value, 2, NeedsSwap()); }
// The big-endian variants ignore the file's byte order flag: they swap exactly when the host is
// little-endian.
void VAIFile::Read16BigEndian(void* value) { ReadOrdered(value, 2, kHostLittleEndian); }
void VAIFile::Read32(void* value) { ReadOrdered(value, 4, NeedsSwap()); }
void VAIFile::Read64(void* value) { ReadOrdered(value, 8, NeedsSwap()); }
void VAIFile::Read32BigEndian(void* value) { ReadOrdered(value, 4, kHostLittleEndian); }
void VAIFile::Write32BigEndian(const void* value) { WriteOrdered(value, 4, kHostLittleEndian); }

// --- File -----------------------------------------------------------------------------------

bool VAIFile::Open(const char* path, unsigned flags)
{
    m_error = kAIFileNoError;
    m_flags = 0;
    if (m_file)
        Close();
    if (!path) {
        m_error = kAIFileErrorNullPath;
    } else if (!*path) {
        m_error = kAIFileErrorOpen;
    } else if (flags & (kAIFileRead | kAIFileWrite)) {
        // Reading wins when both flags are given, so an existing file is not truncated then.
        m_file = std::fopen(path, (flags & kAIFileRead) ? "rb" : "wb");
        if (m_file)
            m_flags = flags;
        else
            m_error = kAIFileErrorOpen;
    }
    // Chunk state left from an earlier file is dropped here, even when opening failed; Close does
    // not reset it.
    std::fill_n(m_chunkLength, kMaxDepth, 0);
    std::fill_n(m_chunkConsumed, kMaxDepth, 0);
    std::fill_n(m_chunkStart, kMaxDepth, 0);
    m_depth = 0;
    return m_error == kAIFileNoError;
}

// Ends no open chunks. When writing, call EndChunk for each one first, or its length field keeps
// the 0 that BeginWriteChunk put there.
bool VAIFile::Close()
{
    m_error = kAIFileNoError;
    m_flags = 0;
    if (!m_file) {
        m_error = kAIFileErrorNotOpen;
        return false;
    }
    CloseHandle();
    return true;
}

int32_t VAIFile::Tell() { return m_file ? static_cast<int32_t>(ftello(m_file)) : -1; }

// Call this after Open, which replaces all flags. It affects values read or written from then on,
// including the length that EndChunk fills in.
void VAIFile::SetLittleEndian(bool littleEndian)
{
    if (littleEndian)
        m_flags |= kAIFileLittleEndian;
    else
        m_flags &= ~kAIFileLittleEndian;
}

bool VAIFile::Seek(int32_t offset, int origin) { return VFile::Seek(offset, origin); }

// True once a read has run into the end, not as soon as the last byte has been taken; without an
// open file it is true as well.
bool VAIFile::IsEOF() { return !m_file || std::feof(m_file) != 0; }

int64_t VAIFile::GetFileBytesLeft() { return GetRemaining(); }

int64_t VAIFile::GetFileSize() { return GetSize(); }

bool VAIFile::WriteBytes(const void* source, uint32_t count)
{
    if (!source || !m_file || count == 0)
        return false;
    return std::fwrite(source, 1, count, m_file) == count;
}

bool VAIFile::ReadBytes(void* destination, uint32_t count)
{
    if (!destination || !m_file)
        return false;
    uint64_t wanted = count;
    if (IsBoundedReading()) {
        const uint64_t left = GetChunkBytesLeft();
        // A request beyond the chunk is cut to what is left and the rest stays zero. Asking for 10
        // bytes with 4 left reads 4, zeroes 6 and still returns true; with none left, all 10 are
        // zeroed and the result is false.
        if (left < wanted) {
            std::memset(destination, 0, count);
            wanted = left;
        }
    }
    if (wanted == 0)
        return false;
    const size_t got = std::fread(destination, 1, static_cast<size_t>(wanted), m_file);
    // Charges the bytes that really arrived, so the count keeps in step with the file position
    // after a short read.
    Consume(got);
    return got == wanted;
}

// --- Chunks ---------------------------------------------------------------------------------

uint64_t VAIFile::GetChunkBytesLeft() const
{
    if (m_depth == 0)
        return 0;
    const uint64_t length = m_chunkLength[m_depth - 1];
    const uint64_t consumed = m_chunkConsumed[m_depth - 1];
    // Both values are unsigned, so without this test a count beyond the length would wrap to a
    // huge remainder.
    return consumed >= length ? 0 : length - consumed;
}

// Reads the level just above the open ones: after EndChunk that is the chunk just left, whose
// length stays there until another is read at the same level.
uint64_t VAIFile::GetLastChunkLength() const { return m_depth < kMaxDepth ? m_chunkLength[m_depth] : 0; }

// Outside any chunk this is false, so a bounded >> at the top level of the file gives zero.
bool VAIFile::MayRead(uint64_t width) const { return m_depth > 0 && GetChunkBytesLeft() >= width; }

// Charges the innermost chunk only; its parent is charged for the whole child at once in EndChunk.
void VAIFile::Consume(uint64_t count)
{
    if (IsBoundedReading() && m_depth > 0)
        m_chunkConsumed[m_depth - 1] += count;
}

bool VAIFile::BeginReadChunk(uint32_t& identifier, uint32_t& length)
{
    if (!m_file)
        return false;
    if (m_depth >= kMaxDepth) {
        m_error = kAIFileErrorTooDeep;
        return false;
    }
    unsigned char header[8];
    // Bounded, a child's header is read only when the parent still holds it: the last bytes of
    // a chunk are never read as one.
    if (IsBoundedReading() && m_depth > 0 && GetChunkBytesLeft() < sizeof(header)) {
        m_error = kAIFileErrorOverrun;
        return false;
    }
    // Running out of file here returns false without touching m_error, so an earlier error code
    // may still be in it.
    if (std::fread(header, 1, sizeof(header), m_file) != sizeof(header))
        return false;
    // The identifier reads in file order whatever the byte order: first character highest.
    identifier = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) | header[3];
    // Unlike the identifier, the length follows the file's byte order.
    std::memcpy(&length, header + 4, 4);
    if (NeedsSwap())
        length = __builtin_bswap32(length);

    if (IsBoundedReading()) {
        // A child may not claim more than its parent (or, at the top, the file) still holds.
        const uint64_t pad = (m_flags & kAIFileEvenPadding) ? (length & 1u) : 0;
        // The parent has not been charged for the header just read, hence the 8. With 20 bytes
        // left it can hold a child of 12, or one of 11 plus its pad byte. The sum is made in 64
        // bits so that a huge length cannot wrap.
        const bool fits =
            m_depth > 0 ? uint64_t(length) + pad + 8 <= GetChunkBytesLeft() : int64_t(length) <= GetFileBytesLeft();
        if (!fits) {
            // Stepping back over the header brings the file position in line with the parent's
            // uncharged count again. By now `identifier` and `length` hold the refused chunk's
            // values.
            fseeko(m_file, -8, SEEK_CUR);
            m_error = kAIFileErrorOverrun;
            return false;
        }
    }
    m_chunkConsumed[m_depth] = 0;
    m_chunkLength[m_depth] = length;
    ++m_depth;
    m_error = kAIFileNoError;
    return true;
}

// Valid only straight after BeginReadChunk, before any data is read, because it steps back 8 bytes
// from the current position. The parent needs no correction, as it is charged in EndChunk.
bool VAIFile::UnreadChunkHeader()
{
    if (!m_file || m_depth == 0)
        return false;
    --m_depth;
    return fseeko(m_file, -8, SEEK_CUR) == 0;
}

bool VAIFile::BeginWriteChunk(const char* identifier)
{
    if (!identifier)
        return false;
    // The identifier must have four readable bytes. The first goes highest: "FORM" becomes
    // 0x464F524D.
    const auto* bytes = reinterpret_cast<const unsigned char*>(identifier);
    return BeginWriteChunk((uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
                           uint32_t(bytes[3]));
}

bool VAIFile::BeginWriteChunk(uint32_t identifier)
{
    if (!m_file)
        return false;
    if (m_depth >= kMaxDepth) {
        m_error = kAIFileErrorTooDeep;
        return false;
    }
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(identifier >> 24), static_cast<unsigned char>(identifier >> 16),
        static_cast<unsigned char>(identifier >> 8), static_cast<unsigned char>(identifier)};
    std::fwrite(bytes, 1, 4, m_file);
    // A placeholder for the length, which is not known until EndChunk writes over it.
    const uint32_t zero = 0;
    Write32(&zero);
    std::fflush(m_file);
    // Marks the first data byte; the length field is the four bytes before it.
    m_chunkStart[m_depth] = static_cast<uint64_t>(ftello(m_file));
    ++m_depth;
    m_error = kAIFileNoError;
    return true;
}

bool VAIFile::EndChunk()
{
    if (IsReading()) {
        // Ending with no open chunk is not an error in itself when reading, as it is when writing;
        // the result just repeats the last error state.
        if (m_depth == 0)
            return m_error == kAIFileNoError;
        uint64_t length = m_chunkLength[m_depth - 1];
        uint64_t left = GetChunkBytesLeft();
        // The pad byte after odd data is not part of the stored length. A chunk of 5 bytes with 5
        // consumed has 1 left to skip, and its parent is charged 6 + 8 = 14.
        if ((m_flags & kAIFileEvenPadding) && (length & 1)) {
            ++length;
            ++left;
        }
        if (left != 0)
            fseeko(m_file, static_cast<off_t>(static_cast<uint32_t>(left)), SEEK_CUR);
        --m_depth;
        // Added directly rather than through Consume, which does nothing when reading is not
        // bounded.
        if (m_depth > 0)
            m_chunkConsumed[m_depth - 1] += length + 8;
    } else if (IsWriting()) {
        if (m_depth == 0) {
            m_error = kAIFileErrorNoChunk;
            return false;
        }
        uint64_t pad = 0;
        if ((m_flags & kAIFileEvenPadding) && (ftello(m_file) & 1)) {
            const unsigned char zero = 0;
            std::fwrite(&zero, 1, 1, m_file);
            pad = 1;
        }
        const off_t end = ftello(m_file);
        const uint64_t start = m_chunkStart[m_depth - 1];
        // The chunk's own pad is left out of its length: data from 20 to 25 gets a pad byte, the
        // end is 26 and the length 26 - 1 - 20 = 5. A parent's length does include the pads of its
        // children.
        const uint32_t length = static_cast<uint32_t>(static_cast<uint64_t>(end) - pad - start);
        fseeko(m_file, static_cast<off_t>(start) - 4, SEEK_SET);
        Write32(&length);
        // Back to the end, or the next write would land on this chunk's data.
        fseeko(m_file, end, SEEK_SET);
        m_error = kAIFileNoError;
        --m_depth;
    }
    // Reading does not clear m_error here, so a child refused by BeginReadChunk still shows when
    // its parent is ended.
    return m_error == kAIFileNoError;
}

// --- Typed values ---------------------------------------------------------------------------

template <class T>
VAIFile& VAIFile::WriteValue(T value)
{
    // WriteOrdered copies into a buffer of 8 bytes, so wider types must not get this far.
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    WriteOrdered(&value, sizeof(T), sizeof(T) > 1 && NeedsSwap());
    return *this;
}

template <class T>
VAIFile& VAIFile::ReadValue(T& value)
{
    // All or nothing: with 3 bytes left an int reads as 0, and those 3 bytes stay unread and
    // uncharged.
    if (IsBoundedReading() && !MayRead(sizeof(T))) {
        value = T(0);
        return *this;
    }
    ReadOrdered(&value, sizeof(T), sizeof(T) > 1 && NeedsSwap());
    Consume(sizeof(T));
    return *this;
}

VAIFile& VAIFile::operator<<(char value) { return WriteValue(value); }
VAIFile& VAIFile::operator<<(unsigned char value) { return WriteValue(value); }
VAIFile& VAIFile::operator<<(short value) { return WriteValue(value); }
VAIFile& VAIFile::operator<<(unsigned short value) { return WriteValue(value); }
VAIFile& VAIFile::operator<<(int value) { return WriteValue(value); }
VAIFile& VAIFile::operator<<(unsigned int value) { return WriteValue(value); }
// Widened so that a long takes 8 bytes in the file, whatever its size on the host.
VAIFile& VAIFile::operator<<(long value) { return WriteValue(static_cast<int64_t>(value)); }
VAIFile& VAIFile::operator<<(unsigned long value) { return WriteValue(static_cast<uint64_t>(value)); }
VAIFile& VAIFile::operator<<(float value) { return WriteValue(value); }
VAIFile& VAIFile::operator<<(double value) { return WriteValue(value); }
VAIFile& VAIFile::operator<<(bool value) { return WriteValue(static_cast<unsigned char>(value ? 1 : 0)); }

VAIFile& VAIFile::operator>>(char& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(unsigned char& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(short& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(unsigned short& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(int& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(long& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(unsigned long& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(unsigned int& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(float& value) { return ReadValue(value); }
VAIFile& VAIFile::operator>>(double& value) { return ReadValue(value); }

VAIFile& VAIFile::operator>>(bool& value)
{
    signed char byte = 0;
    ReadValue(byte);
    // The byte is signed, so 1 to 127 mean true, while 0 and 128 to 255 mean false.
    value = byte > 0;
    return *this;
}

// Writes a 16-bit count, the characters and a zero that the count includes: "ab" is stored as 3,
// 'a', 'b', 0. Null is written like an empty text.
VAIFile& VAIFile::operator<<(const char* text)
{
    const char* characters = text ? text : "";
    size_t length = std::strlen(characters);
    if (length + 1 > kTextCountLimit) {
        // The count has 16 bits: a longer text is cut so that the file stays readable.
        LogPrintf("VAIFile::<< text of %zu bytes cut to %u\n", length, kTextCountLimit - 1);
        length = kTextCountLimit - 1;
    }
    const uint16_t count = static_cast<uint16_t>(length + 1);
    Write16(&count);
    size_t written = 0;
    if (m_file) {
        written = std::fwrite(characters, 1, length, m_file);
        written += std::fwrite("", 1, 1, m_file);
    }
    if (written < count)
        LogPrintf("VAIFile::<< ARGH!");
    return *this;
}

// The old text is released with delete[], so `text` must be null or come from new[]. The new one
// belongs to the caller and is never null.
VAIFile& VAIFile::operator>>(char*& text)
{
    delete[] text;
    text = nullptr;
    // Even an empty text takes 3 bytes, the count and its zero, so 2 or fewer cannot hold one;
    // they are left unread.
    if (IsBoundedReading() && GetChunkBytesLeft() <= 2) {
        text = new char[1]();
        return *this;
    }
    uint16_t count = 0;
    Read16(&count);
    // Read16 does not charge the chunk, so its two bytes are counted here; ReadBytes charges for
    // its own.
    Consume(2);
    // One zeroed character more than the count, so the text is terminated even if the stored one
    // lacks its zero or the chunk ends early.
    text = new char[size_t(count) + 1]();
    if (count > 0)
        ReadBytes(text, count); // bounded: only what the chunk still holds
    text[count] = '\0';
    return *this;
}

} // namespace VFoundation
