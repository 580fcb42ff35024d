#pragma once

// What the rows whose guard is another local user share: a process that meets users a test made
// up and becomes one of them, and access lists granting such a user write, POSIX lists set on
// files and NFSv4 lists given to them. Header only, so that the second processes those rows start
// can use it without the test main.

#include "foundation/system/OtherWriters.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <grp.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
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

// How many times the user and group databases are opened while `judge` runs, as the kernel tells,
// counted in a child process that meets the users of `passwd` and `group` in their place (no other
// program opens them). Their closes are watched too: the kernel folds an event into the same one
// unread before it. -1 where they cannot be put in place, or `judge` returns false.
template <typename Judge>
int DatabaseOpens(const std::filesystem::path& passwd, const std::filesystem::path& group, Judge judge)
{
    const pid_t child = fork();
    if (child == 0) {
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 || !MeetUsersOf(passwd.c_str(), group.c_str()))
            _exit(255);
        for (const std::filesystem::path& file : {passwd, group})
            if (inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_CLOSE) < 0)
                _exit(255);
        if (!judge())
            _exit(255);
        int opens = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += sizeof(inotify_event) + event->len;
            }
        _exit(opens < 254 ? opens : 254);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// Becomes the user with that group and, beside it, only the groups `memberOf` lists, for good.
inline bool Become(uid_t user, gid_t group, const std::vector<gid_t>& memberOf = {})
{
    return setgroups(memberOf.size(), memberOf.data()) == 0 && setresgid(group, group, group) == 0 &&
           setresuid(user, user, user) == 0;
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

// One entry of an NFSv4 access list: its type, flags, access mask and who it is for ("OWNER@",
// "GROUP@", "EVERYONE@", a user or, with kNfs4Group, a group, by name or number).
struct Nfs4Entry {
    uint32_t type;
    uint32_t flags;
    uint32_t mask;
    std::string who;
};
constexpr uint32_t kNfs4Allow = 0, kNfs4Deny = 1, kNfs4Audit = 2;
constexpr uint32_t kNfs4InheritOnly = 0x08, kNfs4Group = 0x40;
constexpr uint32_t kNfs4Read = 0x01, kNfs4WriteData = 0x02, kNfs4Append = 0x04, kNfs4Execute = 0x20,
                   kNfs4DeleteChild = 0x40, kNfs4ReadAttributes = 0x80, kNfs4WriteAttributes = 0x100,
                   kNfs4ReadAcl = 0x20000, kNfs4WriteAcl = 0x40000, kNfs4Synchronize = 0x100000;
constexpr uint32_t kNfs4Write = kNfs4WriteData | kNfs4Append;

// The list as the attribute "system.nfs4_acl" gives it (XDR): a count (the entries' own unless
// given), then each entry's type, flags and mask as big-endian words and its who, counted and
// padded with zeros to four bytes.
inline std::string Nfs4AccessList(const std::vector<Nfs4Entry>& entries, int64_t count = -1)
{
    std::string bytes;
    const auto word = [&bytes](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    };
    word(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
    for (const Nfs4Entry& entry : entries) {
        word(entry.type);
        word(entry.flags);
        word(entry.mask);
        word(static_cast<uint32_t>(entry.who.size()));
        bytes += entry.who;
        bytes.append((4 - entry.who.size() % 4) % 4, '\0');
    }
    return bytes;
}

// What a server that keeps access lists gives for a file or folder of this mode, with nothing
// more: ALLOW entries for OWNER@, GROUP@ and EVERYONE@, each followed by a DENY entry for what the
// class after it has and it has not.
inline std::vector<Nfs4Entry> Nfs4ModeEntries(mode_t mode, bool folder)
{
    const auto mask = [folder](mode_t bits) {
        return ((bits & 4) ? kNfs4Read : 0u) | ((bits & 2) ? kNfs4Write | (folder ? kNfs4DeleteChild : 0u) : 0u) |
               ((bits & 1) ? kNfs4Execute : 0u);
    };
    const uint32_t always = kNfs4ReadAttributes | kNfs4ReadAcl | kNfs4Synchronize;
    const uint32_t owner = mask((mode >> 6) & 7), group = mask((mode >> 3) & 7), other = mask(mode & 7);
    return {{kNfs4Allow, 0, owner | always | kNfs4WriteAttributes | kNfs4WriteAcl, "OWNER@"},
            {kNfs4Deny, 0, (group | other) & ~owner, "OWNER@"},
            {kNfs4Allow, kNfs4Group, group | always, "GROUP@"},
            {kNfs4Deny, kNfs4Group, other & ~group, "GROUP@"},
            {kNfs4Allow, 0, other | always, "EVERYONE@"}};
}

// Files given NFSv4 lists, as an NFSv4 home gives every file one, through the seam every list is
// read by: each file named, by its inode, gets its list; every other file none. Removed with the
// scope.
class GivenNfs4Lists {
public:
    explicit GivenNfs4Lists(const std::map<std::filesystem::path, std::string>& lists)
    {
        for (const auto& [path, list] : lists) {
            struct stat info {};
            if (lstat(path.c_str(), &info) == 0)
                m_lists[info.st_ino] = list;
        }
        VFoundation::SetAttributeReader([this](int fd, const char* name, std::string& bytes) {
            struct stat info {};
            const auto found = fstat(fd, &info) == 0 ? m_lists.find(info.st_ino) : m_lists.end();
            if (std::strcmp(name, "system.nfs4_acl") != 0 || found == m_lists.end())
                return ENODATA;
            bytes = found->second;
            return 0;
        });
    }
    ~GivenNfs4Lists() { VFoundation::SetAttributeReader(nullptr); }
    GivenNfs4Lists(const GivenNfs4Lists&) = delete;
    GivenNfs4Lists& operator=(const GivenNfs4Lists&) = delete;

private:
    std::map<ino_t, std::string> m_lists;
};

} // namespace ZpTest
