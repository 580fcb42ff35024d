// Library start-up and shut-down, each run in a fresh process (startup_run) whose standard
// error is compared with a golden file. Under AddressSanitizer the runs also fail on any leak.
// Set ZP_UPDATE_GOLDEN=1 to rewrite the golden files that differ from the current output; such
// a run fails, so that the new files are looked at before they count.

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
    int exitCode = -1;
    std::string errorOutput;
};

Run RunLibraryLife(const std::string& mode)
{
    const fs::path output = ZpTest::MakeScratchDir("startup") / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(ZP_STARTUP_RUN), const_cast<char*>(mode.c_str()), nullptr};
    Run run;
    pid_t pid = 0;
    if (posix_spawn(&pid, ZP_STARTUP_RUN, &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.errorOutput = ZpTest::ReadFileBytes(output);
    return run;
}

void ExpectGolden(const std::string& mode)
{
    SCOPED_TRACE(mode);
    const Run run = RunLibraryLife(mode);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    const fs::path golden = ZpTest::SourceDir() / "tests/foundation/core/golden" / (mode + ".txt");
    const std::string expected = ZpTest::ReadFileBytes(golden);
    if (std::getenv("ZP_UPDATE_GOLDEN") && run.errorOutput != expected) {
        // A rewritten golden file is not a pass: someone has to look at it first.
        ZpTest::WriteFileBytes(golden, run.errorOutput);
        ADD_FAILURE() << "rewrote " << golden << ": look at the change, then run again without ZP_UPDATE_GOLDEN";
        return;
    }
    EXPECT_EQ(run.errorOutput, expected);
}

// Nested start-up only counts; the outer shut-down prints the table of living classes (the
// kept VFileInfo, the shared empty string, the registry's and the log's locks) and destroys
// the registry; the kept object then frees its orphaned class.
TEST(StartupTest, ShutDownPrintsTheLivingClassesAndLeaksNothing) { ExpectGolden("golden"); }

// Quiet: only the statistics and the exception notice.
TEST(StartupTest, QuietShutDownReportsOnlyStatisticsAndExceptions) { ExpectGolden("quiet"); }

// Without statistics only the registry's teardown is announced.
TEST(StartupTest, ShutDownWithoutStatistics) { ExpectGolden("silent"); }

} // namespace
