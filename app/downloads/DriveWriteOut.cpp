#include "app/downloads/DriveWriteOut.h"

#include "foundation/files/ConfinedFolder.h"

#include <atomic>
#include <cerrno>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

using VFoundation::ConfinedFolder;
using VFoundation::SString;

namespace {

// Asked before each step of a write-out.
bool StopBefore(const DriveWriteOut::Stop& stop) { return stop && stop(); }

// What a sync on the drive reaches, which decides how it is written out (DriveWriteOut's comment).
enum class DriveSyncs { kOfTheDriveReachTheDevice, kOfAnyFileFlushTheWholeDevice, kUnknown };

// ntfs3, the kernel's NTFS driver that writes, is not in the system's headers: its number says
// "ntfs". The older driver ("NTFS") is left unknown: its sync of a file writes the drive's buffers
// out and flushes no device cache, so nothing is known to reach the device there.
constexpr long kNtfs3Magic = 0x7366746e;

DriveSyncs SyncsOf(const struct statfs& drive, const struct stat& folder)
{
    switch (drive.f_type) {
    // ext2 and ext3 are ext4's too, with or without a journal: the sync of the drive writes out
    // every file's data and every folder's names and then flushes the device's cache.
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC: return DriveSyncs::kOfTheDriveReachTheDevice;
    // The kernel's drivers: their sync of the drive writes every file and name to the device but
    // flushes none of the device's cache, while the sync of a file or folder writes what the drive
    // holds of it (FAT's table, exFAT's whole device) and then flushes the whole device.
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case kNtfs3Magic: return DriveSyncs::kOfAnyFileFlushTheWholeDevice;
    // A FUSE program serving a block device (fuseblk: exfat-fuse and ntfs-3g, as a desktop mounts
    // a stick) gets the drive's sync as pages to write only, and flushes its whole device at any
    // file's sync. A FUSE drive on no device (its number is an anonymous one, major 0) may be
    // served from anywhere, a network included: nothing is known of what its syncs reach.
    case FUSE_SUPER_MAGIC:
        return major(folder.st_dev) != 0 ? DriveSyncs::kOfAnyFileFlushTheWholeDevice : DriveSyncs::kUnknown;
    // A network drive (NFS, SMB) commits what each file's own sync asks, and any other is unknown.
    default: return DriveSyncs::kUnknown;
    }
}

const DriveWriteOut::SyncCalls kSystemSyncCalls = {fdatasync, fsync, syncfs};
std::atomic<const DriveWriteOut::SyncCalls*> g_syncCalls{&kSystemSyncCalls};

const DriveWriteOut::SyncCalls& Calls() { return *g_syncCalls.load(); }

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
    const int error = Calls().syncFileData(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// Writes out the names the folder holds. A file system with no sync of a folder (EINVAL) keeps no
// folder of its own to write out: its names went with its files' syncs.
int WriteOutNamesOf(const ConfinedFolder& folder)
{
    if (Calls().syncFolder(folder.GetDescriptor()) == 0 || errno == EINVAL)
        return 0;
    return errno;
}

} // namespace

DriveWriteOut::DriveWriteOut(SString location) : m_location(std::move(location)) {}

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

void DriveWriteOut::SetSyncCalls(const SyncCalls* calls) { g_syncCalls.store(calls ? calls : &kSystemSyncCalls); }

int DriveWriteOut::Run(const Stop& stop) const
{
    ConfinedFolder location;
    if (!location.Open(m_location, SString(), false))
        return ErrnoOr(ENOENT);
    struct statfs drive {};
    struct stat folder {};
    if (fstatfs(location.GetDescriptor(), &drive) != 0 || fstat(location.GetDescriptor(), &folder) != 0)
        return errno;
    switch (SyncsOf(drive, folder)) {
    case DriveSyncs::kOfTheDriveReachTheDevice:
        if (m_fileCount <= kMostFilesOneByOne)
            return RunFileByFile(stop);
        if (StopBefore(stop))
            return ECANCELED;
        if (Calls().syncDrive(location.GetDescriptor()) != 0)
            return errno;
        // ext4 without a journal flushes the device's cache in the middle of its sync, and writes its
        // folders' and files' records after that flush, waiting only until the device has taken them:
        // a pulled stick loses them from its cache. The sync of one folder flushes the cache again,
        // and costs nothing more where the drive's sync left nothing behind.
        return WriteOutNamesOf(location);
    case DriveSyncs::kOfAnyFileFlushTheWholeDevice: return RunByOneDeviceFlush(location, stop);
    case DriveSyncs::kUnknown: break;
    }
    return RunFileByFile(stop);
}

int DriveWriteOut::RunByOneDeviceFlush(const ConfinedFolder& location, const Stop& stop) const
{
    // Every file's data and every folder's names handed to the driver (or FUSE program) first:
    // the one flush that follows then carries them all to the device.
    if (StopBefore(stop))
        return ECANCELED;
    if (Calls().syncDrive(location.GetDescriptor()) != 0)
        return errno;
    // A file's sync, which every driver and program of these drives answers, where there is one;
    // a folder's sync may be answered as done by a FUSE program that has none (the kernel then
    // takes it for done too), so it is asked only where no file is.
    for (const auto& [below, names] : m_folders) {
        if (names.empty())
            continue;
        ConfinedFolder folder;
        if (!folder.Open(m_location, SString(below), false))
            return ErrnoOr(ENOENT);
        return WriteOutFileIn(folder, names.front());
    }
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
            if (StopBefore(stop))
                return ECANCELED;
            if (const int error = WriteOutFileIn(folder, name); error != 0)
                return error;
        }
        if (StopBefore(stop))
            return ECANCELED;
        if (const int error = WriteOutNamesOf(folder); error != 0)
            return error;
    }
    return 0;
}
