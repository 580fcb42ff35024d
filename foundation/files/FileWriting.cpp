/*
 * Finishes raw descriptor reads and writes that the system cuts short, opens files for writing
 * only after examining what was opened, and makes files under random names. OpenOwnFile puts its
 * questions to the descriptor, not the path, so the answer holds for the very file written later.
 * Its helpers give a reason in words plus an error number, and a null reason means carry on.
 * Failures reach the caller through errno.
 */
#include "foundation/files/FileWriting.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

namespace VFoundation {

bool WriteAll(int fd, const void* bytes, size_t size, WriteFunction write)
{
    const auto* next = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes nothing sets no errno, so an old value would be reported without
            // this.
            if (written == 0)
                errno = EIO;
            return false;
        }
        // When 4 of 10 bytes are taken, the next round offers the other 6 from where the first
        // stopped.
        next += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

namespace {

// Why a file that opened is not one to write into; null when it is.
const char* ForeignFileReason(int fd, int& error)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = errno;
        return std::strerror(error);
    }
    // Shared by the three refusals below. It stays set on success too, so it means something only
    // beside a non-null reason.
    error = EPERM;
    if (!S_ISREG(info.st_mode))
        return "it is not a plain file";
    if (info.st_nlink != 1)
        return "it has another name too (a hard link)";
    if (info.st_uid != geteuid())
        return "another user owns it";
    return nullptr;
}

const char* OpenFailureReason(int error)
{
    switch (error) {
    case ELOOP: return "a link is in its place";
    // With O_NONBLOCK, opening a pipe for writing alone fails this way when nobody reads it,
    // instead of waiting.
    case ENXIO: return "a pipe or device is in its place";
    default: return std::strerror(error);
    }
}

bool SetBlocking(int fd, int& error)
{
    // The present flags are read first so that only O_NONBLOCK is dropped and others, such as
    // O_APPEND, survive.
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

int OpenOwnFile(const char* path, int flags, mode_t mode, std::string* why, OpenFunction open)
{
    // Without O_TRUNC: a hard link's other file would be emptied before it could be looked at.
    const int fd = open(path, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    int error = errno;
    const char* reason = fd < 0 ? OpenFailureReason(error) : ForeignFileReason(fd, error);
    // Writes to the regular file it turned out to be wait as the caller expects them to.
    if (!reason && (flags & O_NONBLOCK) == 0 && !SetBlocking(fd, error))
        reason = std::strerror(error);
    // Emptying waits until every check has passed, so a refused file keeps its contents.
    if (!reason && (flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0) {
        error = errno;
        reason = std::strerror(error);
    }
    if (!reason)
        return fd;
    if (fd >= 0)
        close(fd);
    if (why)
        *why = reason;
    // Set last, because close may change errno.
    errno = error;
    return -1;
}

std::string ReadAt(int fd, off_t offset, size_t count)
{
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        // Reading by position leaves the descriptor's own offset alone. With offset 100 and 4 of
        // 10 bytes got, this asks for 6 at 104.
        const ssize_t read = pread(fd, bytes.data() + got, count - got, offset + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += static_cast<size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

int CreateUniquelyNamed(const std::string& prefix, std::string& name, const std::function<int(const char*)>& create)
{
    return CreateUniquelyNamed(prefix, std::string(), name, create);
}

int CreateUniquelyNamed(const std::string& prefix, const std::string& suffix, std::string& name,
                        const std::function<int(const char*)>& create)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 draw{std::random_device{}()};
    // The array holds 62 characters and a closing zero, so 63 - 2 = 61 is the last index drawn.
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (size_t i = 0; i < kUniqueNameLetters; ++i)
            name += kLetters[pick(draw)];
        name += suffix;
        const int fd = create(name.c_str());
        // Only a taken name earns another draw; other errors would likely repeat. After 100 taken
        // names errno is still EEXIST.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace VFoundation
