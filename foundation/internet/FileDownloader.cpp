#include "foundation/internet/FileDownloader.h"

#include "foundation/files/ConfinedFolder.h"
#include "foundation/files/FileWriting.h"
#include "foundation/files/VFileInfo.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/files/WriteFailure.h"
#include "foundation/internet/InPlaceRule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace VInternet {

using VFoundation::FormatString;
using VFoundation::ScopedCriticalSection;

namespace {

// A server without a file time: no date is claimed, yet the name is the same on every attempt.
constexpr const char* kUnknownFileTime = "00000000000000";

bool IsKnownFileTime(const VFoundation::VDate& time) { return time.GetTime() > 0; }

// Ends the name of a file kept from the destination's place; a second one and later ones also
// carry a number ("-2", ...), up to the most made for one destination, past which a download fails.
constexpr const char* kKeptSuffix = ".kept";
constexpr int kMostKeptFiles = 1000;

// Files set aside from the download's place as it moves in, past which something keeps writing
// there and the download fails, its file left in the partial file.
constexpr int kMostSetAsideAtTheMove = 10;

// Range answers without a total followed past their ends in one run: a server that never names the
// file's length, answering each with more bytes, would otherwise be asked for ever and grow the
// file without end. What arrived stays for the next attempt, which goes on from there.
constexpr int kMostAsksPastUnprovenEnds = 100;

// How many bytes of a transfer pile up before the drive is asked to start on them.
constexpr int64_t kWriteOutStep = 8 << 20;

// The smallest file whose bytes the drive is asked to start on as its transfer ends. A small
// file's bytes go with the package's write-out, in one pass with the rest: a call at each close
// cost a package of thousands of small files more time than it spared that write-out.
constexpr int64_t kWriteOutAtCloseFrom = 1 << 20;

std::atomic<FileDownloader::MoveInHook> g_moveInHook{nullptr};
std::atomic<FileDownloader::CrcReadHook> g_crcReadHook{nullptr};
std::atomic<FileDownloader::DiskFault> g_faultPoint{FileDownloader::DiskFault::kNone};
std::atomic<int> g_faultError{0};

// The failure injected at `point`, 0 when none.
int InjectedError(FileDownloader::DiskFault point) { return g_faultPoint.load() == point ? g_faultError.load() : 0; }

// Whether two open files read as the same bytes from where they stand to their ends.
bool ReadTheSameBytes(int a, int b)
{
    constexpr size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> first(new char[kBlock]), second(new char[kBlock]);
    for (;;) {
        const ssize_t got = read(a, first.get(), kBlock);
        if (got < 0)
            return false;
        size_t matched = 0;
        while (matched < static_cast<size_t>(got)) {
            const ssize_t other = read(b, second.get() + matched, static_cast<size_t>(got) - matched);
            if (other <= 0)
                return false;
            matched += static_cast<size_t>(other);
        }
        if (got == 0)
            return read(b, second.get(), 1) == 0;
        if (std::memcmp(first.get(), second.get(), static_cast<size_t>(got)) != 0)
            return false;
    }
}

} // namespace

void FileDownloader::InjectDiskFault(DiskFault point, int error)
{
    g_faultError.store(error);
    g_faultPoint.store(point);
}

void FileDownloader::SetMoveInHook(MoveInHook hook) { g_moveInHook.store(hook); }

void FileDownloader::SetCrcReadHook(CrcReadHook hook) { g_crcReadHook.store(hook); }

FileDownloader::FileDownloader() = default;

FileDownloader::~FileDownloader() { CloseFile(); }

bool FileDownloader::Start(const SString& url, const SString& destination, const uint32_t* expectedCrc)
{
    CloseFile();
    m_pausedInQuery = false;
    m_fileLength = 0;
    m_writeFailed = false;
    m_writtenCrcKnown = false;
    m_rangeFrom = 0;
    m_answerTaken = false;
    m_answerEnd = -1;
    m_answerRefusal.Clear();
    m_endUnproven = false;
    m_askPastTheEnd = false;
    m_asksPastUnprovenEnds = 0;
    m_unqueried = false;
    m_diskError.store(0);
    m_entryInTheWay = {};
    // Spaces escaped as the transfer's own request sends them, for the size queries of the run.
    std::string escaped = url.Str();
    ReplaceAll(escaped, " ", "%20");
    m_url = SString(std::move(escaped));
    // Taken as named: a backslash is a byte of a folder's or file's name here, never a separator.
    m_destination = destination;
    m_fileName = m_destination.GetFileName();

    // A missing folder holds neither a file in place nor a partial one; it is made only once
    // there is something to write.
    const int folderError = OpenFolder(false);
    if (folderError != 0 && folderError != ENOENT)
        return FailOnFolder(folderError, "Could not open the folder of " + m_destination + " without following a link");
    if (m_folder.IsOpen()) {
        bool done = false;
        if (!CheckFileInPlace(expectedCrc, done))
            return false;
        if (done)
            return true;
    }

    // With no partial file to resume or sweep, the download's own answer says the size and file
    // time: one request, where a query first would cost a second round trip per file.
    const std::vector<SString> partials = FindPartialFiles();
    if (partials.empty())
        return StartFreshTransfer(url, expectedCrc);

    SString strongETag;
    bool resumable = false;
    if (QueryFileInfo(m_url, m_serverSize, m_serverFileTime, &strongETag)) {
        resumable = ChoosePartialToResume(partials, strongETag, expectedCrc != nullptr);
    } else {
        // A pause that ended the query is no failure: the caller waits and starts again.
        m_pausedInQuery = StoppedForPause();
        if (m_pausedInQuery)
            return false;
        Log("Failed to get server size/date to compare");
        // Once the query reached the server, its failure is the server's answer to the query
        // alone: object stores and CDNs refuse HEAD on URLs signed for GET, some servers have no
        // HEAD, hardened ones close its connection unanswered, and every later attempt would meet
        // the same. The download goes on without it, as a browser's resume does. A query that
        // never reached the server (no such host, no connection, a certificate refused) fails
        // the attempt, as the download's own request would.
        if (IsCancelled() || !QueryReachedServer())
            return false;
        Log("The server refuses the size query; its answer to the download says the size and version --> " +
            m_destination);
        m_unqueried = true;
        m_serverSize = -1;
        m_serverFileTime = VFoundation::VDate(static_cast<time_t>(0));
        resumable = ChoosePartialWithoutQuery(partials, expectedCrc != nullptr);
    }
    RemoveStalePartialFiles(partials);
    if (!resumable) {
        Log("Nothing tells whether the partial file is of the file served now; starting afresh --> " + m_destination);
        return StartFreshTransfer(url, expectedCrc);
    }

    struct stat partial {};
    if (m_folder.IsOpen() && m_folder.Stat(m_partialName, partial)) {
        if (!VFoundation::IsPlainSingleFile(partial)) {
            // A link, or a second name of a file kept elsewhere: nothing we wrote, and nothing to
            // write into. Its name goes; what it stands for stays untouched.
            Log("The partial file is not a plain file of its own; starting afresh --> " + m_partialPath);
            if (!m_folder.Remove(m_partialName))
                return FailUnsafe("Could not set aside the partial file " + m_partialPath);
        } else if (IsStrangerPartial(partial) ||
                   !InPlaceRule::IsUsersAlone(m_folder, DestinationStanding(), m_partialName)) {
            // Put in its place since an earlier attempt wrote it, or a file others may have
            // written: its bytes need not be of the server's file, and the rest asked for after
            // them would splice two files into one. Its name goes, as for any file that takes the
            // partial file's name.
            Log("The partial file is not the one this download wrote, or not yours alone; starting afresh --> " +
                m_partialPath);
            if (!m_folder.Remove(m_partialName))
                return FailUnsafe("Could not set aside the partial file " + m_partialPath);
        } else {
            RememberPartial(partial);
            // Unsigned on purpose: an unknown server size (-1) counts as the largest. A partial
            // file of the length the query gives is not taken as whole on the query's word: the
            // rest is asked for all the same, and only the 416 that names its length completes it
            // (an empty one is fetched whole, as an empty answer is refused).
            const uint64_t onDisk = static_cast<uint64_t>(partial.st_size);
            const uint64_t onServer = static_cast<uint64_t>(m_serverSize);
            if (onDisk <= onServer)
                m_fileLength = static_cast<int64_t>(onDisk);
            if (m_fileLength != 0 && !KeepVouchedBytes(expectedCrc != nullptr))
                return StopForTheReadBack();
        }
    }

    // Nothing left to resume: the answer to the whole file names it, as for any fresh download.
    if (m_unqueried && m_fileLength == 0)
        return StartFreshTransfer(url, expectedCrc);

    TrackWrittenCrc(expectedCrc);

    if (!m_folder.IsOpen()) {
        if (const int error = OpenFolder(true))
            return FailOnFolder(error, "Could not make the folder of " + m_destination + " without following a link");
    }

    // The answer's file time judges its version, and, without the query, is the finished file's.
    if (!StartAsync(url, &FileDownloader::WriteCallback) || !RequestFileTime())
        return false;
    if (m_fileLength != 0) {
        // An unknown size (-1) is no total: as unsigned it would show as 16 EiB.
        const uint64_t total = m_serverSize < 0 ? 0 : static_cast<uint64_t>(m_serverSize);
        if (!SetRangeFrom(static_cast<uint64_t>(m_fileLength), total))
            return false;
        m_rangeFrom = m_fileLength;
        if (!NameThePartialsVersion())
            return false;
    }
    return true;
}

// The rest only of the version the partial file holds: a changed file comes whole.
bool FileDownloader::NameThePartialsVersion()
{
    if (!m_resumeETag.IsEmpty())
        return SetResumeCondition(m_resumeETag);
    return !IsKnownFileTime(m_serverFileTime) || SetResumeCondition(m_serverFileTime.GetTime());
}

// The partial file a resume may continue, named by what tells the server's version apart: its
// strong ETag where it gives one, else its date. A partial file named by the date alone while the
// server gives a strong ETag (as every partial file was named once) is continued only where a CRC
// checks the result. False when nothing can tell whether the bytes on disk are of the version
// served now and nothing will check them: the file then starts over.
bool FileDownloader::ChoosePartialToResume(const std::vector<SString>& partials, const SString& strongETag,
                                           bool checked)
{
    const bool dated = IsKnownFileTime(m_serverFileTime);
    m_resumeETag = strongETag;
    m_partialPath = PartialPathFor(m_serverFileTime, strongETag);
    if (!strongETag.IsEmpty() && dated && checked) {
        const SString byDate = PartialPathFor(m_serverFileTime, SString());
        const auto listed = [&](const SString& path) {
            return std::find(partials.begin(), partials.end(), path) != partials.end();
        };
        if (!listed(m_partialPath) && listed(byDate)) {
            m_partialPath = byDate;
            m_resumeETag.Clear();
        }
    }
    const bool resumable = !strongETag.IsEmpty() || dated || checked;
    if (!resumable)
        m_partialPath.Clear();
    m_partialName = m_partialPath.GetFileName();
    return resumable;
}

// Without the size query nothing says which version the server holds: the partial file last
// written is taken up where its name says a version (one that says none only where a CRC checks
// the result), and the answer to the rest decides (AnswerIsOfThePartialsVersion). No If-Range is
// sent: the strong ETag is known by its hash alone.
bool FileDownloader::ChoosePartialWithoutQuery(const std::vector<SString>& partials, bool checked)
{
    m_resumeETag.Clear();
    m_partialPath.Clear();
    const SString undated = PartialPathFor(VFoundation::VDate(static_cast<time_t>(0)), SString());
    struct timespec newest {};
    for (const SString& path : partials) {
        struct stat info {};
        if ((path == undated && !checked) || !m_folder.IsOpen() || !m_folder.Stat(path.GetFileName(), info) ||
            info.st_size == 0)
            continue;
        const bool later = info.st_mtim.tv_sec != newest.tv_sec ? info.st_mtim.tv_sec > newest.tv_sec
                                                                : info.st_mtim.tv_nsec > newest.tv_nsec;
        if (m_partialPath.IsEmpty() || later) {
            m_partialPath = path;
            newest = info.st_mtim;
        }
    }
    m_partialName = m_partialPath.GetFileName();
    return !m_partialPath.IsEmpty();
}

// The version the partial file's name says, as the size query would have chosen it
// (ChoosePartialToResume): a name by the date alone, while the answer gives a strong ETag too, is
// of that version only where a CRC checks the result.
bool FileDownloader::AnswerIsOfThePartialsVersion(VFoundation::VDate& fileTime)
{
    int64_t unused = -1;
    ReadAnswerFileInfo(unused, fileTime);
    const SString strongETag = ReadAnswerStrongETag();
    if (PartialPathFor(fileTime, strongETag) == m_partialPath)
        return true;
    return m_crcWanted && !strongETag.IsEmpty() && IsKnownFileTime(fileTime) &&
           PartialPathFor(fileTime, SString()) == m_partialPath;
}

int FileDownloader::OpenFolder(bool create)
{
    m_folderNotUsersAlone = {};
    return OpenFolderInto(m_folder, create, [this](const SString& path, const VFoundation::OtherWriters& writers) {
        m_folderNotUsersAlone = {path, writers};
    });
}

void FileDownloader::SplitFolder(SString& base, SString& below) const
{
    const SString path = m_destination.GetDirectory();
    base = path;
    below.Clear();
    const SString& trusted = m_trustedFolder;
    if (!trusted.IsEmpty() && path.StartsWith(trusted + "/")) {
        base = trusted;
        below = SString(path.Str().substr(trusted.Str().size() + 1));
    }
}

DownloadFolders& FileDownloader::Folders() const
{
    if (!m_folders)
        m_folders = std::make_shared<DownloadFolders>();
    return *m_folders;
}

int FileDownloader::OpenFolderInto(VFoundation::ConfinedFolder& folder, bool create,
                                   const DownloadFolders::Refused& refused) const
{
    SString base, below;
    SplitFolder(base, below);
    // The trusted folder is the caller's own: made by path, where missing, as the download's.
    if (create && !base.IsEmpty() && !VFoundation::IsDirectory(base))
        VFoundation::CreateDirectory(base, VFoundation::kUsersAloneFolderMode);
    return folder.Open(base, below, create, Folders().Judge(base, refused)) ? 0 : errno;
}

FolderStanding FileDownloader::DestinationStanding() const
{
    SString base, below;
    SplitFolder(base, below);
    return Folders().StandingOf(m_folder.GetDescriptor(), below.IsEmpty() ? base : base + "/" + below);
}

bool FileDownloader::GetFolderNotUsersAlone(SString& folder, VFoundation::OtherWriters& writers) const
{
    if (m_folderNotUsersAlone.path.IsEmpty())
        return false;
    folder = m_folderNotUsersAlone.path;
    writers = m_folderNotUsersAlone.writers;
    return true;
}

// What is at the destination is judged by the one rule of what a download holds (InPlaceRule):
// the download's own file is kept, not fetched. A file of ours that changed since it arrived (a
// drive pulled before its bytes were written out) goes, as a retry deletes it, and is fetched
// again. Anything else (a file nothing says arrived for this download, one of another CRC, one
// that is not the user's alone, a link, a second name of a file kept elsewhere) is fetched, and
// stays as it is, under its own name, until the download's finished file moves in
// (CompleteDownload): a failure, a pause, a removal or a quit leaves it as it was. What it is, is
// kept to tell it again at the move-in.
bool FileDownloader::CheckFileInPlace(const uint32_t* expectedCrc, bool& done)
{
    done = false;
    m_judgedInPlace = JudgedFile();
    struct stat inPlace {};
    if (!m_folder.Stat(m_fileName, inPlace))
        return true;
    if (m_foundInPlace)
        m_foundInPlace->store(true);
    const InPlaceRule::Record record{expectedCrc, expectedCrc ? -1 : m_lengthInPlace};
    const FolderStanding at = DestinationStanding();
    InPlaceRule::Verdict verdict = InPlaceRule::WithoutReading(m_folder, at, m_fileName, inPlace, record);
    // Refused for others may write it, whatever its record would make of it.
    const bool notUsersAlone = verdict == InPlaceRule::Verdict::kNotTheDownloads &&
                               InPlaceRule::ByRecord(inPlace, record) != InPlaceRule::Verdict::kNotTheDownloads;
    uint64_t length = 0;
    if (verdict == InPlaceRule::Verdict::kOnlyItsCrcTells)
        verdict = InPlaceRule::ByCrc(m_folder, at, m_fileName, *expectedCrc, &length, ReadBackStop());
    switch (verdict) {
    case InPlaceRule::Verdict::kFolder: return FailOnFolderInTheWay(inPlace);
    case InPlaceRule::Verdict::kCheckStopped:
        Log("The CRC check of the file in place was stopped; it stays as it is for the next run --> " + m_destination);
        return StopForTheReadBack();
    case InPlaceRule::Verdict::kTheDownloads:
        if (expectedCrc) {
            LogRoutine("Not downloading " + m_destination + ", as it already exists with the correct CRC");
            SetProgressComplete(static_cast<double>(length));
            RemoveSetAsideFile();
        }
        SetStatus(kStatusDone);
        done = true;
        return true;
    case InPlaceRule::Verdict::kChangedSinceArrival:
        Log(FormatString("The file in place holds %lld bytes where it arrived with %lld; it is fetched again --> ",
                         static_cast<long long>(inPlace.st_size), static_cast<long long>(m_lengthInPlace)) +
            m_destination);
        return m_folder.Remove(m_fileName) || FailToClearThePlace("Could not remove the file in place --> ");
    default: break;
    }
    m_judgedInPlace = JudgedFile{true,           expectedCrc != nullptr && VFoundation::IsPlainSingleFile(inPlace),
                                 notUsersAlone,  inPlace.st_dev,
                                 inPlace.st_ino, inPlace.st_size,
                                 inPlace.st_mtim};
    const char* const why = notUsersAlone                  ? "The file in place is not yours alone"
                            : m_judgedInPlace.otherVersion ? "The file in place does not have the download's CRC"
                                                           : "Nothing says the file in place is the download's";
    Log(SString(why) + "; it stays as it is until the download, fetched meanwhile, " +
        (m_judgedInPlace.otherVersion ? "replaces it --> " : "moves in beside it --> ") + m_destination);
    return true;
}

bool FileDownloader::FailToClearThePlace(const char* what)
{
    NoteDiskError(errno);
    Log(what + m_destination);
    SetErrorText("Failed to move file aside");
    SetStatus(kStatusFileError);
    ReportDiskError();
    return false;
}

bool FileDownloader::FailUnsafe(const SString& message)
{
    Log(message);
    SetErrorText(("Could not write safely: " + m_destination).c_str());
    SetStatus(kStatusFileError);
    return false;
}

bool FileDownloader::FailOnFolder(int error, const SString& message)
{
    if (!m_folderNotUsersAlone.path.IsEmpty()) {
        Log("The folder " + m_folderNotUsersAlone.path + " is not yours alone: nothing is written into it --> " +
            m_destination);
        SetErrorText(("Not written: the folder " + m_folderNotUsersAlone.path + " is not yours alone").c_str());
        SetStatus(kStatusFileError);
        return false;
    }
    const bool drive = VFoundation::IsDriveFailure(error);
    if (!VFoundation::IsActionableWriteError(error) && !drive)
        return FailUnsafe(message);
    Log(message);
    NoteDiskError(error);
    if (!ReportDiskError() && drive) {
        // The drive failed or went: the package names it, with the folder it holds.
        SetErrorText(std::strerror(error));
        SetStatus(kStatusFileError);
    }
    return false;
}

void FileDownloader::NoteDiskError(int error)
{
    int none = 0;
    m_diskError.compare_exchange_strong(none, error);
}

bool FileDownloader::ReportDiskError()
{
    const SString text = VFoundation::DescribeWriteError(m_diskError.load(), m_destination.GetDirectory());
    if (text.IsEmpty() || IsCancelled())
        return false;
    Log(text + " --> " + m_destination);
    SetErrorText(text.c_str());
    SetStatus(kStatusFileError);
    return true;
}

ReadBack::Ending FileDownloader::ReadCrc(const SString& name, uint32_t& crc, uint64_t& length) const
{
    if (const CrcReadHook hook = g_crcReadHook.load())
        hook(m_destination.GetDirectory().WithPathComponent(name).c_str());
    struct stat info {};
    const int fd = m_folder.OpenPlainFileToRead(name, info);
    if (fd < 0)
        return ReadBack::Ending::kFailed;
    const ReadBack::Ending read = ReadBack::Crc32Of(fd, crc, length, ReadBackStop());
    close(fd);
    return read;
}

void FileDownloader::RememberPartial(const struct stat& info)
{
    m_ownDestination = m_destination;
    m_ownPartialName = m_partialName;
    m_partialDevice = info.st_dev;
    m_partialDriveKnown = VFoundation::FindMountedDriveOfFolder(m_folder.GetDescriptor(), m_partialDrive);
    m_partialInode = info.st_ino;
    m_partialSize = info.st_size;
    m_partialIdKnown = true;
}

// Drive and inode tell the file; its length as we left it guards against an inode number that
// the file system gave again to a file made after ours went.
bool FileDownloader::IsOurPartial(const struct stat& info) const
{
    return m_partialIdKnown && VFoundation::IsPlainSingleFile(info) && info.st_ino == m_partialInode &&
           info.st_size == m_partialSize && IsOnThePartialsDrive(info);
}

// A drive pulled out and plugged in again usually comes back under another device number, its
// files intact: it is known again as the download location knows it. Where its drive could not
// be told, the device number alone decides.
bool FileDownloader::IsOnThePartialsDrive(const struct stat& info) const
{
    if (info.st_dev == m_partialDevice)
        return true;
    VFoundation::SMountedDrive now;
    return m_partialDriveKnown && VFoundation::FindMountedDriveOfFolder(m_folder.GetDescriptor(), now) &&
           now.IsSameDriveAs(m_partialDrive);
}

// Until this download has written or taken up a partial file for its destination, one found
// there is taken as an earlier run's, and resumed: that is what an interrupted download relies on.
// After, nothing but that file is.
bool FileDownloader::IsStrangerPartial(const struct stat& info) const
{
    return m_partialIdKnown && m_destination == m_ownDestination &&
           (m_partialName != m_ownPartialName || !IsOurPartial(info));
}

// A strong ETag, which may be long, goes into the name as "e" and 13 hex digits of its hash: as long
// as a date, so a name that fits for one fits for the other, and never all digits, so it is not
// read as a date.
SString FileDownloader::ValidatorStamp(const VFoundation::VDate& fileTime, const SString& strongETag)
{
    if (!strongETag.IsEmpty()) {
        uint64_t hash = 14695981039346656037ull; // FNV-1a: the same in every build and run
        for (const char c : strongETag.Str()) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "e%013llx", static_cast<unsigned long long>(hash & ((1ull << 52) - 1)));
        return SString(stamp);
    }
    return IsKnownFileTime(fileTime) ? fileTime.Format("%Y%m%d%H%M%S") : SString(kUnknownFileTime);
}

SString FileDownloader::PartialPathFor(const VFoundation::VDate& serverFileTime, const SString& strongETag) const
{
    return SideFilePath(PartialFileIndex::kPartialMarker) + "." + ValidatorStamp(serverFileTime, strongETag);
}

SString FileDownloader::SideFilePath(const char* suffix) const
{
    const std::string& destination = m_destination.Str();
    const std::string name = m_destination.GetFileName().Str();
    return SString(destination.substr(0, destination.size() - name.size()) + PartialFileIndex::SideFileStem(name) +
                   suffix);
}

// The destination's partial files: those its folder held when the package's index listed it,
// and the one an earlier attempt of this download made since. A download without an index lists
// the folder itself, afresh for each start.
std::vector<SString> FileDownloader::FindPartialFiles() const
{
    PartialFileIndex ownIndex;
    PartialFileIndex& index = m_partialIndex ? *m_partialIndex : ownIndex;
    std::vector<SString> partials = index.PartialFilesOf(m_destination);
    struct stat earlier {};
    if (!m_partialPath.IsEmpty() && m_partialPath.StartsWith(SideFilePath(PartialFileIndex::kPartialMarker) + ".") &&
        std::find(partials.begin(), partials.end(), m_partialPath) == partials.end() && m_folder.IsOpen() &&
        m_folder.Stat(m_partialPath.GetFileName(), earlier))
        partials.push_back(m_partialPath);
    return partials;
}

// Partial files of the same destination from an earlier server file time cannot be resumed.
// Each name goes through the folder's own handle: a link among them is removed, never followed.
void FileDownloader::RemoveStalePartialFiles(const std::vector<SString>& partials)
{
    if (!m_folder.IsOpen())
        return;
    for (const SString& partial : partials)
        if (partial != m_partialPath)
            m_folder.Remove(partial.GetFileName());
}

// A download with nothing on disk: the partial file is named when the first bytes arrive, from
// the size and file time of the answer that brings them.
bool FileDownloader::StartFreshTransfer(const SString& url, const uint32_t* expectedCrc)
{
    m_partialPath.Clear();
    m_partialName.Clear();
    m_serverSize = -1;
    m_serverFileTime = VFoundation::VDate(static_cast<time_t>(0));
    m_fileLength = 0;
    TrackWrittenCrc(expectedCrc);
    if (!m_folder.IsOpen()) {
        if (const int error = OpenFolder(true))
            return FailOnFolder(error, "Could not make the folder of " + m_destination + " without following a link");
    }
    return StartAsync(url, &FileDownloader::WriteCallback) && RequestFileTime();
}

// A finished download is checked against the CRC of the bytes as they were written, so it is
// not read back. A resumed one starts from the CRC of the bytes vouched for, read as they were.
void FileDownloader::TrackWrittenCrc(const uint32_t* expectedCrc)
{
    m_crcWanted = expectedCrc != nullptr;
    m_writtenCrc = m_fileLength == 0 ? 0 : m_record.Crc();
    m_writtenCrcKnown = true;
}

bool FileDownloader::KeepVouchedBytes(bool crcChecksTheEnd)
{
    if (const CrcReadHook hook = g_crcReadHook.load())
        hook(m_partialPath.c_str());
    // Opened as the file found, without waiting: a pipe put under its name since is refused.
    const int fd = m_folder.OpenFile(m_partialName, O_RDWR | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    const bool ours = fd >= 0 && fstat(fd, &info) == 0 && IsOurPartial(info);
    const ResumeRecord::Vouched vouched =
        ours ? ResumeRecord::Read(m_folder, DestinationStanding(), RecordName(), m_partialName, fd, ReadBackStop())
             : ResumeRecord::Vouched();
    bool readBack = !vouched.stopped;
    if (readBack && vouched.noRecord && crcChecksTheEnd)
        readBack = TakeUpPartialWithoutRecord(fd);
    else if (readBack)
        GoOnFromVouchedBytes(fd, vouched);
    if (fd >= 0)
        close(fd);
    if (!readBack)
        Log("The read-back of the partial file was stopped; it stays as it is for the next resume --> " +
            m_partialPath);
    return readBack;
}

void FileDownloader::GoOnFromVouchedBytes(int fd, ResumeRecord::Vouched vouched)
{
    if (vouched.length != 0 && vouched.length < static_cast<uint64_t>(m_fileLength)) {
        Log(FormatString("The partial file's record vouches for %llu of its %lld bytes; the rest is fetched "
                         "again --> ",
                         static_cast<unsigned long long>(vouched.length), static_cast<long long>(m_fileLength)) +
            m_partialPath);
        struct stat info {};
        if (ftruncate(fd, static_cast<off_t>(vouched.length)) != 0 || fstat(fd, &info) != 0)
            vouched = {};
        else
            RememberPartial(info);
    }
    if (vouched.length == 0)
        Log(SString(vouched.noRecord ? "The partial file has no record, and no CRC to check it"
                                     : "Nothing vouches for the partial file's bytes") +
            "; it starts over --> " + m_partialPath);
    m_fileLength = static_cast<int64_t>(vouched.length);
    m_record.Follow(RecordName(), m_partialName, vouched.length, vouched.crc);
}

// Nothing vouches for the bytes of a partial file left without a record (by a version that kept
// none), yet the CRC checked at the file's end catches any it lost, and a file that fails it is set
// aside, so that the next attempt starts over: it goes on from its length, as such a version did,
// and its record is made as it is read, for the resumes that follow.
bool FileDownloader::TakeUpPartialWithoutRecord(int fd)
{
    if (!m_record.FollowWholeFile(m_folder, RecordName(), m_partialName, fd, ReadBackStop())) {
        if (ReadBackIsToStop())
            return false;
        Log("The partial file, without a record, could not be read; it starts over --> " + m_partialPath);
        m_fileLength = 0;
        m_record.Follow(RecordName(), m_partialName, 0, 0);
        return true;
    }
    Log(FormatString("The partial file has no record; its %llu bytes are taken up, and the CRC checks the file "
                     "at its end --> ",
                     static_cast<unsigned long long>(m_record.Length())) +
        m_partialPath);
    m_fileLength = static_cast<int64_t>(m_record.Length());
    return true;
}

bool FileDownloader::ReadBackIsToStop() const { return IsCancelled() || IsPauseWanted(); }

ReadBack::Stop FileDownloader::ReadBackStop() const
{
    return [this] { return ReadBackIsToStop(); };
}

// A quit, a removal or a pause stopped a read-back (of the partial file as a resume starts, of the
// file in place for its CRC): nothing failed, and the file read waits for the next run as it was.
bool FileDownloader::StopForTheReadBack()
{
    if (IsCancelled()) {
        SetStatus(kStatusCancelled);
        return false;
    }
    TakePauseBetweenRequests();
    m_pausedInQuery = true;
    return false;
}

SString FileDownloader::RecordName() const { return SideFilePath(ResumeRecord::kSuffix).GetFileName(); }

void FileDownloader::DropRecord()
{
    if (m_record.Made() || !m_partialIndex || m_partialIndex->HadSideFile(m_destination, ResumeRecord::kSuffix))
        m_folder.Remove(RecordName());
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
    while (!FinishAnswer(expectedCrc)) {
        if (!std::exchange(m_askPastTheEnd, false) || !AskPastTheAnswersEnd())
            return false;
    }
    return true;
}

// A range answer that named no total, after a size query that gave none, proves no end: the file
// may go on past it, and taken whole it could be a part of the file. What may follow is asked for
// from its end, and the answer judged as any other, until the server says where the file ends: a
// 416 that names the partial file's length, a whole answer, or a range with its total.
bool FileDownloader::AskPastTheAnswersEnd()
{
    if (m_asksPastUnprovenEnds == kMostAsksPastUnprovenEnds) {
        Log(FormatString("The server has answered %d times with more of the file, never giving its length; the "
                         "partial file is kept for the next attempt --> ",
                         m_asksPastUnprovenEnds + 1) +
            m_destination);
        SetErrorText("The server sent part after part without ever giving the file's length");
        SetStatus(kStatusReceiveError);
        return false;
    }
    Log(FormatString("The server's answer names no length for the file; what follows byte %lld is asked for --> ",
                     static_cast<long long>(m_fileLength)) +
        m_destination);
    ++m_asksPastUnprovenEnds;
    m_answerTaken = false;
    m_answerEnd = -1;
    m_rangeFrom = m_fileLength;
    if (!StartAsync(m_url, &FileDownloader::WriteCallback) || !RequestFileTime() ||
        !SetRangeFrom(static_cast<uint64_t>(m_fileLength), 0) || !NameThePartialsVersion())
        return false;
    bool finished = false;
    while (!finished) {
        if (!Poll(finished))
            return false;
    }
    if (IsCancelled())
        return false;
    // A pause that ended it is no failure: the run waits and starts again from the partial file's end.
    if (StoppedForPause()) {
        m_pausedInQuery = true;
        return false;
    }
    return true;
}

bool FileDownloader::FinishAnswer(const uint32_t* expectedCrc)
{
    CloseFile();
    if (!ReadTransferResult()) {
        if (AnswerIsPastTheEnd())
            return FinishPastTheEnd(expectedCrc);
        ReleaseHandles();
        // An answer refused, or a write that the disk refused: its cause, not the transfer
        // library's "Failure writing output to destination".
        if (!ReportRefusedAnswer())
            ReportDiskError();
        return false;
    }
    // An answer without a body never reached the write callback: it is judged now.
    const bool taken = m_answerTaken || TakeAnswer();
    // The length the answer announced, read while its handles are there: an empty file's says 0.
    int64_t announced = -1;
    VFoundation::VDate unusedTime;
    ReadAnswerFileInfo(announced, unusedTime);
    ReleaseHandles();
    if (!taken) {
        ReportRefusedAnswer();
        return false;
    }
    if (m_writeFailed)
        return FailLostWrite();
    if (m_answerEnd >= 0 && m_fileLength != m_answerEnd) {
        // Ended by closing its connection, short of the bytes its Content-Range named.
        RefuseAnswer(VFoundation::FormatString("the answer ended at byte %lld of the %lld it named",
                                               static_cast<long long>(m_fileLength),
                                               static_cast<long long>(m_answerEnd)));
        ReportRefusedAnswer();
        return false;
    }
    if (m_fileLength == 0)
        return FinishEmptyAnswer(expectedCrc, announced);
    if (m_endUnproven) {
        m_askPastTheEnd = true;
        return false;
    }
    return CompleteDownload(expectedCrc);
}

// An answer without a body is the file only where the file is known to be empty: its CRC is that
// of no bytes, or, with none to meet, the size query says 0 bytes as the answer did. Any other
// empty answer (a server or a proxy that lost the body) is no file: taken, it would stand for a
// file that holds bytes.
bool FileDownloader::FinishEmptyAnswer(const uint32_t* expectedCrc, int64_t announced)
{
    if (!IsKnownToBeEmpty(expectedCrc, announced)) {
        if (IsCancelled() || m_pausedInQuery)
            return false;
        Log("Data downloaded was zero length");
        SetErrorText("The server sent no bytes, and the file is not known to be empty");
        SetStatus(kStatusQueryOrEmpty);
        return false;
    }
    // Made as the first block of any other file makes it, and moved into place as any other.
    bool made = false;
    {
        ScopedCriticalSection hold(&GetLock());
        made = OpenPartialForWriting();
        CloseFile();
    }
    if (!made) {
        ReportDiskError();
        return false;
    }
    if (m_writeFailed)
        return FailLostWrite();
    return CompleteDownload(expectedCrc);
}

bool FileDownloader::FailLostWrite()
{
    SetErrorText("Failed to write the downloaded file");
    SetStatus(kStatusFileError);
    ReportDiskError();
    return false;
}

bool FileDownloader::IsKnownToBeEmpty(const uint32_t* expectedCrc, int64_t announced)
{
    if (expectedCrc)
        return *expectedCrc == 0;
    if (announced != 0 || m_url.IsEmpty())
        return false;
    int64_t size = -1;
    VFoundation::VDate unused;
    if (QueryFileInfo(m_url, size, unused))
        return size == 0;
    // A pause that ended the query is no failure, as for the query a resume sends first.
    m_pausedInQuery = StoppedForPause();
    return false;
}

// Many servers send a 416 bare, without validators (nginx does). After the size query the request
// named the partial file's version in If-Range, which a server that keeps to it answers with the
// whole file once its file changed; validators the 416 does carry must name that version all the
// same. Without the query, only its own validators tell the version.
bool FileDownloader::PastTheEndIsOfThePartialsVersion()
{
    VFoundation::VDate fileTime;
    if (AnswerIsOfThePartialsVersion(fileTime))
        return true;
    return !m_unqueried && !IsKnownFileTime(fileTime) && ReadAnswerStrongETag().IsEmpty();
}

bool FileDownloader::AnswerIsPastTheEnd()
{
    return m_rangeFrom != 0 && GetLastResult() == CURLE_HTTP_RETURNED_ERROR && ReadAnswerStatus() == 416;
}

// A download ended right after its last byte was written leaves a partial file holding the whole
// file, and the rest is then asked for past the file's end, whatever length the size query gave.
// The 416 names the file's length: a partial file of that length is the file (its CRC is still
// checked, where one is expected), and any other starts over, or every later attempt would ask
// for the same bytes that are not there.
bool FileDownloader::FinishPastTheEnd(const uint32_t* expectedCrc)
{
    // A length the size query gave and the 416 contradicts leaves the partial file a part of
    // something.
    ContentRange range;
    const bool named = ReadAnswerContentRange(range) && range.first < 0 && range.length >= 0;
    const bool whole = named && range.length == m_rangeFrom && m_fileLength == m_rangeFrom &&
                       (m_serverSize < 0 || range.length == m_serverSize) && PastTheEndIsOfThePartialsVersion();
    ReleaseHandles();
    if (IsCancelled())
        return false;
    if (!named && m_asksPastUnprovenEnds > 0) {
        // Nothing says where the file ends: the bytes on disk may be all of it or a part. They
        // stay, and the file fails, saying why.
        Log("The server has no byte past the partial file's end, yet never gave the file's length --> " +
            m_destination);
        SetErrorText("The server never gave the file's length, so the download cannot tell it is whole");
        SetStatus(kStatusReceiveError);
        return false;
    }
    if (whole) {
        Log("The server has no byte past the partial file's end: it is the whole file --> " + m_partialPath);
        SetErrorText(""); // the 416 was the answer sought, not a failure
        if (!CompleteDownload(expectedCrc))
            return false;
        SetProgressComplete(static_cast<double>(m_rangeFrom));
        return true;
    }
    Log("The server has no byte past the partial file's end, yet names another length; the partial file "
        "starts over --> " +
        m_partialPath);
    m_folder.Remove(m_partialName);
    SetErrorText("The server has no bytes past the partial file's end; it starts over");
    SetStatus(kStatusReceiveError);
    return false;
}

// True when the partial file's name still stands for the plain file we wrote (or found whole):
// a link or a second name put in its place must never be moved into place as the download.
bool FileDownloader::PartialIsOurs() const
{
    struct stat info {};
    return m_partialName == m_ownPartialName && m_folder.Stat(m_partialName, info) && IsOurPartial(info);
}

bool FileDownloader::DestinationIsOurs() const
{
    struct stat info {};
    return m_folder.Stat(m_fileName, info) && IsOurPartial(info);
}

bool FileDownloader::CompleteDownload(const uint32_t* expectedCrc)
{
    if (!PartialIsOurs()) {
        // Its name goes, so that the next attempt starts afresh; what it stands for stays.
        m_folder.Remove(m_partialName);
        return FailUnsafe("The partial file was replaced while it downloaded; not moved into place --> " +
                          m_partialPath);
    }
    // Checked before it moves in: a copy that fails its check never takes the place of what is
    // there, and a download stopped now leaves its partial file for the next run, and the place
    // as it found it.
    if (expectedCrc && !CheckPartialCrc(*expectedCrc))
        return false;
    if (IsCancelled()) {
        SetStatus(kStatusCancelled);
        return false;
    }
    // What is in the place now (the file the start found, or one that appeared since) is set aside
    // first, never replaced unseen, nor one written there between the set-aside and the move.
    std::vector<SetAsideFile> setAside;
    bool moved = m_folder.RenameNoReplace(m_partialName, m_fileName);
    bool inTheWay = !moved && errno == EEXIST;
    // Only a file that meets one in its place costs a sync: its bytes are on the drive before
    // anything of the user's moves for it.
    if (inTheWay && !WritePartialOut())
        return false;
    for (int count = 0; inTheWay; ++count) {
        const bool tooMany = count == kMostSetAsideAtTheMove;
        if (tooMany || !SetAsideFileInTheWay(setAside)) {
            const bool othersFile = !tooMany && NoteFileOfAnotherInTheWay(errno);
            if (othersFile)
                Log(FormatString("The file in the download's place belongs to another user (uid %u), who alone may "
                                 "move it from its folder; the download stays in its partial file --> ",
                                 static_cast<unsigned>(m_entryInTheWay.owner)) +
                    m_destination);
            else
                Log((tooMany ? "Files keep appearing in the download's place; it stays in the partial file --> "
                             : "Could not move aside the file in the way --> ") +
                    m_destination);
            SetErrorText(othersFile ? "Another user's file is in the download's place" : "Failed to move file aside");
            SetStatus(kStatusFileError);
            PutBackFilesSetAside(setAside);
            return false;
        }
        if (const MoveInHook hook = g_moveInHook.load())
            hook(m_destination.c_str());
        moved = m_folder.RenameNoReplace(m_partialName, m_fileName);
        inTheWay = !moved && errno == EEXIST;
    }
    if (!moved) {
        NoteDiskError(errno);
        Log("Could not move the downloaded file into place --> " + m_destination);
        SetErrorText("Failed to move file into place");
        SetStatus(kStatusFileError);
        ReportDiskError();
        PutBackFilesSetAside(setAside);
        return false;
    }
    // A move goes by name: a file put in the partial file's place after the check above went
    // into place in its stead. It is set aside as a wrong copy is, and the download fails.
    if (!DestinationIsOurs()) {
        MoveDestinationAside();
        PutBackFilesSetAside(setAside);
        return FailUnsafe("The partial file was replaced as it was moved into place; set aside --> " + m_destination);
    }
    LogRoutine("Downloaded file and wrote to --> " + m_destination);
    // Of no use once the partial file has moved in; gone before the folder is written out, so that
    // a crash leaves none behind.
    DropRecord();
    if (!setAside.empty() && !WriteMovesOut(setAside))
        return false;
    SettleFilesSetAside(setAside);
    if (expectedCrc)
        RemoveSetAsideFile(); // the copy that failed its check is no longer of any use
    SetStatus(kStatusDone);
    return true;
}

// A file set aside as the download moves in may go once it is settled (SettleFilesSetAside): a
// crash or a pulled drive must find the download's bytes whole by then. A rename into a free name
// escapes the flush some file systems give a rename over a file, and written-back data may lag
// the journal's names by seconds, so the partial file's data is written out here, while it is
// still the download's alone and the place is as the start found it. Failing, the download stays
// in its partial file for the next attempt, and the place as it was.
bool FileDownloader::WritePartialOut()
{
    struct stat info {};
    const int fd = m_folder.OpenPlainFileToRead(m_partialName, info);
    if (fd >= 0 && !IsOurPartial(info)) {
        close(fd);
        return FailUnsafe("The partial file was replaced before it moved in; not moved into place --> " +
                          m_partialPath);
    }
    const bool written = fd >= 0 && fdatasync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        close(fd);
    if (written)
        return true;
    NoteDiskError(error);
    Log("Could not write the download out to the drive; the file in its place stays as it is --> " + m_destination);
    return FailLostWrite();
}

// The names the move-in gave (the files set aside, the download in its place) written out before
// any file set aside goes: after a crash, the user's file is under its own name or a kept one,
// beside the whole download. Failing, every file set aside is kept for good, and the run fails
// with the drive's error.
bool FileDownloader::WriteMovesOut(const std::vector<SetAsideFile>& setAside)
{
    if (fsync(m_folder.GetDescriptor()) == 0)
        return true;
    NoteDiskError(errno);
    Log("Could not write the download's folder out to the drive; the files set aside are kept --> " + m_destination);
    for (const SetAsideFile& file : setAside)
        TellSetAside({file.keptPath, SetAsideOutcome::kKept});
    return FailLostWrite();
}

bool FileDownloader::CheckPartialCrc(uint32_t expected)
{
    uint32_t crc = m_writtenCrc;
    uint64_t length = 0;
    const ReadBack::Ending read = m_writtenCrcKnown ? ReadBack::Ending::kThrough : ReadCrc(m_partialName, crc, length);
    if (read == ReadBack::Ending::kStopped) {
        Log("The CRC check of the partial file was stopped; it stays as it is for the next run --> " + m_partialPath);
        return StopForTheReadBack();
    }
    if (read == ReadBack::Ending::kFailed) {
        Log(FormatString("Failed to read data for CRC check --> %s", m_destination.c_str()));
        SetErrorText("CRC read failed");
        SetStatus(kStatusCrcReadFailed);
        return false;
    }
    if (crc != expected) {
        Log(FormatString("CRC did not match the expected CRC --> %s", m_destination.c_str()));
        SetErrorText("CRC did not match");
        SetStatus(kStatusCrcMismatch);
        // Kept under the set-aside name until the download checks out: a wrong copy must not
        // look finished to whoever checks the destination next, nor be resumed.
        SetAsideOwnCopy(m_partialName);
        return false;
    }
    return true;
}

// The download's own copy that failed its check (its partial file), or a file that took the
// partial file's place as it moved in: kept under the set-aside name until the download checks
// out, only ever for the last of them.
bool FileDownloader::SetAsideOwnCopy(const SString& name)
{
    m_setAsideMade = true;
    const SString aside = GetSetAsidePath().GetFileName();
    m_folder.Remove(aside);
    return m_folder.Rename(name, aside) || m_folder.Remove(name);
}

bool FileDownloader::MoveDestinationAside() { return SetAsideOwnCopy(m_fileName); }

// The file in the download's place as it moves in is not ours to judge here: it may be the
// user's. It is moved whole beside the destination, under a name of its own that no run takes for
// a failed copy of ours, never over another file (one kept from an earlier run or attempt
// included); SettleFilesSetAside then decides what becomes of it. Where it cannot be moved, it
// stays in place and the download fails.
bool FileDownloader::SetAsideFileInTheWay(std::vector<SetAsideFile>& setAside)
{
    for (int number = 1; number <= kMostKeptFiles; ++number) {
        const SString kept = KeptFilePath(number);
        if (m_folder.RenameNoReplace(m_fileName, kept.GetFileName())) {
            setAside.push_back({kept});
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Only the owner of a file (and root) may move it from a folder with its sticky bit, as a shared
// one has: a file of another user's there stays in the download's place whatever a retry does,
// until they move it. It is noted for the owner of the download to name them (`error` is the
// set-aside's).
bool FileDownloader::NoteFileOfAnotherInTheWay(int error)
{
    struct stat info {};
    if ((error != EPERM && error != EACCES) || !m_folder.Stat(m_fileName, info) || info.st_uid == geteuid())
        return false;
    m_entryInTheWay = {m_destination, info.st_uid,
                       S_ISLNK(info.st_mode) ? EntryInTheWay::Kind::kLink : EntryInTheWay::Kind::kFile};
    return true;
}

// Nothing of the user's is moved to make room for a file, and whatever a folder holds is no file
// of the download's: the run ends before it asks the server for anything, and no other attempt
// would find the place otherwise until someone moves the folder.
bool FileDownloader::FailOnFolderInTheWay(const struct stat& info)
{
    m_entryInTheWay = {m_destination, info.st_uid, EntryInTheWay::Kind::kFolder};
    Log(FormatString("A folder (uid %u) is in the download's place; nothing is fetched --> ",
                     static_cast<unsigned>(info.st_uid)) +
        m_destination);
    SetErrorText("A folder is in the download's place");
    SetStatus(kStatusFileError);
    return false;
}

bool FileDownloader::GetEntryInTheWay(EntryInTheWay& entry) const
{
    if (m_entryInTheWay.path.IsEmpty())
        return false;
    entry = m_entryInTheWay;
    return true;
}

// Each file of the user's set aside as the download moved in: one that held nothing, or the
// download's very bytes (its own earlier copy, fetched again after a crash, or a ticket opened
// again), is no loss and goes; the one the start found where the ticket gives a CRC, of another
// CRC or not the user's alone, is what the download replaces, and goes. Any other, and every file
// of another user's, stays for good beside the download. Each is told
// (the log, and the owner through TakeFilesSetAside), by the path it was found at.
void FileDownloader::SettleFilesSetAside(const std::vector<SetAsideFile>& setAside)
{
    for (const SetAsideFile& file : setAside) {
        const SString name = file.keptPath.GetFileName();
        struct stat info {};
        SetAsideOutcome outcome = SetAsideOutcome::kKept;
        // Another user's file is theirs whatever it holds: it is never removed.
        if (m_folder.Stat(name, info) && VFoundation::IsPlainSingleFile(info) && info.st_uid == geteuid()) {
            if (info.st_size == 0)
                outcome = SetAsideOutcome::kDroppedEmpty;
            else if (m_judgedInPlace.otherVersion && m_judgedInPlace.IsThe(info))
                outcome = m_judgedInPlace.notUsersAlone ? SetAsideOutcome::kReplacedNotUsersAlone
                                                        : SetAsideOutcome::kReplaced;
            else if (HoldsTheDestinationsBytes(name, info))
                outcome = SetAsideOutcome::kDroppedSame;
        }
        if (outcome != SetAsideOutcome::kKept && !m_folder.Remove(name))
            outcome = SetAsideOutcome::kKept;
        TellSetAside({file.keptPath, outcome});
    }
}

void FileDownloader::TellSetAside(const FileSetAside& file)
{
    if (!m_ownerTellsFilesSetAside)
        LogSetAside(file);
    m_filesSetAside.push_back(file);
}

void FileDownloader::LogRoutine(const SString& line)
{
    if (m_routineLinesLogged)
        Log(line);
}

void FileDownloader::LogSetAside(const FileSetAside& file)
{
    switch (file.outcome) {
    case SetAsideOutcome::kKept:
        Log("A file in the download's place is not the download's own; it is kept beside it as --> " + file.keptPath);
        break;
    case SetAsideOutcome::kReplaced:
    case SetAsideOutcome::kReplacedNotUsersAlone:
        Log(SString(file.outcome == SetAsideOutcome::kReplaced ? "The file in the download's place, of another CRC,"
                                                               : "The file in the download's place, not yours alone,") +
            " is replaced by the download --> " + m_destination);
        break;
    case SetAsideOutcome::kDroppedEmpty:
    case SetAsideOutcome::kDroppedSame:
        Log(SString(file.outcome == SetAsideOutcome::kDroppedEmpty
                        ? "The file in the download's place was empty"
                        : "The file in the download's place held the download's very bytes") +
            "; it is not kept beside it --> " + m_destination);
        break;
    }
}

// The download did not move in: the file last set aside goes back to its own name where the
// place is free again, as it was; any other stays kept beside it, as a file in the way is.
void FileDownloader::PutBackFilesSetAside(const std::vector<SetAsideFile>& setAside)
{
    for (auto file = setAside.rbegin(); file != setAside.rend(); ++file) {
        if (file == setAside.rbegin() && m_folder.RenameNoReplace(file->keptPath.GetFileName(), m_fileName)) {
            Log("The download did not move in; the file in its place is back under its own name --> " + m_destination);
            continue;
        }
        TellSetAside({file->keptPath, SetAsideOutcome::kKept});
    }
}

// Whether the kept file `name` (`info` its lstat) holds the bytes now at the destination, read
// through both: a length apart costs no read.
bool FileDownloader::HoldsTheDestinationsBytes(const SString& name, const struct stat& info) const
{
    struct stat ours {};
    if (!m_folder.Stat(m_fileName, ours) || ours.st_size != info.st_size)
        return false;
    struct stat keptInfo {
    }, placedInfo{};
    const int kept = m_folder.OpenPlainFileToRead(name, keptInfo);
    const int placed = m_folder.OpenPlainFileToRead(m_fileName, placedInfo);
    const bool same = kept >= 0 && placed >= 0 && keptInfo.st_ino == info.st_ino && keptInfo.st_dev == info.st_dev &&
                      ReadTheSameBytes(kept, placed);
    for (const int fd : {kept, placed})
        if (fd >= 0)
            close(fd);
    return same;
}

bool FileDownloader::JudgedFile::IsThe(const struct stat& info) const
{
    return found && info.st_dev == device && info.st_ino == inode && info.st_size == size &&
           info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec;
}

SString FileDownloader::KeptFilePath(int number) const
{
    return number == 1 ? SideFilePath(kKeptSuffix) : SideFilePath(FormatString("%s-%d", kKeptSuffix, number).c_str());
}

// A finished file costs no look for a set-aside copy that cannot be there: none was in the folder
// when the package's index listed it, and this download has set none aside since (nothing else
// names a file after this destination). A file kept from the destination's place is not one.
void FileDownloader::RemoveSetAsideFile()
{
    if (!m_setAsideMade && m_partialIndex && !m_partialIndex->HadSetAsideFile(m_destination))
        return;
    m_folder.Remove(GetSetAsidePath().GetFileName());
}

const VFoundation::ConfinedFolder* FileDownloader::ReachFolder(VFoundation::ConfinedFolder& own, int& error) const
{
    if (m_folder.IsOpen())
        return &m_folder;
    // Between runs the folder is closed: it is reached afresh, the same way.
    error = OpenFolderInto(own, false);
    return error == 0 ? &own : nullptr;
}

bool FileDownloader::RemoveSideFiles(const SString& destination, SideFiles which)
{
    ScopedCriticalSection hold(&GetLock());
    CloseFile();
    const bool ran = !m_destination.IsEmpty();
    if (!ran && which == SideFiles::kOfItsRuns)
        return true;
    // A download that has not run since the start knows its destination from its owner alone.
    m_destination = destination;
    m_fileName = m_destination.GetFileName();
    VFoundation::ConfinedFolder ownFolder;
    int error = 0;
    const VFoundation::ConfinedFolder* folder = ReachFolder(ownFolder, error);
    if (!folder)
        return error == ENOENT; // no folder, no side file
    PartialFileIndex ownIndex;
    std::vector<SString> sideFiles;
    if (which == SideFiles::kAlsoLeftBefore)
        sideFiles = (m_partialIndex ? *m_partialIndex : ownIndex).PartialFilesOf(m_destination);
    if (!m_partialPath.IsEmpty())
        sideFiles.push_back(m_partialPath);
    sideFiles.push_back(GetSetAsidePath());
    sideFiles.push_back(SideFilePath(ResumeRecord::kSuffix));
    bool removed = true;
    for (const SString& path : sideFiles) {
        if (!folder->Remove(path.GetFileName()) && errno != ENOENT)
            removed = false;
    }
    return removed;
}

void FileDownloader::CloseFile()
{
    ScopedCriticalSection hold(&GetLock());
    if (m_fd < 0)
        return;
    // The server's file time, set on the file we wrote, whatever its name stands for by now.
    // Without one, the file keeps the time of its last write rather than claiming 1970.
    const struct timespec modified =
        IsKnownFileTime(m_serverFileTime) ? timespec{m_serverFileTime.GetTime(), 0} : timespec{0, UTIME_OMIT};
    const struct timespec times[2] = {{std::time(nullptr), 0}, modified};
    futimens(m_fd, times);
    // A transfer that stops short of the file's end, or a file with a record: the next resume may
    // go on from here. A small file that arrived whole makes no record.
    if (m_fileLength != 0 && (m_record.Made() || m_serverSize < 0 || m_fileLength < m_serverSize))
        m_record.KeepTail(m_folder);
    m_record.Close();
    // The drive starts on a large file's bytes now, beside the files still arriving, rather than
    // when the package is written out, which then waits only for what is left.
    if (m_fileLength >= kWriteOutAtCloseFrom)
        sync_file_range(m_fd, m_writtenOutFrom, 0, SYNC_FILE_RANGE_WRITE);
    // A file system that writes back late (a network share) reports a lost write here.
    if (close(std::exchange(m_fd, -1)) != 0) {
        m_writeFailed = true;
        NoteDiskError(errno);
    }
}

// The partial file to write into: the one found at the start, appended to, only while it is still
// that plain file of that length; otherwise a file made afresh. Never through a link. Written with
// plain writes: each block goes to the file as libcurl hands it over, one copy into the page cache
// and nothing held back that a crash would lose (a 256 KiB stdio buffer doubled the system time
// of large downloads).
int FileDownloader::OpenPartialFile(int& error)
{
    error = InjectedError(DiskFault::kOpen);
    if (error != 0)
        return -1;
    int fd = -1;
    if (m_fileLength != 0) {
        // Without waiting: a pipe put under the name since the start would hold the open (and the
        // worker, and the quit behind it) for a reader that never comes. It is refused below.
        fd = m_folder.OpenFile(m_partialName, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY);
    } else {
        fd = m_folder.OpenFile(m_partialName, O_WRONLY | O_CREAT | O_EXCL, VFoundation::kUsersAloneFileMode);
        if (fd < 0 && errno == EEXIST) {
            // Whatever took the name since the folder was listed goes (a link as a link); the file
            // is made afresh, never opened through what was there.
            if (!m_folder.Remove(m_partialName) && errno != ENOENT) {
                error = errno;
                return -1;
            }
            fd = m_folder.OpenFile(m_partialName, O_WRONLY | O_CREAT | O_EXCL, VFoundation::kUsersAloneFileMode);
        }
    }
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    const bool opened = fstat(fd, &info) == 0;
    if (opened && m_fileLength == 0) {
        // The file just made is this download's partial file from here on, whatever its name
        // stands for by now, and even when the check below refuses it: a later attempt resumes it
        // or nothing, never another file put under its name. It holds none of our bytes yet, and
        // no record left before vouches for any.
        struct stat made = info;
        made.st_size = 0;
        RememberPartial(made);
        DropRecord();
        m_record.Follow(RecordName(), m_partialName, 0, 0);
    }
    // What is written goes into the file opened: appended to, it must be the very file found
    // at the start, whatever the name stands for by now.
    const bool same = opened && VFoundation::IsPlainSingleFile(info) && info.st_size == m_fileLength &&
                      (m_fileLength == 0 || IsOurPartial(info));
    if (!same) {
        close(fd);
        return -1;
    }
    RememberPartial(info);
    return fd;
}

bool FileDownloader::OpenPartialForWriting()
{
    int error = 0;
    m_fd = OpenPartialFile(error);
    m_writtenOutFrom = m_fileLength;
    if (m_fd >= 0)
        return true;
    NoteDiskError(error);
    Log("Could not open file to download to on path:");
    Log(m_destination);
    SetErrorText("Failed to open disk file");
    SetStatus(kStatusFileError);
    return false;
}

// All of a block, or as much as the disk took before it refused (errno then says why).
size_t FileDownloader::WriteAll(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < size) {
        const ssize_t count = write(m_fd, bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = ENOSPC;
            break;
        }
        written += static_cast<size_t>(count);
    }
    return written;
}

void FileDownloader::NamePartialFromAnswer()
{
    ReadAnswerFileInfo(m_serverSize, m_serverFileTime);
    m_partialPath = PartialPathFor(m_serverFileTime, ReadAnswerStrongETag());
    m_partialName = m_partialPath.GetFileName();
}

// The rest of the file was asked for and the whole of it came (the server ignores ranges, or its
// file changed since): its bytes go into a partial file of its own from the first, never after
// the bytes of another version.
void FileDownloader::StartOverWithWholeAnswer()
{
    Log("The server sent the whole file; the partial file starts over --> " + m_partialPath);
    m_folder.Remove(m_partialName);
    NamePartialFromAnswer();
    m_fileLength = 0;
    m_writtenCrc = 0;
    m_writtenCrcKnown = true;
    RestartProgressFromZero();
}

// A range answer is joined to the bytes on disk only when it is the very rest asked for: from
// the partial file's end to the end of a file of the length the size query gave. The request for
// it names the range itself, so no one else checks what comes back. Anything else would splice
// other bytes onto the partial file, or save part of a file as the whole of it.
bool FileDownloader::TakeAnswer()
{
    m_answerTaken = true;
    m_endUnproven = false;
    const long status = ReadAnswerStatus();
    if (m_rangeFrom != 0 && status != 206 && status != 200) {
        // Neither the rest nor the whole file (a 203, a 204): its body would be appended as the
        // rest, and an answer without one would leave the partial file to be taken as the whole.
        RefuseAnswer(FormatString("a %ld answer to a range", status));
        return false;
    }
    if (status == 206 && m_rangeFrom == 0)
        return TakeWholeFileInAPart();
    if (status != 206) {
        if (m_partialPath.IsEmpty())
            NamePartialFromAnswer();
        else if (m_rangeFrom != 0) // the whole file (200), not the rest asked for
            StartOverWithWholeAnswer();
        return true;
    }
    ContentRange range;
    int64_t announced = -1;
    if (!ReadAnswerRange(range, announced)) {
        RefuseAnswer("a part without a sound Content-Range");
        return false;
    }
    // If-Range named the version, yet a server may ignore it: the part must name the version too.
    VFoundation::VDate fileTime;
    if (!AnswerIsOfThePartialsVersion(fileTime)) {
        RefuseAnswer("a part of another version than the partial file's");
        return false;
    }
    if (m_unqueried)
        m_serverFileTime = fileTime;
    // The file's length as the answer names it, else as the size query gave it.
    const int64_t length = range.length >= 0 ? range.length : m_serverSize;
    const bool rest = range.first == m_rangeFrom && (length < 0 || range.last == length - 1) &&
                      (range.length < 0 || m_serverSize < 0 || range.length == m_serverSize) &&
                      (announced < 0 || announced == range.last - range.first + 1);
    if (!rest) {
        RefuseAnswer(
            VFoundation::FormatString("bytes %lld-%lld of %lld, with %lld in the answer, for bytes %lld- of %lld",
                                      static_cast<long long>(range.first), static_cast<long long>(range.last),
                                      static_cast<long long>(range.length), static_cast<long long>(announced),
                                      static_cast<long long>(m_rangeFrom), static_cast<long long>(m_serverSize)));
        return false;
    }
    m_answerEnd = range.last + 1;
    m_endUnproven = length < 0;
    return true;
}

// Asked for the whole file, a server (a CDN's cache, among others) may answer with a 206 that
// covers it all ("bytes 0-65535/65536"): that is the whole file, taken as a 200 is. Any other part
// is not, or part of the file would pass for the whole of it.
bool FileDownloader::TakeWholeFileInAPart()
{
    ContentRange range;
    int64_t announced = -1;
    const bool whole = ReadAnswerRange(range, announced) && range.first == 0 && range.length > 0 &&
                       range.last == range.length - 1 && (announced < 0 || announced == range.length);
    if (!whole) {
        RefuseAnswer("a part of the file, when the whole was asked for");
        return false;
    }
    if (m_partialPath.IsEmpty())
        NamePartialFromAnswer();
    // An answer closed short of the length it names is no whole file either.
    m_answerEnd = range.length;
    return true;
}

bool FileDownloader::ReadAnswerRange(ContentRange& range, int64_t& announced)
{
    VFoundation::VDate unused;
    ReadAnswerFileInfo(announced, unused);
    return ReadAnswerContentRange(range);
}

// The partial file goes, whatever it holds: a server that answers a range with other bytes
// cannot be trusted with the next one either, and the next attempt fetches the file whole.
void FileDownloader::RefuseAnswer(const SString& what)
{
    m_answerRefusal = what;
    if (m_rangeFrom != 0 && !m_partialName.IsEmpty())
        m_folder.Remove(m_partialName);
}

bool FileDownloader::ReportRefusedAnswer()
{
    if (m_answerRefusal.IsEmpty() || IsCancelled())
        return false;
    Log("The server sent other bytes than those asked for: " + m_answerRefusal +
        (m_rangeFrom != 0 ? "; the partial file starts over --> " : " --> ") + m_destination);
    SetErrorText("The server sent other bytes than those asked for");
    SetStatus(kStatusReceiveError);
    return true;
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
    if (TakePauseRequest()) {
        // The transfer ends here; the request that resumes it asks again from the partial
        // file's end, this block included.
        return 0;
    }
    if (m_fd < 0) {
        if (!m_answerTaken && !TakeAnswer())
            return 0;
        if (!OpenPartialForWriting())
            return 0;
    }
    const size_t wanted = size * count;
    const int injected = InjectedError(DiskFault::kWrite);
    const size_t written = injected != 0 ? 0 : WriteAll(data, wanted);
    m_fileLength += static_cast<int64_t>(written);
    m_partialSize += static_cast<off_t>(written);
    m_record.Wrote(m_folder, data, written);
    m_writtenCrc = m_record.Crc();
    // A large file's bytes go to the drive as they come, a few MiB at a time, without waiting.
    if (m_fileLength - m_writtenOutFrom >= kWriteOutStep) {
        sync_file_range(m_fd, m_writtenOutFrom, m_fileLength - m_writtenOutFrom, SYNC_FILE_RANGE_WRITE);
        m_writtenOutFrom = m_fileLength;
    }
    if (written < wanted) {
        NoteDiskError(injected != 0 ? injected : errno);
        m_writeFailed = true;
        SetStatus(kStatusFileError);
        return 0;
    }
    return written;
}

} // namespace VInternet
