// An entry that runs rows as a user (tests/support/run-as-user) passes only when every row ran as
// that user: were the wrapper to stop dropping the superuser's rights, each row would skip and
// the entry pass unseen, with its guard untested.

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kStartedByTheTest = "ZP_AS_USER_ROWS";

// Rows run only inside a program the test below starts.
TEST(AsUserRows, NeedTheUser)
{
    if (!std::getenv(kStartedByTheTest))
        GTEST_SKIP() << "runs only in a program the test starts";
    ZP_RUN_AS_A_USER();
    EXPECT_NE(::geteuid(), 0u);
}

TEST(AsUserRows, SkipAsTheUser)
{
    if (!std::getenv(kStartedByTheTest))
        GTEST_SKIP() << "runs only in a program the test starts";
    GTEST_SKIP() << "a row that does not run";
}

struct Outcome {
    int exitCode = -1;
    std::string output;
};

// Runs a command with the environment of this program and `extra` (in place of the program's own
// variables of those names), its output kept.
Outcome RunCommand(std::vector<std::string> argv, const std::vector<std::string>& extra, const fs::path& outputFile)
{
    std::vector<std::string> variables(extra);
    const auto setByExtra = [&extra](const std::string& variable) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        return std::any_of(extra.begin(), extra.end(),
                           [&name](const std::string& given) { return given.rfind(name, 0) == 0; });
    };
    for (char** entry = environ; *entry; ++entry)
        if (!setByExtra(*entry))
            variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    Outcome run;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = ZpTest::ReadFileBytes(outputFile);
    return run;
}

} // namespace

TEST(AsUserEntry, PassesOnlyWhenEveryRowRanAsTheUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser runs rows as another user";
    const fs::path scratch = ZpTest::MakeScratchDir("as-user");
    const std::string wrapper = (ZpTest::SourceDir() / "tests/support/run-as-user").string();
    // The wrapper as it would be with its user's rights no longer dropped.
    std::string text = ZpTest::ReadFileBytes(wrapper);
    const std::string drop = R"(setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@")";
    const size_t at = text.find(drop);
    ASSERT_NE(at, std::string::npos) << "the wrapper drops the rights in another way now: mend this test";
    const std::string notDropping = (scratch / "run-as-superuser").string();
    ZpTest::WriteFileBytes(notDropping, text.replace(at, drop.size(), "\"$@\""));

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string needTheUser = "--gtest_filter=AsUserRows.NeedTheUser";
    const std::string rowStarted = std::string(kStartedByTheTest) + "=1";
    const struct {
        const char* what;
        std::vector<std::string> command;
        std::vector<std::string> environment;
        bool passes;
    } cases[] = {
        {"rows that ran as the user", {"sh", wrapper, self, needTheUser}, {rowStarted}, true},
        {"a wrapper that keeps the superuser's rights", {"sh", notDropping, self, needTheUser}, {rowStarted}, false},
        {"a row skipped as the user",
         {"sh", wrapper, self, "--gtest_filter=AsUserRows.SkipAsTheUser"},
         {rowStarted},
         false},
        {"the program started for a user as the superuser",
         {self, needTheUser},
         {rowStarted, "ZP_TEST_AS_USER=1"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = RunCommand(c.command, c.environment, scratch / "output");
        if (c.passes)
            EXPECT_EQ(run.exitCode, 0) << run.output;
        else
            EXPECT_TRUE(run.exitCode != 0 && run.exitCode != 77) << run.exitCode << "\n" << run.output;
    }
}

// Where the temporary folder lies inside a folder only the superuser may enter (pam_tmpdir makes
// one for each user), the rows still run as the user, and that folder stays the superuser's alone:
// nothing outside the tests' own folders is opened to the user.
TEST(AsUserEntry, RunsWhereTheTemporaryFolderIsTheSuperusersAloneAndLeavesItSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser runs rows as another user";
    const fs::path alone = ZpTest::MakeScratchDir("superusers-alone");
    fs::permissions(alone, fs::perms::owner_all);
    fs::create_directory(alone / "tmp");
    const std::string wrapper = (ZpTest::SourceDir() / "tests/support/run-as-user").string();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const Outcome run =
        RunCommand({"sh", wrapper, self, "--gtest_filter=AsUserRows.NeedTheUser"},
                   {std::string(kStartedByTheTest) + "=1", "TMPDIR=" + (alone / "tmp").string()}, alone / "output");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    struct stat info {};
    ASSERT_EQ(stat(alone.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    char list[256];
    EXPECT_LT(getxattr(alone.c_str(), "system.posix_acl_access", list, sizeof list), 0)
        << "an access list now opens the folder to someone: " << run.output;
    EXPECT_TRUE(fs::is_empty(alone / "tmp")) << "the user's scratch folder is left";
}
