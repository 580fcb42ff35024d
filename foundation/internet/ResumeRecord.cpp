#include "foundation/internet/ResumeRecord.h"

#include "foundation/files/FileWriting.h"
#include "foundation/files/VFileInfo.h"
#include "foundation/internet/Crc32.h"
#include "foundation/internet/DownloadFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VInternet {

namespace {

// The record: this mark, the chunk length and the partial file's name (its length first), then
// one entry of 8 bytes a chunk, from the first: the CRC-32 of the file up to the chunk's end, and
// how many of the chunk's bytes that end covers (a whole chunk, or fewer where a transfer stopped
// within it). Numbers are little-endian, as the machines we run on write them.
constexpr char kMark[8] = {'Z', 'P', 'R', 'E', 'S', 'U', 'M', '1'};
constexpr size_t kEntryBytes = 8;

struct Entry {
    uint32_t crc;
    uint32_t bytes;
};

std::string Header(const VFoundation::SString& partialName)
{
    std::string header(kMark, sizeof kMark);
    const uint32_t numbers[2] = {ResumeRecord::kChunkBytes, static_cast<uint32_t>(partialName.Str().size())};
    header.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    return header + partialName.Str();
}

bool WriteAllAt(int fd, const void* data, size_t size, off_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

// As many bytes as the file gives from where it stands, up to `size`: fewer only at its end.
size_t ReadUpTo(int fd, char* buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t count = read(fd, buffer + got, size - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += static_cast<size_t>(count);
    }
    return got;
}

// The entries of a record that names `partialName`, as far as they are sound; none for a record
// of another partial file or of another chunk length.
std::vector<Entry> ReadEntries(int fd, const struct stat& info, const VFoundation::SString& partialName)
{
    std::vector<Entry> entries;
    const std::string header = Header(partialName);
    // Bounded by what a partial file of the drive's largest length could need.
    const off_t most = static_cast<off_t>(header.size()) + (off_t{1} << 28);
    if (info.st_size < static_cast<off_t>(header.size()) || info.st_size > most)
        return entries;
    std::string text(static_cast<size_t>(info.st_size), '\0');
    if (ReadUpTo(fd, text.data(), text.size()) != text.size() || text.compare(0, header.size(), header) != 0)
        return entries;
    for (size_t at = header.size(); at + kEntryBytes <= text.size(); at += kEntryBytes) {
        Entry entry{};
        std::memcpy(&entry.crc, text.data() + at, 4);
        std::memcpy(&entry.bytes, text.data() + at + 4, 4);
        if (entry.bytes == 0 || entry.bytes > ResumeRecord::kChunkBytes)
            break;
        entries.push_back(entry);
        if (entry.bytes < ResumeRecord::kChunkBytes)
            break; // where a transfer stopped: nothing follows it
    }
    return entries;
}

} // namespace

ResumeRecord::~ResumeRecord() { Close(); }

ResumeRecord::Vouched ResumeRecord::Read(const VFoundation::ConfinedFolder& folder, const FolderStanding& at,
                                         const VFoundation::SString& recordName,
                                         const VFoundation::SString& partialName, int partialFd, const Stop& stop)
{
    Vouched vouched;
    struct stat info {};
    const int fd = folder.OpenPlainFileToRead(recordName, info);
    if (fd < 0) {
        vouched.noRecord = errno == ENOENT;
        return vouched;
    }
    // Another user's record, or one others may write, says nothing of the user's bytes.
    const std::vector<Entry> entries = at.IsUsersAlone(fd) ? ReadEntries(fd, info, partialName) : std::vector<Entry>();
    close(fd);
    if (entries.empty() || lseek(partialFd, 0, SEEK_SET) != 0)
        return vouched;
    std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
    uint32_t crc = 0;
    uint64_t checked = 0;
    for (const Entry& entry : entries) {
        if (ReadBack::StopBefore(checked, stop)) {
            vouched = {};
            vouched.stopped = true;
            break;
        }
        if (ReadUpTo(partialFd, chunk.get(), entry.bytes) != entry.bytes)
            break;
        checked += entry.bytes;
        crc = Crc32(chunk.get(), entry.bytes, crc);
        if (crc != entry.crc)
            break;
        vouched.length = checked;
        vouched.crc = crc;
    }
    return vouched;
}

bool ResumeRecord::MakeFor(const VFoundation::ConfinedFolder& folder, const VFoundation::SString& recordName,
                           const VFoundation::SString& partialName)
{
    struct stat info {};
    const int fd = folder.OpenPlainFileToRead(partialName, info);
    if (fd < 0)
        return false;
    ResumeRecord record;
    const bool followed = record.FollowWholeFile(folder, recordName, partialName, fd, nullptr);
    close(fd);
    return followed && (record.Made() || info.st_size == 0);
}

bool ResumeRecord::FollowWholeFile(const VFoundation::ConfinedFolder& folder, const VFoundation::SString& recordName,
                                   const VFoundation::SString& partialName, int partialFd, const Stop& stop)
{
    Follow(recordName, partialName, 0, 0);
    if (FollowToTheEnd(folder, partialFd, stop)) {
        KeepTail(folder);
        return true;
    }
    // Half a record would vouch for half the file, and the next resume cut off the rest: without
    // one, the next resume follows the whole file again.
    Close();
    if (m_made)
        folder.Remove(m_recordName);
    m_made = false;
    return false;
}

bool ResumeRecord::FollowToTheEnd(const VFoundation::ConfinedFolder& folder, int partialFd, const Stop& stop)
{
    if (lseek(partialFd, 0, SEEK_SET) != 0)
        return false;
    const auto follow = [&](const unsigned char* data, size_t size) { Wrote(folder, data, size); };
    return ReadBack::ReadThrough(partialFd, stop, follow) == ReadBack::Ending::kThrough;
}

void ResumeRecord::Follow(const VFoundation::SString& recordName, const VFoundation::SString& partialName,
                          uint64_t length, uint32_t crc)
{
    Close();
    m_recordName = recordName;
    m_partialName = partialName;
    m_length = length;
    m_crc = crc;
    // A record Read vouched from is the partial file's own; a file begun afresh makes its own.
    m_opened = length != 0;
    m_made = m_made || m_opened;
    m_failed = false;
    m_tailKept = true;
}

void ResumeRecord::Wrote(const VFoundation::ConfinedFolder& folder, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const uint64_t toEnd = kChunkBytes - m_length % kChunkBytes;
        const size_t part = toEnd < size ? static_cast<size_t>(toEnd) : size;
        m_crc = Crc32(bytes, part, m_crc);
        m_length += part;
        bytes += part;
        size -= part;
        m_tailKept = false;
        if (m_length % kChunkBytes == 0)
            m_tailKept = WriteEnd(folder);
    }
}

void ResumeRecord::KeepTail(const VFoundation::ConfinedFolder& folder)
{
    if (!m_tailKept && m_length != 0)
        m_tailKept = WriteEnd(folder);
}

void ResumeRecord::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool ResumeRecord::Open(const VFoundation::ConfinedFolder& folder)
{
    if (m_fd >= 0)
        return true;
    if (m_failed || !folder.IsOpen() || m_recordName.IsEmpty())
        return false;
    if (m_opened) {
        // The record this transfer went on from: opened as the file found, never through a link.
        m_fd = folder.OpenFile(m_recordName, O_WRONLY | O_NONBLOCK | O_NOCTTY);
        struct stat info {};
        if (m_fd >= 0 && (fstat(m_fd, &info) != 0 || !VFoundation::IsPlainSingleFile(info))) {
            close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            return true;
    }
    // Made afresh, whatever held the name (a link goes as a link), so that nothing is written
    // through what was there.
    if (!folder.Remove(m_recordName) && errno != ENOENT) {
        m_failed = true;
        return false;
    }
    m_fd = folder.OpenFile(m_recordName, O_WRONLY | O_CREAT | O_EXCL, VFoundation::kUsersAloneFileMode);
    const std::string header = Header(m_partialName);
    if (m_fd < 0 || !WriteAllAt(m_fd, header.data(), header.size(), 0)) {
        Close();
        m_failed = true;
        return false;
    }
    m_opened = true;
    m_made = true;
    return true;
}

bool ResumeRecord::WriteEnd(const VFoundation::ConfinedFolder& folder)
{
    if (m_length == 0)
        return true;
    // A file begun afresh makes its record at its first chunk end; one that went on from a record
    // writes into that one.
    if (!Open(folder))
        return false;
    const uint64_t index = (m_length - 1) / kChunkBytes;
    const uint32_t bytes = static_cast<uint32_t>(m_length - index * kChunkBytes);
    char entry[kEntryBytes];
    std::memcpy(entry, &m_crc, 4);
    std::memcpy(entry + 4, &bytes, 4);
    const off_t at = static_cast<off_t>(Header(m_partialName).size() + index * kEntryBytes);
    return WriteAllAt(m_fd, entry, sizeof entry, at);
}

} // namespace VInternet
