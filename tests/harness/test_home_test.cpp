// The test home and the scratch folders go however a test program ends, and every user may reach
// the scratch folders wherever the temporary folder lies. Runs of this very program, each with a
// temporary folder of its own, must leave that folder empty.

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kEnding = "ZP_TEST_HOME_ENDING";
// The file a program the test starts names its scratch folder in.
constexpr const char* kScratchNote = "ZP_TEST_HOME_SCRATCH_NOTE";
// Set in a program the test starts to ask whether someone else reaches its scratch folders.
constexpr const char* kAskReach = "ZP_TEST_HOME_ASK_REACH";
// A user nobody made, who is no owner nor member of any folder on the way.
constexpr uid_t kSomeoneElse = 64419;

// Runs only inside a program a test below starts, and ends it as that test asks.
TEST(TestHomeChild, Ends)
{
    const char* ending = std::getenv(kEnding);
    if (!ending)
        GTEST_SKIP() << "runs only in a program the test starts";
    // A folder the test took the write permission from, with a file in it.
    const fs::path locked = ZpTest::MakeScratchDir("locked");
    ZpTest::WriteFileBytes(locked / "inside", "x");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (const char* note = std::getenv(kScratchNote))
        ZpTest::WriteFileBytes(note, locked.string());
    const std::string how = ending;
    if (how == "exits") // as a sanitizer's report or a death test's child ends
        _exit(1);
    if (how == "killed") // as at a timeout
        raise(SIGKILL);
}

// Runs only inside a program a test below starts: whether someone else may reach a scratch folder.
TEST(TestHomeChild, ScratchReachedBySomeoneElse)
{
    if (!std::getenv(kAskReach))
        GTEST_SKIP() << "runs only in a program the test starts";
    const fs::path scratch = ZpTest::MakeScratchDir("reached");
    const pid_t child = fork();
    if (child == 0) {
        const bool became = setgroups(0, nullptr) == 0 && setresgid(kSomeoneElse, kSomeoneElse, kSomeoneElse) == 0 &&
                            setresuid(kSomeoneElse, kSomeoneElse, kSomeoneElse) == 0;
        _exit(!became ? 2 : open(scratch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) >= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become someone else";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "someone else cannot reach " << scratch;
}

// Runs the row `row` of this program with its temporary folder in `tmp` and the variables
// `extra`; its exit status.
int RunChild(const std::string& row, const fs::path& tmp, const std::vector<std::string>& extra)
{
    std::vector<std::string> variables = extra;
    variables.push_back("TMPDIR=" + tmp.string());
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("TMPDIR=", 0) != 0 && variable.rfind("ZP_KEEP_TEST_HOME=", 0) != 0)
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TestHomeChild." + row;
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A temporary folder for a program the test starts: one every user may reach, or one inside a
// folder only its owner may enter, as a TMPDIR of pam_tmpdir's is.
fs::path TemporaryFolder(const std::string& stem, bool theOwnersAlone)
{
    const fs::path folder = ZpTest::MakeScratchDir(stem);
    if (!theOwnersAlone)
        return folder;
    fs::permissions(folder, fs::perms::owner_all);
    fs::create_directory(folder / "tmp");
    return folder / "tmp";
}

// Waits until the folder is gone (each event on it wakes us); whether it is.
bool WaitUntilGone(const fs::path& folder)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    bool gone = inotify_add_watch(watch, folder.c_str(), IN_DELETE_SELF) < 0 && errno == ENOENT;
    pollfd wake{watch, POLLIN, 0};
    while (!gone && poll(&wake, 1, 30000) > 0) {
        alignas(inotify_event) char events[4096];
        gone = read(watch, events, sizeof events) > 0 && !fs::exists(folder);
    }
    close(watch);
    return gone || !fs::exists(folder);
}

// The superuser removes a locked folder's files without taking back its permissions first. Where
// others cannot reach the temporary folder, the scratch folders lie elsewhere, and go too.
TEST(TestHome, GoesHoweverTheProgramEnds)
{
    ZP_RUN_AS_A_USER();
    for (const bool theOwnersAlone : {false, true}) {
        for (const char* ending : {"returns", "exits", "killed"}) {
            SCOPED_TRACE(std::string(ending) + (theOwnersAlone ? ", in a temporary folder of the user's alone" : ""));
            const fs::path tmp = TemporaryFolder(std::string("tmp-") + ending, theOwnersAlone);
            const fs::path note = tmp.parent_path() / (std::string("scratch-of-") + ending);
            // The home may go after the program has ended: each removal in the folder wakes us.
            const int removals = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(inotify_add_watch(removals, tmp.c_str(), IN_DELETE), 0);
            RunChild("Ends", tmp,
                     {std::string(kEnding) + "=" + ending, std::string(kScratchNote) + "=" + note.string()});
            pollfd wake{removals, POLLIN, 0};
            while (!fs::is_empty(tmp) && poll(&wake, 1, 30000) > 0) {
                alignas(inotify_event) char events[4096];
                ASSERT_GT(read(removals, events, sizeof events), 0);
            }
            close(removals);
            std::string left;
            for (const auto& entry : fs::recursive_directory_iterator(tmp))
                left += entry.path().string() + "\n";
            EXPECT_EQ(left, "");
            const fs::path scratch = fs::path(ZpTest::ReadFileBytes(note)).parent_path();
            ASSERT_FALSE(scratch.empty()) << "the program named no scratch folder";
            EXPECT_TRUE(WaitUntilGone(scratch)) << scratch << " is left";
        }
    }
}

// Rows acted by other users (made-up users, the user of the _as_user entries) and rows about what
// others may do need their scratch folders reached by others from the root. Someone else reaches
// them wherever the temporary folder lies, and nothing on the way to a temporary folder of the
// user's alone is opened to them.
TEST(TestHome, ScratchFoldersAreReachedBySomeoneElseWhereverTheTemporaryFolderLies)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as someone else";
    for (const bool theOwnersAlone : {false, true}) {
        SCOPED_TRACE(theOwnersAlone ? "a temporary folder of the user's alone" : "a temporary folder everyone reaches");
        const fs::path tmp = TemporaryFolder("tmp-reached", theOwnersAlone);
        const fs::path above = tmp.parent_path();
        const auto permissions = [&above] {
            struct stat info {};
            char list[256];
            const ssize_t listed = getxattr(above.c_str(), "system.posix_acl_access", list, sizeof list);
            return stat(above.c_str(), &info) == 0 ? std::to_string(info.st_mode) + " " + std::to_string(listed) : "";
        };
        const std::string before = permissions();
        const int status = RunChild("ScratchReachedBySomeoneElse", tmp, {std::string(kAskReach) + "=1"});
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the row in the program failed";
        EXPECT_EQ(permissions(), before) << "the folder above the temporary folder was opened to others";
    }
}

} // namespace
