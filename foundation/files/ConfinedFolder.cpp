/*
 * Opens a folder below a base by walking the relative path one component at a time, then works on
 * entries through the open descriptor instead of a full path. Open must succeed first; without a
 * descriptor the other operations fail. WriteFile fills a temporary file in the same folder and
 * renames it over the target, so readers find either the old content or the complete new one. Open
 * and WriteFile save errno across their clean-up calls, so the caller sees the first cause.
 */
#include "foundation/files/ConfinedFolder.h"

#include "foundation/files/FileWriting.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <unistd.h>

namespace VFoundation {

namespace {

// O_DIRECTORY makes the open fail on anything but a folder; O_CLOEXEC keeps the descriptor out of
// programs started by exec.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The next folder below `parent`, made when missing and asked (`made` then set); a link in its
// place is refused (ELOOP).
int OpenFolder(int parent, const std::string& name, bool create, bool& made)
{
    made = false;
    int fd = openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT || !create)
        return fd;
    // EEXIST means another process or thread made the entry first: made stays false and the entry
    // is opened like an existing one.
    if (mkdirat(parent, name.c_str(), kUsersAloneFolderMode) == 0)
        made = true;
    else if (errno != EEXIST)
        return -1;
    return openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
}

// A name of the folder itself: one component, not "." or "..".
bool IsSingleEntry(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Why an entry in the way of a new file cannot be replaced, or 0 when it can (there is none, or
// it is a regular file).
int EntryInTheWay(const ConfinedFolder& folder, const SString& name)
{
    // A failed Stat counts as no entry. Stat does not follow links, so a link shows up as itself
    // below.
    struct stat info;
    if (!folder.Stat(name, info) || S_ISREG(info.st_mode))
        return 0;
    if (S_ISLNK(info.st_mode))
        return ELOOP;
    return S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
}

} // namespace

ConfinedFolder::~ConfinedFolder() { Close(); }

void ConfinedFolder::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

// The caller now owns the descriptor and must close it; the destructor no longer will.
int ConfinedFolder::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// The judge sees each opened component and returns 0 to go on or an errno value to refuse. For
// "a/b" it is called with the path "a", then "a/b". Folders made before a failure stay.
bool ConfinedFolder::Open(const SString& base, const SString& relative, bool create, const FolderJudge& judge)
{
    Close();
    // Only the base may be reached through a link, as O_NOFOLLOW is missing here.
    int fd = open(base.IsEmpty() ? "." : base.c_str(), kFolderFlags);
    const std::string path = relative.Str();
    size_t start = 0;
    while (fd >= 0 && start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        // Skipping empty names makes "/a" and "a//" mean the same as "a".
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            close(fd);
            errno = EPERM;
            return false;
        }
        bool made = false;
        int next = OpenFolder(fd, name, create, made);
        // Saved because the judge and close may change errno.
        int error = errno;
        if (next >= 0 && judge) {
            const std::string below = path.substr(0, end);
            error = judge({fd, next, below, name.c_str(), made});
            if (error != 0) {
                close(next);
                next = -1;
            }
        }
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

int ConfinedFolder::OpenPlainFileToRead(const SString& name, struct stat& info) const
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = OpenFile(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Tests the open descriptor, not the name, so the file judged is the file read.
    if (fstat(fd, &info) != 0 || !IsPlainSingleFile(info)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool ConfinedFolder::Rename(const SString& from, const SString& to) const
{
    return m_fd >= 0 && renameat(m_fd, from.c_str(), m_fd, to.c_str()) == 0;
}

bool ConfinedFolder::RenameNoReplace(const SString& from, const SString& to) const
{
    if (m_fd < 0)
        return false;
    // Here the kernel tests and renames in one step.
    if (renameat2(m_fd, from.c_str(), m_fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: looked at first, then renamed.
    struct stat info;
    if (Stat(to, info)) {
        errno = EEXIST;
        return false;
    }
    return Rename(from, to);
}

bool ConfinedFolder::Remove(const SString& name) const { return m_fd >= 0 && unlinkat(m_fd, name.c_str(), 0) == 0; }

bool ConfinedFolder::WriteFile(const SString& name, const void* bytes, size_t size) const
{
    if (!IsSingleEntry(name.Str())) {
        errno = EINVAL;
        return false;
    }
    if (name.Length() > NAME_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (const int refusal = EntryInTheWay(*this, name)) {
        errno = refusal;
        return false;
    }
    SString temporary;
    const int fd = CreateTemporary(temporary);
    if (fd < 0)
        return false;
    bool done = WriteAll(fd, bytes, size);
    int error = errno;
    // Closing can report a late write error; it counts only if writing succeeded, so an earlier
    // error is kept.
    if (close(fd) != 0 && done) {
        done = false;
        error = errno;
    }
    if (done) {
        // Looked at again: a link planted since is refused. One planted after this look is
        // replaced by the rename, never followed.
        error = EntryInTheWay(*this, name);
        done = error == 0 && Rename(temporary, name);
        if (!done && error == 0)
            error = errno;
    }
    if (!done) {
        Remove(temporary);
        // Set after Remove, which may change errno itself.
        errno = error;
    }
    return done;
}

// Process 42 with the counter at 0 tries ".zp-42-0.tmp". O_EXCL refuses a taken name, and the next
// number is tried, up to 100 times; any other error ends the search at once.
int ConfinedFolder::CreateTemporary(SString& name) const
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name =
            SString((".zp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp").c_str());
        const int fd = OpenFile(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A link count above 1 means the same file also has another name.
bool IsPlainSingleFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink == 1; }

} // namespace VFoundation
