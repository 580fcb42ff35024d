#include "app/downloads/ScanJob.h"

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/FileStructure.h"
#include "app/products/ShellServices.h"
#include "foundation/files/ConfinedFolder.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/internet/Crc32.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VObjectRef;

V_IMPLEMENT_CREATABLE_CLASS(ScanJob, VFoundation::VJob)

namespace {

constexpr size_t kReadBlock = 1 << 20;

// What reading one listed file gave: its CRC and length, or why it cannot be listed.
struct FileRead {
    std::string problem;
    uint32_t crc = 0;
    uint64_t bytes = 0;
};

// Closes the file on every way out of the reading.
class OpenedFile {
public:
    // Without waiting: a file replaced by a named pipe since it was listed must not block the
    // scan until some program writes into the pipe. Its own name may be a link to a file, as the
    // listing takes one.
    OpenedFile(int folderFd, const std::string& name)
        : m_fd(openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {}
    ~OpenedFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

std::string ReadProblem(int error)
{
    if (error == ENOENT)
        return "it vanished during the scan";
    return "the file cannot be read (" + std::generic_category().message(error) + ")";
}

// Opens the listed file `name` of the folder and, with kReadThrough, streams it through the CRC
// one block at a time, so a file of any size costs one block of memory; the byte count is of the
// same read. A file that is gone or no longer a regular file since the listing gives a problem,
// as does any error of the reading. A cancel stops the reading (the caller looks at the flag).
enum ReadDepth { kOpenOnly, kReadThrough };
FileRead ReadListedFile(const VFoundation::ConfinedFolder& folder, const std::string& name, ReadDepth depth,
                        unsigned char* block, const std::atomic<bool>& cancelled)
{
    FileRead result;
    const OpenedFile file(folder.GetDescriptor(), name);
    if (file.Fd() < 0) {
        result.problem = ReadProblem(errno);
        return result;
    }
    struct stat st {};
    if (fstat(file.Fd(), &st) != 0) {
        result.problem = ReadProblem(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.problem = "it is no longer a file";
        return result;
    }
    if (depth == kOpenOnly)
        return result;
    posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    while (!cancelled.load()) {
        const ssize_t got = read(file.Fd(), block, kReadBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            result.problem = ReadProblem(errno);
        if (got <= 0)
            break;
        result.crc = VInternet::Crc32(block, static_cast<size_t>(got), result.crc);
        result.bytes += static_cast<uint64_t>(got);
    }
    return result;
}

// Why the application would refuse the descriptor at `path` by its limits on a descriptor's
// size and number of files, checked as its reader checks them; empty when it would take it.
SString LimitRefusal(const std::string& path)
{
    const int64_t size = VFoundation::GetFileSize(SString(path));
    if (size > static_cast<int64_t>(DownloadDescriptor::kMaxBytes))
        return DownloadDescriptor::FindOversize(nullptr, static_cast<size_t>(size));
    const VObjectRef<VFoundation::VData> data = VFoundation::LoadFile(path.c_str());
    if (!data)
        return "it cannot be read back";
    return DownloadDescriptor::FindOversize(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
}

// Writes the descriptor beside its final name and renames it into place, so a failed or
// cancelled save, or one the application would refuse, never leaves half a file or a refused one
// where a good one was. `refusal` says why a descriptor written whole was not put in place.
bool SaveDescriptor(const SString& path, const SerializationNode& root, const std::atomic<bool>& cancelled,
                    SString& refusal)
{
    std::string aside = path.Str() + ".XXXXXX";
    const int fd = mkstemp(aside.data());
    if (fd < 0)
        return false;
    close(fd);
    bool saved = VFoundation::SaveXMLFile(SString(aside), &root);
    if (saved)
        refusal = LimitRefusal(aside);
    saved = saved && refusal.IsEmpty() && !cancelled.load() && chmod(aside.c_str(), 0644) == 0 &&
            std::rename(aside.c_str(), path.c_str()) == 0;
    if (!saved)
        unlink(aside.c_str());
    return saved;
}

// A heading and its lines as one entry of the log: the log keeps 250 entries between two of its
// writes, and a list written line by line would lose every line past them.
void LogList(std::string text, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        text += "\n    ";
        text += line;
    }
    ShellServices().WriteLogLine(SString(text));
}

void SaveText(SerializationNode& root, const char* name, const SString& text)
{
    VFoundation::VString value(text);
    root.SerializeChildObject(name, value, VFoundation::kSerializeSave);
}

} // namespace

ScanJob::ScanJob(VFoundation::IVJobDelegate* delegate, VFoundation::VClass* cls) : VJob(delegate, ThisClassOr(cls)) {}

ScanJob::~ScanJob() = default;

void ScanJob::SetParameters(const SString& rootFolder, const SString& descriptorPath, const SString& webLocation,
                            const SString& userDescription, const SString& downloadFolderName,
                            const SString& w64Installer, const SString& w32Installer, const SString& macInstaller)
{
    m_rootFolder = rootFolder;
    m_descriptorPath = descriptorPath;
    m_webLocation = webLocation;
    m_userDescription = userDescription;
    m_downloadFolderName = downloadFolderName;
    m_w64Installer = w64Installer;
    m_w32Installer = w32Installer;
    m_macInstaller = macInstaller;
    ClearCancel();
}

SString ScanJob::RootPrefix() const
{
    std::string root = m_rootFolder.Str();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root.empty() || root.back() != '/')
        root += '/';
    return SString(root);
}

bool ScanJob::IsBelowRoot(const SString& path) const { return path.StartsWith(RootPrefix()); }

SString ScanJob::MakeRelative(const SString& path) const
{
    // The root with its separator: "/data/pkg" is no prefix of "/data/pkg2/setup".
    SString relative = path.WithoutPrefix(RootPrefix());
    relative = relative.WithoutPrefix("/");
    relative = relative.WithoutPrefix("\\");
    return relative.WithCharReplaced('\\', '/');
}

SString ScanJob::RelativeInstaller(const SString& path, const char* field) const
{
    if (!path.IsEmpty() && path.StartsWith("/") && !IsBelowRoot(path))
        ShellServices().WriteLogLine(VFoundation::FormatString(
            "Warning: the %s installer %s lies outside the scanned folder %s; its path is kept as it is", field,
            ScanListing::ShownPath(path.Str()).c_str(), ScanListing::ShownPath(m_rootFolder.Str()).c_str()));
    return MakeRelative(path);
}

bool ScanJob::DoJob()
{
    m_failure.store(Failure::kNone);
    const Failure failure = Scan();
    m_failure.store(failure);
    return failure == Failure::kNone;
}

ScanJob::Failure ScanJob::Scan()
{
    m_problems.clear();
    m_limitRefusal = SString();
    ScanListing::Result listing = ScanListing::List(m_rootFolder.Str(), m_cancel);
    if (listing.cancelled)
        return Failure::kCancelled;
    const std::string shownRoot = ScanListing::ShownPath(m_rootFolder.Str());
    if (!listing.rootError.empty()) {
        ShellServices().WriteLogLine(VFoundation::FormatString("Folder scan: %s cannot be listed (%s)",
                                                               shownRoot.c_str(), listing.rootError.c_str()));
        return Failure::kNoFiles;
    }
    if (!listing.hiddenLeftOut.empty()) {
        std::vector<std::string> shown;
        for (const std::string& hidden : listing.hiddenLeftOut)
            shown.push_back(ScanListing::ShownPath(hidden));
        LogList("Folder scan of " + shownRoot + ": left out these hidden entries, desktop and version-control clutter:",
                shown);
    }
    m_problems = std::move(listing.problems);
    if (listing.files.empty() && m_problems.empty())
        return Failure::kNoFiles;
    // Known before a byte is read: reading every file through (a whole sample library, or a
    // home folder chosen by mistake) would only end in the same refusal.
    if (m_problems.empty() && listing.files.size() > DownloadDescriptor::kMaxEntries)
        return RefuseForLimit(DownloadDescriptor::TooManyEntries());
    FilesListed();

    FileStructureArray structures;
    int64_t total = 0;
    if (!ReadFiles(listing.files, structures, total))
        return Failure::kCancelled;
    if (!m_problems.empty())
        return ReportProblems();
    return Save(structures, total);
}

bool ScanJob::ReadFiles(const std::vector<ScanListing::File>& files, FileStructureArray& structures, int64_t& total)
{
    const float step = 1.0f / static_cast<float>(std::max<size_t>(files.size(), 1));
    std::unique_ptr<unsigned char[]> block(new unsigned char[kReadBlock]);
    // The folder of the files being read, reached again as the listing reached it: the files of
    // one folder come one after another.
    VFoundation::ConfinedFolder folder;
    std::string openFolder;
    int folderError = ENOENT;
    for (const ScanListing::File& file : files) {
        if (IsCancelled())
            return false;
        m_progress.store(m_progress.load() + step);
        const size_t slash = file.relativePath.rfind('/');
        const std::string folderPath = slash == std::string::npos ? std::string() : file.relativePath.substr(0, slash);
        if (!folder.IsOpen() || folderPath != openFolder) {
            openFolder = folderPath;
            folderError = ScanListing::OpenBelow(m_rootFolder.Str(), folderPath, folder);
        }
        // Once the descriptor cannot be written, the rest are only opened: enough to name every
        // file that cannot be read, without reading all the others through for nothing.
        FileRead read;
        if (folderError == ELOOP || folderError == ENOTDIR)
            read.problem = ScanListing::FolderReason(folderError);
        else if (folderError != 0)
            read.problem = ReadProblem(folderError);
        else
            read = ReadListedFile(folder, file.relativePath.substr(slash + 1),
                                  m_problems.empty() ? kReadThrough : kOpenOnly, block.get(), m_cancel);
        if (IsCancelled())
            return false;
        if (!read.problem.empty())
            m_problems.push_back({file.relativePath, read.problem});
        if (!m_problems.empty())
            continue;
        structures.Append(VObjectRef<VFoundation::VObject>(new FileStructure(SString(file.relativePath), read.crc)));
        total += static_cast<int64_t>(read.bytes);
    }
    return true;
}

ScanJob::Failure ScanJob::Save(FileStructureArray& structures, int64_t total)
{
    SerializationNode root("root", "", 1);
    SaveText(root, "ExePathW64", RelativeInstaller(m_w64Installer, "64-bit Windows"));
    SaveText(root, "ExePathW32", RelativeInstaller(m_w32Installer, "32-bit Windows"));
    SaveText(root, "ExePathMac", RelativeInstaller(m_macInstaller, "macOS"));
    SaveText(root, "WebLocation", m_webLocation);
    SaveText(root, "UserDescription", m_userDescription);
    SaveText(root, "DownloadFolderName", m_downloadFolderName);
    root.SerializeChildObject("Structures", structures, VFoundation::kSerializeSave);
    root.SetInt64Attribute("DownloadSize", total);

    if (IsCancelled())
        return Failure::kCancelled;
    SString refusal;
    if (SaveDescriptor(m_descriptorPath, root, m_cancel, refusal))
        return Failure::kNone;
    if (IsCancelled())
        return Failure::kCancelled;
    if (refusal.IsEmpty())
        return Failure::kNotSaved;
    return RefuseForLimit(refusal);
}

ScanJob::Failure ScanJob::RefuseForLimit(const SString& refusal)
{
    m_limitRefusal = refusal;
    ShellServices().WriteLogLine(VFoundation::FormatString("Folder scan of %s: no descriptor written: %s",
                                                           ScanListing::ShownPath(m_rootFolder.Str()).c_str(),
                                                           refusal.c_str()));
    return Failure::kTooLarge;
}

ScanJob::Failure ScanJob::ReportProblems()
{
    std::vector<std::string> lines;
    for (const ScanListing::Problem& problem : m_problems)
        lines.push_back(problem.Describe());
    LogList(VFoundation::FormatString(
                "Folder scan of %s: no descriptor written: %zu %s below the folder cannot go into one as %s:",
                ScanListing::ShownPath(m_rootFolder.Str()).c_str(), m_problems.size(),
                m_problems.size() == 1 ? "path" : "paths", m_problems.size() == 1 ? "it stands" : "they stand")
                .Str(),
            lines);
    return Failure::kProblemPaths;
}
