#pragma once

// Who besides the user may write an entry, or search it, by its owner, its mode or an access list:
// what the entry itself says, read the same for every reader. The two kinds of list Linux keeps
// are read: a POSIX list (ext4, XFS, Btrfs, tmpfs, an NFSv3 mount) and an NFSv4 list (an NFSv4
// mount of a server that keeps them, whose client gives a list for every file, most of them
// restating the mode). A list that only restates the mode is the mode: what it says beyond the
// mode is what counts. A list that cannot be read counts as letting others in.
//
// Whether anyone else can reach the entry at all, and who may put another in its place, is the
// path's to say: PathWriters (foundation/system/PathWriters.h) is the rule every reader asks.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace VFoundation {

enum class AccessListKind { kNone, kPosix, kNfs4 };

// Someone besides the user whom an access list lets write, beyond what the mode shows.
struct ListedWriter {
    enum class Kind {
        kNobody,
        kUser,       // a user: `id` when the list's entry gives one that is known, else `name`
        kGroup,      // a group, the same way
        kAnyone,     // everyone (the owning group and the others, for a POSIX list: the mode shows those)
        kOthers,     // a set of users the list names ("AUTHENTICATED@"): `name`
        kUnreadable, // a list that cannot be read, or whose attribute cannot be
    };
    Kind kind = Kind::kNobody;
    std::optional<uint32_t> id;
    std::string name;
};

struct OtherWriters {
    // Another user who owns it.
    std::optional<uid_t> owner;
    // The list it carries, and the first writer that list names beyond the mode.
    AccessListKind list = AccessListKind::kNone;
    ListedWriter listed;
    // Its mode lets anyone write; its mode lets its group write, a group not the user's alone (for
    // a file without a POSIX list, whose mask the group bits are then).
    bool anyone = false;
    bool group = false;
    gid_t owningGroup = 0;
    // Its owner and mode are those its drive gives every entry (FAT, exFAT, NTFS): nothing the
    // user can change, and nothing that tells who made it.
    bool drivesModes = false;

    bool Any() const { return owner || listed.kind != ListedWriter::Kind::kNobody || anyone || group; }
};

// What an access list is read for: writing (a file's bytes, a folder's names: adding, renaming,
// removing), or searching a folder (reaching what it holds).
enum class Access { kWrite, kSearch };

// Whom a list's entries are measured against: the user, and which groups have nobody but the user
// (and the superuser) in them; null counts every group as having others.
struct ListReading {
    uid_t user = 0;
    std::function<bool(gid_t)> groupHasOthers;
    Access access = Access::kWrite;
};

// What a list in the attribute's own form says of the file described by `info`; the readers
// behind PathWriters' judgement, for any bytes at all:
// - a POSIX list ("system.posix_acl_access": a version, then a tag, permissions and id for each
//   entry, little-endian): the named users and groups it lets write, and the owning group where it
//   lets that write (the group bits then show its mask, not the group); its mask limits them. Its
//   owner and other entries are the mode's.
// - an NFSv4 list ("system.nfs4_acl", in XDR: a count, then for each entry its type, flags, access
//   mask and who, a counted string padded to four bytes): whoever an ALLOW entry lets write data,
//   append, remove names from a folder, or change the list or the owner, where no DENY entry before
//   it that certainly applies to them (theirs, or EVERYONE@'s) denied that. OWNER@ is the owner,
//   GROUP@ the owning group, EVERYONE@ anyone; a user or group is named by number or by name (a
//   domain after "@" left aside). GROUP@ and EVERYONE@ are left to the mode where it shows them
//   writing.
// - for searching, the same with the permission to search (execute) in place of writing.
ListedWriter PosixListWriter(std::string_view list, const struct stat& info, const ListReading& reading);
ListedWriter Nfs4ListWriter(std::string_view list, const struct stat& info, const ListReading& reading);
// Both for writing, measured against this process's user and the user database.
ListedWriter PosixListWriter(std::string_view list, const struct stat& info);
ListedWriter Nfs4ListWriter(std::string_view list, const struct stat& info);

// Reads the named extended attribute of the open entry (O_PATH descriptors included) into `bytes`:
// 0, or the errno (ENODATA where it has none). Every access list is read through it.
using AttributeReader = std::function<int(int fd, const char* name, std::string& bytes)>;
// Puts a reader in place of the system's, as tests do to give a file a list of a kind its file
// system does not keep (read then on every drive); null puts the system's back.
void SetAttributeReader(AttributeReader reader);
bool HasAttributeReader();
// The attribute through the reader in place, or the system's.
int ReadAccessList(int fd, const char* name, std::string& bytes);
// The same for the entry `name` of the open folder `folderFd`, never following a link there.
int ReadAccessList(int folderFd, const char* name, const char* attribute, std::string& bytes);

} // namespace VFoundation
