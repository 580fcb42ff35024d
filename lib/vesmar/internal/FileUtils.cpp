#include "lib/vesmar/internal/FileUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace vantrix::vesmar::internal::file_utils {

namespace {

// flock keeps other processes out; this keeps the other threads of ours out, so that two
// accesses of one process never interleave either.
std::mutex g_processLock;

// Shared files are small; anything larger is not ours and is not read into memory.
constexpr off_t kMaxFileBytes = 64 << 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

std::string parentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& contents)
{
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// A change of the folder's entries (a rename, an unlink) made durable.
void syncFolderOf(const std::string& path)
{
    Descriptor folder(open(parentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        fsync(folder.get());
}

} // namespace

bool withFileLock(const std::string& path, const std::function<void()>& operation)
{
    std::lock_guard processLock(g_processLock);
    const std::string lockPath = path + ".lock";
    Descriptor lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return false;
    int result;
    while ((result = flock(lock.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0)
        return false;
    operation();
    flock(lock.get(), LOCK_UN);
    return true;
}

std::string readWholeFile(const std::string& path)
{
    Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes)
        return {};
    std::string contents;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            return contents;
        contents.append(buffer, static_cast<std::size_t>(n));
        if (contents.size() > static_cast<std::size_t>(kMaxFileBytes))
            return {};
    }
}

bool replaceFileAtomically(const std::string& path, const std::string& contents)
{
    // A new file under a fresh name, created exclusively (mode 0600): whatever another program
    // or user left at some temporary name beside the file (a hard link to a file of theirs, a
    // symbolic link) is never opened, let alone written through.
    std::string temporary = path + ".tmp-XXXXXX";
    Descriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0)
        return false;
    if (fchmod(file.get(), 0600) != 0 || !writeAll(file.get(), contents) || fsync(file.get()) != 0 ||
        close(file.release()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    syncFolderOf(path);
    return true;
}

bool removeFileDurably(const std::string& path)
{
    if (unlink(path.c_str()) != 0)
        return errno == ENOENT;
    syncFolderOf(path);
    return true;
}

std::string loadFileContentsLocked(const std::string& path)
{
    std::string contents;
    withFileLock(path, [&] { contents = readWholeFile(path); });
    return contents;
}

bool saveContentsToFileLocked(const std::string& path, const std::string& contents)
{
    bool saved = false;
    withFileLock(path, [&] { saved = replaceFileAtomically(path, contents); });
    return saved;
}

} // namespace vantrix::vesmar::internal::file_utils
