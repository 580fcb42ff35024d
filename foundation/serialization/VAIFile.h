#pragma once

#include "foundation/files/VFile.h"

#include <cstdint>

namespace VFoundation {

// Mode flags of a chunked file.
enum : unsigned {
    kAIFileRead = 1,
    kAIFileWrite = 2,        // ignored for opening when kAIFileRead is also set
    kAIFileBoundedRead = 4,  // reads stay inside the current chunk and are counted
    kAIFileLittleEndian = 8, // values and chunk lengths little-endian; big-endian without it
    kAIFileEvenPadding = 16, // chunks padded to an even length with one zero byte
};

// Error codes left by the last operation that sets one.
enum : int32_t {
    kAIFileNoError = 0,
    kAIFileErrorOpen = 1,    // the path is empty or the file cannot be opened
    kAIFileErrorNotOpen = 6, // Close without an open file
    kAIFileErrorNullPath = 7,
    kAIFileErrorTooDeep = 8,  // 16 chunks are already open
    kAIFileErrorNoChunk = 9,  // EndChunk while writing with no chunk open
    kAIFileErrorOverrun = 10, // a chunk header that claims more than its parent holds
};

// Typed access to a binary file made of nested chunks: a four-character identifier, a 32-bit
// length (in the file's byte order) and that many data bytes, optionally padded to an even
// length. Files stay below 2 GiB.
class IAIFile {
public:
    virtual void Write8(const void* value) = 0;
    virtual void Write16(const void* value) = 0;
    virtual void Write32(const void* value) = 0;
    virtual void Write64(const void* value) = 0;
    virtual void Read8(void* value) = 0;
    virtual void Read16(void* value) = 0;
    virtual void Read16BigEndian(void* value) = 0;
    // When nothing could be read the destination keeps its value (as for every fixed read).
    virtual void Read32(void* value) = 0;
    virtual void Read64(void* value) = 0;
    virtual void Read32BigEndian(void* value) = 0;
    virtual void Write32BigEndian(const void* value) = 0;
    virtual ~IAIFile() = default;

    virtual bool Open(const char* path, unsigned flags) = 0;
    virtual bool Close() = 0;
    virtual bool IsWriting() const = 0;
    virtual bool IsReading() const = 0;
    virtual bool IsBoundedReading() const = 0;
    virtual bool IsLittleEndian() const = 0;
    virtual int32_t Tell() = 0;
    virtual void SetLittleEndian(bool littleEndian) = 0;
    virtual bool Seek(int32_t offset, int origin) = 0;
    virtual bool ReadBytes(void* destination, uint32_t count) = 0;
    virtual bool WriteBytes(const void* source, uint32_t count) = 0;
    virtual bool IsEOF() = 0;
    virtual bool BeginReadChunk(uint32_t& identifier, uint32_t& length) = 0;
    virtual bool UnreadChunkHeader() = 0;
    virtual uint64_t GetChunkBytesLeft() const = 0;
    virtual int64_t GetFileBytesLeft() = 0;
    virtual int64_t GetFileSize() = 0;
    virtual bool BeginWriteChunk(const char* identifier) = 0;
    virtual bool BeginWriteChunk(uint32_t identifier) = 0;
    virtual bool EndChunk() = 0;
    virtual uint64_t GetLastChunkLength() const = 0;

    int32_t GetError() const { return m_error; }

protected:
    int32_t m_error = 0;
};

class VAIFile : public IAIFile, public VFile {
    V_DECLARE_CLASS(VAIFile)
    static constexpr uint32_t kMaxDepth = 16;

    explicit VAIFile(VClass* cls = nullptr);
    ~VAIFile() override;

    void Write8(const void* value) override;
    void Write16(const void* value) override;
    void Write32(const void* value) override;
    void Write64(const void* value) override;
    void Read8(void* value) override;
    void Read16(void* value) override;
    void Read16BigEndian(void* value) override;
    void Read32(void* value) override;
    void Read64(void* value) override;
    void Read32BigEndian(void* value) override;
    void Write32BigEndian(const void* value) override;

    bool Open(const char* path, unsigned flags) override;
    bool Close() override;
    bool IsWriting() const override { return (m_flags & kAIFileWrite) != 0; }
    bool IsReading() const override { return (m_flags & kAIFileRead) != 0; }
    bool IsBoundedReading() const override { return (m_flags & kAIFileBoundedRead) != 0; }
    bool IsLittleEndian() const override { return (m_flags & kAIFileLittleEndian) != 0; }
    int32_t Tell() override;
    void SetLittleEndian(bool littleEndian) override;
    bool Seek(int32_t offset, int origin) override;
    // In bounded mode only what is left of the current chunk is read; the rest of the
    // destination is zero.
    bool ReadBytes(void* destination, uint32_t count) override;
    bool WriteBytes(const void* source, uint32_t count) override;
    bool IsEOF() override;
    // In bounded mode a chunk that claims more than its parent (or the file) still holds, or
    // whose header does not fit in what its parent holds, is refused with kAIFileErrorOverrun,
    // and a seventeenth level with kAIFileErrorTooDeep; the position is then back before the
    // header.
    bool BeginReadChunk(uint32_t& identifier, uint32_t& length) override;
    bool UnreadChunkHeader() override;
    uint64_t GetChunkBytesLeft() const override;
    int64_t GetFileBytesLeft() override;
    int64_t GetFileSize() override;
    bool BeginWriteChunk(const char* identifier) override;
    bool BeginWriteChunk(uint32_t identifier) override;
    bool EndChunk() override;
    uint64_t GetLastChunkLength() const override;

    // Typed writes in the file's byte order.
    VAIFile& operator<<(char value);
    VAIFile& operator<<(unsigned char value);
    VAIFile& operator<<(short value);
    VAIFile& operator<<(unsigned short value);
    VAIFile& operator<<(int value);
    VAIFile& operator<<(unsigned int value);
    VAIFile& operator<<(long value);
    VAIFile& operator<<(unsigned long value);
    VAIFile& operator<<(float value);
    VAIFile& operator<<(double value);
    VAIFile& operator<<(bool value);
    // A 16-bit count (characters plus the terminating zero), then the characters and the
    // zero; null writes as the empty text.
    VAIFile& operator<<(const char* text);

    // Typed reads; in bounded mode a value that does not fit in what is left of the current
    // chunk (or any value while no chunk is open) reads as 0 without touching the file.
    VAIFile& operator>>(char& value);
    VAIFile& operator>>(unsigned char& value);
    VAIFile& operator>>(short& value);
    VAIFile& operator>>(unsigned short& value);
    VAIFile& operator>>(int& value);
    VAIFile& operator>>(long& value);
    VAIFile& operator>>(unsigned long& value);
    VAIFile& operator>>(unsigned int& value);
    VAIFile& operator>>(float& value);
    VAIFile& operator>>(double& value);
    VAIFile& operator>>(bool& value);
    // Frees the text the reference points to and reads a new one (allocated with new[]; the
    // caller frees it with delete[]).
    VAIFile& operator>>(char*& text);

private:
    bool NeedsSwap() const;
    void WriteOrdered(const void* value, size_t width, bool swap);
    void ReadOrdered(void* value, size_t width, bool swap);
    // Bounded-mode check before a typed read: whether `width` bytes may be read.
    bool MayRead(uint64_t width) const;
    void Consume(uint64_t count);
    template <class T>
    VAIFile& ReadValue(T& value);
    template <class T>
    VAIFile& WriteValue(T value);

    uint64_t* m_chunkLength;
    uint64_t* m_chunkConsumed;
    uint64_t* m_chunkStart;
    uint32_t m_flags = 0;
    uint32_t m_depth = 0;
};

} // namespace VFoundation
