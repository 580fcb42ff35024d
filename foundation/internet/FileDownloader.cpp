#include "foundation/internet/FileDownloader.h"

#include "foundation/files/VFileInfo.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/internet/Crc32.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace VInternet {

using VFoundation::FormatString;
using VFoundation::ScopedCriticalSection;

FileDownloader::FileDownloader() = default;

FileDownloader::~FileDownloader() { CloseFile(); }

bool FileDownloader::Start(const SString& url, const SString& destination, const uint32_t* expectedCrc)
{
    CloseFile();
    m_fileLength = 0;
    m_writeFailed = false;
    m_writtenCrcKnown = false;
    m_destination = destination.WithCharReplaced('\\', '/');

    if (VFoundation::FileExists(m_destination)) {
        if (!expectedCrc) {
            SetStatus(kStatusDone);
            return true;
        }
        uint32_t crc = 0;
        if (Crc32OfFile(m_destination, crc) && crc == *expectedCrc) {
            Log("Not downloading " + m_destination + ", as it already exists with the correct CRC");
            SetProgressComplete(static_cast<double>(VFoundation::GetFileSize(m_destination)));
            RemoveSetAsideFile();
            SetStatus(kStatusDone);
            return true;
        }
        // A wrong file in place would otherwise block the finished download's move forever.
        if (!MoveDestinationAside()) {
            Log("Could not move aside the file with the wrong CRC --> " + m_destination);
            SetErrorText("Failed to move file aside");
            SetStatus(kStatusFileError);
            return false;
        }
    }

    // With no partial file to resume or sweep, the download's own answer says the size and file
    // time: one request, where a query first would cost a second round trip per file.
    const std::vector<SString> partials = FindPartialFiles();
    if (partials.empty())
        return StartFreshTransfer(url, expectedCrc);

    std::string escaped = url.Str();
    ReplaceAll(escaped, " ", "%20");
    if (!QueryFileInfo(SString(escaped), m_serverSize, m_serverFileTime)) {
        Log("Failed to get server size/date to compare");
        return false;
    }

    m_partialPath = PartialPathFor(m_serverFileTime);
    RemoveStalePartialFiles(partials);

    if (VFoundation::FileExists(m_partialPath)) {
        VFoundation::VFileInfo info;
        if (!VFoundation::GetFileInfo(m_partialPath, info, VFoundation::kFileInfoLength)) {
            SetStatus(kStatusCurlError);
            Log("Failed to get file info for existing version on disk");
            return false;
        }
        // Unsigned on purpose: an unknown server size (-1) counts as the largest.
        const uint64_t onDisk = info.m_lengthInBytes;
        const uint64_t onServer = static_cast<uint64_t>(m_serverSize);
        if (onDisk == onServer) {
            if (!CompleteDownload(expectedCrc))
                return false;
            SetProgressComplete(static_cast<double>(onDisk));
            return true;
        }
        if (onDisk < onServer)
            m_fileLength = static_cast<int64_t>(onDisk);
    }

    TrackWrittenCrc(expectedCrc);
    CreateDestinationFolder();

    if (!StartAsync(url, &FileDownloader::WriteCallback))
        return false;
    if (m_fileLength != 0) {
        // An unknown size (-1) is no total: as unsigned it would show as 16 EiB.
        const uint64_t total = m_serverSize < 0 ? 0 : static_cast<uint64_t>(m_serverSize);
        if (!SetResumeFrom(static_cast<uint64_t>(m_fileLength), total))
            return false;
        if (m_serverFileTime.GetTime() > 0 && !SetResumeCondition(m_serverFileTime.GetTime()))
            return false;
    }
    return true;
}

SString FileDownloader::PartialPathFor(const VFoundation::VDate& serverFileTime) const
{
    return m_destination + PartialFileIndex::kPartialMarker + "." + serverFileTime.Format("%Y%m%d%H%M%S");
}

// The destination's partial files: those its folder held when the package's index listed it,
// and the one an earlier attempt of this download made since. A download without an index lists
// the folder itself, afresh for each start.
std::vector<SString> FileDownloader::FindPartialFiles()
{
    PartialFileIndex ownIndex;
    PartialFileIndex& index = m_partialIndex ? *m_partialIndex : ownIndex;
    std::vector<SString> partials = index.PartialFilesOf(m_destination);
    if (!m_partialPath.IsEmpty() && std::find(partials.begin(), partials.end(), m_partialPath) == partials.end() &&
        VFoundation::FileExists(m_partialPath))
        partials.push_back(m_partialPath);
    return partials;
}

// Partial files of the same destination from an earlier server file time cannot be resumed.
void FileDownloader::RemoveStalePartialFiles(const std::vector<SString>& partials)
{
    for (const SString& partial : partials)
        if (partial != m_partialPath)
            VFoundation::DeleteFile(partial, false);
}

// A download with nothing on disk: the partial file is named when the first bytes arrive, from
// the size and file time of the answer that brings them.
bool FileDownloader::StartFreshTransfer(const SString& url, const uint32_t* expectedCrc)
{
    m_partialPath.Clear();
    m_serverSize = -1;
    m_serverFileTime = VFoundation::VDate(static_cast<time_t>(0));
    m_fileLength = 0;
    TrackWrittenCrc(expectedCrc);
    CreateDestinationFolder();
    return StartAsync(url, &FileDownloader::WriteCallback) && RequestFileTime();
}

void FileDownloader::CreateDestinationFolder()
{
    const SString folder = m_destination.GetDirectory();
    if (!folder.IsEmpty() && !VFoundation::IsDirectory(folder))
        VFoundation::CreateDirectory(folder, 0777); // through the umask
}

// A finished download is checked against the CRC of the bytes as they were written, so it is
// not read back. A resumed one starts from the CRC of what the partial file already holds.
void FileDownloader::TrackWrittenCrc(const uint32_t* expectedCrc)
{
    m_writtenCrc = 0;
    m_writtenCrcKnown = false;
    if (!expectedCrc)
        return; // nobody will ask: an unchecked download costs no CRC
    if (m_fileLength == 0) {
        m_writtenCrcKnown = true;
        return;
    }
    uint64_t length = 0;
    m_writtenCrcKnown =
        Crc32OfFile(m_partialPath, m_writtenCrc, length) && length == static_cast<uint64_t>(m_fileLength);
}

bool FileDownloader::Poll(bool& finished)
{
    if (PerformStep(finished)) {
        // Ended by the owner's cancel flag: said as a cancel, not as a transfer still going.
        if (finished && IsCancelled())
            SetStatus(kStatusCancelled);
        return true;
    }
    CloseFile();
    return false;
}

bool FileDownloader::Finish(const uint32_t* expectedCrc)
{
    CloseFile();
    if (!ReadTransferResult()) {
        if (GetLastResult() == CURLE_RANGE_ERROR) {
            // The server sent the whole file instead of the rest (it ignores ranges, or the file
            // changed): the partial file is no use for resuming, so the next attempt starts over.
            Log("Server did not resume the partial file; it is discarded --> " + m_partialPath);
            RemovePartialFile();
        }
        ReleaseHandles();
        return false;
    }
    ReleaseHandles();
    if (m_writeFailed) {
        SetStatus(kStatusFileError);
        return false;
    }
    if (m_fileLength == 0) {
        Log("Data downloaded was zero length");
        SetStatus(kStatusQueryOrEmpty);
        return false;
    }
    return CompleteDownload(expectedCrc);
}

bool FileDownloader::CompleteDownload(const uint32_t* expectedCrc)
{
    if (VFoundation::FileExists(m_destination) && !MoveDestinationAside()) {
        Log("Could not move aside the file in the way --> " + m_destination);
        SetErrorText("Failed to move file aside");
        SetStatus(kStatusFileError);
        return false;
    }
    if (!VFoundation::MoveFile(m_partialPath, m_destination)) {
        Log("Could not move the downloaded file into place --> " + m_destination);
        SetErrorText("Failed to move file into place");
        SetStatus(kStatusFileError);
        return false;
    }
    if (expectedCrc && !CheckDestinationCrc(*expectedCrc))
        return false;
    Log("Downloaded file and wrote to --> " + m_destination);

    if (IsCancelled()) {
        if (VFoundation::FileExists(m_destination))
            VFoundation::DeleteFile(m_destination, false);
        if (IsCancelled() && VFoundation::FileExists(m_partialPath))
            VFoundation::DeleteFile(m_partialPath, false);
        SetStatus(kStatusCancelled);
        return false;
    }
    if (expectedCrc)
        RemoveSetAsideFile(); // the file that failed its check is no longer of any use
    SetStatus(kStatusDone);
    return true;
}

bool FileDownloader::CheckDestinationCrc(uint32_t expected)
{
    uint32_t crc = m_writtenCrc;
    if (!m_writtenCrcKnown && !Crc32OfFile(m_destination, crc)) {
        Log(FormatString("Failed to read data for CRC check --> %s", m_destination.c_str()));
        SetErrorText("CRC read failed");
        SetStatus(kStatusCrcReadFailed);
        return false;
    }
    if (crc != expected) {
        Log(FormatString("CRC did not match the expected CRC --> %s", m_destination.c_str()));
        SetErrorText("CRC did not match");
        SetStatus(kStatusCrcMismatch);
        // A wrong file must not look finished to whoever checks the destination next.
        MoveDestinationAside();
        return false;
    }
    return true;
}

bool FileDownloader::MoveDestinationAside()
{
    const SString aside = GetSetAsidePath();
    if (VFoundation::FileExists(aside))
        VFoundation::DeleteFile(aside, false);
    if (VFoundation::MoveFile(m_destination, aside))
        return true;
    return VFoundation::DeleteFile(m_destination, false);
}

void FileDownloader::RemoveSetAsideFile()
{
    const SString aside = GetSetAsidePath();
    if (VFoundation::FileExists(aside))
        VFoundation::DeleteFile(aside, false);
}

bool FileDownloader::RemovePartialFile()
{
    ScopedCriticalSection hold(&GetLock());
    if (m_partialPath.IsEmpty() || !VFoundation::FileExists(m_partialPath))
        return true;
    CloseFile();
    return VFoundation::DeleteFile(m_partialPath, false);
}

void FileDownloader::CloseFile()
{
    ScopedCriticalSection hold(&GetLock());
    if (!m_file)
        return;
    if (std::fclose(m_file) != 0)
        m_writeFailed = true; // the last buffered bytes did not reach the disk
    m_file = nullptr;
    VFoundation::SetFileTimes(m_partialPath, m_serverFileTime.GetTime(), std::time(nullptr));
}

size_t FileDownloader::WriteCallback(const void* data, size_t size, size_t count, CurlClient* client)
{
    auto* self = static_cast<FileDownloader*>(client);
    return self ? self->WriteData(data, size, count) : 0;
}

size_t FileDownloader::WriteData(const void* data, size_t size, size_t count)
{
    ScopedCriticalSection hold(&GetLock());
    if (IsCancelled()) {
        CloseFile();
        return 0;
    }
    if (GetPauseState() == kPauseRequested) {
        // libcurl keeps this block and delivers it again when the transfer resumes.
        SetPauseState(kPaused);
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!m_file) {
        if (m_partialPath.IsEmpty()) {
            ReadAnswerFileInfo(m_serverSize, m_serverFileTime);
            m_partialPath = PartialPathFor(m_serverFileTime);
        }
        m_file = VFoundation::OpenFile(m_partialPath, m_fileLength != 0 ? "ab" : "wb");
        if (!m_file) {
            Log("Could not open file to download to on path:");
            Log(m_destination);
            SetErrorText("Failed to open disk file");
            SetStatus(kStatusFileError);
            return 0;
        }
        // Each block goes to the file as libcurl hands it over: one copy into the page cache, and
        // nothing held back that a crash would lose. Measured against a 256 KiB stdio buffer, that
        // buffer doubled the system time of large downloads.
        std::setvbuf(m_file, nullptr, _IONBF, 0);
    }
    const size_t wanted = size * count;
    const size_t written = std::fwrite(data, 1, wanted, m_file);
    m_fileLength += static_cast<int64_t>(written);
    if (m_writtenCrcKnown)
        m_writtenCrc = Crc32(data, written, m_writtenCrc);
    if (written < wanted) {
        m_writeFailed = true;
        SetStatus(kStatusFileError);
        return 0;
    }
    return written;
}

} // namespace VInternet
