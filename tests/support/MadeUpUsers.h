#pragma once

// What the rows whose guard is another local user share: a process that meets users a test made
// up and becomes one of them, and access lists granting such a user write. Header only, so that
// the second processes those rows start can use it without the test main.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ZpTest {

// Puts the files in place of the system's user and group databases, for this process alone.
inline bool MeetUsersOf(const char* passwd, const char* group)
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(passwd, "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
           mount(group, "/etc/group", nullptr, MS_BIND, nullptr) == 0;
}

// Becomes the user with that group and no other, for good.
inline bool Become(uid_t user, gid_t group)
{
    return setgroups(0, nullptr) == 0 && setresgid(group, group, group) == 0 && setresuid(user, user, user) == 0;
}

// Reads a descriptor to its end.
inline std::string ReadToEnd(int fd)
{
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

enum class AccessListOf { kFile, kFolder };

// One entry of a POSIX access list: its tag, permissions (4 read, 2 write, 1 search) and the id
// of a named user or group.
struct AclEntry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id = 0xffffffffu;
};
constexpr uint16_t kAclOwner = 0x01, kAclNamedUser = 0x02, kAclOwningGroup = 0x04, kAclNamedGroup = 0x08,
                   kAclMask = 0x10, kAclOthers = 0x20;

// Sets the list as `setfacl` does, written in the attribute's own form: a version, then a tag,
// permissions and id for each entry, little-endian, the entries in the order of their tags. The
// group bits of the mode then show the list's mask.
inline bool WriteAccessList(const std::filesystem::path& path, const std::vector<AclEntry>& entries)
{
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// Grants the user write through a POSIX access list, as `setfacl -m u:<user>:rw` (a folder: rwx)
// does, the mask letting the listed user write.
inline bool GrantWriteByAccessList(const std::filesystem::path& path, uid_t user, AccessListOf kind)
{
    const uint16_t search = kind == AccessListOf::kFolder ? 1 : 0;
    const uint16_t readWrite = 6 | search, read = 4 | search;
    return WriteAccessList(path, {{kAclOwner, readWrite},
                                  {kAclNamedUser, readWrite, user},
                                  {kAclOwningGroup, read},
                                  {kAclMask, readWrite},
                                  {kAclOthers, read}});
}

} // namespace ZpTest
