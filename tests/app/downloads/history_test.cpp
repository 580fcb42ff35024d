// The download history: whole lines under concurrent appends, fields kept on one line, a write
// that fails is logged, and the reading rules the history dialog uses.

#include "app/downloads/HistoryLog.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <set>
#include <thread>

namespace {

using namespace ZpTest;
namespace fs = std::filesystem;

TEST(HistoryLog, ConcurrentAppendsGiveWholeLines)
{
    const fs::path path = MakeScratchDir("history") / "Logs" / "Zarn Pellucor History.log";
    constexpr int kThreads = 4;
    constexpr int kLines = 1000;
    // Long lines: a line cut by another would show.
    auto description = [](int thread, int line) {
        return "Package " + std::to_string(thread) + "-" + std::to_string(line) + " " + std::string(150, 'a' + thread);
    };
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                HistoryLog::Append(path.string(), description(t, i), "/dl/folder " + std::to_string(t),
                                   "/dl/folder/Setup.pkg");
        });
    for (auto& w : writers)
        w.join();

    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            expected.insert(description(t, i) + ",/dl/folder " + std::to_string(t) + ",/dl/folder/Setup.pkg");
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

TEST(HistoryLog, LineBreaksInsideAFieldBecomeSpaces)
{
    const fs::path path = MakeScratchDir("history") / "h.log";
    ASSERT_TRUE(HistoryLog::Append(path.string(), "Two\nlines\r", "/a\r\nb", "c"));
    ASSERT_TRUE(HistoryLog::Append(path.string(), "next", "", ""));
    EXPECT_EQ(ReadFileBytes(path), "Two lines ,/a  b,c\nnext,,\n");
}

// A crash can leave the last line without its newline; the next line must not be glued onto it.
TEST(HistoryLog, LineAfterATornLineStartsOnItsOwn)
{
    const fs::path path = MakeScratchDir("history") / "h.log";
    WriteFileBytes(path, "Whole,/a,/a/i\nTorn,/b");
    ASSERT_TRUE(HistoryLog::Append(path.string(), "Next", "/c", "/c/i"));
    ASSERT_TRUE(HistoryLog::Append(path.string(), "Last", "/d", "/d/i"));
    EXPECT_EQ(ReadFileBytes(path), "Whole,/a,/a/i\nTorn,/b\nNext,/c,/c/i\nLast,/d,/d/i\n");
    const auto rows = HistoryLog::Read(path.string());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].name, "Next");
}

// A history grown huge, or holding a line no package writes, is read within fixed caps: only the
// newest part of the file, and no overlong line.
TEST(HistoryLog, ReaderCapsWhatItReads)
{
    const fs::path path = MakeScratchDir("history") / "h.log";
    const std::string overlong(HistoryLog::kMaxLineBytes + 1, 'x');
    WriteFileBytes(path, std::string(HistoryLog::kMaxReadBytes, 'o') + ",/old,/old/i\nKept,/k,/k/i\n" + overlong +
                             ",/x,/x/i\nNewest,/n,/n/i\n");
    const auto rows = HistoryLog::Read(path.string());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Kept");
    EXPECT_EQ(rows[1].name, "Newest");
}

TEST(HistoryLog, AFailedWriteIsLoggedAndReportsFalse)
{
    TestShell().ClearRecords();
    const fs::path blocker = MakeScratchDir("history") / "not-a-folder";
    WriteFileBytes(blocker, "x");
    EXPECT_FALSE(HistoryLog::Append((blocker / "h.log").string(), "a", "b", "c"));
    EXPECT_TRUE(TestShell().LogContains("Could not add a line to the download history"));
}

TEST(HistoryLog, ReaderSplitsLinesAsTheDialogShowsThem)
{
    const struct {
        const char* line;
        bool row;
        const char* name;
        const char* folder;
        const char* installer;
    } cases[] = {
        {"", false, "", "", ""},
        {"  Solo  ", true, "Solo", "", ""},
        {"Name, /folder", true, "Name", "/folder", ""},
        {"Name,/folder,/folder/Setup.pkg \r", true, "Name", "/folder", "/folder/Setup.pkg"},
        {"Strings, Keys, and Pads,/dl/SKP,/dl/SKP/Setup.pkg", true, "Strings, Keys, and Pads", "/dl/SKP",
         "/dl/SKP/Setup.pkg"},
        {"a,,", true, "a", "", ""},
        {",,,", true, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        HistoryLog::Entry entry;
        ASSERT_EQ(HistoryLog::ParseLine(c.line, entry), c.row);
        if (!c.row)
            continue;
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.folder, c.folder);
        EXPECT_EQ(entry.installerPath, c.installer);
    }

    const fs::path path = MakeScratchDir("history") / "h.log";
    WriteFileBytes(path, "One,/f1,/f1/i\n\nTwo, with comma,/f2,/f2/i\nThree");
    const auto rows = HistoryLog::Read(path.string());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "One");
    EXPECT_EQ(rows[1].name, "Two, with comma");
    EXPECT_EQ(rows[2].name, "Three");
    EXPECT_TRUE(HistoryLog::Read((path.string() + ".missing")).empty());
}

} // namespace
