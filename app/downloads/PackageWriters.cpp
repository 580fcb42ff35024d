#include "app/downloads/PackageWriters.h"

#include "foundation/files/ConfinedFolder.h"
#include "foundation/files/MountedDrive.h"

#include <cerrno>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using InstallerRule::PackagePart;
using VFoundation::OtherWriters;
using VFoundation::SString;
using VFoundation::Standing;

namespace {

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Folders nested deeper than this below a package folder are not walked: its refusal says so.
constexpr size_t kMostDepth = 64;

// What cannot be asked who may write it counts as written by others.
OtherWriters Unreadable()
{
    OtherWriters writers;
    writers.listed.kind = VFoundation::ListedWriter::Kind::kUnreadable;
    return writers;
}

// The folders of a walk, open from the package folder down to the one being read, each with its
// path and standing, closed however the walk ends.
class OpenFolders {
public:
    OpenFolders() = default;
    ~OpenFolders()
    {
        while (!m_levels.empty())
            Leave();
    }
    OpenFolders(const OpenFolders&) = delete;
    OpenFolders& operator=(const OpenFolders&) = delete;

    // Takes the folder's descriptor; false (and it is closed) when it cannot be read.
    bool Enter(int fd, SString path, Standing standing = {})
    {
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return false;
        }
        m_levels.push_back({dir, std::move(path), std::move(standing)});
        return true;
    }
    void Leave()
    {
        closedir(m_levels.back().dir);
        m_levels.pop_back();
    }
    bool Empty() const { return m_levels.empty(); }
    size_t Depth() const { return m_levels.size(); }
    DIR* Innermost() const { return m_levels.back().dir; }
    const SString& InnermostPath() const { return m_levels.back().path; }
    const Standing& InnermostStanding() const { return m_levels.back().standing; }

private:
    struct Level {
        DIR* dir;
        SString path;
        Standing standing;
    };
    std::vector<Level> m_levels;
};

// Whether the user may remove every entry of the open folder `fd` (described by `info`): a folder
// holding any must let the user change it, and, with its sticky bit, be the user's or hold only
// the user's entries.
bool MayEmpty(DIR* folder, const struct stat& info)
{
    const int fd = dirfd(folder);
    const bool mayChange = faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
    const bool keepsOthers = (info.st_mode & S_ISVTX) != 0 && info.st_uid != geteuid();
    while (const dirent* entry = readdir(folder)) {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        struct stat held {};
        if (!mayChange || fstatat(fd, entry->d_name, &held, AT_SYMLINK_NOFOLLOW) != 0 ||
            (keepsOthers && held.st_uid != geteuid()))
            return false;
    }
    rewinddir(folder);
    return true;
}

bool ShowsItsMountingsModes(const VFoundation::SMountedDrive& drive)
{
    struct stat source {};
    return drive.m_type == "fuse" && stat(drive.m_source.c_str(), &source) == 0 && S_ISREG(source.st_mode);
}

} // namespace

SString DriveMountPoint(int fd)
{
    VFoundation::SMountedDrive drive;
    return VFoundation::FindMountedDriveOfFolder(fd, drive) ? SString(drive.m_mountPoint) : SString();
}

bool ShowsItsMountingsModes(int fd)
{
    VFoundation::SMountedDrive drive;
    return VFoundation::FindMountedDriveOfFolder(fd, drive) && ShowsItsMountingsModes(drive);
}

SString DriveWithoutModes(int fd, OtherWriters& writers)
{
    VFoundation::SMountedDrive drive;
    if (!writers.Any() || !VFoundation::FindMountedDriveOfFolder(fd, drive))
        return SString();
    writers.drivesModes = writers.drivesModes || ShowsItsMountingsModes(drive);
    return writers.drivesModes ? SString(drive.m_mountPoint) : SString();
}

PackageWriters::PackageWriters(VFoundation::PathWriters& writers, const SString& location, const std::string& below,
                               bool madeByTheDownload, const std::atomic<bool>* stop)
    : m_writers(writers),
      m_stop(stop),
      m_location(location),
      m_below(below),
      m_madeByTheDownload(madeByTheDownload),
      m_path(location.WithPathComponent(SString(below)))
{}

bool PackageWriters::Stopping()
{
    m_stopped = m_stopped || (m_stop && m_stop->load(std::memory_order_relaxed));
    return m_stopped;
}

bool PackageWriters::JudgeFolder(PackagePart part, const Standing& parent, int folderFd, const SString& path)
{
    const OtherWriters writers = m_writers.MayWrite(parent, folderFd);
    return !writers.Any() || Refuse(part, path, writers, folderFd);
}

bool PackageWriters::JudgeNames(const Standing& package, bool heldByLocation, int driveFd)
{
    if (!package.renamable)
        return true;
    m_renamable = package.renamable;
    m_heldByLocation = heldByLocation;
    // Named as the user knows them: the location as it is set, and its folder there.
    if (heldByLocation) {
        m_renamable->holder = m_location.Str();
        m_renamable->path = m_location.WithPathComponent(SString(m_below.substr(0, m_below.find('/')))).Str();
    }
    if (package.renamable->renamers.drivesModes)
        m_renamableDrive = DriveMountPoint(driveFd);
    return false;
}

bool PackageWriters::JudgeInstaller(const Standing& folder, int installerFd)
{
    const OtherWriters writers = m_writers.MayWrite(folder, installerFd);
    return !writers.Any() || Refuse(PackagePart::kInstaller, SString(), writers, installerFd);
}

bool PackageWriters::JudgeContents(int packageFd, const Standing& standing, const struct stat& installer)
{
    OpenFolders folders;
    const int top = openat(packageFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0 || !folders.Enter(top, m_path, standing))
        return Refuse(PackagePart::kPackageFolder, m_path, Unreadable(), packageFd);
    while (!folders.Empty()) {
        if (Stopping())
            return false;
        errno = 0;
        const dirent* entry = readdir(folders.Innermost());
        if (!entry) {
            if (errno != 0)
                return Refuse(PackagePart::kFolder, folders.InnermostPath(), Unreadable(), dirfd(folders.Innermost()));
            folders.Leave();
            continue;
        }
        if (IsDotOrDotDot(entry->d_name))
            continue;
        const int parent = dirfd(folders.Innermost());
        struct stat info {};
        if (fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) // gone since it was listed
                continue;
            return Refuse(PackagePart::kOther, folders.InnermostPath().WithPathComponent(SString(entry->d_name)),
                          Unreadable(), parent);
        }
        if (!JudgeEntry(folders.InnermostStanding(), parent, entry->d_name, folders.InnermostPath(), info))
            return false;
        if (S_ISREG(info.st_mode) && info.st_dev == installer.st_dev && info.st_ino == installer.st_ino)
            m_installerMet = true;
        if (!S_ISDIR(info.st_mode))
            continue;
        if (folders.Depth() >= kMostDepth) {
            m_tooDeep = true;
            return false;
        }
        // The folder judged is the one gone into: one put in its place since is not walked.
        const int fd = openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            if (BlocksNothing(folders.InnermostStanding(), parent, entry->d_name, info))
                continue;
            return Unopenable(folders.InnermostPath().WithPathComponent(SString(entry->d_name)), info);
        }
        struct stat opened {};
        if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
            if (fd >= 0)
                close(fd);
            m_changed = true;
            return false;
        }
        const SString path = folders.InnermostPath().WithPathComponent(SString(entry->d_name));
        Standing inside = m_writers.InsideChild(folders.InnermostStanding(), parent, entry->d_name, fd);
        if (!folders.Enter(fd, path, std::move(inside)))
            return Refuse(PackagePart::kFolder, path, Unreadable(), parent);
    }
    return m_installerMet;
}

bool PackageWriters::BlocksNothing(const Standing& at, int parent, const char* name, const struct stat& info)
{
    // Its own name and modes were judged as it was met: nobody else may write it. Where nobody
    // else may search into it either, nothing in it is theirs to change, nor anyone's but the
    // superuser's to let the user into: the installer, which runs as the user, reaches nothing in
    // it, now or later. The user's own folder is the user's to open, and its installer's too.
    if (info.st_uid != 0)
        return false;
    const int fd = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat reached {};
    const bool same = fstat(fd, &reached) == 0 && reached.st_dev == info.st_dev && reached.st_ino == info.st_ino;
    const bool othersReach = !same || m_writers.InsideChild(at, parent, name, fd).othersReach;
    close(fd);
    return !othersReach;
}

bool PackageWriters::Unopenable(const SString& path, const struct stat& info)
{
    if (!m_found && !m_unopenable)
        m_unopenable = Unopened{path, info.st_uid};
    return false;
}

bool PackageWriters::JudgeEntry(const Standing& at, int parent, const char* name, const SString& folderPath,
                                const struct stat& info)
{
    // A link, a socket or a device is reached through by whoever opens it: its owner decides what
    // it stands for, whatever its own mode says (a link's says nothing).
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        if (!m_writers.IsOther(info.st_uid))
            return true;
        OtherWriters writers;
        writers.owner = info.st_uid;
        return Refuse(PackagePart::kOther, folderPath.WithPathComponent(SString(name)), writers, parent);
    }
    const OtherWriters writers = m_writers.MayWrite(at, parent, name, info);
    if (!writers.Any())
        return true;
    const PackagePart part = S_ISDIR(info.st_mode)   ? PackagePart::kFolder
                             : S_ISREG(info.st_mode) ? PackagePart::kFile
                                                     : PackagePart::kOther;
    return Refuse(part, folderPath.WithPathComponent(SString(name)), writers, parent);
}

bool PackageWriters::Refuse(PackagePart part, const SString& path, const OtherWriters& writers, int fd)
{
    if (!m_found) {
        OtherWriters found = writers;
        const SString drive = DriveWithoutModes(fd, found);
        m_found = Found{part, path, found, drive};
    }
    return false;
}

bool PackageWriters::UserMayRemoveFrom(int folderFd, const struct stat& folder, uid_t owner)
{
    const uid_t user = geteuid();
    const bool keptBySticky = (folder.st_mode & S_ISVTX) != 0 && user != 0 && owner != user && folder.st_uid != user;
    return !keptBySticky && faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool PackageWriters::UserMayRemoveWhole(const SString& location, const std::string& below)
{
    VFoundation::ConfinedFolder package;
    const SString path = location.WithPathComponent(SString(below));
    if (!package.Open(location, SString(below), false))
        return false;
    OpenFolders folders;
    // Each folder is judged as it is entered, then listed again for the folders in it.
    const auto enter = [&](int fd) {
        struct stat info {};
        return folders.Enter(fd, path) && fstat(dirfd(folders.Innermost()), &info) == 0 &&
               MayEmpty(folders.Innermost(), info);
    };
    if (!enter(openat(package.GetDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)))
        return false;
    while (!folders.Empty()) {
        const dirent* entry = readdir(folders.Innermost());
        if (!entry) {
            folders.Leave();
            continue;
        }
        struct stat held {};
        const int parent = dirfd(folders.Innermost());
        if (IsDotOrDotDot(entry->d_name) || fstatat(parent, entry->d_name, &held, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(held.st_mode))
            continue;
        if (folders.Depth() >= kMostDepth ||
            !enter(openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))
            return false;
    }
    return true;
}

std::string PackageWriters::Refusal(bool document) const
{
    if (m_found) {
        // Removed, the package folder is made anew by the download, the user's alone: where the
        // download made it and the user may remove all of it. The package folder refused itself
        // must be the user's; anything below it is so once the package folder passed. On a drive
        // that keeps no modes, the download would make the same folder again: nothing is to be
        // removed there.
        const bool packageFolderIsUsers =
            m_madeByTheDownload && !m_found->writers.drivesModes &&
            (m_found->part == PackagePart::kPackageFolder ? !m_found->writers.owner : true) &&
            UserMayRemoveWhole(m_location, m_below);
        return InstallerRule::PackageRefusal(m_found->part, m_found->path, m_found->writers, m_path,
                                             packageFolderIsUsers, m_found->drive, document);
    }
    if (m_renamable)
        return InstallerRule::RenamableRefusal(*m_renamable, m_location, m_heldByLocation, m_renamableDrive, document);
    if (m_unopenable)
        return InstallerRule::UnopenableFolder(m_unopenable->path, m_unopenable->owner);
    if (m_tooDeep)
        return "its package folder holds folders nested too deep to be checked";
    if (m_changed)
        return "its package changed while it was being checked";
    if (m_stopped)
        return "the application was quitting while it was being checked";
    return "it was moved while it was being checked";
}
