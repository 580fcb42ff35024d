// Who besides the user may change what a path leads to, judged from the root down: whoever may
// reach an entry and write it, and whoever may replace a name on its way. The rows give folders and
// files to made-up users and groups, so they run as the superuser, who is the user here and never
// somebody else.

#include "foundation/system/PathWriters.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/support/MadeUpUsers.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ZpTest;

// The rows that mount drives do so in a mount namespace of the program's own.
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

constexpr uid_t kOther = 64411;
// No group of the user database: nothing tells who is in it, so others may be.
constexpr gid_t kUnknownGroup = 64999;

// A descriptor closed with the scope.
class Held {
public:
    explicit Held(const fs::path& path, int flags = O_PATH | O_CLOEXEC) : m_fd(open(path.c_str(), flags)) {}
    ~Held()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

void Give(const fs::path& path, uid_t owner, gid_t group, mode_t mode)
{
    ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
}

// A path as the kernel names it: no "." and no "/" at its end.
std::string Normal(const fs::path& path)
{
    std::string text = path.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

#define ZP_SUPERUSER_ONLY()                                                                                            \
    if (geteuid() != 0)                                                                                                \
    GTEST_SKIP() << "only the superuser may give folders to made-up users"

// Nobody else writes what they cannot reach: below a folder only the user (and the superuser) may
// search, a file anyone may write by its mode is the user's alone. Whoever may search the folder,
// by its mode, its group, an access list or as its owner, reaches it.
TEST(PathWriters, OnlyWhoMaySearchEveryFolderFromTheRootReachesAnEntry)
{
    ZP_SUPERUSER_ONLY();
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::vector<AclEntry> list; // none: the mode alone
        bool reached;
    } cases[] = {
        {"the user's, 0700", 0, 0, 0700, {}, false},
        {"the user's, 0711", 0, 0, 0711, {}, true},
        {"0750, of a group nothing tells the members of", 0, kUnknownGroup, 0750, {}, true},
        {"0750, of the user's group with nobody else in it", 0, 0, 0750, {}, false},
        {"another user's, 0700", kOther, 0, 0700, {}, true},
        {"0700, a list letting another user search",
         0,
         0,
         0710,
         {{kAclOwner, 7}, {kAclNamedUser, 1, kOther}, {kAclOwningGroup, 0}, {kAclMask, 1}, {kAclOthers, 0}},
         true},
        {"0700, a list letting the user alone in (as /media/<user>)",
         0,
         0,
         0750,
         {{kAclOwner, 7}, {kAclNamedUser, 5, 0}, {kAclOwningGroup, 0}, {kAclMask, 5}, {kAclOthers, 0}},
         false},
        {"0700, a list whose mask keeps the listed user out",
         0,
         0,
         0700,
         {{kAclOwner, 7}, {kAclNamedUser, 5, kOther}, {kAclOwningGroup, 0}, {kAclMask, 0}, {kAclOthers, 0}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path top = MakeScratchDir("path-writers-reach") / "top";
        const fs::path inner = top / "inner";
        fs::create_directories(inner);
        WriteFileBytes(inner / "payload.bin", "bytes");
        Give(inner / "payload.bin", 0, 0, 0666);
        Give(inner, 0, 0, 0777);
        Give(top, c.owner, c.group, c.mode);
        if (!c.list.empty() && !WriteAccessList(top, c.list)) {
            std::printf("Not covered: this file system keeps no access lists (%s)\n", std::strerror(errno));
            continue;
        }
        VFoundation::PathWriters writers;
        const Held folder(inner);
        const Held file(inner / "payload.bin", O_RDONLY | O_CLOEXEC);
        const VFoundation::Standing standing = writers.Inside(folder.Fd());
        EXPECT_EQ(standing.othersReach, c.reached);
        EXPECT_EQ(writers.MayWrite(standing, file.Fd()).anyone, c.reached);
        EXPECT_EQ(standing.path, inner.string());
    }
}

// A name is theirs to replace who may rename in the folder holding it, unless its sticky bit keeps
// the entry from them: the user's entry in a folder of the user's or the superuser's. The first
// such name from the root is told, with the folder holding it, wherever it lies above.
TEST(PathWriters, ANameOnTheWayIsTheirsWhoMayReplaceItInItsFolder)
{
    ZP_SUPERUSER_ONLY();
    const struct {
        const char* what;
        mode_t sharedMode;
        uid_t sharedOwner, packageOwner;
        mode_t aboveMode;      // the folder holding the shared one
        const char* renamable; // "" none, else the folder whose name may be replaced
        const char* holder;
    } cases[] = {
        {"a 2775 folder of a group with others in it", 02775, 0, 0, 0755, "shared/Pkg", "shared"},
        {"the same with its sticky bit", 03775, 0, 0, 0755, "", ""},
        {"1777", 01777, 0, 0, 0755, "", ""},
        {"1777, the package folder another user's", 01777, 0, kOther, 0755, "shared/Pkg", "shared"},
        {"1777 of another user's", 01777, kOther, 0, 0755, "shared/Pkg", "shared"},
        {"a 0755 folder under a 0777 one", 0755, 0, 0, 0777, "shared", "."},
        {"a 2775 folder under a folder only the user may search", 02775, 0, 0, 0700, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path above = MakeScratchDir("path-writers-names");
        const fs::path package = above / "shared" / "Pkg";
        fs::create_directories(package);
        Give(package, c.packageOwner, 0, 0755);
        Give(above / "shared", c.sharedOwner, kUnknownGroup, c.sharedMode);
        Give(above, 0, 0, c.aboveMode);
        VFoundation::PathWriters writers;
        const Held folder(package);
        const VFoundation::Standing standing = writers.Inside(folder.Fd());
        ASSERT_EQ(standing.renamable.has_value(), *c.renamable != '\0');
        if (!standing.renamable)
            continue;
        EXPECT_EQ(standing.renamable->path, Normal(above / c.renamable));
        EXPECT_EQ(standing.renamable->holder, Normal(above / c.holder));
        EXPECT_TRUE(standing.renamable->renamers.Any());
    }
}

// A drive mounted in a folder only the user may search is nobody else's to reach, unless the mount
// table shows it mounted at another place too (bound there by an administrator, whole or a folder
// of it): then whoever may search their way to a folder on it through that mount point reaches it.
// A way through a folder they may not search, on the drive or above the other mount point, leads
// them nowhere; nor does a mount point another drive was mounted over since. The walk may itself
// come through a bound folder of the drive, with the whole of it mounted elsewhere. The drive is a
// tmpfs: "Downloads/pkg", "Closed/pkg" below a folder only the user may search, "Other".
TEST(PathWriters, ADriveMountedAtSeveralPlacesIsReachedThroughEach)
{
    ZP_SUPERUSER_ONLY();
    ASSERT_EQ(EnterPrivateMountNamespace(), "");
    const struct {
        const char* what;
        const char* walkedThrough; // the folder of the drive mounted where the walk goes
        const char* bound;         // the folder of it bound at the other place; nullptr for none
        mode_t boundIn;            // the mode of the folder holding the other mount point
        bool covered;              // another drive mounted over the other mount point since
        bool package, closed, other;
    } cases[] = {
        {"mounted twice, both in a folder only the user may search", "/", nullptr, 0755, false, false, false, false},
        {"bound whole where anyone may search", "/", "/", 0755, false, true, false, true},
        {"a folder of it bound where anyone may search", "/", "/Downloads", 0755, false, true, false, false},
        {"bound whole in a folder only the user may search", "/", "/", 0700, false, false, false, false},
        {"bound whole, another drive mounted over it since", "/", "/", 0755, true, false, false, false},
        {"walked through a bound folder of it, mounted whole elsewhere", "/Downloads", "/", 0755, false, true, false,
         false},
        {"walked through a bound folder of it, that folder bound elsewhere", "/Downloads", "/Downloads", 0755, false,
         true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path top = MakeScratchDir("path-writers-mountings");
        const fs::path hidden = top / "hidden", shown = top / "shown";
        for (const fs::path& folder : {hidden / "drive", hidden / "walked", shown / "other"})
            fs::create_directories(folder);
        Give(hidden, 0, 0, 0700);
        Give(shown, 0, 0, c.boundIn);
        const ScopedMount drive("zp-mountings", hidden / "drive", "tmpfs");
        ASSERT_TRUE(drive.IsMounted()) << drive.WhyNot();
        for (const char* folder : {"Downloads/pkg", "Closed/pkg", "Other"})
            fs::create_directories(hidden / "drive" / folder);
        Give(hidden / "drive", 0, 0, 0755);
        Give(hidden / "drive" / "Closed", 0, 0, 0700);
        const ScopedMount walked(hidden / "drive" / ("." + std::string(c.walkedThrough)), hidden / "walked", "bind",
                                 MS_BIND);
        ASSERT_TRUE(walked.IsMounted()) << walked.WhyNot();
        std::unique_ptr<ScopedMount> other, over;
        if (c.bound) {
            other = std::make_unique<ScopedMount>((hidden / "drive" / ("." + std::string(c.bound))).string(),
                                                  shown / "other", "bind", MS_BIND);
            ASSERT_TRUE(other->IsMounted()) << other->WhyNot();
        }
        if (c.covered) {
            over = std::make_unique<ScopedMount>("zp-over", shown / "other", "tmpfs");
            ASSERT_TRUE(over->IsMounted()) << over->WhyNot();
            Give(shown / "other", 0, 0, 0777);
        }
        // The folders as the walk meets them: through the drive as it was bound for it.
        const bool whole = std::string(c.walkedThrough) == "/";
        const fs::path base = hidden / "walked";
        const struct {
            fs::path folder;
            bool reached;
        } judged[] = {
            {base / (whole ? "Downloads/pkg" : "pkg"), c.package},
            {whole ? base / "Closed" / "pkg" : fs::path(), c.closed},
            {whole ? base / "Other" : fs::path(), c.other},
        };
        for (const auto& j : judged) {
            if (j.folder.empty())
                continue;
            SCOPED_TRACE(j.folder.string());
            VFoundation::PathWriters writers;
            const Held folder(j.folder);
            const VFoundation::Standing standing = writers.Inside(folder.Fd());
            EXPECT_EQ(standing.path, j.folder.string());
            EXPECT_EQ(standing.othersReach, j.reached);
            EXPECT_FALSE(standing.othersReachPath);
        }
    }
}

// A folder whose path no longer leads to it (removed while held) cannot be judged from the root:
// others may have reached it, and its name is not known to be the user's.
TEST(PathWriters, AFolderThePathNoLongerLeadsToIsNotTheUsersAlone)
{
    const fs::path gone = MakeScratchDir("path-writers-gone") / "Pkg";
    fs::create_directories(gone);
    const Held folder(gone);
    fs::remove(gone);
    VFoundation::PathWriters writers;
    const VFoundation::Standing standing = writers.Inside(folder.Fd());
    EXPECT_TRUE(standing.othersReach);
    ASSERT_TRUE(standing.renamable.has_value());
    EXPECT_EQ(standing.renamable->renamers.listed.kind, VFoundation::ListedWriter::Kind::kUnreadable);
}

// A walk asks the user database once per group, however many entries of that group it judges: a
// database from a directory service answers each ask over the network.
TEST(PathWriters, AWalkAsksTheUserDatabaseOncePerGroup)
{
    ZP_SUPERUSER_ONLY();
    const fs::path folder = MakeScratchDir("path-writers-database") / "Pkg";
    fs::create_directories(folder);
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i));
        WriteFileBytes(file, "x");
        Give(file, 0, kUnknownGroup + (i % 2), 0664);
    }
    const fs::path copies = MakeScratchDir("path-writers-databases");
    fs::copy_file("/etc/passwd", copies / "passwd");
    fs::copy_file("/etc/group", copies / "group");
    const int opens = DatabaseOpens(copies / "passwd", copies / "group", [&] {
        VFoundation::PathWriters writers;
        const Held held(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const VFoundation::Standing standing = writers.Inside(held.Fd());
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(i);
            struct stat info {};
            if (fstatat(held.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !writers.MayWrite(standing, held.Fd(), name.c_str(), info).group)
                return false;
        }
        return true;
    });
    ASSERT_GE(opens, 0) << "the databases could not be put in place, or a file was judged wrong";
    // The user's own entry, one enumeration, and each of the two groups: a few, not one a file.
    EXPECT_LE(opens, 8);
}

} // namespace
