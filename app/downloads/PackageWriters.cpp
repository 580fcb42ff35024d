#include "app/downloads/PackageWriters.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using InstallerRule::PackagePart;
using VFoundation::OtherWriters;
using VFoundation::SString;

namespace {

// Folders nested deeper than this below a package folder are not walked: its refusal says so.
constexpr size_t kMostDepth = 64;

// What cannot be asked who may write it counts as written by others.
OtherWriters Unreadable()
{
    OtherWriters writers;
    writers.listed.kind = VFoundation::ListedWriter::Kind::kUnreadable;
    return writers;
}

OtherWriters WritersOf(int fd) { return fd >= 0 ? VFoundation::WhoElseMayWrite(fd) : Unreadable(); }

// The folders of a walk, open from the package folder down to the one being read, closed however
// the walk ends.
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
    bool Enter(int fd, SString path)
    {
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return false;
        }
        m_levels.push_back({dir, std::move(path)});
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

private:
    struct Level {
        DIR* dir;
        SString path;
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
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat held {};
        if (!mayChange || fstatat(fd, entry->d_name, &held, AT_SYMLINK_NOFOLLOW) != 0 ||
            (keepsOthers && held.st_uid != geteuid()))
            return false;
    }
    rewinddir(folder);
    return true;
}

} // namespace

bool PackageWriters::Open(const SString& location, const std::string& below)
{
    m_found.reset();
    m_tooDeep = false;
    m_installerMet = false;
    m_location = location;
    m_below = below;
    m_path = location.WithPathComponent(SString(below));
    const bool opened =
        m_folder.Open(location, SString(below), false,
                      VFoundation::UsersAloneFoldersOnly([&](const std::string& path, const OtherWriters& writers) {
                          Refuse(path == below ? PackagePart::kPackageFolder : PackagePart::kFolderOnTheWay,
                                 location.WithPathComponent(SString(path)), writers);
                      }));
    m_openError = opened ? 0 : errno;
    return opened;
}

bool PackageWriters::JudgeContents(const struct stat& installer)
{
    OpenFolders folders;
    const int top = openat(m_folder.GetDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0 || !folders.Enter(top, m_path))
        return Refuse(PackagePart::kPackageFolder, m_path, Unreadable());
    while (!folders.Empty()) {
        errno = 0;
        const dirent* entry = readdir(folders.Innermost());
        if (!entry) {
            if (errno != 0)
                return Refuse(PackagePart::kFolder, folders.InnermostPath(), Unreadable());
            folders.Leave();
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const SString path = folders.InnermostPath().WithPathComponent(SString(entry->d_name));
        int folderFd = -1;
        if (!JudgeEntry(dirfd(folders.Innermost()), entry->d_name, path, installer, folderFd))
            return false;
        if (folderFd < 0)
            continue;
        if (folders.Depth() >= kMostDepth) {
            close(folderFd);
            m_tooDeep = true;
            return false;
        }
        if (!folders.Enter(folderFd, path))
            return Refuse(PackagePart::kFolder, path, Unreadable());
    }
    return m_installerMet;
}

bool PackageWriters::JudgeEntry(int parent, const char* name, const SString& path, const struct stat& installer,
                                int& folderFd)
{
    struct stat info {};
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || Refuse(PackagePart::kOther, path, Unreadable()); // gone since it was listed
    if (S_ISDIR(info.st_mode)) {
        const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const OtherWriters writers = WritersOf(fd);
        if (!writers.Any()) {
            folderFd = fd;
            return true;
        }
        if (fd >= 0)
            close(fd);
        return Refuse(PackagePart::kFolder, path, writers);
    }
    // A link, a pipe or a device is read through by whoever opens it: its owner decides what it
    // stands for.
    if (!S_ISREG(info.st_mode)) {
        if (info.st_uid == geteuid())
            return true;
        OtherWriters writers;
        writers.owner = info.st_uid;
        return Refuse(PackagePart::kOther, path, writers);
    }
    const int fd = openat(parent, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    const OtherWriters writers = WritersOf(fd);
    struct stat opened {};
    if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == installer.st_dev && opened.st_ino == installer.st_ino)
        m_installerMet = true;
    if (fd >= 0)
        close(fd);
    return !writers.Any() || Refuse(PackagePart::kFile, path, writers);
}

bool PackageWriters::Refuse(PackagePart part, const SString& path, const OtherWriters& writers)
{
    if (!m_found)
        m_found = Found{part, path, writers};
    return false;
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
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            fstatat(parent, entry->d_name, &held, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(held.st_mode))
            continue;
        if (folders.Depth() >= kMostDepth ||
            !enter(openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))
            return false;
    }
    return true;
}

std::string PackageWriters::Refusal() const
{
    if (m_found) {
        // Removed, the package folder is made anew by the download, the user's alone: where the
        // user may remove all of it. The package folder refused itself must be the user's; anything
        // below it is so once the package folder passed.
        const bool packageFolderIsUsers =
            (m_found->part == PackagePart::kPackageFolder ? !m_found->writers.owner : true) && UserMayRemoveWhole();
        return InstallerRule::PackageRefusal(m_found->part, m_found->path, m_found->writers, m_path,
                                             packageFolderIsUsers);
    }
    if (m_tooDeep)
        return "its package folder holds folders nested too deep to be checked";
    if (m_openError != 0)
        return m_openError == ENOENT ? "its package folder is missing"
                                     : "a folder on its way is a link or not a folder";
    return "it was moved while it was being checked";
}

std::string PackageWriters::InstallerRefusal(const OtherWriters& writers) const
{
    return InstallerRule::PackageRefusal(PackagePart::kInstaller, SString(), writers, m_path, UserMayRemoveWhole());
}
