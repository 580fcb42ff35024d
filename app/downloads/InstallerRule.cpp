#include "app/downloads/InstallerRule.h"

#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/Crc32.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using VFoundation::SString;

namespace InstallerRule {

namespace {

using Components = std::vector<std::string>;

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

// The components of an absolute path as written, without the empty and "." ones; false for a path
// that is not absolute. Nothing is resolved: the paths are judged as text, then walked.
bool SplitAbsolute(const SString& path, Components& parts)
{
    const std::string& text = path.Str();
    if (text.empty() || text.front() != '/')
        return false;
    size_t start = 1;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start && text.compare(start, end - start, ".") != 0)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// True when `inner` begins with every component of `outer` and climbs nowhere after them.
bool LiesWithin(const Components& inner, const Components& outer)
{
    if (inner.size() < outer.size())
        return false;
    for (size_t i = 0; i < inner.size(); ++i)
        if (i < outer.size() ? inner[i] != outer[i] : inner[i] == "..")
            return false;
    return true;
}

std::function<void()>& JudgedHook()
{
    static std::function<void()> hook;
    return hook;
}

// The installer's file, reached from the download location through each folder below it without
// following a link (the package folder included: it may have been replaced by one). Opened
// without blocking (a FIFO would wait for a writer forever); -1 with `reason` set when it cannot
// be.
int OpenFromLocation(const SString& location, const Components& path, size_t below, SString& reason)
{
    std::string folders;
    for (size_t i = below; i + 1 < path.size(); ++i)
        folders.append(folders.empty() ? "" : "/").append(path[i]);
    VFoundation::ConfinedFolder folder;
    if (!folder.Open(location, SString(folders), false)) {
        reason = errno == ENOENT ? "it is missing" : "a folder on its way is a link or not a folder";
        return -1;
    }
    const int fd = folder.OpenFile(SString(path.back()), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        reason = errno == ELOOP ? "it is a link" : errno == ENOENT ? "it is missing" : "it is not a regular file";
    return fd;
}

} // namespace

CheckedInstaller::~CheckedInstaller() { Reset(); }

void CheckedInstaller::Reset(int fd)
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

void SetJudgedHook(std::function<void()> hook) { JudgedHook() = std::move(hook); }

Action Prepare(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
               const uint32_t* expectedCrc, SString& reason, CheckedInstaller& checked)
{
    checked.Reset();
    if (installer.IsEmpty())
        return Action::kShowFolder;
    Components location, folder, path;
    if (!SplitAbsolute(downloadLocation, location) || !SplitAbsolute(packageFolder, folder) ||
        !LiesWithin(folder, location)) {
        reason = "its package folder lies outside the download location";
        return Action::kRefuse;
    }
    if (!SplitAbsolute(installer, path) || !LiesWithin(path, folder)) {
        reason = "it lies outside its package folder";
        return Action::kRefuse;
    }
    if (path.size() == folder.size())
        return Action::kShowFolder;
    checked.Reset(OpenFromLocation(downloadLocation, path, location.size(), reason));
    const int fd = checked.Descriptor();
    if (fd < 0)
        return Action::kRefuse;
    // Judged on the descriptor before anything is read or changed.
    struct stat info {};
    const bool described = fstat(fd, &info) == 0;
    if (!described || !VFoundation::IsPlainSingleFile(info)) {
        checked.Reset();
        if (described && S_ISDIR(info.st_mode))
            return Action::kShowFolder;
        reason = RefusalFor(info, described);
        return Action::kRefuse;
    }
    uint32_t crc = 0;
    uint64_t length = 0;
    if (expectedCrc && (!VInternet::Crc32OfDescriptor(fd, crc, length) || crc != *expectedCrc)) {
        checked.Reset();
        reason = "its CRC does not match";
        return Action::kRefuse;
    }
    const bool program = installer.HasExtension("AppImage", true) || StartsAsProgram(fd);
    if (JudgedHook())
        JudgedHook()();
    if (!program) {
        checked.Reset();
        return Action::kOpen;
    }
    // Set on the file that was checked, never on what its name may stand for by now.
    if (fchmod(fd, (info.st_mode & 07777) | S_IXUSR) != 0) {
        checked.Reset();
        reason = "it cannot be made executable";
        return Action::kRefuse;
    }
    return Action::kStart;
}

} // namespace InstallerRule
