// The way to an entry by a path as an application given it follows it: every name the path spells,
// every link on the way, and every name of what each link leads to, judged by who else may put
// another entry in its place. The rows give folders and links to made-up users and groups, so they
// run as the superuser, who is the user here and never somebody else.

#include "foundation/system/WayAsSpelled.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 64411;
// No group of the user database: nothing tells who is in it, so others may be.
constexpr gid_t kUnknownGroup = 64999;

void Give(const fs::path& path, uid_t owner, gid_t group, mode_t mode)
{
    ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path << ": " << std::strerror(errno);
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
    }
}

// Each row's layout, below a scratch folder of the user's: "safe/doc.pdf" in folders of the
// user's alone, and whatever the row adds; the path is spelled below the scratch folder, and so is
// the name expected to be replaceable ("" for none).
TEST(WayAsSpelled, EveryNameOnTheWayAndOfWhatItsLinksLeadToIsJudged)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give folders to made-up users";
    const struct {
        const char* what;
        std::function<void(const fs::path&)> lay;
        std::string spelled;
        bool reached;
        std::string replaceable;
    } cases[] = {
        {"folders of the user's alone", [](const fs::path&) {}, "safe/doc.pdf", true, ""},
        {"the file in a 0777 folder", [](const fs::path& dir) { Give(dir / "safe", 0, 0, 0777); }, "safe/doc.pdf", true,
         "safe/doc.pdf"},
        {"a folder of the user's in a 2775 folder of a group others may be in",
         [](const fs::path& dir) {
             fs::create_directories(dir / "group");
             fs::rename(dir / "safe", dir / "group" / "safe");
             Give(dir / "group", 0, kUnknownGroup, 02775);
         },
         "group/safe/doc.pdf", true, "group/safe"},
        {"the user's link in a 0777 folder, to folders of the user's",
         [](const fs::path& dir) {
             fs::create_directories(dir / "open");
             fs::create_directory_symlink(dir / "safe", dir / "open" / "link");
             Give(dir / "open", 0, 0, 0777);
         },
         "open/link/doc.pdf", true, "open/link"},
        {"the user's link in a folder of the user's, to a folder others may rename",
         [](const fs::path& dir) {
             fs::create_directories(dir / "group");
             fs::rename(dir / "safe", dir / "group" / "safe");
             Give(dir / "group", 0, kUnknownGroup, 02775);
             fs::create_directory_symlink(dir / "group" / "safe", dir / "link");
         },
         "link/doc.pdf", true, "group/safe"},
        {"another user's link in a 1777 folder",
         [](const fs::path& dir) {
             fs::create_directories(dir / "tmp");
             fs::create_directory_symlink(dir / "safe", dir / "tmp" / "link");
             Give(dir / "tmp" / "link", kOther, 0, 0777);
             Give(dir / "tmp", 0, 0, 01777);
         },
         "tmp/link/doc.pdf", true, "tmp/link"},
        {"\"..\" in the path and in a relative link's target, the link in a folder of a 0777 one",
         [](const fs::path& dir) {
             fs::create_directories(dir / "open" / "deep");
             fs::create_directory_symlink("../../safe", dir / "open" / "deep" / "up");
             Give(dir / "open", 0, 0, 0777);
             fs::create_directories(dir / "safe" / "inner");
         },
         "safe/inner/../../open/deep/up/doc.pdf", true, "open/deep"},
        {"a loop of links", [](const fs::path& dir) { fs::create_symlink("loop", dir / "loop"); }, "loop/doc.pdf",
         false, ""},
        {"a missing name", [](const fs::path&) {}, "safe/missing.pdf", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = fs::canonical(ZpTest::MakeScratchDir("way-as-spelled"));
        ZpTest::WriteFileBytes(dir / "safe" / "doc.pdf", "%PDF-1.4");
        Give(dir / "safe", 0, 0, 0755);
        struct stat document {};
        ASSERT_EQ(lstat((dir / "safe" / "doc.pdf").c_str(), &document), 0);
        c.lay(dir);
        VFoundation::PathWriters writers;
        const VFoundation::WayAsSpelled way = VFoundation::FollowAsSpelled(writers, (dir / c.spelled).string());
        EXPECT_EQ(way.reached, c.reached);
        if (way.reached) {
            EXPECT_EQ(way.entry.st_ino, document.st_ino) << "another entry was reached";
        }
        EXPECT_EQ(way.replaceable ? way.replaceable->path : std::string(),
                  c.replaceable.empty() ? std::string() : (dir / c.replaceable).string());
    }
}

} // namespace
