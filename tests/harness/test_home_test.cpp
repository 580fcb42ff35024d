// The test home goes however a test program ends. Runs of this very program, each with a
// temporary folder of its own, must leave that folder empty.

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kEnding = "ZP_TEST_HOME_ENDING";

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
    const std::string how = ending;
    if (how == "exits") // as a sanitizer's report or a death test's child ends
        _exit(1);
    if (how == "killed") // as at a timeout
        raise(SIGKILL);
}

// Runs the program with its temporary folder in `tmp`, ending as `ending` says.
int RunEnding(const fs::path& tmp, const std::string& ending)
{
    std::vector<std::string> variables{"TMPDIR=" + tmp.string(), std::string(kEnding) + "=" + ending};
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
    std::string filter = "--gtest_filter=TestHomeChild.Ends";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The superuser removes a locked folder's files without taking back its permissions first.
TEST(TestHome, GoesHoweverTheProgramEnds)
{
    ZP_RUN_AS_A_USER();
    for (const char* ending : {"returns", "exits", "killed"}) {
        SCOPED_TRACE(ending);
        const fs::path tmp = ZpTest::MakeScratchDir(std::string("tmp-") + ending);
        // The home may go after the program has ended: each removal in the folder wakes us.
        const int removals = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(inotify_add_watch(removals, tmp.c_str(), IN_DELETE), 0);
        RunEnding(tmp, ending);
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
    }
}

} // namespace
