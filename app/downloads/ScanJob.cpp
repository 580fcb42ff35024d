#include "app/downloads/ScanJob.h"

#include "app/downloads/FileStructure.h"
#include "app/products/ShellServices.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/internet/Crc32.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VObjectRef;

V_IMPLEMENT_CREATABLE_CLASS(ScanJob, VFoundation::VJob)

namespace {

constexpr size_t kReadBlock = 1 << 20;

// Every regular file below `folder`: the folder's own files first, then each subfolder's, in
// name order. Hidden entries (beginning with ".", which covers "." and "..") are skipped, as the
// engine refuses any path with such a component; a symbolic link counts
// when it leads to a regular file, and a linked folder is not entered (so links cannot loop).
// False when the folder cannot be listed.
bool ListFilesBelow(const SString& folder, std::vector<SString>& files)
{
    VObjectRef<VFoundation::VFileInfoArray> entries =
        VFoundation::ListDirectory(folder, nullptr, VFoundation::kSorted, VFoundation::kFullPaths,
                                   VFoundation::kIncludeHidden, VFoundation::kNoFollowLinks);
    if (!entries)
        return false;
    std::vector<SString> subfolders;
    for (const auto& entry : entries->m_list) {
        if (!entry || entry->m_filename.GetFileName().StartsWith("."))
            continue;
        struct stat st {};
        if (stat(entry->m_filename.c_str(), &st) != 0)
            continue; // a dangling or looping link
        if (S_ISREG(st.st_mode))
            files.push_back(entry->m_filename);
        else if (S_ISDIR(st.st_mode) && !entry->m_isSymlink)
            subfolders.push_back(entry->m_filename);
    }
    for (const SString& subfolder : subfolders)
        ListFilesBelow(subfolder, files);
    return true;
}

// Streams the file through the CRC, one block at a time, so a file of any size costs one block
// of memory. The byte count is of the same read. False when the file cannot be read or the job
// is cancelled meanwhile.
bool ReadFileCrc(const SString& path, unsigned char* block, const std::atomic<bool>& cancelled, uint32_t& crc,
                 uint64_t& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    uint32_t value = 0;
    uint64_t count = 0;
    bool ok = true;
    for (;;) {
        const ssize_t got = read(fd, block, kReadBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        value = VInternet::Crc32(block, static_cast<size_t>(got), value);
        count += static_cast<uint64_t>(got);
        if (cancelled.load()) {
            ok = false;
            break;
        }
    }
    close(fd);
    if (ok) {
        crc = value;
        bytes = count;
    }
    return ok;
}

// Writes the descriptor beside its final name and renames it into place, so a failed or
// cancelled save never leaves half a file where a good one was.
bool SaveDescriptor(const SString& path, const SerializationNode& root, const std::atomic<bool>& cancelled)
{
    std::string aside = path.Str() + ".XXXXXX";
    const int fd = mkstemp(aside.data());
    if (fd < 0)
        return false;
    close(fd);
    bool saved = VFoundation::SaveXMLFile(SString(aside), &root) && !cancelled.load() &&
                 chmod(aside.c_str(), 0644) == 0 && std::rename(aside.c_str(), path.c_str()) == 0;
    if (!saved)
        unlink(aside.c_str());
    return saved;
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
            path.c_str(), m_rootFolder.c_str()));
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
    std::vector<SString> files;
    if (!ListFilesBelow(m_rootFolder, files) || files.empty())
        return Failure::kNoFiles;

    SerializationNode root("root", "", 1);
    const float step = 1.0f / static_cast<float>(files.size());
    FileStructureArray structures;
    int64_t total = 0;
    std::unique_ptr<unsigned char[]> block(new unsigned char[kReadBlock]);
    for (const SString& file : files) {
        if (IsCancelled())
            return Failure::kCancelled;
        m_progress.store(m_progress.load() + step);
        if (file.Find("DS_STORE") >= 0)
            continue;
        uint32_t crc = 0;
        uint64_t bytes = 0;
        if (!ReadFileCrc(file, block.get(), m_cancel, crc, bytes))
            continue;
        structures.Append(VObjectRef<VFoundation::VObject>(new FileStructure(MakeRelative(file), crc)));
        total += static_cast<int64_t>(bytes);
    }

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
    if (!SaveDescriptor(m_descriptorPath, root, m_cancel))
        return IsCancelled() ? Failure::kCancelled : Failure::kNotSaved;
    return Failure::kNone;
}
