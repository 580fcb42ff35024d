#include "app/downloads/InstallerRule.h"

#include "app/downloads/PackagePaths.h"
#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/Crc32.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VFoundation::SString;

namespace InstallerRule {

namespace {

// The first bytes of a file opened without following a link; false when it cannot be read.
bool StartsAsProgram(int fd)
{
    char head[4] = {};
    const ssize_t got = pread(fd, head, sizeof head, 0);
    if (got >= 4 && std::memcmp(head,
                                "\x7F"
                                "ELF",
                                4) == 0)
        return true;
    return got >= 2 && head[0] == '#' && head[1] == '!';
}

// Why a file that is not a plain single file is not used. A second name (a hard link) may reach a
// file anywhere on the same file system: neither started nor made executable.
const char* RefusalFor(const struct stat& info, bool described)
{
    if (described && S_ISREG(info.st_mode))
        return "it has another name elsewhere (a hard link)";
    return "it is not a regular file";
}

bool SameFolder(const SString& a, const SString& b)
{
    return PackagePaths::ResolvesInside(a, b) && PackagePaths::ResolvesInside(b, a);
}

} // namespace

Action Prepare(const SString& installer, const SString& packageFolder, const uint32_t* expectedCrc, SString& reason)
{
    if (installer.IsEmpty() || SameFolder(installer, packageFolder))
        return Action::kShowFolder;
    if (!installer.StartsWith("/") || !packageFolder.StartsWith("/") ||
        !PackagePaths::ResolvesInside(installer, packageFolder)) {
        reason = "it lies outside its package folder";
        return Action::kRefuse;
    }
    // Opened without blocking (a FIFO would wait for a writer forever) and judged on the
    // descriptor before anything is read or changed.
    const int fd = open(installer.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ELOOP ? "it is a link" : errno == ENOENT ? "it is missing" : "it is not a regular file";
        return Action::kRefuse;
    }
    struct stat info {};
    const bool described = fstat(fd, &info) == 0;
    if (!described || !VFoundation::IsPlainSingleFile(info)) {
        close(fd);
        if (described && S_ISDIR(info.st_mode))
            return Action::kShowFolder;
        reason = RefusalFor(info, described);
        return Action::kRefuse;
    }
    uint32_t crc = 0;
    uint64_t length = 0;
    if (expectedCrc && (!VInternet::Crc32OfDescriptor(fd, crc, length) || crc != *expectedCrc)) {
        close(fd);
        reason = "its CRC does not match";
        return Action::kRefuse;
    }
    const bool program = installer.HasExtension("AppImage", true) || StartsAsProgram(fd);
    // Set on the file that was checked, never on what its name may stand for by now.
    const bool startable = program && fchmod(fd, (info.st_mode & 07777) | S_IXUSR) == 0;
    close(fd);
    if (program && !startable) {
        reason = "it cannot be made executable";
        return Action::kRefuse;
    }
    return program ? Action::kStart : Action::kOpen;
}

} // namespace InstallerRule
