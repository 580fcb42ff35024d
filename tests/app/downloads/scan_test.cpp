// The folder scan: which files a descriptor lists and how, the CRCs beside zlib's, installer
// paths inside and outside the folder, every path a descriptor cannot hold truly (unreadable,
// vanished, refused names, links that lead nowhere or to a folder, special files) named instead
// of a descriptor, and what a failed or cancelled scan leaves behind.

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/ScanJob.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <cstring>
#include <functional>
#include <future>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ZpTest;
using VFoundation::SerializationNode;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

class ScanTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestShell().ClearRecords();
        dir = MakeScratchDir("scan");
        root = dir / "pkg";
        descriptor = dir / "out" / "Package.zarndownload";
        fs::create_directories(root);
        fs::create_directories(descriptor.parent_path());
    }
    VObjectRef<ScanJob> MakeJob(const std::string& macInstaller = "", const std::string& w64Installer = "")
    {
        VObjectRef<ScanJob> job = ScanJob::Create();
        job->SetParameters(root.string(), descriptor.string(), "https://cdn.invalid/packages/pkg", "Piano & Strings",
                           "Piano Strings", w64Installer, "", macInstaller);
        return job;
    }
    DownloadDescriptor ReadBack()
    {
        SerializationNode node("root", "", 1);
        EXPECT_TRUE(VFoundation::LoadXMLFile(descriptor.string(), &node));
        return DownloadDescriptor::Read(node);
    }
    // Path and CRC of every entry, in descriptor order.
    static std::vector<std::pair<std::string, uint32_t>> Entries(const DownloadDescriptor& d)
    {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const auto& e : d.entries)
            out.emplace_back(e.GetFilePath().Str(), e.GetCRC());
        return out;
    }
    // The problems of a scan that must have written nothing, as "path: reason" with the path as
    // the file system spells it.
    std::vector<std::string> ProblemsOf(ScanJob& job)
    {
        EXPECT_FALSE(job.DoJob());
        EXPECT_EQ(job.GetFailure(), ScanJob::Failure::kProblemPaths);
        EXPECT_FALSE(fs::exists(descriptor)) << "no descriptor";
        EXPECT_EQ(FilesBelow(descriptor.parent_path()), std::vector<std::string>{}) << "nothing beside it either";
        std::vector<std::string> problems;
        for (const ScanListing::Problem& problem : job.GetProblems())
            problems.push_back(problem.relativePath + ": " + problem.reason);
        return problems;
    }
    fs::path dir, root, descriptor;
};

void MakeFifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

// A listening socket's file at `path`, left behind when the socket is closed.
void MakeSocketFile(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path) << path;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);
}

TEST_F(ScanTest, FilesAreListedRelativeWithZlibCrcsAndTheirSummedSize)
{
    const std::string a = "alpha\n";
    const std::string b = RandomBytes(3 * 1024 * 1024 + 17, 5); // several read blocks
    WriteFileBytes(root / "a.txt", a);
    WriteFileBytes(root / "sub" / "b.bin", b);
    auto job = MakeJob();
    ASSERT_TRUE(job->DoJob());
    EXPECT_FLOAT_EQ(job->GetProgress(), 1.0f);
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kNone);

    EXPECT_EQ(RunProgram({"xmllint", "--noout", descriptor.string()}), 0);
    const DownloadDescriptor d = ReadBack();
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"a.txt", ZlibCrc(a)}, {"sub/b.bin", ZlibCrc(b)}};
    EXPECT_EQ(Entries(d), expected);
    EXPECT_TRUE(d.hasDownloadSize);
    EXPECT_EQ(d.downloadSize, static_cast<int64_t>(a.size() + b.size()));
    EXPECT_EQ(d.webLocation, "https://cdn.invalid/packages/pkg");
    EXPECT_EQ(d.userDescription, "Piano & Strings");
    EXPECT_EQ(d.downloadFolderName, "Piano Strings");
    EXPECT_NE(ReadFileBytes(descriptor).find("count=\"2\""), std::string::npos);
    EXPECT_EQ(FilesBelow(descriptor.parent_path()), std::vector<std::string>{"Package.zarndownload"});
}

// "DS_STORE" is matched case-sensitively anywhere in the path below the folder; hidden entries
// are skipped and not entered (desktop and version-control clutter), and the log names them; a
// link to a file is listed with the file's bytes under the link's own name.
TEST_F(ScanTest, WhatTheListingTakesAndSkips)
{
    for (const char* name : {"keep.txt", ".DS_Store", "sub/.hidden", "DS_STORE.txt", "DS_STORE/inside.txt",
                             "sub/x_DS_STORE_y", "._resource", "._folder/file.txt", "real/file.txt"})
        WriteFileBytes(root / name, name);
    fs::create_symlink("real/file.txt", root / "file-link.txt");

    auto job = MakeJob();
    ASSERT_TRUE(job->DoJob());
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"file-link.txt", ZlibCrc("real/file.txt")},
                                                                    {"keep.txt", ZlibCrc("keep.txt")},
                                                                    {"real/file.txt", ZlibCrc("real/file.txt")}};
    EXPECT_EQ(Entries(ReadBack()), expected);
    for (const char* hidden : {".DS_Store", "._folder", "._resource", "sub/.hidden"})
        EXPECT_TRUE(TestShell().LogContains("\n    " + std::string(hidden))) << hidden;
}

// Only the path below the folder counts: a folder that lies below one named DS_STORE is scanned.
TEST_F(ScanTest, DsStoreAboveTheFolderLeavesNothingOut)
{
    root = dir / "DS_STORE backups" / "pkg";
    WriteFileBytes(root / "a.txt", "a");
    auto job = MakeJob();
    ASSERT_TRUE(job->DoJob()) << static_cast<int>(job->GetFailure());
    EXPECT_EQ(Entries(ReadBack()), (std::vector<std::pair<std::string, uint32_t>>{{"a.txt", ZlibCrc("a")}}));
}

// Every kind of entry a descriptor cannot hold truly, each beside a good file: no descriptor, and
// the entry named with why. A refused folder is named once and not entered.
TEST_F(ScanTest, WhatADescriptorCannotHoldIsNamedAndNothingIsWritten)
{
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> problems;
    } cases[] = {
        {"control characters and an escape sequence",
         [](const fs::path& r) { WriteFileBytes(r / "ctrl-\x01\x1b[31m.txt", "x"); },
         {"ctrl-\x01\x1b[31m.txt: refused name: it holds a control character"}},
        {"a line break",
         [](const fs::path& r) { WriteFileBytes(r / "new\nline.txt", "x"); },
         {"new\nline.txt: refused name: it holds a control character"}},
        {"a backslash, which must not become a folder",
         [](const fs::path& r) { WriteFileBytes(r / "back\\slash.txt", "x"); },
         {"back\\slash.txt: refused name: it holds a backslash"}},
        {"Latin-1",
         [](const fs::path& r) { WriteFileBytes(r / "caf\xE9.txt", "x"); },
         {"caf\xE9.txt: refused name: it is not UTF-8 text"}},
        {"Shift-JIS",
         [](const fs::path& r) { WriteFileBytes(r / "\x83\x65\x83\x58\x83\x67.wav", "x"); },
         {"\x83\x65\x83\x58\x83\x67.wav: refused name: it is not UTF-8 text"}},
        {"U+FFFF, which XML cannot hold",
         [](const fs::path& r) { WriteFileBytes(r / "end\xEF\xBF\xBF.txt", "x"); },
         {"end\xEF\xBF\xBF.txt: refused name: it holds U+FFFE or U+FFFF, which a descriptor cannot hold"}},
        {"a folder of a refused name",
         [](const fs::path& r) {
             WriteFileBytes(r / "bad\x7f" / "inside.txt", "x");
             WriteFileBytes(r / "bad\x7f" / "caf\xE9.txt", "x");
         },
         {"bad\x7f: refused name: it holds a control character"}},
        {"a named pipe",
         [](const fs::path& r) { MakeFifo(r / "pipe"); },
         {"pipe: a named pipe, not a file: a package holds files only"}},
        {"a socket",
         [](const fs::path& r) { MakeSocketFile(r / "sock"); },
         {"sock: a socket, not a file: a package holds files only"}},
        {"a link to a named pipe",
         [](const fs::path& r) {
             MakeFifo(r / ".pipe");
             fs::create_symlink(".pipe", r / "pipe-link");
         },
         {"pipe-link: a named pipe, not a file: a package holds files only"}},
        {"a link that leads nowhere",
         [](const fs::path& r) { fs::create_symlink("missing.txt", r / "dangling.txt"); },
         {"dangling.txt: a link whose target cannot be reached (No such file or directory)"}},
        {"a link to itself",
         [](const fs::path& r) { fs::create_symlink("self", r / "self"); },
         {"self: a link whose target cannot be reached (Too many levels of symbolic links)"}},
        {"links to folders, one of them a loop",
         [](const fs::path& r) {
             WriteFileBytes(r / "real" / "file.txt", "x");
             fs::create_directory_symlink("real", r / "real-link");
             fs::create_directory_symlink(r, r / "loop");
         },
         {"loop: a link to a folder, which the scan does not enter",
          "real-link: a link to a folder, which the scan does not enter"}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root = dir / ("case" + std::to_string(++number));
        WriteFileBytes(root / "good.txt", "good");
        c.make(root);
        auto job = MakeJob();
        EXPECT_EQ(ProblemsOf(*job), c.problems);
    }
}

// The folder: ok/ with three files, locked/ with three files the user may not read, and
// an unreadable file beside them; and a folder that may not be listed, and one whose names may
// be listed but whose entries may not be looked at.
TEST_F(ScanTest, FilesAndFoldersThatCannotBeReadAreNamedAndNothingIsWritten)
{
    ZP_RUN_AS_A_USER();
    for (const char* name : {"ok/1.txt", "ok/2.txt", "ok/3.txt", "locked/a.bin", "locked/b.bin", "locked/c.bin",
                             "unreadable.bin", "sealed/inside.txt", "peek/inside.txt"})
        WriteFileBytes(root / name, "six b");
    const std::vector<fs::path> closed = {root / "locked/a.bin", root / "locked/b.bin", root / "locked/c.bin",
                                          root / "unreadable.bin", root / "sealed"};
    for (const fs::path& path : closed)
        fs::permissions(path, fs::perms::none);
    fs::permissions(root / "peek", fs::perms::owner_read);

    auto job = MakeJob();
    const std::vector<std::string> expected = {
        "peek/inside.txt: it cannot be looked at (Permission denied)",
        "sealed: the folder cannot be listed (Permission denied)",
        "unreadable.bin: the file cannot be read (Permission denied)",
        "locked/a.bin: the file cannot be read (Permission denied)",
        "locked/b.bin: the file cannot be read (Permission denied)",
        "locked/c.bin: the file cannot be read (Permission denied)",
    };
    EXPECT_EQ(ProblemsOf(*job), expected);
    for (const std::string& line : expected)
        EXPECT_TRUE(TestShell().LogContains("\n    " + line)) << line;
    for (const fs::path& path : closed)
        fs::permissions(path, fs::perms::owner_all);
    fs::permissions(root / "peek", fs::perms::owner_all);
}

// A scan that changes the folder as another program could, between the listing and the reading.
class ChangingScan : public ScanJob {
public:
    std::function<void()> change;

protected:
    void FilesListed() override { change(); }
};

// A listed file that goes, or becomes something else, before it is read: named, never waited on.
TEST_F(ScanTest, AFileChangedBetweenListingAndReadingIsNamed)
{
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string problem;
    } cases[] = {
        {"removed", [](const fs::path& file) { fs::remove(file); }, "b.txt: it vanished during the scan"},
        {"replaced by a named pipe, which would block a reader",
         [](const fs::path& file) {
             fs::remove(file);
             MakeFifo(file);
         },
         "b.txt: it is no longer a file"},
        {"replaced by a folder",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         "b.txt: it is no longer a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            WriteFileBytes(root / name, name);
        VObjectRef<ChangingScan> job(new ChangingScan());
        job->SetParameters(root.string(), descriptor.string(), "https://x.invalid", "", "", "", "", "");
        job->change = [&] { c.change(root / "b.txt"); };
        EXPECT_EQ(ProblemsOf(*job), std::vector<std::string>{c.problem});
    }
}

// A folder replaced by a link once it was listed (here by a link to a folder outside, whose files
// have the same names): its files are not read through the link, as a linked folder is never
// entered; the scan names them and writes nothing.
TEST_F(ScanTest, AFolderReplacedByALinkDuringTheScanIsNotFollowed)
{
    WriteFileBytes(root / "a.txt", "a");
    WriteFileBytes(root / "sub" / "b.txt", "inside");
    WriteFileBytes(dir / "outside" / "b.txt", "another folder's file");
    VObjectRef<ChangingScan> job(new ChangingScan());
    job->SetParameters(root.string(), descriptor.string(), "https://x.invalid", "", "", "", "", "");
    job->change = [&] {
        fs::rename(root / "sub", dir / "moved");
        fs::create_directory_symlink(dir / "outside", root / "sub");
    };
    EXPECT_EQ(ProblemsOf(*job),
              std::vector<std::string>{"sub/b.txt: a folder on its path was replaced during the scan"});
}

TEST(ScanListingText, NamesAreShownWithoutControlCharactersOrBytesThatAreNotText)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"Grand Piano/Ünïcødé 日本.wav", "Grand Piano/Ünïcødé 日本.wav"},
        {"ctrl-\x01\x1b[31m.txt", "ctrl-\\x01\\x1B[31m.txt"},
        {"new\nline\ttab\rret\x7f", "new\\nline\\ttab\\rret\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xE9", "caf\\xE9"},
        {"\x83\x65\x83\x58", "\\x83e\\x83X"},
        {"c1 \xC2\x9B[2J", "c1 \\xC2\\x9B[2J"},               // U+009B, the terminal's one-byte escape
        {"c1 \xC2\x80 \xC2\x9F", "c1 \\xC2\\x80 \\xC2\\x9F"}, // the first and the last C1 control
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},                     // U+00A0, the first after them, is text
        {"cut \xE6\x97", "cut \\xE6\\x97"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF \xEF\xBF\xBD",
         "\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF \xEF\xBF\xBD"}, // U+FFFD is text             // a sequence cut short at the end
        {"long \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80",  // overlong, a surrogate, past U+10FFFF
         "long \\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanListing::ShownPath(c.name), c.shown) << c.name;
}

TEST_F(ScanTest, InstallerPathsInsideAreRelativeAndOutsideAreKeptWithAWarning)
{
    WriteFileBytes(root / "sub" / "Setup.app", "installer");
    const std::string beside = dir.string() + "/pkg2/Setup.exe"; // shares the root's text as a prefix
    auto job = MakeJob((root / "sub" / "Setup.app").string(), beside);
    ASSERT_TRUE(job->DoJob());
    const DownloadDescriptor d = ReadBack();
    EXPECT_EQ(d.exePathMac, "sub/Setup.app");
    EXPECT_EQ(d.exePathW64, beside.substr(1));
    EXPECT_EQ(d.exePathW32, "");
    EXPECT_TRUE(TestShell().LogContains("Warning: the 64-bit Windows installer " + beside));
    EXPECT_FALSE(TestShell().LogContains("macOS installer"));

    EXPECT_EQ(job->MakeRelative((root.string() + "/") + "a\\b.txt"), "a/b.txt");
    EXPECT_EQ(job->MakeRelative("\\x"), "x");
}

TEST_F(ScanTest, NothingIsWrittenForAMissingOrEmptyFolderOrAMissingTargetFolder)
{
    auto job = MakeJob();
    EXPECT_FALSE(job->DoJob()) << "empty folder";
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kNoFiles);
    fs::remove(root);
    EXPECT_FALSE(job->DoJob()) << "missing folder";
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kNoFiles);
    EXPECT_FALSE(fs::exists(descriptor));

    fs::create_directories(root);
    WriteFileBytes(root / "a.txt", "a");
    VObjectRef<ScanJob> nowhere = ScanJob::Create();
    nowhere->SetParameters(root.string(), (dir / "no-such-folder" / "x.zarndownload").string(), "https://x.invalid", "",
                           "", "", "", "");
    EXPECT_FALSE(nowhere->DoJob());
    EXPECT_EQ(nowhere->GetFailure(), ScanJob::Failure::kNotSaved);
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

// A cancel before the save, or during the scan, leaves an existing descriptor as it was and no
// file beside it.
TEST_F(ScanTest, CancelLeavesAnExistingDescriptorIntact)
{
    WriteFileBytes(descriptor, "previous descriptor");
    for (int i = 0; i < 2000; ++i)
        WriteFileBytes(root / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i)), std::string(100, 'z'));

    auto early = MakeJob();
    early->SetCancelFlag();
    EXPECT_FALSE(early->DoJob());
    EXPECT_EQ(early->GetFailure(), ScanJob::Failure::kCancelled);

    auto job = MakeJob();
    auto run = std::async(std::launch::async, [&] { return job->DoJob(); });
    while (job->GetProgress() == 0.0f && run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        std::this_thread::yield();
    job->SetCancelFlag();
    EXPECT_FALSE(run.get());
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kCancelled);
    EXPECT_LT(job->GetProgress(), 1.0f);

    EXPECT_EQ(ReadFileBytes(descriptor), "previous descriptor");
    EXPECT_EQ(FilesBelow(descriptor.parent_path()), std::vector<std::string>{"Package.zarndownload"});
}

// A deep folder is listed with one of its folders open at a time, not every one above the folder
// being listed: with room for a few more open files than the program holds (a desktop's usual
// limit of 1024 and a tree a thousand folders deep are the same), the scan succeeds, and the
// program's other work is not left without files meanwhile.
TEST_F(ScanTest, ADeepFolderIsListedWithOneFolderOpenAtATime)
{
    fs::path deep = root;
    for (int level = 0; level < 64; ++level)
        deep /= "d";
    WriteFileBytes(deep / "f.txt", "deep");
    const auto openFiles = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(openFiles) + 16;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto job = MakeJob();
    const bool written = job->DoJob();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(written) << (job->GetProblems().empty() ? "" : job->GetProblems()[0].Describe());
    EXPECT_EQ(Entries(ReadBack()).size(), 1u);
}

// Past the size the application reads a descriptor up to, the scan puts none in place: an
// existing one stays, and the box and the log say which limit. (Long paths make the size with few
// files.)
TEST_F(ScanTest, ADescriptorTheApplicationWouldRefuseForItsSizeIsNotPutInPlace)
{
    WriteFileBytes(descriptor, "previous descriptor");
    fs::path deep = root;
    for (char level = 'a'; level < 'o'; ++level)
        deep /= std::string(250, level);
    const size_t perEntry = (deep / std::string(250, 'f')).string().size() - root.string().size();
    const size_t files = DownloadDescriptor::kMaxBytes / perEntry + 1;
    fs::create_directories(deep);
    for (size_t i = 0; i < files; ++i)
        WriteFileBytes(deep / (std::to_string(i) + std::string(250 - std::to_string(i).size(), 'f')), "");

    auto job = MakeJob();
    EXPECT_FALSE(job->DoJob());
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kTooLarge);
    EXPECT_EQ(job->GetLimitRefusal().Str(), "it is larger than the limit of 16 MiB");
    EXPECT_TRUE(TestShell().LogContains("no descriptor written: it is larger than the limit of 16 MiB"));
    EXPECT_TRUE(ReadFileBytes(descriptor) == "previous descriptor") << fs::file_size(descriptor) << " bytes";
    EXPECT_EQ(FilesBelow(descriptor.parent_path()), std::vector<std::string>{"Package.zarndownload"});
}

// Set again, the parameters clear a cancel; the new descriptor replaces the old one whole.
TEST_F(ScanTest, ARescanReplacesTheDescriptor)
{
    WriteFileBytes(descriptor, "previous descriptor");
    WriteFileBytes(root / "a.txt", "a");
    auto job = MakeJob();
    job->SetCancelFlag();
    job->SetParameters(root.string(), descriptor.string(), "https://x.invalid", "", "", "", "", "");
    ASSERT_TRUE(job->DoJob());
    EXPECT_EQ(Entries(ReadBack()).size(), 1u);
    EXPECT_EQ(fs::status(descriptor).permissions() & fs::perms::others_write, fs::perms::none);
}

} // namespace
