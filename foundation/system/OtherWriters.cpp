#include "foundation/system/OtherWriters.h"

#include "foundation/system/GroupMembers.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <atomic>
#include <cstdint>

#include <grp.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace VFoundation {

namespace {

using Kind = ListedWriter::Kind;

AttributeReader& InstalledReader()
{
    static AttributeReader reader;
    return reader;
}

// The attribute's bytes as the system gives them through `get` (a call of getxattr's shape): most
// lists are short, so one call reads them; a longer one is asked its size, then again while it
// grows between the two calls.
template <typename Get>
int ReadAttribute(Get get, std::string& bytes)
{
    char small[256];
    const ssize_t first = get(small, sizeof small);
    if (first >= 0) {
        bytes.assign(small, static_cast<size_t>(first));
        return 0;
    }
    for (int attempt = 0; errno == ERANGE && attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno;
        bytes.resize(static_cast<size_t>(size));
        const ssize_t got = size == 0 ? 0 : get(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<size_t>(got));
            return 0;
        }
    }
    return errno;
}

// getxattrat(2), from Linux 6.13 (its number the same on every architecture but a few old ones):
// an entry's attribute by its folder and name, where the kernel's own path to the folder, walked
// through /proc for each entry, costs a walk's entry as much again. -1 with ENOSYS where the
// system has none, or a sandbox refuses it (EPERM, which reading an attribute never gives else):
// the path through /proc is taken then, from then on.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct AttributeArguments {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

std::atomic<bool>& HasGetxattrat()
{
    static std::atomic<bool> has{true};
    return has;
}

ssize_t GetAttributeAt(int folderFd, const char* name, const char* attribute, void* into, size_t size)
{
    if (!HasGetxattrat().load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    AttributeArguments arguments{reinterpret_cast<uintptr_t>(into), static_cast<uint32_t>(size), 0};
    const long got =
        syscall(SYS_getxattrat, folderFd, name, AT_SYMLINK_NOFOLLOW, attribute, &arguments, sizeof arguments);
    if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
        HasGetxattrat() = false;
        errno = ENOSYS;
    }
    return static_cast<ssize_t>(got);
}

// The path through which the kernel reaches what a descriptor holds (an O_PATH one too), and an
// entry of a folder held so, without opening it.
std::string ProcPath(int fd, const char* name = nullptr)
{
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (name)
        path.append("/").append(name);
    return path;
}

ListedWriter Unreadable() { return {Kind::kUnreadable, std::nullopt, std::string()}; }

// POSIX lists: tags and the write permission.
constexpr uint32_t kPosixUser = 0x02, kPosixGroupObject = 0x04, kPosixGroup = 0x08, kPosixMask = 0x10,
                   kPosixWrite = 0x02, kPosixSearch = 0x01;
constexpr size_t kPosixHeader = 4, kPosixEntry = 8;
constexpr uint32_t kPosixVersion = 2;

uint32_t LittleEndian(std::string_view bytes, size_t at, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// NFSv4 lists: entry types, flags, and what lets a writer in (writing or appending data, adding
// or removing a folder's names, or changing the list or the owner, which lets them grant it).
constexpr uint32_t kAllow = 0, kDeny = 1, kAlarm = 3; // 2 and 3 audit and alarm, granting nothing
constexpr uint32_t kInheritOnly = 0x08, kIdentifierGroup = 0x40;
constexpr uint32_t kWriteData = 0x02, kAppendData = 0x04, kNfs4Execute = 0x20, kDeleteChild = 0x40, kWriteAcl = 0x40000,
                   kWriteOwner = 0x80000;
constexpr uint32_t kMayWrite = kWriteData | kAppendData | kDeleteChild | kWriteAcl | kWriteOwner;
// A name longer than this is cut where it is shown: a hostile list may name anything.
constexpr size_t kNameShown = 100;

struct Nfs4Entry {
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t mask = 0;
    std::string_view who;
};

// Reads XDR: big-endian words, strings counted and padded to four bytes.
class XdrCursor {
public:
    explicit XdrCursor(std::string_view bytes) : m_bytes(bytes) {}

    bool Word(uint32_t& value)
    {
        if (m_bytes.size() - m_at < 4)
            return false;
        value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(m_bytes[m_at + i]);
        m_at += 4;
        return true;
    }

    bool String(std::string_view& text)
    {
        uint32_t length = 0;
        if (!Word(length) || length > m_bytes.size() - m_at)
            return false;
        const size_t padded = (size_t(length) + 3) / 4 * 4;
        if (padded > m_bytes.size() - m_at)
            return false;
        text = m_bytes.substr(m_at, length);
        m_at += padded;
        return true;
    }

    size_t Left() const { return m_bytes.size() - m_at; }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

// The entries, or none when the bytes are not a whole list and nothing more, or hold an entry of a
// type not known (which may let anyone in).
std::optional<std::vector<Nfs4Entry>> ReadNfs4Entries(std::string_view list)
{
    XdrCursor cursor(list);
    uint32_t count = 0;
    constexpr size_t kSmallestEntry = 16;
    if (!cursor.Word(count) || count > cursor.Left() / kSmallestEntry)
        return std::nullopt;
    std::vector<Nfs4Entry> entries(count);
    for (Nfs4Entry& entry : entries)
        if (!cursor.Word(entry.type) || entry.type > kAlarm || !cursor.Word(entry.flags) || !cursor.Word(entry.mask) ||
            !cursor.String(entry.who))
            return std::nullopt;
    if (cursor.Left() != 0)
        return std::nullopt;
    return entries;
}

bool IsSpecial(std::string_view who) { return !who.empty() && who.back() == '@'; }

// The number a name that is all digits gives.
std::optional<uint32_t> NumberIn(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value <= UINT32_MAX ? std::optional<uint32_t>(uint32_t(value)) : std::nullopt;
}

// A user or group as a list names it: by number, or by its name before the domain.
std::optional<uint32_t> IdOf(std::string_view who, bool group)
{
    if (const std::optional<uint32_t> number = NumberIn(who))
        return number;
    const std::string name(who.substr(0, who.find('@')));
    if (name.empty())
        return std::nullopt;
    std::vector<char> text(65536);
    if (group) {
        struct group entry {};
        struct group* found = nullptr;
        if (getgrnam_r(name.c_str(), &entry, text.data(), text.size(), &found) == 0 && found)
            return found->gr_gid;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (getpwnam_r(name.c_str(), &entry, text.data(), text.size(), &found) == 0 && found)
            return found->pw_uid;
    }
    return std::nullopt;
}

std::string Shown(std::string_view who) { return std::string(who.substr(0, kNameShown)); }

// What a permission of a list's entry means for the access asked: a POSIX entry's bit, the NFSv4
// rights that let someone in, and the mode's bits that show the owning group and the others.
struct Asked {
    uint32_t posix;
    uint32_t nfs4;
    mode_t group;
    mode_t other;
};

Asked AskedFor(Access access)
{
    if (access == Access::kSearch)
        return {kPosixSearch, kNfs4Execute | kWriteAcl | kWriteOwner, S_IXGRP, S_IXOTH};
    return {kPosixWrite, kMayWrite, S_IWGRP, S_IWOTH};
}

bool GroupHasOthers(const ListReading& reading, gid_t group)
{
    return !reading.groupHasOthers || reading.groupHasOthers(group);
}

// Whether `user` is somebody besides the user (the superuser may do anything anyway).
bool IsOtherUser(const ListReading& reading, uint32_t user) { return user != reading.user && user != 0; }

// Who an ALLOW entry of an NFSv4 list lets in, as someone besides the user; nobody for the user,
// a group of the user's alone, and the owning group and everyone where the mode shows them in.
ListedWriter WhoBesidesTheUser(const Nfs4Entry& entry, const struct stat& info, const ListReading& reading)
{
    const Asked asked = AskedFor(reading.access);
    const bool group = (entry.flags & kIdentifierGroup) != 0;
    if (entry.who == "OWNER@")
        return IsOtherUser(reading, info.st_uid) ? ListedWriter{Kind::kUser, info.st_uid, std::string()}
                                                 : ListedWriter{};
    if (entry.who == "GROUP@")
        return (info.st_mode & asked.group) != 0 || !GroupHasOthers(reading, info.st_gid)
                   ? ListedWriter{}
                   : ListedWriter{Kind::kGroup, info.st_gid, std::string()};
    if (entry.who == "EVERYONE@")
        return (info.st_mode & asked.other) != 0 ? ListedWriter{}
                                                 : ListedWriter{Kind::kAnyone, std::nullopt, std::string()};
    if (IsSpecial(entry.who))
        return {Kind::kOthers, std::nullopt, Shown(entry.who)};
    const std::optional<uint32_t> id = IdOf(entry.who, group);
    if (group)
        return id && !GroupHasOthers(reading, *id) ? ListedWriter{} : ListedWriter{Kind::kGroup, id, Shown(entry.who)};
    return id && !IsOtherUser(reading, *id) ? ListedWriter{} : ListedWriter{Kind::kUser, id, Shown(entry.who)};
}

// What a DENY entry is known to deny to: itself, named the same way; OWNER@, GROUP@ and
// EVERYONE@ whatever their flags say.
std::pair<std::string, bool> DeniedTo(const Nfs4Entry& entry)
{
    const bool special = entry.who == "OWNER@" || entry.who == "GROUP@" || entry.who == "EVERYONE@";
    return {std::string(entry.who), !special && (entry.flags & kIdentifierGroup) != 0};
}

// This process's user, measured against the user database for as long as one reading lasts.
ListReading ThisUsersReading()
{
    auto groups = std::make_shared<GroupMembers>();
    return {groups->User(), [groups](gid_t group) { return groups->HasOthers(group); }, Access::kWrite};
}

} // namespace

ListedWriter PosixListWriter(std::string_view list, const struct stat& info, const ListReading& reading)
{
    if (list.size() < kPosixHeader || LittleEndian(list, 0, 4) != kPosixVersion ||
        (list.size() - kPosixHeader) % kPosixEntry != 0)
        return Unreadable();
    const uint32_t bit = AskedFor(reading.access).posix;
    bool maskLetsIn = true;
    for (size_t at = kPosixHeader; at < list.size(); at += kPosixEntry)
        if (LittleEndian(list, at, 2) == kPosixMask)
            maskLetsIn = (LittleEndian(list, at + 2, 2) & bit) != 0;
    if (!maskLetsIn)
        return {};
    for (size_t at = kPosixHeader; at < list.size(); at += kPosixEntry) {
        const uint32_t tag = LittleEndian(list, at, 2), id = LittleEndian(list, at + 4, 4);
        if ((LittleEndian(list, at + 2, 2) & bit) == 0)
            continue;
        if (tag == kPosixUser && IsOtherUser(reading, id))
            return {Kind::kUser, id, std::string()};
        const gid_t group = tag == kPosixGroupObject ? info.st_gid : static_cast<gid_t>(id);
        if ((tag == kPosixGroupObject || tag == kPosixGroup) && GroupHasOthers(reading, group))
            return {Kind::kGroup, group, std::string()};
    }
    return {};
}

ListedWriter Nfs4ListWriter(std::string_view list, const struct stat& info, const ListReading& reading)
{
    const std::optional<std::vector<Nfs4Entry>> entries = ReadNfs4Entries(list);
    if (!entries)
        return Unreadable();
    const uint32_t lets = AskedFor(reading.access).nfs4;
    uint32_t deniedToEveryone = 0;
    std::map<std::pair<std::string, bool>, uint32_t> denied;
    for (const Nfs4Entry& entry : *entries) {
        if ((entry.flags & kInheritOnly) != 0)
            continue;
        if (entry.type == kDeny) {
            (entry.who == "EVERYONE@" ? deniedToEveryone : denied[DeniedTo(entry)]) |= entry.mask;
            continue;
        }
        if (entry.type != kAllow)
            continue;
        const auto before = denied.find(DeniedTo(entry));
        const uint32_t deniedBefore = deniedToEveryone | (before == denied.end() ? 0 : before->second);
        if ((entry.mask & lets & ~deniedBefore) == 0)
            continue;
        const ListedWriter writer = WhoBesidesTheUser(entry, info, reading);
        if (writer.kind != Kind::kNobody)
            return writer;
    }
    return {};
}

ListedWriter PosixListWriter(std::string_view list, const struct stat& info)
{
    return PosixListWriter(list, info, ThisUsersReading());
}

ListedWriter Nfs4ListWriter(std::string_view list, const struct stat& info)
{
    return Nfs4ListWriter(list, info, ThisUsersReading());
}

void SetAttributeReader(AttributeReader reader) { InstalledReader() = std::move(reader); }

bool HasAttributeReader() { return static_cast<bool>(InstalledReader()); }

int ReadAccessList(int fd, const char* name, std::string& bytes)
{
    if (InstalledReader())
        return InstalledReader()(fd, name, bytes);
    // Through the kernel's own path to what the descriptor holds, which an O_PATH one has too.
    const std::string path = ProcPath(fd);
    return ReadAttribute([&](void* into, size_t size) { return getxattr(path.c_str(), name, into, size); }, bytes);
}

int ReadAccessList(int folderFd, const char* name, const char* attribute, std::string& bytes)
{
    if (InstalledReader()) {
        const int fd = openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno;
        const int error = InstalledReader()(fd, attribute, bytes);
        close(fd);
        return error;
    }
    const int error = ReadAttribute(
        [&](void* into, size_t size) { return GetAttributeAt(folderFd, name, attribute, into, size); }, bytes);
    if (error != ENOSYS)
        return error;
    const std::string path = ProcPath(folderFd, name);
    return ReadAttribute([&](void* into, size_t size) { return lgetxattr(path.c_str(), attribute, into, size); },
                         bytes);
}

} // namespace VFoundation
