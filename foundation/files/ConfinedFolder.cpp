#include "foundation/files/ConfinedFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace VFoundation {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The next folder below `parent`, made when missing and asked; a link in its place is refused
// (ELOOP).
int OpenFolder(int parent, const std::string& name, bool create)
{
    int fd = openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT || !create)
        return fd;
    if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
        return -1;
    return openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
}

} // namespace

ConfinedFolder::~ConfinedFolder() { Close(); }

void ConfinedFolder::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool ConfinedFolder::Open(const SString& base, const SString& relative, bool create)
{
    Close();
    int fd = open(base.IsEmpty() ? "." : base.c_str(), kFolderFlags);
    const std::string path = relative.Str();
    size_t start = 0;
    while (fd >= 0 && start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            close(fd);
            errno = EPERM;
            return false;
        }
        const int next = OpenFolder(fd, name, create);
        const int error = errno;
        close(fd);
        errno = error;
        fd = next;
    }
    m_fd = fd;
    return fd >= 0;
}

bool ConfinedFolder::Stat(const SString& name, struct stat& info) const
{
    return m_fd >= 0 && fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

int ConfinedFolder::OpenFile(const SString& name, int flags, mode_t mode) const
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    return openat(m_fd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool ConfinedFolder::Rename(const SString& from, const SString& to) const
{
    return m_fd >= 0 && renameat(m_fd, from.c_str(), m_fd, to.c_str()) == 0;
}

bool ConfinedFolder::Remove(const SString& name) const { return m_fd >= 0 && unlinkat(m_fd, name.c_str(), 0) == 0; }

bool IsPlainSingleFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink == 1; }

} // namespace VFoundation
