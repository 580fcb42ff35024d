// The diagnostic log: direct mode, indentation, contexts and the lock's time limit.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "foundation/logging/VLog.h"
#include "foundation/threads/VSemaphore.h"
#include "tests/support/TestEnvironment.h"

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
