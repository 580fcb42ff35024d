#pragma once

// Who besides the user may write a file, or change the names in a folder (and so put another
// file in place of one it holds): by its owner, its mode or an access list. The two kinds of list
// Linux keeps are read: a POSIX list (ext4, XFS, Btrfs, tmpfs, an NFSv3 mount) and an NFSv4 list
// (an NFSv4 mount of a server that keeps them, whose client gives a list for every file, most of
// them restating the mode). A list that only restates the mode is the mode: what it says beyond
// the mode is what counts. A list that cannot be read counts as letting others write.
//
// The user's own group counts as the user where it is the user's alone (IsUsersOwnGroup): a umask
// of 002 leaves every file writable by it. Any thread.

#include "foundation/files/ConfinedFolder.h"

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

    bool Any() const { return owner || listed.kind != ListedWriter::Kind::kNobody || anyone || group; }
};

// Who else may write the open file, or rename in the open folder. Nobody is found only where the
// file can be asked; one that cannot counts as written by others (an unreadable list).
OtherWriters WhoElseMayWrite(int fd);

// The one judgement of what is the user's alone: the user owns the open file or folder and nobody
// else may write it (WhoElseMayWrite names nobody). A download writes only into folders that are so
// (below its location), takes only files in place that are so as its own, and Run starts and lets an
// installer read only what is so.
bool IsUsersAlone(int fd);

// A folder a walk met that is not the user's alone: its path below the walk's base, and who else
// may write it.
using RefusedFolder = std::function<void(const std::string& below, const OtherWriters& writers)>;
// The judge for ConfinedFolder::Open by that judgement: the walk goes into folders of the user's
// alone only, and the first that is not is told to `refused` and ends it (EPERM).
ConfinedFolder::FolderJudge UsersAloneFoldersOnly(RefusedFolder refused);

// Who else may put another file in the place of `file` (described) in the open folder that holds
// it, so that its name then reaches their file: who else may rename in the folder, but nobody
// where the folder's sticky bit keeps the file from them. That bit lets only an entry's owner,
// the folder's owner and the superuser rename or remove it, so it keeps the user's own file in a
// folder of the user's or the superuser's, while the others still add files of their own there.
// Where the folder carries an NFSv4 list, its server decides who may remove a name, and need not
// heed that bit: there the bit keeps nothing.
OtherWriters WhoElseMayReplace(int folder, const struct stat& file);

// What a list in the attribute's own form says of the file described by `info`; the readers
// behind WhoElseMayWrite, for any bytes at all:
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
ListedWriter PosixListWriter(std::string_view list, const struct stat& info);
ListedWriter Nfs4ListWriter(std::string_view list, const struct stat& info);

// Reads the named extended attribute of the open file into `bytes`: 0, or the errno (ENODATA
// where it has none). Every access list is read through it.
using AttributeReader = std::function<int(int fd, const char* name, std::string& bytes)>;
// Puts a reader in place of the system's (fgetxattr), as tests do to give a file a list of a kind
// its file system does not keep; null puts the system's back.
void SetAttributeReader(AttributeReader reader);

} // namespace VFoundation
