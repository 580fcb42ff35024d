/*
 * Sorts the errno of a failed write into causes a user can act on and failures of the drive, and
 * probes whether a folder accepts new files. The probe returns an errno that the other functions
 * can take.
 */
#include "foundation/files/WriteFailure.h"

#include "foundation/files/FileWriting.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace VFoundation {

// Asks the description itself, so a cause added to that switch counts as actionable too.
bool IsActionableWriteError(int error) { return !DescribeWriteError(error, SString()).IsEmpty(); }

SString DescribeWriteError(int error, const SString& folder)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "The disk holding " + folder + " is full";
    case EROFS: return folder + " cannot be written: read-only";
    case EACCES:
    case EPERM: return folder + " cannot be written: permission denied";
    default: return SString();
    }
}

bool IsDriveFailure(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EROFS; }

int WhyFolderRefusesWrites(const SString& folder)
{
    // Both attempts go through this descriptor, so they test the same folder even if its path is
    // renamed meanwhile.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return errno;
    int fd = openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    // A file system without files that have no name (FAT, exFAT, many network shares).
    if (fd < 0 && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
        std::string name;
        fd = CreateUniquelyNamed(".zp-write-check-", name, [folderFd](const char* candidate) {
            return openat(folderFd, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        // Saved before unlinkat and close, which may change errno.
        error = fd < 0 ? errno : 0;
        if (fd >= 0)
            unlinkat(folderFd, name.c_str(), 0);
    }
    if (fd >= 0)
        close(fd);
    close(folderFd);
    return error;
}

} // namespace VFoundation
