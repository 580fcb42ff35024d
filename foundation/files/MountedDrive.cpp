#include "foundation/files/MountedDrive.h"

#include <blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace VFoundation {

namespace {

// The mount table escapes space, tab, newline and backslash in its fields as "\ooo".
std::string Unescape(const std::string& text)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            out += char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fields of a line split at each single space: a field the kernel printed empty (a mount
// given an empty source) stays a field of its own.
std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = line.find(' ', start)) != std::string::npos; start = end + 1)
        fields.push_back(line.substr(start, end - start));
    fields.push_back(line.substr(start));
    return fields;
}

// One line: "id parent major:minor root mount-point options [optional fields...] - type source
// super-options".
bool ParseMountLine(const std::string& line, uint64_t& id, SMountedDrive& drive)
{
    const std::vector<std::string> fields = SplitFields(line);
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    if (separator + 2 >= fields.size() || fields[0].empty())
        return false;
    char* end = nullptr;
    id = std::strtoull(fields[0].c_str(), &end, 10);
    if (*end != '\0')
        return false;
    drive.m_device = fields[2];
    drive.m_root = Unescape(fields[3]);
    drive.m_mountPoint = Unescape(fields[4]);
    drive.m_type = fields[separator + 1];
    drive.m_source = Unescape(fields[separator + 2]);
    drive.m_uuid.clear();
    return true;
}

bool IsInside(const std::string& path, const std::string& mountPoint)
{
    if (mountPoint == "/")
        return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// What the file system on a block device says it is called, read from the device itself: only
// where the process may read it (the superuser, the group "disk").
std::string ProbeUuid(const std::string& device)
{
    const std::unique_ptr<std::remove_pointer_t<blkid_probe>, void (*)(blkid_probe)> probe(
        blkid_new_probe_from_filename(device.c_str()), blkid_free_probe);
    if (!probe)
        return {};
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID);
    const char* value = nullptr;
    if (blkid_do_safeprobe(probe.get()) != 0 || blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) != 0 ||
        value == nullptr)
        return {};
    return value;
}

// The UUID of the file system a mount's source names, where the source is a block device: from
// the links the device manager keeps, which anyone may read, else from the device.
std::string FindUuidOfSource(const std::string& source)
{
    struct stat info {};
    if (source.empty() || source[0] != '/' || ::stat(source.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
        return {};
    const std::string uuid = FindUuidByLinks(source, "/dev/disk/by-uuid");
    return uuid.empty() ? ProbeUuid(source) : uuid;
}

} // namespace

bool SMountedDrive::IsSameFileSystemAs(const SMountedDrive& other) const
{
    if (m_type != other.m_type)
        return false;
    if (!m_uuid.empty() && !other.m_uuid.empty())
        return m_uuid == other.m_uuid;
    return m_source == other.m_source;
}

bool SMountedDrive::IsSameDriveAs(const SMountedDrive& other) const
{
    return m_mountPoint == other.m_mountPoint && m_root == other.m_root && IsSameFileSystemAs(other);
}

bool FindMountInTable(std::istream& table, uint64_t mountId, const std::string& realPath, SMountedDrive& drive)
{
    bool found = false;
    for (std::string line; std::getline(table, line);) {
        uint64_t id = 0;
        SMountedDrive entry;
        if (!ParseMountLine(line, id, entry))
            continue;
        if (mountId != 0) {
            if (id != mountId)
                continue;
            drive = std::move(entry);
            return true;
        }
        // A later line mounted at the same place lies over the earlier one.
        if (IsInside(realPath, entry.m_mountPoint) &&
            (!found || entry.m_mountPoint.size() >= drive.m_mountPoint.size())) {
            drive = std::move(entry);
            found = true;
        }
    }
    return found;
}

std::vector<SMounting> FindMountingsInTable(std::istream& table, uint64_t mountId)
{
    std::vector<std::pair<SMounting, std::string>> all;
    std::string device;
    for (std::string line; std::getline(table, line);) {
        uint64_t id = 0;
        SMountedDrive entry;
        if (!ParseMountLine(line, id, entry))
            continue;
        if (id == mountId)
            device = entry.m_device;
        all.push_back({{id, std::move(entry.m_mountPoint), std::move(entry.m_root), std::move(entry.m_type)},
                       std::move(entry.m_device)});
    }
    std::vector<SMounting> mountings;
    for (auto& [mounting, itsDevice] : all)
        if (!device.empty() && itsDevice == device)
            mountings.push_back(std::move(mounting));
    return mountings;
}

std::string FindUuidByLinks(const std::string& device, const std::string& linksFolder)
{
    struct stat wanted {};
    if (::stat(device.c_str(), &wanted) != 0 || !S_ISBLK(wanted.st_mode))
        return {};
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(linksFolder.c_str()), ::closedir);
    if (!folder)
        return {};
    while (const dirent* entry = ::readdir(folder.get())) {
        struct stat target {};
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(folder.get()), entry->d_name, &target, 0) == 0 &&
            S_ISBLK(target.st_mode) && target.st_rdev == wanted.st_rdev)
            return entry->d_name;
    }
    return {};
}

MountTableChanges::MountTableChanges() : m_fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

MountTableChanges::~MountTableChanges()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MountTableChanges::SinceLastAsked()
{
    // The open table is always readable; the kernel adds POLLPRI and POLLERR, for this descriptor
    // alone, when the mounts changed since it was opened or last polled, and polling clears that.
    if (m_fd < 0)
        return true;
    pollfd table{m_fd, POLLPRI, 0};
    return ::poll(&table, 1, 0) < 0 || (table.revents & (POLLPRI | POLLERR)) != 0;
}

namespace {

// The drive of what `path` names from `at` (statx's way), links followed.
bool FindMountedDriveAt(int at, const char* path, int flags, SMountedDrive& drive, uint64_t& mountId)
{
    struct statx info {};
    if (::statx(at, path, flags, STATX_MNT_ID, &info) != 0)
        return false;
    mountId = (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0;
    std::string realPath;
    if (mountId == 0) {
        // The kernel does not number mounts for us: the mount is found by the path's place.
        const std::string named = (flags & AT_EMPTY_PATH) ? "/proc/self/fd/" + std::to_string(at) : path;
        const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(named.c_str(), nullptr), std::free);
        if (!resolved)
            return false;
        realPath = resolved.get();
    }
    std::ifstream table("/proc/self/mountinfo");
    if (!table || !FindMountInTable(table, mountId, realPath, drive))
        return false;
    drive.m_uuid = FindUuidOfSource(drive.m_source);
    return true;
}

} // namespace

bool FindMountedDrive(const SString& path, SMountedDrive& drive)
{
    uint64_t mountId = 0;
    return FindMountedDriveAt(AT_FDCWD, path.c_str(), 0, drive, mountId);
}

bool FindMountingsOfFolder(int folderFd, uint64_t& mountId, std::vector<SMounting>& mountings)
{
    struct statx info {};
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID))
        return false;
    mountId = info.stx_mnt_id;
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return false;
    mountings = FindMountingsInTable(table, mountId);
    return !mountings.empty();
}

bool FindMountedDriveOfFolder(int folderFd, SMountedDrive& drive)
{
    static std::mutex lock;
    static MountTableChanges changes;
    static uint64_t lastMountId = 0; // 0: nothing kept
    static SMountedDrive lastDrive;

    struct statx info {};
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0)
        return false;
    const uint64_t mountId = (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0;
    std::lock_guard<std::mutex> hold(lock);
    if (changes.SinceLastAsked())
        lastMountId = 0;
    if (mountId != 0 && mountId == lastMountId) {
        drive = lastDrive;
        return true;
    }
    uint64_t foundId = 0;
    if (!FindMountedDriveAt(folderFd, "", AT_EMPTY_PATH, drive, foundId))
        return false;
    lastMountId = foundId;
    lastDrive = drive;
    return true;
}

} // namespace VFoundation
