#include "foundation/system/PathWriters.h"

#include "foundation/files/MountedDrive.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace VFoundation {

namespace {

constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// File systems whose entries carry the owner and mode their mounting gives them all.
constexpr long kMsdosMagic = 0x4d44, kExfatMagic = 0x2011BAB0, kNtfsMagic = 0x5346544e, kNtfs3Magic = 0x7366746e;
constexpr long kFuseMagic = 0x65735546, kNfsMagic = 0x6969;

// A FUSE mount of a drive formatted for Windows: ntfs-3g and exfat-fuse mount a block device as
// "fuseblk", or name themselves as the type's subtype.
bool IsFuseWithoutModes(const std::string& type)
{
    return type == "fuseblk" || type == "fuse.ntfs-3g" || type == "fuse.lowntfs-3g" || type == "fuse.ntfs" ||
           type == "fuse.exfat" || type == "fuse.fuse-exfat";
}

OtherWriters UnreadableWriters()
{
    OtherWriters writers;
    writers.listed.kind = ListedWriter::Kind::kUnreadable;
    return writers;
}

std::string Joined(const std::string& folder, const char* name)
{
    std::string joined = folder;
    if (joined != "/")
        joined += '/';
    return joined += name;
}

bool IsAbsent(int error) { return error == ENODATA || error == ENOTSUP; }

// Whether `path` is `folder` or lies below it.
bool IsWithin(const std::string& path, const std::string& folder)
{
    return folder == "/" || (path.compare(0, folder.size(), folder) == 0 &&
                             (path.size() == folder.size() || path[folder.size()] == '/'));
}

// `path`, which lies within `folder`, from `folder` as the root: "/" for the folder itself.
std::string From(const std::string& path, const std::string& folder)
{
    const std::string rest = folder == "/" ? path : path.substr(folder.size());
    return rest.empty() ? std::string("/") : rest;
}

// `path` from `folder` as the root (From), as it lies in `folder`'s place `place`.
std::string Placed(const std::string& path, const std::string& folder, const std::string& place)
{
    const std::string rest = From(path, folder);
    return rest == "/" ? place : place == "/" ? rest : place + rest;
}

} // namespace

ListReading PathWriters::Reading(Access access)
{
    return {m_groups.User(), [this](gid_t group) { return m_groups.HasOthers(group); }, access};
}

PathWriters::Drive PathWriters::DriveOf(int fd, const struct stat& info)
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto known = m_drives.find(info.st_dev);
        if (known != m_drives.end())
            return known->second;
    }
    Drive drive;
    uint64_t reached = 0;
    std::vector<SMounting> mountings;
    const bool listed = FindMountingsOfFolder(fd, reached, mountings);
    struct statfs system {};
    if (fstatfs(fd, &system) == 0) {
        const long type = static_cast<long>(system.f_type);
        drive.nfs = type == kNfsMagic;
        drive.keepsNoModes = type == kMsdosMagic || type == kExfatMagic || type == kNtfsMagic || type == kNtfs3Magic;
        // Every mounting of a drive shows its type.
        SMountedDrive mounted;
        if (type == kFuseMagic && listed)
            drive.keepsNoModes = IsFuseWithoutModes(mountings.front().m_type);
        else if (type == kFuseMagic && FindMountedDriveOfFolder(fd, mounted))
            drive.keepsNoModes = IsFuseWithoutModes(mounted.m_type);
    }
    if (mountings.size() > 1)
        drive.mountings = std::move(mountings);
    const std::lock_guard<std::mutex> hold(m_lock);
    m_drives.emplace(info.st_dev, drive);
    return drive;
}

template <typename Read>
PathWriters::AccessList PathWriters::ReadList(const struct stat& info, const Drive& drive, mode_t groupBit, Read read)
{
    // A POSIX list lets nobody else in beyond the group bits, its mask; an NFSv4 list may,
    // whatever the mode, but only an NFS drive (or a reader put in place) gives one.
    const bool nfs4 = drive.nfs || HasAttributeReader();
    const bool posix = HasAttributeReader() || (!drive.keepsNoModes && (info.st_mode & groupBit) != 0);
    AccessList list;
    if (nfs4) {
        list.kind = AccessListKind::kNfs4;
        list.error = read("system.nfs4_acl", list.bytes);
    }
    if (IsAbsent(list.error) && posix) {
        list.kind = AccessListKind::kPosix;
        list.error = read("system.posix_acl_access", list.bytes);
    }
    if (IsAbsent(list.error))
        list.kind = AccessListKind::kNone;
    return list;
}

ListedWriter PathWriters::ListedIn(const AccessList& list, const struct stat& info, Access access)
{
    return list.kind == AccessListKind::kNfs4 ? Nfs4ListWriter(list.bytes, info, Reading(access))
                                              : PosixListWriter(list.bytes, info, Reading(access));
}

template <typename Read>
OtherWriters PathWriters::Judge(const Standing& at, const struct stat& info, const Drive& drive, Read read)
{
    OtherWriters writers;
    writers.owningGroup = info.st_gid;
    writers.drivesModes = drive.keepsNoModes;
    if (IsOther(info.st_uid))
        writers.owner = info.st_uid;
    if (!at.othersReach)
        return writers;
    const AccessList list = ReadList(info, drive, S_IWGRP, read);
    writers.list = list.kind;
    if (list.kind != AccessListKind::kNone)
        writers.listed = list.error != 0 ? UnreadableWriters().listed : ListedIn(list, info, Access::kWrite);
    writers.anyone = (info.st_mode & S_IWOTH) != 0;
    writers.group =
        (info.st_mode & S_IWGRP) != 0 && writers.list != AccessListKind::kPosix && m_groups.HasOthers(info.st_gid);
    return writers;
}

template <typename Read>
bool PathWriters::OthersMaySearch(const struct stat& info, const Drive& drive, Read read)
{
    if (IsOther(info.st_uid) || (info.st_mode & S_IXOTH) != 0)
        return true;
    const AccessList list = ReadList(info, drive, S_IXGRP, read);
    if (list.kind != AccessListKind::kNone) {
        if (list.error != 0)
            return true;
        const ListedWriter listed = ListedIn(list, info, Access::kSearch);
        // A POSIX list holds the owning group's entry itself; an NFSv4 one leaves it to the mode
        // where the mode shows it searching.
        if (listed.kind != ListedWriter::Kind::kNobody || list.kind == AccessListKind::kPosix)
            return listed.kind != ListedWriter::Kind::kNobody;
    }
    return (info.st_mode & S_IXGRP) != 0 && m_groups.HasOthers(info.st_gid);
}

Standing PathWriters::Inside(int folderFd)
{
    char link[PATH_MAX + 1];
    const std::string self = "/proc/self/fd/" + std::to_string(folderFd);
    const ssize_t length = readlink(self.c_str(), link, PATH_MAX);
    struct stat target {};
    if (length <= 0 || link[0] != '/' || fstat(folderFd, &target) != 0)
        return Unwalkable(folderFd, std::string());
    const std::string path(link, static_cast<size_t>(length));

    int current = open("/", kWalkFlags);
    struct stat rootInfo {};
    if (current < 0 || fstat(current, &rootInfo) != 0) {
        if (current >= 0)
            close(current);
        return Unwalkable(folderFd, path);
    }
    Standing standing;
    standing.path = "/";
    standing.device = rootInfo.st_dev;
    const Drive rootDrive = DriveOf(current, rootInfo);
    standing.drivesModes = rootDrive.keepsNoModes;
    const bool placed = PlaceOnDrive(standing, current, rootDrive);
    standing.othersReachPath =
        OthersMaySearch(rootInfo, rootDrive, [current](const char* attribute, std::string& bytes) {
            return ReadAccessList(current, attribute, bytes);
        });
    standing.othersReach =
        standing.othersReachPath || !placed || ReachedThroughAnother(standing, nullptr, rootInfo, rootDrive);
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        const int next = name.empty() ? -1 : openat(current, name.c_str(), kWalkFlags);
        if (next < 0) {
            close(current);
            return Unwalkable(folderFd, path);
        }
        standing = InsideChild(standing, current, name.c_str(), next);
        close(current);
        current = next;
    }
    struct stat reached {};
    const bool same =
        fstat(current, &reached) == 0 && reached.st_dev == target.st_dev && reached.st_ino == target.st_ino;
    close(current);
    return same ? standing : Unwalkable(folderFd, path);
}

Standing PathWriters::InsideChild(const Standing& parent, int parentFd, const char* name, int childFd)
{
    Standing standing;
    standing.path = Joined(parent.path, name);
    struct stat child {};
    if (fstat(childFd, &child) != 0)
        return Unwalkable(childFd, standing.path);
    const Drive drive = DriveOf(childFd, child);
    standing.drivesModes = drive.keepsNoModes;
    standing.device = child.st_dev;
    const bool placed = PlaceOnDrive(standing, childFd, drive);
    // A mount is reached by the path to its mount point alone; within one, by any way to its
    // folders. Where neither folder's drive is mounted more than once, another device is another
    // mount (or a subvolume of the same one, reached by that path alone all the same).
    const bool entered = standing.mounting != 0 || parent.mounting != 0 ? standing.mounting != parent.mounting
                                                                        : parent.device != child.st_dev;
    const bool searchable = (entered ? parent.othersReachPath : parent.othersReach) &&
                            OthersMaySearch(child, drive, [childFd](const char* attribute, std::string& bytes) {
                                return ReadAccessList(childFd, attribute, bytes);
                            });
    standing.othersReachPath = parent.othersReachPath && searchable;
    standing.othersReach = searchable || !placed || ReachedThroughAnother(standing, &parent, child, drive);
    standing.renamable = parent.renamable;
    if (!standing.renamable) {
        const OtherWriters renamers = MayReplace(parent, parentFd, child);
        struct stat holder {};
        if (renamers.Any())
            standing.renamable = RenamableName{standing.path, parent.path, renamers,
                                               fstat(parentFd, &holder) == 0 && holder.st_uid == User()};
    }
    return standing;
}

OtherWriters PathWriters::MayWrite(const Standing& at, int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return UnreadableWriters();
    return Judge(at, info, DriveOf(fd, info),
                 [fd](const char* attribute, std::string& bytes) { return ReadAccessList(fd, attribute, bytes); });
}

OtherWriters PathWriters::MayWrite(const Standing& at, int folderFd, const char* name, const struct stat& info)
{
    // An entry lies on its folder's drive, but for a mount point: another drive's root. A walk
    // knows its folder's device from its standing, and asks nothing more for each entry.
    struct stat folder {};
    folder.st_dev = at.device;
    if (at.device == 0 && fstat(folderFd, &folder) != 0)
        return UnreadableWriters();
    if (folder.st_dev != info.st_dev) {
        const int fd = openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return UnreadableWriters();
        const OtherWriters writers = MayWrite(at, fd);
        close(fd);
        return writers;
    }
    return Judge(at, info, DriveOf(folderFd, info), [folderFd, name](const char* attribute, std::string& bytes) {
        return ReadAccessList(folderFd, name, attribute, bytes);
    });
}

OtherWriters PathWriters::MayReplace(const Standing& at, int folderFd, const struct stat& entry)
{
    const OtherWriters writers = MayWrite(at, folderFd);
    struct stat folder {};
    if (!writers.Any() || writers.list == AccessListKind::kNfs4 || fstat(folderFd, &folder) != 0)
        return writers;
    const bool keptBySticky = (folder.st_mode & S_ISVTX) != 0 && !IsOther(entry.st_uid) && !IsOther(folder.st_uid);
    return keptBySticky ? OtherWriters{} : writers;
}

bool PathWriters::PlaceOnDrive(Standing& standing, int fd, const Drive& drive)
{
    if (drive.mountings.empty())
        return true;
    struct statx place {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &place) != 0 || !(place.stx_mask & STATX_MNT_ID))
        return false;
    standing.mounting = place.stx_mnt_id;
    for (const SMounting& mounting : drive.mountings) {
        // A path that does not lead through the mount point does not tell where the folder lies.
        if (mounting.m_id == standing.mounting && IsWithin(standing.path, mounting.m_mountPoint)) {
            standing.onDrive = Placed(standing.path, mounting.m_mountPoint, mounting.m_root);
            return true;
        }
    }
    return false;
}

bool PathWriters::ReachedThroughAnother(const Standing& standing, const Standing* parent, const struct stat& info,
                                        const Drive& drive)
{
    // Within the mounting its parent was judged through, the parent's standing holds every way to
    // the folders above: only a mounting of the folder itself is another way in.
    const bool enteredHere = !parent || parent->mounting != standing.mounting || parent->onDrive.empty();
    for (const SMounting& other : drive.mountings) {
        const bool shown = enteredHere ? IsWithin(standing.onDrive, other.m_root) : standing.onDrive == other.m_root;
        if (other.m_id != standing.mounting && shown &&
            OthersReachByPath(Placed(standing.onDrive, other.m_root, other.m_mountPoint), other.m_id, info))
            return true;
    }
    return false;
}

bool PathWriters::OthersReachByPath(const std::string& path, uint64_t mounting, const struct stat& folder)
{
    const std::string key = std::to_string(mounting) + ":" + path;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto known = m_pathsReached.find(key);
        if (known != m_pathsReached.end())
            return known->second;
    }
    const bool reached = WalkOthersReach(path, mounting, folder);
    const std::lock_guard<std::mutex> hold(m_lock);
    m_pathsReached.emplace(key, reached);
    return reached;
}

bool PathWriters::WalkOthersReach(const std::string& path, uint64_t mounting, const struct stat& folder)
{
    int current = open("/", kWalkFlags);
    size_t start = 1;
    for (;;) {
        struct stat info {};
        if (current < 0 || fstat(current, &info) != 0)
            break;
        const bool searched = OthersMaySearch(info, DriveOf(current, info), [current](const char* a, std::string& b) {
            return ReadAccessList(current, a, b);
        });
        if (!searched) {
            close(current);
            return false;
        }
        if (start >= path.size()) {
            // The way leads to the folder itself, unless another drive mounted on it since hides it there.
            struct statx end {};
            const bool hidden = statx(current, "", AT_EMPTY_PATH, STATX_MNT_ID, &end) == 0 &&
                                (end.stx_mask & STATX_MNT_ID) && end.stx_mnt_id != mounting;
            close(current);
            return !hidden || (info.st_dev == folder.st_dev && info.st_ino == folder.st_ino);
        }
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        const int next = name.empty() ? dup(current) : openat(current, name.c_str(), kWalkFlags);
        close(current);
        current = next;
    }
    // Where the user cannot follow the way, others who may search as far as it goes may go further.
    if (current >= 0)
        close(current);
    return true;
}

Standing PathWriters::Unwalkable(int folderFd, std::string path)
{
    Standing standing;
    struct stat info {};
    if (fstat(folderFd, &info) == 0) {
        standing.drivesModes = DriveOf(folderFd, info).keepsNoModes;
        standing.device = info.st_dev;
    }
    standing.renamable = RenamableName{path, std::string(), UnreadableWriters(), false};
    standing.path = std::move(path);
    return standing;
}

} // namespace VFoundation
