// Who besides the user may write a file or rename in a folder, as its access list says: the two
// kinds Linux keeps, read from their bytes as the kernel gives them, hostile ones included. An
// NFSv4 list is what every file of an NFSv4 home carries; no server is needed to read one: the
// lists here are built in the attribute's own form and given to files through the reader's seam.

#include "foundation/system/PathWriters.h"
#include "tests/support/MadeUpUsers.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZpTest;
using VFoundation::ListedWriter;
using Kind = ListedWriter::Kind;

// A group that is not the user's: its number is no group of the user's at all.
constexpr gid_t kOthersGroup = 64999;

struct stat FileOf(mode_t mode, bool folder = false)
{
    struct stat info {};
    info.st_uid = geteuid();
    info.st_gid = kOthersGroup;
    info.st_mode = (folder ? S_IFDIR : S_IFREG) | mode;
    return info;
}

std::string UsersName()
{
    const struct passwd* const user = getpwuid(geteuid());
    return user ? user->pw_name : std::to_string(geteuid());
}

std::string KindName(Kind kind)
{
    switch (kind) {
    case Kind::kNobody: return "nobody";
    case Kind::kUser: return "a user";
    case Kind::kGroup: return "a group";
    case Kind::kAnyone: return "anyone";
    case Kind::kOthers: return "others";
    case Kind::kUnreadable: return "unreadable";
    }
    return "?";
}

// What a writer is, in one line: its kind, its number, its name.
std::string Described(const ListedWriter& writer)
{
    return KindName(writer.kind) + (writer.id ? " " + std::to_string(*writer.id) : "") +
           (writer.name.empty() ? "" : " \"" + writer.name + "\"");
}

std::vector<Nfs4Entry> Plus(std::vector<Nfs4Entry> entries, const std::vector<Nfs4Entry>& more, size_t at)
{
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
    return entries;
}

// An NFSv4 list is read as a POSIX one is: whoever an ALLOW entry lets write data, append, remove
// a folder's names or change the list or the owner, unless a DENY before it certainly applies to
// them; OWNER@ is the owner (here the user), GROUP@ the owning group (here not the user's),
// EVERYONE@ anyone, and users and groups are named by name or number. A list that restates the
// mode is the mode: GROUP@ and EVERYONE@ writing where the mode shows them are left to the mode.
TEST(OtherWriters, AnNfs4ListIsReadAsThePosixOneIs)
{
    const std::string me = UsersName();
    const Nfs4Entry otherWrites{kNfs4Allow, 0, kNfs4Read | kNfs4Write, "zpother@example.org"};
    const struct {
        const char* what;
        std::vector<Nfs4Entry> entries;
        mode_t mode;
        bool folder;
        std::string writer;
    } cases[] = {
        {"0755 restated", Nfs4ModeEntries(0755, false), 0755, false, "nobody"},
        {"0644 restated", Nfs4ModeEntries(0644, false), 0644, false, "nobody"},
        {"0775 folder restated, its group writing as the mode shows", Nfs4ModeEntries(0775, true), 0775, true,
         "nobody"},
        {"0666 restated, anyone writing as the mode shows", Nfs4ModeEntries(0666, false), 0666, false, "nobody"},
        {"no entries at all", {}, 0644, false, "nobody"},
        {"another user given write", Plus(Nfs4ModeEntries(0644, false), {otherWrites}, 1), 0644, false,
         "a user \"zpother@example.org\""},
        {"another user given append alone",
         {{kNfs4Allow, 0, kNfs4Append, "zpother@example.org"}},
         0644,
         false,
         "a user \"zpother@example.org\""},
        {"another user given the right to change the list",
         {{kNfs4Allow, 0, kNfs4WriteAcl, "64411"}},
         0644,
         false,
         "a user 64411 \"64411\""},
        {"another user given a folder's names to remove",
         {{kNfs4Allow, 0, kNfs4DeleteChild, "64411"}},
         0755,
         true,
         "a user 64411 \"64411\""},
        {"the user, by name and domain", {{kNfs4Allow, 0, kNfs4Write, me + "@example.org"}}, 0644, false, "nobody"},
        {"the user, by number", {{kNfs4Allow, 0, kNfs4Write, std::to_string(geteuid())}}, 0644, false, "nobody"},
        {"a group by number", {{kNfs4Allow, kNfs4Group, kNfs4Write, "64999"}}, 0644, false, "a group 64999 \"64999\""},
        {"a group by a name nobody knows",
         {{kNfs4Allow, kNfs4Group, kNfs4Write, "zpshare@example.org"}},
         0644,
         false,
         "a group \"zpshare@example.org\""},
        {"the owning group, where the mode does not show it writing",
         {{kNfs4Allow, kNfs4Group, kNfs4Write, "GROUP@"}},
         0644,
         false,
         "a group 64999"},
        {"everyone, where the mode does not show it writing",
         {{kNfs4Allow, 0, kNfs4Write, "EVERYONE@"}},
         0644,
         false,
         "anyone"},
        {"a set of users the list names",
         {{kNfs4Allow, 0, kNfs4Write, "AUTHENTICATED@"}},
         0644,
         false,
         "others \"AUTHENTICATED@\""},
        {"denied to that user before", Plus({otherWrites}, {{kNfs4Deny, 0, kNfs4Write, otherWrites.who}}, 0), 0644,
         false, "nobody"},
        {"denied to everyone before", Plus({otherWrites}, {{kNfs4Deny, 0, kNfs4Write, "EVERYONE@"}}, 0), 0644, false,
         "nobody"},
        {"denied to the owning group before, which that user may not be in",
         Plus({otherWrites}, {{kNfs4Deny, kNfs4Group, kNfs4Write, "GROUP@"}}, 0), 0644, false,
         "a user \"zpother@example.org\""},
        {"denied to a group of that user's name before",
         Plus({otherWrites}, {{kNfs4Deny, kNfs4Group, kNfs4Write, otherWrites.who}}, 0), 0644, false,
         "a user \"zpother@example.org\""},
        {"denied only after it", Plus({otherWrites}, {{kNfs4Deny, 0, kNfs4Write, "EVERYONE@"}}, 1), 0644, false,
         "a user \"zpother@example.org\""},
        {"writing denied, appending not", Plus({otherWrites}, {{kNfs4Deny, 0, kNfs4WriteData, otherWrites.who}}, 0),
         0644, false, "a user \"zpother@example.org\""},
        {"an entry for the files made inside alone",
         {{kNfs4Allow, kNfs4InheritOnly, kNfs4Write, otherWrites.who}},
         0755,
         true,
         "nobody"},
        {"an audit entry", {{kNfs4Audit, 0, kNfs4Write, otherWrites.who}}, 0644, false, "nobody"},
        {"an entry of a type not known", {{7, 0, kNfs4Read, "EVERYONE@"}}, 0644, false, "unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Described(VFoundation::Nfs4ListWriter(Nfs4AccessList(c.entries), FileOf(c.mode, c.folder))),
                  c.writer);
    }
}

// The bytes may be anything a server, or whoever stands in for one, sends: a list cut short, a
// count or a name's length far past the bytes there, bytes after the list, no padding. Each is a
// list that cannot be read (which lets others write), read without reaching past the bytes and
// without making room for what a count promises. A name longer than anyone's is cut where shown.
// A row may hand the reader only the first bytes of its list: what follows lies in memory just past
// the bytes given, where a reader that ran past their end would find a whole entry to take.
TEST(OtherWriters, AHostileNfs4ListIsUnreadableAndNeverReadPastItsEnd)
{
    const std::string whole = Nfs4AccessList(Nfs4ModeEntries(0755, false));
    std::string unpadded = Nfs4AccessList({{kNfs4Allow, 0, kNfs4Read, "OWNER@x"}});
    unpadded.pop_back();
    // Its first name (19 bytes) ends the bytes given, one byte short of its padding; the count
    // still fits them, so the entry after it is looked for past their end.
    const std::string beforeAnother =
        Nfs4AccessList({{kNfs4Allow, 0, kNfs4Read, "zpother@example.org"}, {kNfs4Allow, 0, kNfs4Write, "EVERYONE@"}});
    const size_t toTheFirstNameEnd = 4 + 16 + 19;
    std::string hugeName = Nfs4AccessList({{kNfs4Allow, 0, kNfs4Read, "EVERYONE@"}});
    hugeName.replace(hugeName.size() - 16, 4, std::string("\xff\xff\xff\xf0", 4));
    const std::string longName(100000, 'z');
    const struct {
        const char* what;
        std::string bytes;
        std::string writer;
        size_t given = std::string::npos; // how many of the bytes the reader is handed
    } cases[] = {
        {"empty", "", "unreadable"},
        {"a count cut short", std::string("\0\0", 2), "unreadable"},
        {"cut in an entry", whole.substr(0, whole.size() - 20), "unreadable"},
        {"cut in a name", whole.substr(0, whole.size() - 2), "unreadable"},
        {"a count of four thousand million", Nfs4AccessList(Nfs4ModeEntries(0755, false), 0xffffffffu), "unreadable"},
        {"a count one past its entries", Nfs4AccessList(Nfs4ModeEntries(0755, false), 6), "unreadable"},
        {"a count one short of its entries", Nfs4AccessList(Nfs4ModeEntries(0755, false), 4), "unreadable"},
        {"a name's length far past the bytes", hugeName, "unreadable"},
        {"a name without its padding", unpadded, "unreadable"},
        {"a name short of its padding, another entry to follow", beforeAnother, "unreadable", toTheFirstNameEnd},
        {"bytes after the list", whole + std::string(4, '\0'), "unreadable"},
        {"a name longer than anyone's", Nfs4AccessList({{kNfs4Allow, 0, kNfs4Write, longName}}),
         "a user \"" + longName.substr(0, 100) + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Described(VFoundation::Nfs4ListWriter(std::string_view(c.bytes).substr(0, c.given), FileOf(0755))),
                  c.writer);
    }
}

// A POSIX list from its bytes: named users and groups, and the owning group, that it lets write
// through its mask; the owner's and others' entries are the mode's. One that cannot be read lets
// others write.
TEST(OtherWriters, APosixListIsReadFromItsBytes)
{
    const auto list = [](std::vector<AclEntry> entries) {
        std::string bytes("\x02\0\0\0", 4);
        for (const AclEntry& entry : entries)
            for (const auto& [value, size] :
                 {std::pair<uint32_t, int>{entry.tag, 2}, {entry.permissions, 2}, {entry.id, 4}})
                for (int i = 0; i < size; ++i)
                    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string writer;
    } cases[] = {
        {"another user given write",
         list({{kAclOwner, 6}, {kAclNamedUser, 6, 64411}, {kAclOwningGroup, 4}, {kAclMask, 6}, {kAclOthers, 4}}),
         "a user 64411"},
        {"another user given write, the mask withholding it",
         list({{kAclOwner, 6}, {kAclNamedUser, 6, 64411}, {kAclOwningGroup, 4}, {kAclMask, 4}, {kAclOthers, 4}}),
         "nobody"},
        {"the user named",
         list({{kAclOwner, 6}, {kAclNamedUser, 6, geteuid()}, {kAclOwningGroup, 4}, {kAclMask, 6}, {kAclOthers, 4}}),
         "nobody"},
        {"the owning group given write", list({{kAclOwner, 6}, {kAclOwningGroup, 6}, {kAclMask, 6}, {kAclOthers, 4}}),
         "a group 64999"},
        {"others given write, as the mode shows",
         list({{kAclOwner, 6}, {kAclNamedUser, 4, 64411}, {kAclOwningGroup, 4}, {kAclMask, 4}, {kAclOthers, 6}}),
         "nobody"},
        {"a version not known", std::string("\x03\0\0\0", 4), "unreadable"},
        {"cut in an entry", list({{kAclOwner, 6}}).substr(0, 9), "unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Described(VFoundation::PosixListWriter(c.bytes, FileOf(0644))), c.writer);
    }
}

// Every list is read through one seam: a file given an NFSv4 list there is judged by it, with its
// mode and owner; an attribute that cannot be read (an NFS server not answering) lets others write.
TEST(OtherWriters, AFilesListIsReadThroughTheSeam)
{
    namespace fs = std::filesystem;
    const fs::path file = MakeScratchDir("other-writers") / "setup.sh";
    WriteFileBytes(file, "#!/bin/sh\n");
    const struct {
        const char* what;
        mode_t mode;
        int error; // of reading the attribute
        std::string list;
        bool anyone;
    } cases[] = {
        {"0755 restated", 0755, 0, Nfs4AccessList(Nfs4ModeEntries(0755, false)), false},
        {"another user given write", 0644, 0,
         Nfs4AccessList(Plus(Nfs4ModeEntries(0644, false), {{kNfs4Allow, 0, kNfs4Write, "64411"}}, 1)), true},
        {"0646 restated: the mode lets anyone write", 0646, 0, Nfs4AccessList(Nfs4ModeEntries(0646, false)), true},
        {"the attribute cannot be read", 0644, EIO, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        VFoundation::SetAttributeReader([&c](int, const char* name, std::string& bytes) {
            if (std::strcmp(name, "system.nfs4_acl") != 0)
                return ENODATA;
            bytes = c.list;
            return c.error;
        });
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        VFoundation::PathWriters judge;
        const VFoundation::OtherWriters writers = judge.MayWrite(VFoundation::Standing{}, fd);
        close(fd);
        VFoundation::SetAttributeReader(nullptr);
        EXPECT_EQ(writers.Any(), c.anyone);
        EXPECT_EQ(writers.list, VFoundation::AccessListKind::kNfs4);
    }
}

// A folder's sticky bit lets only an entry's owner, the folder's owner and the superuser rename or
// remove that entry: it keeps the user's own file in a folder of the user's from those who may
// write there, who still add their own files. It keeps no file of another user's, nothing in a
// folder of another user's (who may rename there), and nothing under an NFSv4 list, whose server
// decides; a POSIX list is applied with the bit.
TEST(OtherWriters, AStickyBitKeepsTheUsersOwnFileInTheUsersFolder)
{
    namespace fs = std::filesystem;
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give files to a made-up user";
    constexpr uid_t kOther = 64411;
    const uid_t user = geteuid();
    const struct {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, fileOwner;
        const char* list; // "nfs4", "posix" (another user given write) or none
        bool replaceable;
    } cases[] = {
        {"02775 of a shared group", 02775, user, user, "", true},
        {"03775 of a shared group", 03775, user, user, "", false},
        {"01777", 01777, user, user, "", false},
        {"03775, with a list letting another user write", 03775, user, user, "posix", false},
        {"03775 of another user's", 03775, kOther, user, "", true},
        {"03775, the file another user's", 03775, user, kOther, "", true},
        {"03775, with an NFSv4 list restating its mode", 03775, user, user, "nfs4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeScratchDir("other-writers-sticky") / "shared";
        WriteFileBytes(folder / "setup.sh", "#!/bin/sh\n");
        ASSERT_EQ(chown((folder / "setup.sh").c_str(), c.fileOwner, kOthersGroup), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, kOthersGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        if (std::strcmp(c.list, "posix") == 0 && !GrantWriteByAccessList(folder, kOther, AccessListOf::kFolder)) {
            std::printf("Not covered: this file system keeps no access lists (%s)\n", std::strerror(errno));
            continue;
        }
        const GivenNfs4Lists lists(
            std::strcmp(c.list, "nfs4") == 0
                ? std::map<fs::path, std::string>{{folder, Nfs4AccessList(Nfs4ModeEntries(c.folderMode, true))}}
                : std::map<fs::path, std::string>{});
        struct stat file {};
        ASSERT_EQ(lstat((folder / "setup.sh").c_str(), &file), 0);
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        VFoundation::PathWriters judge;
        const VFoundation::Standing inside = judge.Inside(fd);
        EXPECT_TRUE(judge.MayWrite(inside, fd).Any()) << "others may still write in the folder";
        EXPECT_EQ(judge.MayReplace(inside, fd, file).Any(), c.replaceable);
        close(fd);
    }
}

} // namespace
