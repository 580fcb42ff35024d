// The download history: whole lines under concurrent appends, every field read back whole, a
// write that fails is logged, and the reading rules the history dialog uses.

#include "app/downloads/HistoryLog.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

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

// A download location may hold a comma, ", ", a line break or blanks at its end, a description
// commas: each line reads back as written. Commas stay as they are while the installer path, which lies inside the
// package folder, shows where the folder ends; the line is then as older versions wrote it.
TEST(HistoryLog, EveryFieldReadsBackWhole)
{
    const struct {
        const char* what;
        const char* description;
        const char* folder;
        const char* installer;
        const char* line;
    } cases[] = {
        {"a comma in the folder", "Pads", "/h/My,Downloads/Pads", "/h/My,Downloads/Pads/Setup.pkg",
         "Pads,/h/My,Downloads/Pads,/h/My,Downloads/Pads/Setup.pkg"},
        {"\", \" in the folder", "Pads", "/h/My, Downloads/Pads", "/h/My, Downloads/Pads/Setup.pkg",
         "Pads,/h/My, Downloads/Pads,/h/My, Downloads/Pads/Setup.pkg"},
        {"a line break in the description", "Two\nlines", "/h/Pads", "/h/Pads/Setup.pkg",
         "Two\\nlines,/h/Pads,/h/Pads/Setup.pkg"},
        // An older version's backslash before "n" reads as it stands: a line break in a folder
        // marks the line.
        {"a line break in the folder", "Pads", "/h/My\nDownloads/Pads", "/h/My\nDownloads/Pads/Setup.pkg",
         "\\:Pads,/h/My\\nDownloads/Pads,/h/My\\nDownloads/Pads/Setup.pkg"},
        {"blanks at the end of the folder", "Pads", "/dl/Pads ", "/dl/Pads /Setup.pkg",
         "Pads,/dl/Pads\\s,/dl/Pads /Setup.pkg"},
        {"blanks of every kind at both ends", " \tPads\v\f", "/dl/\t ", "/dl/\t /Setup ",
         "\\s\\tPads\\v\\f,/dl/\\t\\s,/dl/\t /Setup\\s"},
        {"a single file in a folder ending in a blank", "Downloading a.zip", "/dl/Pads ", "/dl/Pads /a.zip",
         "Downloading a.zip,/dl/Pads\\s,/dl/Pads /a.zip"},
        {"only blanks", "  ", "/", "/", "\\s\\s,/,/"},
        {"a comma in the description", "Strings, Keys", "/dl/SK", "/dl/SK/Setup.pkg",
         "Strings, Keys,/dl/SK,/dl/SK/Setup.pkg"},
        {"commas in both", "Strings, Keys", "/h/My, Downloads/SK", "/h/My, Downloads/SK/Setup.pkg",
         "Strings, Keys,/h/My, Downloads/SK,/h/My, Downloads/SK/Setup.pkg"},
        {"a single file", "Downloading a,b.zip", "/h/My, Downloads", "/h/My, Downloads/a,b.zip",
         "Downloading a,b.zip,/h/My, Downloads,/h/My, Downloads/a,b.zip"},
        {"the folder as the installer", "Pads", "/h/a,b/Pads", "/h/a,b/Pads", "Pads,/h/a,b/Pads,/h/a,b/Pads"},
        // Where the installer path does not settle it, the commas are escaped.
        {"no installer", "Pads", "/h/My, Downloads/Pads", "", "Pads,/h/My\\, Downloads/Pads,"},
        {"a folder that reads as two", "D", "/a,/a/b", "/a,/a/b/E", "D,/a\\,/a/b,/a\\,/a/b/E"},
        {"backslashes and commas in the paths", "Two\nlines\r", "/a\\,b", "/a\\,b/c\\",
         "Two\\nlines\\r,/a\\\\,b,/a\\\\,b/c\\\\"},
        {"line breaks, backslashes and commas everywhere", "Two\nlines\r", "/a\\,b\r\n", "/a\\,b\r\n/c\\",
         "\\:Two\\nlines\\r,/a\\\\\\,b\\r\\n,/a\\\\\\,b\\r\\n/c\\\\"},
    };
    const fs::path path = MakeScratchDir("history") / "h.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HistoryLog::MakeLine(c.description, c.folder, c.installer), std::string(c.line) + "\n");
        ASSERT_TRUE(HistoryLog::Append(path.string(), c.description, c.folder, c.installer));
        const auto rows = HistoryLog::Read(path.string());
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().name.Str(), c.description);
        EXPECT_EQ(rows.back().folder.Str(), c.folder);
        EXPECT_EQ(rows.back().installerPath.Str(), c.installer);
    }
    EXPECT_EQ(ReadLines(path).size(), std::size(cases));
}

// The fields as an older version's reader takes them: split at every comma, with no field after a
// final one, each trimmed of its blanks.
std::vector<std::string> AsAnOlderReaderSplitsIt(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(VFoundation::SString(line.substr(start, comma - start)).Trimmed().Str());
    if (start < line.size())
        fields.push_back(VFoundation::SString(line.substr(start)).Trimmed().Str());
    return fields;
}

// A line says what it records at its end, where every reader, an older version's too, drops it:
// an empty last field, after a tab (a blank a reader trims from the installer path) for a package.
// Otherwise the line is the one written without it, and its fields read back the same. A field's
// own comma or blank at its end is escaped, and is never taken for the mark.
TEST(HistoryLog, ALineSaysWhatItRecordsWhereOlderReadersDropIt)
{
    using Kind = HistoryLog::Kind;
    const struct {
        Kind kind;
        const char* end;
    } kinds[] = {{Kind::kSingleFile, ","}, {Kind::kPackage, "\t,"}, {Kind::kUnsaid, ""}};
    const struct {
        const char* description;
        const char* folder;
        const char* installer;
    } fields[] = {
        {"Pads", "/h/Downloads/Pads", "/h/Downloads/Pads/Setup.pkg"},
        {"Downloading a,b.zip", "/h/My, Downloads", "/h/My, Downloads/a,b.zip"},
        {"Pads", "/dl/a\\,b", "/dl/a\\,b/c,"},
        {"Pads", "/dl/Pads", "/dl/Pads/Setup\t"},
        {"Pads", "/dl/Pads", "/dl/Pads/Setup\\"},
        // Without an installer the line ends in an empty field already: it says nothing more.
        {"Pads", "/h/My, Downloads/Pads", ""},
    };
    const fs::path path = MakeScratchDir("history") / "h.log";
    for (const auto& k : kinds)
        for (const auto& f : fields) {
            SCOPED_TRACE(std::string(f.installer) + k.end);
            const std::string unsaid = HistoryLog::MakeLine(f.description, f.folder, f.installer);
            const std::string line = HistoryLog::MakeLine(f.description, f.folder, f.installer, k.kind);
            EXPECT_EQ(line, unsaid.substr(0, unsaid.size() - 1) + k.end + "\n");
            if (unsaid.find('\\') == std::string::npos) {
                EXPECT_EQ(AsAnOlderReaderSplitsIt(line.substr(0, line.size() - 1)),
                          AsAnOlderReaderSplitsIt(unsaid.substr(0, unsaid.size() - 1)));
            }
            ASSERT_TRUE(HistoryLog::Append(path.string(), f.description, f.folder, f.installer, k.kind));
            const HistoryLog::Entry read = HistoryLog::Read(path.string()).back();
            EXPECT_EQ(read.name.Str(), f.description);
            EXPECT_EQ(read.folder.Str(), f.folder);
            EXPECT_EQ(read.installerPath.Str(), f.installer);
            if (*f.installer) {
                EXPECT_EQ(static_cast<int>(read.kind), static_cast<int>(k.kind));
            }
        }
}

// Lines older versions wrote, escaping nothing, read as they did, backslashes and all.
TEST(HistoryLog, AnOldFileReadsAsBefore)
{
    const fs::path path = MakeScratchDir("history") / "h.log";
    WriteFileBytes(path, "Pads,/h/Downloads/Pads,/h/Downloads/Pads/Setup.pkg\n"
                         "Strings, Keys, and Pads,/dl/SKP,/dl/SKP/Setup.pkg\n"
                         "Two lines ,/a  b,c\n"
                         "Downloading 100%25 a%2Cb.zip,/dl,/dl/100%25 a%2Cb.zip\n"
                         "w,x,y,z\n"
                         "a,,\n"
                         "Pack,/home/u/dl/a\\new,/home/u/dl/a\\new/Setup.pkg\n"
                         "Pack,/home/u/dl/trail\\,/home/u/dl/trail\\/Setup.pkg\n"
                         "Pack,/home/u/dl/C\\temp,/home/u/dl/C\\temp/Setup.pkg\n"
                         "Pack,/home/u/dl/end\\s,/home/u/dl/end\\s/Setup.pkg\n"
                         "Pack,/h/dl/a\\\\b\\q,/h/dl/a\\\\b\\q/Setup.pkg\n");
    const struct {
        const char* name;
        const char* folder;
        const char* installer;
    } expected[] = {
        {"Pads", "/h/Downloads/Pads", "/h/Downloads/Pads/Setup.pkg"},
        {"Strings, Keys, and Pads", "/dl/SKP", "/dl/SKP/Setup.pkg"},
        {"Two lines", "/a  b", "c"},
        {"Downloading 100%25 a%2Cb.zip", "/dl", "/dl/100%25 a%2Cb.zip"},
        {"w,x", "y", "z"},
        {"a", "", ""},
        // A backslash of theirs stands for itself: where it begins no escape of ours, and where
        // the escape would put a line break into the folder or the installer outside it.
        {"Pack", "/home/u/dl/a\\new", "/home/u/dl/a\\new/Setup.pkg"},
        {"Pack", "/home/u/dl/trail\\", "/home/u/dl/trail\\/Setup.pkg"},
        {"Pack", "/home/u/dl/C\\temp", "/home/u/dl/C\\temp/Setup.pkg"},
        {"Pack", "/home/u/dl/end\\s", "/home/u/dl/end\\s/Setup.pkg"},
        // Where one backslash begins no escape, none of the line's is one: a doubled one stays two.
        {"Pack", "/h/dl/a\\\\b\\q", "/h/dl/a\\\\b\\q/Setup.pkg"},
    };
    const auto rows = HistoryLog::Read(path.string());
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name.Str(), expected[i].name) << i;
        EXPECT_EQ(rows[i].folder.Str(), expected[i].folder) << i;
        EXPECT_EQ(rows[i].installerPath.Str(), expected[i].installer) << i;
    }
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

// Whether text ends on a whole UTF-8 character.
bool EndsOnACharacter(const std::string& text)
{
    size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return text.empty();
    const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
    const size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    return text.size() - (lead - 1) == length;
}

// A package whose description and folder make a line longer than a read takes keeps its row: the
// description is shortened, on a character, and the folder and the installer path stay whole.
TEST(HistoryLog, ALineTooLongToReadBackKeepsItsPathsWhole)
{
    const std::string folder = "/h/dl/" + std::string(4000, 'f');
    const std::string installer = folder + "/Setup.pkg";
    std::string escapes;
    for (int i = 0; i < 3000; ++i)
        escapes += "\xc3\xa9\\,"; // a character of two bytes, a backslash (written doubled), a comma
    const struct {
        const char* what;
        std::string description;
    } cases[] = {{"plain letters", std::string(9 * 1024 + 256, 'n')}, {"characters of two bytes and escapes", escapes}};
    const fs::path path = MakeScratchDir("history") / "h.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.description.size() + folder.size() + installer.size(), 17u * 1024);
        const std::string line = HistoryLog::MakeLine(c.description, folder, installer);
        EXPECT_LE(line.size() - 1, HistoryLog::kMaxLineBytes);
        ASSERT_TRUE(HistoryLog::Append(path.string(), c.description, folder, installer));
        const auto rows = HistoryLog::Read(path.string());
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().folder.Str(), folder);
        EXPECT_EQ(rows.back().installerPath.Str(), installer);
        const std::string& name = rows.back().name.Str();
        const std::string ellipsis = "\xe2\x80\xa6";
        ASSERT_GT(name.size(), ellipsis.size() + 1000) << "most of the description stays";
        EXPECT_EQ(name.substr(name.size() - ellipsis.size()), ellipsis);
        const std::string kept = name.substr(0, name.size() - ellipsis.size());
        EXPECT_EQ(c.description.compare(0, kept.size(), kept), 0) << "the start of the description";
        EXPECT_TRUE(EndsOnACharacter(kept));
    }
    EXPECT_EQ(HistoryLog::Read(path.string()).size(), std::size(cases));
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

// A disk that fails while a completed package's line is written, at each of the calls that write
// it. Only the history's own calls fail: the note beside the saved copy is written as usual.
enum class FailAt { kNothing, kOpen, kWrite, kShortWrite, kSync, kClose };
std::atomic<FailAt> g_failAt{FailAt::kNothing};
std::atomic<bool> g_shortWriteDone{false};

int FailingOpen(const char* path, int flags, mode_t mode)
{
    if (g_failAt == FailAt::kOpen) {
        errno = ENOSPC;
        return -1;
    }
    return open(path, flags, mode);
}

ssize_t FailingWrite(int fd, const void* bytes, size_t count)
{
    if (g_failAt == FailAt::kShortWrite && !g_shortWriteDone.exchange(true))
        return write(fd, bytes, count / 2);
    if (g_failAt == FailAt::kWrite || g_failAt == FailAt::kShortWrite) {
        errno = ENOSPC;
        return -1;
    }
    return write(fd, bytes, count);
}

int FailingSync(int fd)
{
    if (g_failAt == FailAt::kSync) {
        errno = EIO;
        return -1;
    }
    return fdatasync(fd);
}

int FailingClose(int fd)
{
    const int closed = close(fd);
    if (g_failAt == FailAt::kClose) {
        errno = EIO;
        return -1;
    }
    return closed;
}

class FailingDisk : public testing::Test {
protected:
    void SetUp() override
    {
        static const HistoryLog::WriteCalls calls = {FailingOpen, FailingWrite, FailingSync, FailingClose};
        HistoryLog::SetWriteCalls(&calls);
        FreshFolders();
    }
    // A history with one line, and the saved copy of the package about to complete.
    void FreshFolders()
    {
        dir = MakeScratchDir("history-disk");
        history = dir / "Logs" / "history.log";
        kept = dir / "RunningDownloads";
        WriteFileBytes(history, kEarlier);
        WriteFileBytes(kept / "Pkg.zarndownload", "<descriptor/>");
    }
    void TearDown() override
    {
        HistoryLog::SetWriteCalls(nullptr);
        Fail(FailAt::kNothing);
    }
    static void Fail(FailAt at)
    {
        g_shortWriteDone = false;
        g_failAt = at;
    }
    bool Complete()
    {
        return HistoryLog::AppendReplacingKeptCopy(history.string(), "Pkg", "/dl/Pkg", "/dl/Pkg/setup",
                                                   HistoryLog::Kind::kPackage, (kept / "Pkg.zarndownload").string());
    }
    std::set<std::string> KeptNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(kept))
            names.insert(entry.path().filename().string());
        return names;
    }

    static constexpr const char* kEarlier = "Earlier,/dl/E,/dl/E/setup\n";
    static constexpr const char* kLine = "Pkg,/dl/Pkg,/dl/Pkg/setup\t,\n";
    fs::path dir, history, kept;
};

// The note stays until the line is on disk, the history never keeps part of a line, and the next
// start writes the line exactly once; a start on a disk still full keeps the note for the one after.
TEST_F(FailingDisk, TheNoteStaysUntilTheLineIsOnDisk)
{
    const struct {
        const char* what;
        FailAt at;
        bool lineOnDisk; // synced before closing failed
    } cases[] = {
        {"open", FailAt::kOpen, false}, {"write", FailAt::kWrite, false}, {"short write", FailAt::kShortWrite, false},
        {"sync", FailAt::kSync, false}, {"close", FailAt::kClose, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshFolders();
        Fail(c.at);
        EXPECT_TRUE(Complete()) << "the note records the completion";
        EXPECT_EQ(ReadFileBytes(history), c.lineOnDisk ? std::string(kEarlier) + kLine : kEarlier);
        const std::set<std::string> noteOnly = {".finished-Pkg.zarndownload"};
        EXPECT_EQ(KeptNames(), c.lineOnDisk ? std::set<std::string>{} : noteOnly);

        HistoryLog::FinishInterrupted(history.string(), kept.string()); // the disk is still failing
        EXPECT_EQ(ReadFileBytes(history), c.lineOnDisk ? std::string(kEarlier) + kLine : kEarlier);
        EXPECT_EQ(KeptNames(), c.lineOnDisk ? std::set<std::string>{} : noteOnly);

        Fail(FailAt::kNothing);
        for (int start = 0; start < 2; ++start)
            HistoryLog::FinishInterrupted(history.string(), kept.string());
        EXPECT_EQ(ReadFileBytes(history), std::string(kEarlier) + kLine);
        EXPECT_TRUE(KeptNames().empty());
    }
}

// With no room for the note either, the saved copy stays: the package comes back and completes
// again, and only then is the line written, once.
TEST_F(FailingDisk, WithoutTheNoteTheSavedCopyStays)
{
    fs::create_directories(kept / ".finished-Pkg.zarndownload"); // where the note would go
    Fail(FailAt::kWrite);
    EXPECT_FALSE(Complete());
    EXPECT_EQ(ReadFileBytes(history), kEarlier);
    EXPECT_EQ(KeptNames(), (std::set<std::string>{".finished-Pkg.zarndownload", "Pkg.zarndownload"}));

    Fail(FailAt::kNothing);
    HistoryLog::FinishInterrupted(history.string(), kept.string());
    EXPECT_TRUE(fs::exists(kept / "Pkg.zarndownload"));
    EXPECT_TRUE(Complete());
    EXPECT_EQ(ReadFileBytes(history), std::string(kEarlier) + kLine);
    EXPECT_FALSE(fs::exists(kept / "Pkg.zarndownload"));
}

} // namespace
