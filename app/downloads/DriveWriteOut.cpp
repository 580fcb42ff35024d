#include "app/downloads/DriveWriteOut.h"

#include "foundation/files/ConfinedFolder.h"

#include <atomic>
#include <cerrno>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

using VFoundation::ConfinedFolder;
using VFoundation::SString;

namespace {

std::atomic<DriveWriteOut::Hook> g_hook{nullptr};

// Asked before each step of a write-out, with what the step writes out.
bool StopBefore(const std::string& pathBelowLocation, const DriveWriteOut::Stop& stop)
{
    if (const DriveWriteOut::Hook hook = g_hook.load())
        hook(pathBelowLocation);
    return stop && stop();
}

std::string PathOf(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// The file systems whose sync of the whole drive writes out every file's data and every folder's
// names and then flushes the device's cache (ext2 and ext3 are ext4's too, with or without a
// journal). Any other may stop short of the device: FUSE drives (exFAT, NTFS, bindfs) hand the
// pages to their program only, FAT and the kernel's exFAT and NTFS flush no device cache at a
// sync of the drive, and a network drive (NFS, SMB) commits what each file's own sync asks.
bool SyncOfTheDriveReachesTheDevice(long fileSystemType)
{
    switch (fileSystemType) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC: return true;
    default: return false;
    }
}

// The folder holding `path` below the location ("" for the location itself), and its name there.
std::pair<std::string, std::string> SplitFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

// Writes out the data of the file `name` of the folder: the bytes and what finds them (its
// length, where they lie), not its times.
int WriteOutFileIn(const ConfinedFolder& folder, const std::string& name)
{
    struct stat info {};
    errno = 0;
    const int fd = folder.OpenPlainFileToRead(SString(name), info);
    if (fd < 0)
        return ErrnoOr(ENOENT);
    const int error = fdatasync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// Writes out the names the folder holds. A file system with no sync of a folder (EINVAL) keeps no
// folder of its own to write out: its names went with its files' syncs.
int WriteOutNamesOf(const ConfinedFolder& folder)
{
    if (fsync(folder.GetDescriptor()) == 0 || errno == EINVAL)
        return 0;
    return errno;
}

} // namespace

DriveWriteOut::DriveWriteOut(SString location) : m_location(std::move(location)) {}

void DriveWriteOut::SetHook(Hook hook) { g_hook.store(hook); }

void DriveWriteOut::AddFile(const std::string& pathBelowLocation)
{
    auto [folder, name] = SplitFolder(pathBelowLocation);
    AddFolder(folder);
    m_folders[folder].push_back(std::move(name));
    ++m_fileCount;
}

void DriveWriteOut::AddFolder(const std::string& pathBelowLocation)
{
    // Each folder made on the way is named in the one above it, up to the location.
    for (std::string folder = pathBelowLocation;; folder = SplitFolder(folder).first) {
        m_folders.try_emplace(folder);
        if (folder.empty())
            break;
    }
}

int DriveWriteOut::Run(const Stop& stop) const
{
    ConfinedFolder location;
    if (!location.Open(m_location, SString(), false))
        return ErrnoOr(ENOENT);
    struct statfs drive {};
    if (fstatfs(location.GetDescriptor(), &drive) != 0)
        return errno;
    if (!SyncOfTheDriveReachesTheDevice(drive.f_type) || m_fileCount <= kMostFilesOneByOne)
        return RunFileByFile(stop);
    if (StopBefore("", stop))
        return ECANCELED;
    if (syncfs(location.GetDescriptor()) != 0)
        return errno;
    // ext4 without a journal flushes the device's cache in the middle of its sync, and writes its
    // folders' and files' records after that flush, waiting only until the device has taken them:
    // a pulled stick loses them from its cache. The sync of one folder flushes the cache again, and
    // costs nothing more where the drive's sync left nothing behind.
    return WriteOutNamesOf(location);
}

int DriveWriteOut::RunFileByFile(const Stop& stop) const
{
    // Each folder reached as every write is, from the location one name at a time, never through
    // a link; its files' data first, then its names.
    for (const auto& [below, names] : m_folders) {
        ConfinedFolder folder;
        if (!folder.Open(m_location, SString(below), false))
            return ErrnoOr(ENOENT);
        for (const std::string& name : names) {
            if (StopBefore(PathOf(below, name), stop))
                return ECANCELED;
            if (const int error = WriteOutFileIn(folder, name); error != 0)
                return error;
        }
        if (StopBefore(below, stop))
            return ECANCELED;
        if (const int error = WriteOutNamesOf(folder); error != 0)
            return error;
    }
    return 0;
}
