// The diagnostic log: direct mode, indentation, contexts and the lock's time limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/logging/VLog.h"
#include "foundation/threads/VSemaphore.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/TestEnvironment.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace VFoundation;

namespace {

template <class F>
std::string Captured(F body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// Each test starts in normal operation with a fresh current log.
class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartLogging();
        DeleteCurrentLog();
    }
    void TearDown() override { StopLogging(); }
};

} // namespace

TEST(LogModes, DirectModeWritesRawTextWithoutNewline)
{
    // Before start-up: no log object, nothing added.
    EXPECT_EQ(GetCurrentLog(), nullptr);
    EXPECT_EQ(Captured([] { LogPrintf("a"); }), "a");
    StartLogging();
    EXPECT_NE(GetCurrentLog(), nullptr);
    EXPECT_EQ(Captured([] { LogPrintf("a"); }), "a\n");
    EXPECT_EQ(Captured([] { LogPrintf("b\n"); }), "b\n") << "no second newline";
    EXPECT_EQ(Captured([] { LogPrintf(nullptr); }), "");
    EXPECT_EQ(Captured([] { LogPrintf("%s", ""); }), "") << "an empty line gets no newline";
    StopLogging();
    EXPECT_EQ(GetCurrentLog(), nullptr);
    EXPECT_EQ(Captured([] { LogPrintf("c"); }), "c");
    EXPECT_EQ(Captured([] { LogSeparator(); }), "") << "no separator in direct mode";
    std::string big(5000, 'z');
    EXPECT_EQ(Captured([&] { LogPrintf("%s", big.c_str()); }), big) << "direct mode writes the whole text";
}

TEST_F(LogTest, ContextLinesAndIndentation)
{
    std::string out = Captured([] {
        VLog::VLogContext scan("Scan");
        EXPECT_EQ(GetCurrentLog()->GetDepth(), 1);
        LogPrintf("inside");
    });
    std::regex shape(R"(\[ Scan - START \]\n inside\n\[ Scan - END \]  [ 0-9]\.\d{4}s  \d+\.\d{3}MB\n)");
    EXPECT_TRUE(std::regex_match(out, shape)) << out;
    EXPECT_EQ(GetCurrentLog()->GetDepth(), 0);

    out = Captured([] {
        VLog::VLogContext unnamed;
        LogPrintf("x");
    });
    EXPECT_EQ(out.rfind("[  - START ]\n x\n[  - END ]  ", 0), 0u) << out;
}

TEST_F(LogTest, IndentationIsClampedAtTenSpaces)
{
    struct Case {
        int depth;
        int spaces;
    } cases[] = {{0, 0}, {2, 2}, {10, 10}, {12, 10}};
    for (const Case& c : cases) {
        std::string out = Captured([&] {
            std::vector<std::unique_ptr<VLog::VLogContext>> contexts;
            for (int i = 0; i < c.depth; ++i)
                contexts.push_back(std::make_unique<VLog::VLogContext>("n"));
            LogPrintf("marker");
            while (!contexts.empty())
                contexts.pop_back();
        });
        out = "\n" + out;
        EXPECT_NE(out.find("\n" + std::string(c.spaces, ' ') + "marker\n"), std::string::npos) << c.depth << ":\n"
                                                                                               << out;
        EXPECT_EQ(out.find(std::string(c.spaces + 1, ' ') + "marker"), std::string::npos) << c.depth;
    }
    EXPECT_EQ(GetCurrentLog()->GetDepth(), 0);
    GetCurrentLog()->DecrementDepth();
    EXPECT_EQ(GetCurrentLog()->GetDepth(), 0) << "never below zero";
}

TEST_F(LogTest, LongLinesAreCutToTheBuffer)
{
    std::string text(3000, 'y');
    std::string out = Captured([&] { LogPrintf("%s", text.c_str()); });
    EXPECT_EQ(out, std::string(1023, 'y') + "\n");
    out = Captured([] { LogSeparator(); });
    EXPECT_EQ(out, std::string(78, '-') + "\n");
}

TEST_F(LogTest, LinesAreDroppedWhileAnotherThreadHoldsTheLockTooLong)
{
    VLog* log = GetCurrentLog();
    VSemaphore held("held"), release("release");
    std::thread holder([&] {
        log->GetLock()->Enter();
        held.Signal(1);
        release.Wait(0);
        log->GetLock()->Leave();
    });
    held.Wait(0);
    std::string out = Captured([] { LogPrintf("lost"); });
    release.Signal(1);
    holder.join();
    EXPECT_EQ(out, "");
    EXPECT_EQ(Captured([] { LogPrintf("kept"); }), "kept\n");
}

TEST_F(LogTest, SetCurrentLogSwapsTheLogAndLogFileHeadsItsFile)
{
    VObjectRef<VLog> mine(new VLog());
    SetCurrentLog(mine);
    EXPECT_EQ(GetCurrentLog(), mine.Get());
    EXPECT_EQ(mine->GetReferenceCount(), 2);
    SetCurrentLog(nullptr);
    EXPECT_EQ(mine->GetReferenceCount(), 1);
    EXPECT_GT(GetResidentMemorySize(), 0u);

    auto dir = ZpTest::MakeScratchDir("logfile");
    std::string path = (dir / "trace.log").string();
    {
        VLogFile file(path.c_str());
        EXPECT_TRUE(file.IsOpen());
        EXPECT_STREQ(file.GetClassName(), "VLogFile");
        EXPECT_TRUE(file.IsKindOf(VLog::GetStaticClass()));
    }
    std::regex heading(R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \d{4}\n)");
    EXPECT_TRUE(std::regex_match(ZpTest::ReadFileBytes(path), heading)) << ZpTest::ReadFileBytes(path);
    VLogFile nowhere((dir / "missing" / "x.log").string().c_str());
    EXPECT_FALSE(nowhere.IsOpen());

    // A path longer than the log's path buffer is refused, not cut into another file's name.
    std::string longPath = (dir / std::string(300, 'l')).string();
    std::string cutPath = longPath.substr(0, 259);
    VLogFile tooLong(longPath.c_str());
    EXPECT_FALSE(tooLong.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(cutPath));
}

// A file log opens only a plain file of the user's own with a single name: a pipe in its place
// (read or not) neither blocks it nor is written, a link or a second name of another file is
// not emptied.
TEST_F(LogTest, LogFileWritesNothingThroughWhatStandsInItsPlace)
{
    namespace fs = std::filesystem;
    const fs::path dir = ZpTest::MakeScratchDir("logfile-planted");
    ZpTest::WriteFileBytes(dir / "victim", "kept");
    ASSERT_EQ(mkfifo((dir / "unread-pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "read-pipe").c_str(), 0600), 0);
    const int reader = open((dir / "read-pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fs::create_symlink(dir / "victim", dir / "link");
    fs::create_hard_link(dir / "victim", dir / "second-name");
    for (const char* name : {"unread-pipe", "read-pipe", "link", "second-name"}) {
        const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
        VLogFile file((dir / name).c_str());
        EXPECT_FALSE(file.IsOpen()) << name;
    }
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing went into the pipe";
    close(reader);
    EXPECT_EQ(ZpTest::ReadFileBytes(dir / "victim"), "kept");
}

// A file log is for the user's eyes only, as the application's logs are: made 0600 whatever the
// umask, and an older one others could read is made private. One that cannot be opened is said on
// standard error with why, once however often it is asked for again.
TEST_F(LogTest, LogFileIsPrivateAndSaysOnceWhyItCannotOpen)
{
    namespace fs = std::filesystem;
    const fs::path dir = ZpTest::MakeScratchDir("logfile-private");
    const mode_t before = ::umask(0);
    {
        VLogFile fresh((dir / "fresh.log").c_str());
        EXPECT_TRUE(fresh.IsOpen());
    }
    ::umask(before);
    ZpTest::WriteFileBytes(dir / "older.log", "old");
    ASSERT_EQ(::chmod((dir / "older.log").c_str(), 0644), 0);
    {
        VLogFile older((dir / "older.log").c_str());
        EXPECT_TRUE(older.IsOpen());
    }
    for (const char* name : {"fresh.log", "older.log"})
        EXPECT_EQ(fs::status(dir / name).permissions(), fs::perms(0600)) << name;

    const std::string missing = (dir / "missing" / "x.log").string();
    const std::string said = Captured([&] {
        for (int attempt = 0; attempt < 2; ++attempt) {
            VLogFile nowhere(missing.c_str());
            EXPECT_FALSE(nowhere.IsOpen());
        }
    });
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(missing), std::string::npos) << said;
    EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
}

// Logging may stop while another thread is in the middle of a line: that line is written or
// dropped, but the log it started with is never used after it was freed, and a log that is
// already gone is never used at all. The stress runs in a child process (this program again)
// whose standard error, a sanitizer's report included, is shown when it fails.
constexpr const char* kStressChild = "ZP_LOG_STRESS_CHILD";

TEST(LogStress, StopAndStartWhileAnotherThreadLogs)
{
    if (!std::getenv(kStressChild))
        GTEST_SKIP() << "runs only in the child process of the test below";
    StartLogging();
    std::atomic<bool> done{false};
    std::atomic<int> lines{0};
    std::thread writer([&] {
        while (!done.load()) {
            LogPrintf("%s %d", "a line logged while logging stops and starts", 42);
            lines.fetch_add(1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines.load() < 20000 && std::chrono::steady_clock::now() < deadline) {
        StopLogging();
        StartLogging();
    }
    done = true;
    writer.join();
    StopLogging();
    EXPECT_GE(lines.load(), 20000);
}

TEST(LogStress, StoppingWhileAnotherThreadLogsTouchesNoFreedLog)
{
    if (std::getenv(kStressChild))
        GTEST_SKIP();
    const auto output = ZpTest::MakeScratchDir("log-stress") / "stderr.txt";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LogStress.StopAndStartWhileAnotherThreadLogs";
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> variables{std::string(kStressChild) + "=1"};
    for (char** e = environ; *e; ++e)
        variables.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);

    std::string text = ZpTest::ReadFileBytes(output);
    std::string report; // everything but the logged lines themselves
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find("a line logged while") == std::string::npos)
            report += line + "\n";
        start = end + 1;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    EXPECT_NE(text.find("stops and starts 42\n"), std::string::npos) << report;
}
