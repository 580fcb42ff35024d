// Download packages against the loopback nginx on a four-worker job server: a scanned fixture
// tree downloaded byte for byte, descriptors rejected before anything is fetched or written,
// CRC checks, retries, pause, and removal mid-transfer.

#include "app/downloads/DownloadAggregate.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/HistoryLog.h"
#include "app/downloads/LocationWrites.h"
#include "app/downloads/ScanJob.h"
#include "foundation/internet/FileDownloader.h"
#include "foundation/internet/VURL.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ZpTest;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The row about a drive that goes mounts it in a mount namespace of the program's own, entered
// before any package looks at the mount table or makes a worker thread, so that both see that
// namespace.
class OwnMountNamespace : public testing::Environment {
public:
    void SetUp() override { EnterPrivateMountNamespace(); }
};
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

class PackageTest : public RigTest {
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        dir = MakeScratchDir("package");
        location = dir / "Downloads";
        outside = dir / "outside";
        fs::create_directories(location);
        fs::create_directories(outside);
        history = dir / "history.log";
        TestShell().SetHistoryLogPath(history);
    }
    VObjectRef<DownloadAggregate> Load(const std::string& xml, const std::string& name = "Ticket.zarndownload")
    {
        const fs::path path = dir / name;
        WriteFileBytes(path, xml);
        return VObjectRef<DownloadAggregate>(new DownloadAggregate(path.string(), location.string()));
    }
    // Puts a file under the served folder.
    static void Serve(const std::string& path, const std::string& bytes)
    {
        WriteFileBytes(rig->WwwDir() / path, bytes);
    }
    // Requests of one method whose URI begins with the prefix.
    static size_t CountRequests(const std::string& uriPrefix, const std::string& method = "GET")
    {
        size_t count = 0;
        for (const auto& entry : rig->AccessLog())
            if (entry.method == method && entry.uri.rfind(uriPrefix, 0) == 0)
                ++count;
        return count;
    }
    // The access log is written when a request ends: waits until the count settles at `expected`.
    static bool RequestsReach(const std::string& uriPrefix, size_t expected, const std::string& method = "GET")
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (CountRequests(uriPrefix, method) < expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(100ms);
        return CountRequests(uriPrefix, method) == expected;
    }
    static std::string Encoded(const std::string& path)
    {
        VFoundation::VString out;
        VInternet::UrlEncode(VFoundation::VString(path.c_str()), out);
        return out.Str();
    }
    // The only partial-download file below the folder, or an empty path.
    static fs::path PartialFileIn(const fs::path& folder)
    {
        for (const auto& name : FilesBelow(folder))
            if (name.find(".partdownload.") != std::string::npos)
                return folder / name;
        return {};
    }
    fs::path dir, location, outside, history;
};

// How often a folder's entries were read, as the kernel reports it to a watch on the folder.
// Creations and moves are watched too, so reads that other work separates are counted apart
// (the kernel folds only identical events that follow each other).
class FolderReadCounter {
public:
    explicit FolderReadCounter(const fs::path& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_watching = m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_ACCESS | IN_CREATE | IN_MOVED_TO) >= 0;
    }
    ~FolderReadCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FolderReadCounter(const FolderReadCounter&) = delete;
    FolderReadCounter& operator=(const FolderReadCounter&) = delete;

    bool IsWatching() const { return m_watching; }
    // Reads of the folder itself (events without a name) since the last call.
    size_t TakeCount()
    {
        size_t count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_ACCESS) && event->len == 0)
                    ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int m_fd;
    bool m_watching = false;
};

// Whether a file of a folder whose name begins so was closed after writing, as the kernel reports
// it to a watch on the folder made first: a transfer lets its partial file go once its thread has
// taken a pause, which on a busy machine may come well after the pause was asked for.
class ClosedAfterWriting {
public:
    ClosedAfterWriting(const fs::path& folder, std::string prefix)
        : m_fd(inotify_init1(IN_CLOEXEC)),
          m_prefix(std::move(prefix))
    {
        m_watching = m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_CLOSE_WRITE) >= 0;
    }
    ~ClosedAfterWriting()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ClosedAfterWriting(const ClosedAfterWriting&) = delete;
    ClosedAfterWriting& operator=(const ClosedAfterWriting&) = delete;

    // Waits for such a close; false when none came within `bound`.
    bool Wait(std::chrono::seconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        alignas(inotify_event) char buffer[4096];
        while (m_watching) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len != 0 && std::string(event->name).rfind(m_prefix, 0) == 0)
                    return true;
            }
        }
        return false;
    }

private:
    int m_fd;
    std::string m_prefix;
    bool m_watching = false;
};

TEST_F(PackageTest, ScannedFixtureTreeDownloadsByteForByte)
{
    const fs::path tree = rig->WwwDir() / "fixture";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "alpha\n"},
        {"sub/b.bin", RandomBytes(300000, 1)},
        {"Folder With Spaces/R&D notes.txt", "notes & more"},
        {"Ünïcødé/файл.dat", RandomBytes(4096, 2)},
        {"deep/er/est/Setup.pkg", RandomBytes(120000, 3)},
        {"日本語 サンプル/テスト.wav", RandomBytes(2048, 4)},
        {"100% #1 + ? it's \"quoted\" <x> [y].txt", "marks that an address or XML must escape"},
        {"Docs/zero byte.txt", ""},
    };
    for (const auto& [path, bytes] : files)
        WriteFileBytes(tree / path, bytes);
    const fs::path descriptor = dir / "Fixture Pack.zarndownload";
    VObjectRef<ScanJob> scan = ScanJob::Create();
    scan->SetParameters(tree.string(), descriptor.string(), rig->HttpsUrl("fixture"), "Fixture Pack", "Fixture Pack",
                        "", "", (tree / "deep/er/est/Setup.pkg").string());
    ASSERT_TRUE(scan->DoJob());
    EXPECT_EQ(RunProgram({"xmllint", "--noout", descriptor.string()}), 0);

    VObjectRef<DownloadAggregate> package(new DownloadAggregate(descriptor.string(), location.string()));
    ASSERT_FALSE(package->LoadFailed());
    EXPECT_EQ(package->GetFileCount(), static_cast<int>(files.size()));
    PackageDriver driver(4);
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    EXPECT_FALSE(package->HasFailures());

    const fs::path folder = location / "Fixture Pack";
    EXPECT_EQ(FilesBelow(folder), FilesBelow(tree));
    for (const auto& [path, bytes] : files)
        EXPECT_EQ(ReadFileBytes(folder / path), bytes) << path;
    EXPECT_EQ(package->GetBytesDownloaded() + package->GetBytesAlreadyPresent(),
              static_cast<uint64_t>(package->GetDownloadSize()));
    EXPECT_EQ(CountRequests("/fixture/sub%2Fb.bin"), 1u);
    EXPECT_EQ(CountRequests("/fixture/" + Encoded("Ünïcødé/файл.dat")), 1u);

    const auto lines = ReadLines(history);
    ASSERT_EQ(lines.size(), 1u);
    // The line says it records a package.
    EXPECT_EQ(lines[0], "Fixture Pack," + folder.string() + "," + (folder / "deep/er/est/Setup.pkg").string() + "\t,");
}

// A package's files with nothing on disk are fetched with one GET each, and its folder is
// listed once for the stale partial files of all of them; the one file with a stale partial
// asks for the server's file time first and loses the stale file.
TEST_F(PackageTest, FreshFilesTakeOneRequestAndTheFolderIsListedOnce)
{
    constexpr int kFiles = 12;
    std::vector<DescriptorEntry> entries;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        Serve("onelist/" + name, RandomBytes(3000, static_cast<uint32_t>(i)));
        entries.push_back({name, false});
    }
    const fs::path folder = location / "OneList";
    const fs::path stale = folder / "f0.bin.partdownload.20000101000000";
    WriteFileBytes(stale, "from an older server file");
    auto package = Load(DescriptorXml(rig->HttpsUrl("onelist"), "OneList", "", entries));
    FolderReadCounter reads(folder);
    ASSERT_TRUE(reads.IsWatching());
    PackageDriver driver(1); // one file after another: each listing would be an event of its own
    ASSERT_TRUE(driver.RunToEnd(*package));
    ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();

    EXPECT_LE(reads.TakeCount(), 2u) << "one listing (a read that finds the entries, one that finds the end)";
    EXPECT_TRUE(RequestsReach("/onelist/", kFiles));
    EXPECT_EQ(CountRequests("/onelist/", "HEAD"), 1u);
    EXPECT_EQ(CountRequests("/onelist/f0.bin", "HEAD"), 1u);
    EXPECT_FALSE(fs::exists(stale));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadFileBytes(folder / ("f" + std::to_string(i) + ".bin")),
                  RandomBytes(3000, static_cast<uint32_t>(i)));
}

// A descriptor that would fetch from anywhere but https, or write outside its folder, is
// rejected as a whole: a message, no job, no request, nothing written. File paths are judged as
// text; a link already on a file's way is refused when the file is written (next test).
TEST_F(PackageTest, UnsafeDescriptorsAreRejectedBeforeAnythingHappens)
{
    Serve("reject/x.bin", "x");
    fs::create_directory_symlink(outside, location / "Linked");
    const std::string web = rig->HttpsUrl("reject");
    const struct {
        const char* what;
        std::string webLocation;
        std::string folder;
        std::string installer;
        std::string filePath;
    } cases[] = {
        {"http web location", rig->HttpUrl("reject"), "Pkg", "", "x.bin"},
        {"file web location", "file:///etc", "Pkg", "", "passwd"},
        {"web location without host", "https:///reject", "Pkg", "", "x.bin"},
        {"parent in file path", web, "Pkg", "", "../x.bin"},
        {"parent deeper in file path", web, "Pkg", "", "a/../../x.bin"},
        {"absolute file path", web, "Pkg", "", outside.string() + "/x.bin"},
        {"dot component", web, "Pkg", "", "./x.bin"},
        {"empty component", web, "Pkg", "", "a//x.bin"},
        {"trailing separator", web, "Pkg", "", "a/"},
        {"empty file path", web, "Pkg", "", ""},
        {"backslash", web, "Pkg", "", "..\\x.bin"},
        {"parent beside a control character", web, "Pkg", "", "../Icon\r"},
        {"parent folder name", web, "..", "", "x.bin"},
        {"absolute folder name", web, outside.string(), "", "x.bin"},
        {"empty folder name", web, "", "", "x.bin"},
        {"dot folder name", web, ".", "", "x.bin"},
        {"installer outside", web, "Pkg", "../../bin/sh", "x.bin"},
        {"absolute installer", web, "Pkg", "/bin/sh", "x.bin"},
        {"folder linked outside", web, "Linked", "", "x.bin"},
        {"name beyond the file system's limit", web, "Pkg", "", std::string(256, 'n')},
        {"folder name beyond the limit", web, std::string(256, 'f'), "", "x.bin"},
        {"control character in the folder name", web, "Pkg\r", "", "x.bin"},
        {"control character in the installer", web, "Pkg", "Setup\r.pkg", "x.bin"},
        // The package folder's own name is what keeps a hidden file below it harmless.
        {"hidden folder name", web, ".config", "", "x.bin"},
        {"hidden folder below folder name", web, "Pkg/.local", "", "x.bin"},
        {"hidden installer", web, "Pkg", ".hidden/setup.sh", "x.bin"},
    };
    PackageDriver driver(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestShell().ClearRecords();
        auto package = Load(DescriptorXml(c.webLocation, c.folder, c.installer, {{c.filePath, true, 1}}));
        EXPECT_TRUE(package->LoadFailed());
        EXPECT_EQ(package->GetFileCount(), 0);
        EXPECT_FALSE(package->IsComplete());
        const auto messages = TestShell().Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find("has been refused: "), std::string::npos) << messages[0].text;
        EXPECT_TRUE(TestShell().LogContains("rejected"));
        for (int tick = 0; tick < 5; ++tick)
            driver.Tick(*package);
        EXPECT_FALSE(package->HasRunningJobs());
    }

    // Received as data, the same rejection carries the "failed to start" message.
    TestShell().ClearRecords();
    const std::string xml = DescriptorXml(rig->HttpUrl("reject"), "Pkg", "", {{"x.bin", true, 1}});
    VObjectRef<VFoundation::VData> data(new VFoundation::VData(xml.data(), xml.size()));
    VObjectRef<DownloadAggregate> fromData(new DownloadAggregate(data, "Reject Pack", location.string()));
    EXPECT_TRUE(fromData->LoadFailed());
    ASSERT_EQ(TestShell().Messages().size(), 1u);
    EXPECT_NE(TestShell().Messages()[0].text.find("has been refused: its web location is not an https address"),
              std::string::npos);

    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(CountRequests("/reject/", "GET") + CountRequests("/reject/", "HEAD"), 0u);
    EXPECT_TRUE(FilesBelow(outside).empty());
    EXPECT_TRUE(FilesBelow(location).empty());
}

// A ticket as the vendor's folder scan writes it for a folder the desktop has opened: its folder
// settings ".DS_Store" and a custom icon's file "Icon\r" beside the product's files. Every file
// but the icon arrives, hidden ones too (and a hidden file's stale partial file goes as any
// other's); the icon is left out with a log line that shows its name escaped, and nothing lands
// outside the package folder. Removed with its data, the package takes its hidden files along.
TEST_F(PackageTest, TheDesktopsFilesInATicketLeaveEveryOtherFileArriving)
{
    const std::vector<std::pair<std::string, std::string>> served = {
        {".hidden/notes.txt", "kept by the vendor"},
        {"Docs/.DS_Store", RandomBytes(6148, 51)},
        {"Docs/Guide.pdf", RandomBytes(20000, 52)},
        {"Setup.pkg", RandomBytes(40000, 53)},
    };
    std::vector<DescriptorEntry> entries;
    std::vector<std::string> expected;
    for (const auto& [path, bytes] : served) {
        Serve("desktop/" + path, bytes);
        entries.push_back({path, true, ZlibCrc(bytes)});
        expected.push_back("Desktop/" + path);
    }
    entries.insert(entries.begin() + 2, {"Docs/Icon\r", true, 0});
    const fs::path folder = location / "Desktop";
    const fs::path stale = folder / "Docs/.DS_Store.partdownload.20000101000000";
    WriteFileBytes(stale, "from an older server file");

    auto package = Load(DescriptorXml(rig->HttpsUrl("desktop"), "Desktop", "Setup.pkg", entries));
    ASSERT_FALSE(package->LoadFailed());
    EXPECT_TRUE(TestShell().Messages().empty());
    EXPECT_EQ(package->GetFileCount(), 4);
    EXPECT_TRUE(TestShell().LogContains("the file \"Docs/Icon\\r\" is left out: its name holds a control character"));
    PackageDriver driver(4);
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    EXPECT_EQ(FilesBelow(location), expected);
    for (const auto& [path, bytes] : served)
        EXPECT_EQ(ReadFileBytes(folder / path), bytes) << path;
    EXPECT_EQ(CountRequests("/desktop/Docs%2FIcon"), 0u);
    EXPECT_TRUE(FilesBelow(outside).empty());

    package->Remove(true);
    package->DeleteDownloadedData();
    EXPECT_TRUE(FilesBelow(location).empty());
}

// Links planted in the package folder, before the ticket is loaded or while a file downloads: a
// symbolic or a hard link at the final file, at the partial file (its name follows from the
// server's ETag) or at a folder; or, while the file downloads, another plain file renamed
// over the partial file, which is never moved into place as the download. Nothing outside is ever written, and a package reported
// complete holds the server's bytes in plain files. Files have no CRC, so only the engine's own
// care stands between a link and a "complete" for it. One worker: a.bin runs before b.bin.
TEST_F(PackageTest, LinksInThePackageFolderAreNeverFollowed)
{
    enum Kind { kSymlink, kHardLink, kRenamedPlainFile };
    enum Place { kFinalFile, kPartialFile, kFolder };
    enum Moment { kBeforeLoad, kDuringTransfer };
    constexpr time_t kServerTime = 1700000000;
    const std::string a = RandomBytes(160000, 21), b = RandomBytes(3000, 22);
    rig->PutFile("links/sub/a.bin", a, kServerTime);
    rig->PutFile("links/sub/b.bin", b, kServerTime);
    const std::string partialName = NginxPartialName("a.bin", kServerTime, a.size());
    const std::string outsideBytes = "the user's own file, never to be touched";
    const std::string plantedBytes = "another file, renamed over the partial one";

    int number = 0;
    for (const Kind kind : {kSymlink, kHardLink, kRenamedPlainFile})
        for (const Place place : {kFinalFile, kPartialFile, kFolder})
            for (const Moment moment : {kBeforeLoad, kDuringTransfer}) {
                if (kind == kHardLink && place == kFolder)
                    continue; // a folder cannot be hard-linked
                if (kind == kRenamedPlainFile && (place != kPartialFile || moment != kDuringTransfer))
                    continue; // elsewhere a plain file is a file in the way, or a partial file to resume
                SCOPED_TRACE(testing::Message() << "kind " << kind << ", place " << place << ", moment " << moment);
                const fs::path caseOutside = outside / std::to_string(++number);
                const fs::path target = caseOutside / "target.bin";
                WriteFileBytes(target, outsideBytes);
                const std::string folderName = "Links " + std::to_string(number);
                const fs::path sub = location / folderName / "sub";
                fs::create_directories(sub);
                const auto plant = [&] {
                    const fs::path at = place == kFinalFile ? sub / "a.bin" : sub / partialName;
                    if (place == kFolder) {
                        fs::rename(sub, sub.parent_path() / "moved");
                        fs::create_directory_symlink(caseOutside, sub);
                        return;
                    }
                    if (kind == kRenamedPlainFile) {
                        const fs::path planted = sub.parent_path() / "planted.bin";
                        WriteFileBytes(planted, plantedBytes);
                        fs::rename(planted, at);
                        return;
                    }
                    fs::remove(at);
                    if (kind == kSymlink)
                        fs::create_symlink(target, at);
                    else
                        fs::create_hard_link(target, at);
                };
                if (moment == kBeforeLoad && place != kFolder)
                    plant();
                auto package = Load(DescriptorXml(rig->HttpsUrl("slow/links"), folderName, "",
                                                  {{"sub/a.bin", false, 0}, {"sub/b.bin", false, 0}}));
                if (moment == kBeforeLoad && place == kFolder)
                    plant(); // checked at load, planted right after: the engine must still refuse it
                // A symbolic link there at the load may already be refused with the ticket.
                const bool refusedAtLoad = moment == kBeforeLoad && kind == kSymlink && place != kFolder;
                if (!refusedAtLoad || !package->LoadFailed()) {
                    ASSERT_FALSE(package->LoadFailed());
                    PackageDriver driver(1);
                    if (moment == kDuringTransfer) {
                        ASSERT_TRUE(driver.RunUntil(*package, [&] { return fs::exists(sub / partialName); }));
                        plant();
                    }
                    ASSERT_TRUE(driver.RunToEnd(*package));
                }

                EXPECT_EQ(FilesBelow(caseOutside), std::vector<std::string>{"target.bin"});
                EXPECT_TRUE(ReadFileBytes(target) == outsideBytes) << ReadFileBytes(target).size() << " bytes";
                if (kind == kRenamedPlainFile) {
                    EXPECT_FALSE(ReadFileBytes(sub / "a.bin") == plantedBytes) << "taken for the download";
                }
                if (package->IsComplete()) {
                    for (const auto& [name, bytes] : {std::pair{"a.bin", a}, {"b.bin", b}}) {
                        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sub / name))) << name;
                        EXPECT_TRUE(ReadFileBytes(sub / name) == bytes) << name;
                    }
                }
                if (place == kFolder) {
                    EXPECT_FALSE(package->IsComplete()); // b.bin cannot be written through the link
                }
            }
}

// A plain file renamed over the partial file between two attempts of one download (the first
// ended by a transfer error, or by a pause) is not what the download wrote: the next attempt
// starts over instead of asking for the rest after its bytes, while the partial file the download
// did write is still resumed. No CRC: only the engine's own care keeps the two apart.
TEST_F(PackageTest, AFileSwappedInForThePartialFileIsNeverResumed)
{
    const std::string bytes = RandomBytes(160000, 24);
    const std::string plantedBytes = "another file, renamed over the partial one";
    rig->PutFile("swap/a.bin", bytes);
    // Each answer of these routes stops at 100,000 bytes of the file: cut there, an error the
    // download tries again after; or silent there, until the test pauses the download.
    const struct {
        const char* what;
        const char* route;
        bool paused;
    } cases[] = {
        {"a transfer error", "cut-at/100000", false},
        {"a pause", "stall-at/100000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folderName = std::string("Swap ") + (c.paused ? "paused" : "cut");
        const std::string uri = std::string("/") + c.route + "/swap/a.bin";
        const fs::path folder = location / folderName;
        // The GETs of this row, with the Range each asked for.
        const auto gets = [&, before = rig->RequestsFor(uri).size()] {
            std::vector<std::string> ranges;
            const auto entries = rig->RequestsFor(uri);
            for (size_t i = before; i < entries.size(); ++i)
                if (entries[i].method == "GET")
                    ranges.push_back(entries[i].range);
            return ranges;
        };
        auto package =
            Load(DescriptorXml(rig->PyHttpsUrl(std::string(c.route) + "/swap"), folderName, "", {{"a.bin", false, 0}}),
                 folderName + ".zarndownload");
        ASSERT_FALSE(package->LoadFailed());
        PackageDriver driver(1);
        fs::path partial;
        // An attempt has written all it will: its partial file holds the 100,000 bytes.
        const auto stopped = [&] {
            partial = PartialFileIn(folder);
            std::error_code error;
            return !partial.empty() && fs::file_size(partial, error) == 100000 && !error;
        };
        // A silent answer ends with the pause, and the stopped attempt is then logged.
        const auto pauseAfter = [&](size_t requests) {
            package->TogglePause();
            return driver.RunUntil(*package, [&] { return gets().size() == requests; });
        };
        ASSERT_TRUE(driver.RunUntil(*package, stopped));
        if (c.paused) {
            ASSERT_TRUE(pauseAfter(1));
        }
        const fs::path planted = dir / "planted.bin";
        WriteFileBytes(planted, plantedBytes);
        fs::rename(planted, partial);
        if (c.paused) {
            package->TogglePause();
            // The next attempt stops where the first did; paused there, it resumes its own file.
            ASSERT_TRUE(driver.RunUntil(*package, stopped));
            ASSERT_TRUE(pauseAfter(2));
            package->TogglePause();
        }
        ASSERT_TRUE(driver.RunToEnd(*package));

        ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        const std::string got = ReadFileBytes(folder / "a.bin");
        EXPECT_FALSE(got.rfind(plantedBytes, 0) == 0) << "the server's bytes spliced onto the planted ones";
        EXPECT_TRUE(got == bytes) << got.size() << " bytes";
        EXPECT_EQ(FilesBelow(folder), std::vector<std::string>{"a.bin"});
        // A request is logged as it ends: a moment after the client has seen its last byte.
        EXPECT_TRUE(driver.RunUntil(
            *package, [&] { return gets().size() >= 3; }, 10s));
        EXPECT_EQ(gets(), (std::vector<std::string>{"-", "-", "bytes=100000-"}));
    }
}

// A hardened server closes the connection of every HEAD unanswered (nginx's "return 444"). A file
// whose partial file is on disk, left by an earlier run or by this run's first GET that the server
// cut part way, is resumed all the same by a request for the rest, and completes byte for byte
// within the package's attempts.
TEST_F(PackageTest, AServerThatClosesEveryHeadUnansweredStillLetsAPartialFileFinish)
{
    constexpr time_t kServerTime = 1700000000;
    constexpr size_t kSize = 160000, kOnDisk = 100000;
    const std::string bytes = RandomBytes(kSize, 33);
    rig->PutFile("nohead/a.bin", bytes, kServerTime);
    const struct {
        const char* what;
        std::string webLocation;
        std::string uri;                 // of the file's requests
        bool earlierRun;                 // the partial file is on disk before the package starts
        std::vector<std::string> ranges; // of the GETs
    } cases[] = {
        {"nginx, a partial file from an earlier run",
         rig->HttpsUrl("no-head/nohead"),
         "/no-head/nohead/a.bin",
         true,
         {"bytes=100000-"}},
        {"the first GET cut by the server",
         rig->PyHttpsUrl("drop-head/cut-at/100000/nohead"),
         "/drop-head/cut-at/100000/nohead/a.bin",
         false,
         {"-", "bytes=100000-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folderName = "No head " + std::to_string(&c - cases);
        const fs::path folder = location / folderName;
        if (c.earlierRun)
            WritePartialFile(folder / NginxPartialName("a.bin", kServerTime, kSize), bytes.substr(0, kOnDisk));
        auto package =
            Load(DescriptorXml(c.webLocation, folderName, "", {{"a.bin", false, 0}}), folderName + ".zarndownload");
        ASSERT_FALSE(package->LoadFailed());
        PackageDriver driver(1);
        ASSERT_TRUE(driver.RunToEnd(*package));

        ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        EXPECT_TRUE(ReadFileBytes(folder / "a.bin") == bytes);
        EXPECT_EQ(FilesBelow(folder), std::vector<std::string>{"a.bin"});
        // A request is logged as it ends: a moment after the client has seen its last byte.
        ASSERT_TRUE(rig->WaitForRequest(c.uri, [](const AccessEntry& e) { return e.range == "bytes=100000-"; }));
        std::vector<std::string> ranges;
        size_t heads = 0;
        for (const auto& e : rig->RequestsFor(c.uri)) {
            if (e.method == "GET")
                ranges.push_back(e.range);
            if (e.method != "HEAD")
                continue;
            ++heads;
            EXPECT_TRUE(e.status == 444 || e.status == 0) << "a HEAD answered " << e.status;
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_GE(heads, 1u);
    }
}

// A backslash is a byte of a name like any other here: a location named with one holds the
// package folder, its files, a single file and the history's paths beneath itself, as named.
// Taken for a separator, "AC\DC" would give folders "AC/DC", "x\..\..\.config" a way past the
// location into a hidden folder, and "ends\" a package folder beside the location.
TEST_F(PackageTest, ALocationWhoseNameHoldsBackslashesHoldsEveryFileBeneathIt)
{
    Serve("backslash/Setup.sh", "#!/bin/sh\nexit 0\n");
    Serve("backslash/sub/data.bin", RandomBytes(20000, 31));
    Serve("backslash/Single.bin", RandomBytes(9000, 32));
    for (const std::string name : {"AC\\DC", "x\\..\\..\\.config", "ends\\"}) {
        SCOPED_TRACE(name);
        const fs::path base = MakeScratchDir("backslash");
        const std::string relative = "one/two/" + name;
        location = base / relative;
        fs::create_directories(location);
        fs::remove(history);
        auto package = Load(DescriptorXml(rig->HttpsUrl("backslash"), "Pack", "Setup.sh",
                                          {{"Setup.sh", false, 0}, {"sub/data.bin", false, 0}}));
        ASSERT_FALSE(package->LoadFailed()) << TestShell().LogLines().back();
        VObjectRef<DownloadFileAggregate> single(
            new DownloadFileAggregate(rig->HttpsUrl("backslash/Single.bin"), location.string(), ""));
        ASSERT_FALSE(single->LoadFailed());
        PackageDriver driver(2);
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_TRUE(driver.RunToEnd(*single));
        EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        EXPECT_TRUE(single->IsComplete()) << single->GetFailedFilesReport().Str();

        EXPECT_EQ(FilesBelow(base),
                  (std::vector<std::string>{relative + "/Pack/Setup.sh", relative + "/Pack/sub/data.bin",
                                            relative + "/Single.bin"}));
        const std::vector<HistoryLog::Entry> lines = HistoryLog::Read(history.string());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].folder, (location / "Pack").string());
        EXPECT_EQ(lines[0].installerPath, (location / "Pack" / "Setup.sh").string());
        EXPECT_EQ(lines[1].installerPath, (location / "Single.bin").string());
        for (const HistoryLog::Entry& line : lines)
            EXPECT_TRUE(fs::is_regular_file(line.installerPath.Str())) << "Run finds " << line.installerPath.Str();
    }
}

// One file listed twice would give two jobs for one file, each taking the other's finished copy
// for a wrong one: the first entry is kept, the others logged.
TEST_F(PackageTest, AFileListedTwiceIsFetchedOnce)
{
    const std::string bytes = RandomBytes(50000, 23);
    Serve("twice/dup.bin", bytes);
    auto package = Load(
        DescriptorXml(rig->HttpsUrl("twice"), "Twice", "", {{"dup.bin", true, ZlibCrc(bytes)}, {"dup.bin", false, 0}}));
    ASSERT_FALSE(package->LoadFailed());
    EXPECT_EQ(package->GetFileCount(), 1);
    EXPECT_TRUE(TestShell().LogContains("the file dup.bin is listed more than once; its first entry is kept"));
    PackageDriver driver(4);
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_TRUE(package->IsComplete());
    EXPECT_EQ(FilesBelow(location / "Twice"), std::vector<std::string>{"dup.bin"});
    EXPECT_EQ(ReadLines(history).size(), 1u);
}

// Entries with a CRC are checked in place and after download; an entry without one takes no file
// found in place that nothing says it downloaded: it is fetched, and that file kept beside it.
TEST_F(PackageTest, CrcDecidesWhatIsPresentFetchedOrFailed)
{
    const std::string wrong = RandomBytes(20000, 10), stale = RandomBytes(30000, 11), present = RandomBytes(25000, 12),
                      unchecked = RandomBytes(5000, 13);
    for (const auto& [name, bytes] :
         {std::pair{"wrong.bin", wrong}, {"stale.bin", stale}, {"present.bin", present}, {"unchecked.bin", unchecked}})
        Serve(std::string("crc/") + name, bytes);
    const fs::path folder = location / "Crc";
    WriteFileBytes(folder / "stale.bin", "an older file");
    WriteFileBytes(folder / "wrong.bin", "the user's own wrong.bin");
    WriteFileBytes(folder / "present.bin", present);
    WriteFileBytes(folder / "unchecked.bin", "local copy, never compared");

    auto package = Load(DescriptorXml(rig->HttpsUrl("crc"), "Crc", "",
                                      {{"wrong.bin", true, ZlibCrc(wrong) ^ 1u},
                                       {"stale.bin", true, ZlibCrc(stale)},
                                       {"present.bin", true, ZlibCrc(present)},
                                       {"unchecked.bin", false, 0}}));
    ASSERT_FALSE(package->LoadFailed());
    PackageDriver driver(4);
    ASSERT_TRUE(driver.RunToEnd(*package));

    EXPECT_EQ(package->GetSucceededCount(), 3u);
    EXPECT_EQ(package->GetFailedCount(), 1u);
    EXPECT_FALSE(package->IsComplete());
    // A package of thousands of files keeps no transfer for each finished one; a failed file
    // keeps its reason.
    EXPECT_EQ(package->GetTransfersHeldCount(), 1u);
    EXPECT_TRUE(RequestsReach("/crc/wrong.bin", DownloadAggregate::kMaxAttempts));
    EXPECT_TRUE(RequestsReach("/crc/stale.bin", 1));
    EXPECT_EQ(CountRequests("/crc/present.bin"), 0u);
    EXPECT_TRUE(RequestsReach("/crc/unchecked.bin", 1));
    EXPECT_EQ(ReadFileBytes(folder / "stale.bin"), stale);
    EXPECT_EQ(ReadFileBytes(folder / "wrong.bin"), "the user's own wrong.bin")
        << "a download that fails its check takes nobody's place";
    EXPECT_EQ(ReadFileBytes(folder / "unchecked.bin"), unchecked);
    EXPECT_EQ(ReadFileBytes(folder / "unchecked.bin.kept"), "local copy, never compared");
    // Each file of the user's that the download replaced or set aside is named in the log.
    EXPECT_TRUE(TestShell().LogContains("The file found at " + (folder / "stale.bin").string() +
                                        " does not have the download's CRC: the download replaced it"));
    EXPECT_TRUE(TestShell().LogContains("The file found at " + (folder / "unchecked.bin").string() +
                                        " is not the download's own: it is kept beside it as " +
                                        (folder / "unchecked.bin.kept").string()));

    const std::string report = package->GetFailedFilesReport().Str();
    EXPECT_EQ(report.rfind(rig->HttpsUrl("crc/wrong.bin") + " -> ", 0), 0u) << report;
    EXPECT_NE(report.find("CRC"), std::string::npos) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1);
    // Counted once each: a stale file fetched anew replaces what was counted for it.
    EXPECT_EQ(package->GetBytesAlreadyPresent() + package->GetBytesDownloaded(),
              stale.size() + present.size() + unchecked.size());
    EXPECT_FALSE(fs::exists(history));
}

// Files the server refuses are tried seven times each, then wait; Retry sends them back the last
// failed first, and leaves a paused package running. Files found in their places, which no run of
// theirs put there, stay: they may be the user's.
TEST_F(PackageTest, FailedFilesAreRetriedLastFailedFirst)
{
    auto package =
        Load(DescriptorXml(rig->HttpsUrl("error/retry"), "Retry", "", {{"first.bin", false}, {"second.bin", false}}));
    PackageDriver driver(1); // one at a time: the files fail in list order
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_TRUE(package->HasFailures());
    EXPECT_EQ(package->GetFailedCount(), 2u);
    EXPECT_TRUE(RequestsReach("/error/retry/first.bin", DownloadAggregate::kMaxAttempts));
    EXPECT_TRUE(RequestsReach("/error/retry/second.bin", DownloadAggregate::kMaxAttempts));
    const std::string report = package->GetFailedFilesReport().Str();
    EXPECT_LT(report.find("first.bin"), report.find("second.bin")) << report;

    const fs::path folder = location / "Retry";
    WriteFileBytes(folder / "first.bin", "left behind");
    WriteFileBytes(folder / "second.bin", "left behind");
    package->TogglePause();
    ASSERT_TRUE(package->IsPaused());
    package->Retry();
    EXPECT_FALSE(package->IsPaused());
    EXPECT_EQ(package->GetFailedCount(), 0u);
    EXPECT_EQ(ReadFileBytes(folder / "first.bin"), "left behind");
    EXPECT_EQ(ReadFileBytes(folder / "second.bin"), "left behind");

    RecordingServer recorder;
    package->ScheduleNextJob(&recorder);
    package->ScheduleNextJob(&recorder);
    ASSERT_EQ(recorder.jobs.size(), 2u);
    auto* firstOut = static_cast<DownloadJob*>(recorder.jobs[0].Get());
    auto* secondOut = static_cast<DownloadJob*>(recorder.jobs[1].Get());
    EXPECT_EQ(firstOut->GetURL().GetFileName(), "second.bin");
    EXPECT_EQ(secondOut->GetURL().GetFileName(), "first.bin");
    EXPECT_EQ(firstOut->GetAttempts(), 0u);
}

TEST_F(PackageTest, PauseHoldsATransferAndResumeFinishesIt)
{
    const std::string bytes = RandomBytes(400000, 20); // about three seconds at the rig's slow rate
    Serve("pause/p.bin", bytes);
    auto package = Load(DescriptorXml(rig->HttpsUrl("slow/pause"), "Pause", "", {{"p.bin", true, ZlibCrc(bytes)}}));
    PackageDriver driver(4);
    auto started = [&] {
        const auto progress = package->GetActiveProgress(true);
        return !progress.empty() && progress[0].downloadedBytes > 20000;
    };
    ASSERT_TRUE(driver.RunUntil(*package, started, 30s));

    package->TogglePause();
    EXPECT_TRUE(package->IsPaused());
    EXPECT_TRUE(package->GetActiveProgress(false).empty());
    ASSERT_EQ(package->GetActiveProgress(true).size(), 1u);
    const fs::path partial = PartialFileIn(location / "Pause");
    ASSERT_FALSE(partial.empty());
    std::this_thread::sleep_for(300ms); // bytes already in flight
    const auto held = fs::file_size(partial);
    for (int tick = 0; tick < 500; ++tick) { // a second of ticks
        driver.Tick(*package);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(fs::file_size(partial), held);
    EXPECT_LT(held, bytes.size());

    package->TogglePause();
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    EXPECT_EQ(ReadFileBytes(location / "Pause" / "p.bin"), bytes);
}

// A package resumed with one file already whole and one partial, both started together (the whole
// one last): once the whole file's check has ended, the package no longer says it is checking
// existing files while the partial one transfers, so its row shows the transfer's figures.
TEST_F(PackageTest, TheCheckOfAFinishedFileEndsWhileAPartialOneTransfers)
{
    constexpr time_t kServerTime = 1700000000;
    const std::string whole = RandomBytes(20000, 40), partial = RandomBytes(1000000, 41);
    rig->PutFile("checked/whole.bin", whole, kServerTime);
    rig->PutFile("checked/partial.bin", partial, kServerTime);
    const fs::path folder = location / "Checked";
    WriteFileBytes(folder / "whole.bin", whole);
    std::tm local{};
    localtime_r(&kServerTime, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    WritePartialFile(folder / (std::string("partial.bin.partdownload.") + stamp), partial.substr(0, 100000));
    auto package = Load(DescriptorXml(rig->HttpsUrl("slow/checked"), "Checked", "",
                                      {{"partial.bin", true, ZlibCrc(partial)}, {"whole.bin", true, ZlibCrc(whole)}}));
    EXPECT_TRUE(package->IsCheckingExistingFiles()) << "until the first file starts";

    PackageDriver driver(2);
    driver.Tick(*package); // the partial file, in the descriptor's order; the whole one once it started
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (package->GetActiveProgress(true).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(package->GetActiveProgress(true).size(), 1u);
    ASSERT_TRUE(driver.RunUntil(
        *package, [&] { return package->GetSucceededCount() == 1; }, 30s));
    const auto transferring = package->GetActiveProgress(true);
    ASSERT_EQ(transferring.size(), 1u) << "the partial file ended too soon";
    EXPECT_FALSE(package->IsCheckingExistingFiles()) << "the check ended, yet the package still says so";

    package->Remove(false);
    ASSERT_TRUE(driver.RunToEnd(*package));
}

// A file in place whose CRC does not match is fetched anew: once its check has ended, its
// transfer shows its figures, not the check, for as long as it runs.
TEST_F(PackageTest, AFileInPlaceThatFailsItsCheckShowsItsTransfer)
{
    const std::string bytes = RandomBytes(400000, 42);
    rig->PutFile("rechecked/file.bin", bytes, 1700000000);
    WriteFileBytes(location / "Rechecked" / "file.bin", RandomBytes(1000, 43));
    auto package =
        Load(DescriptorXml(rig->HttpsUrl("slow/rechecked"), "Rechecked", "", {{"file.bin", true, ZlibCrc(bytes)}}));

    PackageDriver driver(1);
    const auto transferring = [&] {
        const auto progress = package->GetActiveProgress(true);
        return !progress.empty() && progress.front().downloadedBytes > 0;
    };
    ASSERT_TRUE(driver.RunUntil(*package, transferring, 30s));
    EXPECT_FALSE(package->IsCheckingExistingFiles()) << "the file in place failed its check and is fetched anew";

    package->Remove(false);
    ASSERT_TRUE(driver.RunToEnd(*package));
}

// Holds a server's only worker until opened, so a job handed to the server waits unstarted.
class GateJob : public VFoundation::VJob {
public:
    std::promise<void> entered;
    std::promise<void> open;
    bool DoJob() override
    {
        entered.set_value();
        open.get_future().wait();
        return true;
    }
    float GetProgress() override { return 0.0f; }
};

// A file handed to a server but not yet started when the package pauses starts held: nothing of
// it is written until the package resumes, and then it completes.
TEST_F(PackageTest, PauseHoldsAFileHandedOutButNotStarted)
{
    const std::string bytes = RandomBytes(400000, 21);
    Serve("queued/q.bin", bytes);
    auto package = Load(DescriptorXml(rig->HttpsUrl("slow/queued"), "Queued", "", {{"q.bin", true, ZlibCrc(bytes)}}));
    VObjectRef<VFoundation::VJobServer> server(new VFoundation::VJobServer("Gated", 8, 1));
    ASSERT_TRUE(server->Start());
    auto* gate = new GateJob();
    VObjectRef<VFoundation::VJob> gateJob(gate);
    ASSERT_TRUE(server->AddJob(gateJob, VFoundation::VJobServer::kStartIfIdle));
    gate->entered.get_future().wait();

    ASSERT_TRUE(package->ScheduleNextJob(server.Get()));
    ASSERT_TRUE(package->HasRunningJobs());
    package->TogglePause();
    ASSERT_TRUE(package->IsPaused());
    gate->open.set_value();

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (package->GetActiveProgress(true).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(package->GetActiveProgress(true).size(), 1u);
    std::this_thread::sleep_for(1s); // what an unheld transfer would write meanwhile
    EXPECT_EQ(FilesBelow(location / "Queued"), std::vector<std::string>());

    package->TogglePause();
    while (!package->IsFinished() && std::chrono::steady_clock::now() < deadline + 30s)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    EXPECT_EQ(ReadFileBytes(location / "Queued" / "q.bin"), bytes);
    server->StopThreads();
}

// Removed with its data while two files are transferring: both end in the failed list, and once
// no job runs, deleting the data leaves neither partial nor finished files.
// The user's own setup.bin (an older copy they keep) lies where a download of a setup.bin goes:
// a single file by its address, or a package's file without a CRC. Whether a server cuts every
// answer short until the attempts are spent, or the download is paused, resumed and removed with
// its data, the user's file stays under its own name with its bytes, and nothing is kept beside
// it: only the download's finished file moving in would set it aside.
TEST_F(PackageTest, TheUsersFileInTheDownloadsPlaceStaysAsItIsUntilTheDownloadMovesIn)
{
    const std::string served = RandomBytes(80000, 50);
    Serve("users-file/setup.bin", served);
    const std::string users = "the user's own setup.bin, an older copy they keep";
    enum Kind { kSingleFile, kPackageFile };
    enum Ending { kAttemptsSpent, kPausedResumedRemoved };
    for (const Kind kind : {kSingleFile, kPackageFile})
        for (const Ending ending : {kAttemptsSpent, kPausedResumedRemoved}) {
            SCOPED_TRACE(testing::Message()
                         << (kind == kSingleFile ? "a single file" : "a package file") << ", "
                         << (ending == kAttemptsSpent ? "attempts spent" : "paused, resumed, removed"));
            location = MakeScratchDir("users-file");
            const fs::path folder = kind == kSingleFile ? location : location / "Setup";
            WriteFileBytes(folder / "setup.bin", users);
            // Every answer stops at the next 5,000 bytes of 80,000: cut off, or gone silent.
            const std::string web =
                rig->PyHttpsUrl(std::string(ending == kAttemptsSpent ? "cut-at" : "stall-at") + "/5000/users-file");
            VObjectRef<DownloadAggregate> package =
                kind == kSingleFile ? VObjectRef<DownloadAggregate>(
                                          new DownloadFileAggregate(web + "/setup.bin", location.string(), SString()))
                                    : Load(DescriptorXml(web, "Setup", "", {{"setup.bin", false}}));
            const auto usersFileStands = [&](const char* when) {
                EXPECT_EQ(ReadFileBytes(folder / "setup.bin"), users) << when;
                for (const std::string& name : FilesBelow(location))
                    EXPECT_EQ(name.find(".kept"), std::string::npos) << when << ": " << name;
            };
            PackageDriver driver(1);
            if (ending == kAttemptsSpent) {
                ASSERT_TRUE(driver.RunToEnd(*package));
                ASSERT_EQ(package->GetFailedCount(), 1u);
                usersFileStands("failed for good");
            } else {
                const auto holdsAt = [&](double bytes) {
                    return [&package, bytes] {
                        const auto progress = package->GetActiveProgress(true);
                        return progress.size() == 1 && progress[0].downloadedBytes == bytes;
                    };
                };
                // A pause withdrawn before the transfer took it changes nothing (the transfer
                // would stay silent until the low-speed time): the resume waits until the paused
                // transfer has hung up, which the rig logs as the end of the stalled answer.
                const std::string served = "/stall-at/5000/users-file/setup.bin";
                const size_t answersBefore = rig->RequestsFor(served).size();
                const auto pauseTaken = [&] {
                    const std::vector<AccessEntry> answers = rig->RequestsFor(served);
                    return std::any_of(answers.begin() + static_cast<std::ptrdiff_t>(answersBefore), answers.end(),
                                       [](const AccessEntry& answer) { return answer.sent == 5000; });
                };
                ASSERT_TRUE(driver.RunUntil(*package, holdsAt(5000), 30s));
                package->TogglePause();
                ASSERT_TRUE(driver.RunUntil(*package, pauseTaken, 30s));
                usersFileStands("paused");
                package->TogglePause();
                ASSERT_TRUE(driver.RunUntil(*package, holdsAt(10000), 30s));
                usersFileStands("resumed");
                package->Remove(true);
                ASSERT_TRUE(driver.RunUntil(
                    *package, [&] { return !package->HasRunningJobs(); }, 10s));
            }
            package->Remove(true);
            package->DeleteDownloadedData();
            usersFileStands("removed with its data");
            EXPECT_EQ(FilesBelow(location),
                      std::vector<std::string>{kind == kSingleFile ? "setup.bin" : "Setup/setup.bin"});
        }
}

TEST_F(PackageTest, RemoveWithDataMidTransferLeavesNoFiles)
{
    Serve("remove/small.txt", "small");
    Serve("remove/big1.bin", RandomBytes(1000000, 31));
    Serve("remove/big2.bin", RandomBytes(1000000, 32));
    auto package =
        Load(DescriptorXml(rig->HttpsUrl("slow/remove"), "Remove", "",
                           {{"small.txt", true, ZlibCrc("small")}, {"big1.bin", true, 1}, {"big2.bin", true, 2}}));
    PackageDriver driver(4);
    auto transferring = [&] {
        const auto progress = package->GetActiveProgress(true);
        return package->GetSucceededCount() == 1 && progress.size() == 2 && progress[0].downloadedBytes > 0 &&
               progress[1].downloadedBytes > 0;
    };
    ASSERT_TRUE(driver.RunUntil(*package, transferring, 30s));
    ASSERT_FALSE(PartialFileIn(location / "Remove").empty());

    package->Remove(true);
    EXPECT_TRUE(package->IsRemoved());
    EXPECT_TRUE(package->GetDeleteDataOnRemoval());
    EXPECT_TRUE(package->GetActiveProgress(true).empty());
    ASSERT_TRUE(driver.RunUntil(
        *package, [&] { return !package->HasRunningJobs(); }, 10s));
    EXPECT_EQ(package->GetFailedCount(), 2u);
    package->DeleteDownloadedData();
    EXPECT_TRUE(FilesBelow(location).empty());
}

// Deleting the data goes the way every write goes: from the download location, one folder at a
// time, never through a link. A link planted in place of the package folder, or of a folder in
// it, after the files arrived leaves what it points to untouched.
TEST_F(PackageTest, DeletingTheDataFollowsNoLink)
{
    Serve("deletion/sub/small.txt", "small");
    Serve("deletion/big.bin", RandomBytes(1000000, 33));
    const std::string outsideBytes = "the user's own file, never to be deleted";
    for (const bool wholeFolder : {true, false}) {
        SCOPED_TRACE(wholeFolder ? "link in place of the package folder" : "link in place of a folder in it");
        const std::string name = wholeFolder ? "Deletion 1" : "Deletion 2";
        const fs::path folder = location / name;
        auto package = Load(DescriptorXml(rig->HttpsUrl("slow/deletion"), name, "",
                                          {{"sub/small.txt", false, 0}, {"big.bin", false, 0}}));
        PackageDriver driver(2);
        ASSERT_TRUE(driver.RunUntil(
            *package, [&] { return package->GetSucceededCount() == 1 && !PartialFileIn(folder).empty(); }, 30s));
        const std::string partialName = PartialFileIn(folder).filename().string();
        package->Remove(true);
        ASSERT_TRUE(driver.RunUntil(
            *package, [&] { return !package->HasRunningJobs(); }, 10s));

        const fs::path caseOutside = outside / name;
        const fs::path moved = wholeFolder ? location / (name + " moved") : folder / "sub moved";
        if (wholeFolder) {
            for (const std::string& file : {std::string("sub/small.txt"), partialName})
                WriteFileBytes(caseOutside / file, outsideBytes);
            fs::rename(folder, moved);
            fs::create_directory_symlink(caseOutside, folder);
        } else {
            WriteFileBytes(caseOutside / "small.txt", outsideBytes);
            fs::rename(folder / "sub", moved);
            fs::create_directory_symlink(caseOutside, folder / "sub");
        }
        package->DeleteDownloadedData();

        for (const std::string& file : FilesBelow(caseOutside))
            EXPECT_EQ(ReadFileBytes(caseOutside / file), outsideBytes) << file;
        EXPECT_EQ(FilesBelow(caseOutside).size(), wholeFolder ? 2u : 1u);
        if (!wholeFolder) {
            EXPECT_FALSE(fs::exists(folder / partialName)) << "the partial file in reach goes";
        }
    }
}

// Released by its owners while a file transfers, a package lives until the job has ended, and
// the job's last reports reach nothing that is gone.
TEST_F(PackageTest, APackageReleasedMidTransferLivesUntilItsJobsEnd)
{
    Serve("released/big.bin", RandomBytes(1000000, 41));
    auto package = Load(DescriptorXml(rig->HttpsUrl("slow/released"), "Released", "", {{"big.bin", true, 1}}));
    PackageDriver driver(4);
    ASSERT_TRUE(driver.RunUntil(
        *package, [&] { return !package->GetActiveProgress(true).empty(); }, 30s));
    VFoundation::VClass* packageClass = DownloadAggregate::GetStaticClass();
    const int32_t alive = packageClass->GetExistingCount();

    package.Reset();
    EXPECT_EQ(packageClass->GetExistingCount(), alive);
    driver.Server()->StopThreads(); // the running job is cancelled and fails
    EXPECT_EQ(packageClass->GetExistingCount(), alive - 1);
}

// A package whose location is a USB drive's mount point, transferring when the drive goes: the
// file that arrives went to the drive that left, and the next file would make the package's
// folder in the bare mount point, on the disk beneath. The package stops instead, says why, writes
// no history line and makes nothing beneath; its retry, while the drive is still gone, says so again.
TEST_F(PackageTest, APackageWhoseDriveGoesStopsAndSaysSo)
{
    const fs::path drive = MakeScratchDir("USB");
    std::string whyNot;
    auto mounted = MountDriveOn(drive, whyNot);
    if (!mounted)
        GTEST_SKIP() << whyNot;
    const std::string big = RandomBytes(400000, 51); // about three seconds at the rig's slow rate
    Serve("drive/big.bin", big);
    Serve("drive/small.txt", "small");
    const fs::path descriptor = dir / "Drive.zarndownload";
    WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("slow/drive"), "Pads", "",
                                             {{"big.bin", true, ZlibCrc(big)}, {"small.txt", true, ZlibCrc("small")}}));
    VObjectRef<DownloadAggregate> package(new DownloadAggregate(descriptor.string(), drive.string()));
    PackageDriver driver(1);
    auto transferring = [&] {
        const auto progress = package->GetActiveProgress(true);
        return !progress.empty() && progress[0].downloadedBytes > 20000;
    };
    ASSERT_TRUE(driver.RunUntil(*package, transferring, 30s));

    mounted.reset();
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_FALSE(package->IsComplete());
    EXPECT_EQ(package->GetFailedCount(), 2u);
    const std::string problem =
        "The folder \"" + drive.string() + "\" is no longer the one it was: the drive or share that held it has gone";
    EXPECT_EQ(package->GetDiskProblem().Str(), problem);
    EXPECT_EQ(package->TakeDiskProblemToAnnounce().Str(), problem);
    EXPECT_NE(package->GetFailedFilesReport().Str().find("the drive or share that held it has gone."),
              std::string::npos)
        << package->GetFailedFilesReport().Str();
    EXPECT_FALSE(fs::exists(history)) << "no history line";
    EXPECT_TRUE(fs::is_empty(drive)) << "nothing is made beneath the mount point";

    package->Retry();
    EXPECT_EQ(package->GetFailedCount(), 2u);
    EXPECT_EQ(package->TakeDiskProblemToAnnounce().Str(), problem) << "a retry without the drive is told";
}

// A package paused while it transfers onto a USB drive, the drive pulled, then resumed: the
// transfers start again only after a look at the drive, so nothing is made beneath the bare mount
// point (on the disk beneath, hidden once the drive is back) and the files fail for the drive.
TEST_F(PackageTest, APackageResumedOnceItsDriveWentMakesNothingBeneathTheMountPoint)
{
    const fs::path drive = MakeScratchDir("USB");
    std::string whyNot;
    auto mounted = MountDriveOn(drive, whyNot);
    if (!mounted)
        GTEST_SKIP() << whyNot;
    const std::string f0 = RandomBytes(400000, 52), f1 = RandomBytes(400000, 53);
    Serve("paused-drive/f0.bin", f0);
    Serve("paused-drive/f1.bin", f1);
    const fs::path descriptor = dir / "Paused.zarndownload";
    WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("slow/paused-drive"), "Pads", "",
                                             {{"f0.bin", true, ZlibCrc(f0)}, {"f1.bin", true, ZlibCrc(f1)}}));
    VObjectRef<DownloadAggregate> package(new DownloadAggregate(descriptor.string(), drive.string()));
    PackageDriver driver(2);
    auto bothTransferring = [&] {
        const auto progress = package->GetActiveProgress(true);
        return progress.size() == 2 && progress[0].downloadedBytes > 20000 && progress[1].downloadedBytes > 20000;
    };
    ASSERT_TRUE(driver.RunUntil(*package, bothTransferring, 30s));

    package->TogglePause();
    mounted.reset();
    package->TogglePause();
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_EQ(package->GetFailedCount(), 2u);
    EXPECT_EQ(package->GetDiskProblem().Str(), "The folder \"" + drive.string() +
                                                   "\" is no longer the one it was: the drive or share that held it "
                                                   "has gone");
    EXPECT_EQ(FilesBelow(drive), std::vector<std::string>{}) << "nothing beneath the bare mount point";
    EXPECT_TRUE(fs::is_empty(drive));
}

// A retry takes no file as arrived on the earlier run's word: a file emptied or cut short since
// (as by a drive pulled before its bytes were written out) is fetched again, a whole one is kept
// without a request, and a failed file found whole with its CRC in place is kept too. The package
// completes, once, with every file's bytes.
TEST_F(PackageTest, ARetryChecksEveryFileThatArrivedAndFetchesOnlyWhatIsNotWhole)
{
    const std::string emptied = RandomBytes(30000, 60), shortened = RandomBytes(30000, 61),
                      kept = RandomBytes(30000, 62), late = RandomBytes(30000, 63);
    Serve("recheck/emptied.bin", emptied);
    Serve("recheck/shortened.txt", shortened);
    Serve("recheck/kept.bin", kept);
    auto package = Load(DescriptorXml(rig->HttpsUrl("recheck"), "Recheck", "",
                                      {{"emptied.bin", true, ZlibCrc(emptied)},
                                       {"shortened.txt", false},
                                       {"kept.bin", true, ZlibCrc(kept)},
                                       {"late.bin", true, ZlibCrc(late)}}));
    PackageDriver driver(1);
    ASSERT_TRUE(driver.RunToEnd(*package));
    ASSERT_EQ(package->GetFailedCount(), 1u) << "late.bin is not served yet";
    ASSERT_TRUE(RequestsReach("/recheck/late.bin", DownloadAggregate::kMaxAttempts));

    const fs::path folder = location / "Recheck";
    fs::resize_file(folder / "emptied.bin", 0);
    fs::resize_file(folder / "shortened.txt", 1000);
    WriteFileBytes(folder / "late.bin", late);
    Serve("recheck/late.bin", late);
    package->Retry();
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();

    const struct {
        const char* name;
        const std::string& bytes;
        size_t gets; // in all, the first run's included
    } files[] = {
        {"emptied.bin", emptied, 2},
        {"shortened.txt", shortened, 2},
        {"kept.bin", kept, 1},
        {"late.bin", late, DownloadAggregate::kMaxAttempts},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string bytes = ReadFileBytes(folder / file.name);
        EXPECT_EQ(bytes.size(), file.bytes.size());
        EXPECT_TRUE(bytes == file.bytes);
        EXPECT_TRUE(RequestsReach(std::string("/recheck/") + file.name, file.gets))
            << CountRequests(std::string("/recheck/") + file.name) << " GETs";
    }
    EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"emptied.bin", "kept.bin", "late.bin", "shortened.txt"}));
    const std::string lines = ReadFileBytes(history);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

// A USB drive that goes while its package transfers, and comes back. Pulled out, as the kernel
// sees it (ext4's shutdown: every later write fails, and what was not yet written out is lost,
// the installer that had arrived included), the failure names the drive and a retry once it is
// back fetches what it lost. Pulled while the package is paused and plugged in again before it
// resumes, the package checks what arrived before it completes. Unmounted lazily, the transfer
// ends into the drive that left and fails for it; a retry once it is back keeps that whole file,
// without a request. Each way the package completes, once, with every file's bytes.
TEST_F(PackageTest, ADriveThatGoesAndComesBackLeavesThePackageWithEveryFilesBytes)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string installer = "#!/bin/sh\necho installing\n" + std::string(2000, '#') + "\n";
    const std::string payload = RandomBytes(400000, 70); // about three seconds at the rig's slow rate
    Serve("pulled/Install Vesmar FX.sh", installer);
    Serve("pulled/payload.bin", payload);
    enum class Gone { kPulled, kPulledWhilePaused, kUnmountedLazily };
    const struct {
        const char* what;
        Gone how;
    } ways[] = {
        {"pulled while transferring", Gone::kPulled},
        {"pulled while paused", Gone::kPulledWhilePaused},
        {"unmounted lazily while transferring", Gone::kUnmountedLazily},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const fs::path image = MakeScratchDir("images") / "stick.img";
        const fs::path drive = MakeScratchDir("USB");
        std::string whyNot;
        MountedStick stick = MountNewStick(image, drive, whyNot);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        auto& mounted = stick.mount;
        fs::remove(history);
        const fs::path descriptor = dir / "Pulled.zarndownload";
        WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("slow/pulled"), "Vesmar FX", "Install Vesmar FX.sh",
                                                 {{"Install Vesmar FX.sh", true, ZlibCrc(installer)},
                                                  {"payload.bin", true, ZlibCrc(payload)}}));
        VObjectRef<DownloadAggregate> package(new DownloadAggregate(descriptor.string(), drive.string()));
        PackageDriver driver(1);
        auto installerInPayloadGoing = [&] {
            const auto progress = package->GetActiveProgress(true);
            return package->GetSucceededCount() == 1 && !progress.empty() && progress[0].downloadedBytes > 20000;
        };
        ASSERT_TRUE(driver.RunUntil(*package, installerInPayloadGoing, 30s));

        const fs::path folder = drive / "Vesmar FX";
        std::string problem;
        if (way.how == Gone::kUnmountedLazily) {
            mounted.reset();
            problem = "The folder \"" + drive.string() +
                      "\" is no longer the one it was: the drive or share that held it has gone";
        } else {
            if (way.how == Gone::kPulledWhilePaused) {
                // Held once the transfer's thread has taken the pause, as the user sees it held
                // before pulling the drive: a pause asked for is taken with the next block, and
                // withdrawn before then the transfer goes on into the drive that left.
                ClosedAfterWriting held(folder, "payload.bin.partdownload.");
                package->TogglePause();
                ASSERT_TRUE(held.Wait(30s)) << "the transfer was never held";
            }
            // The drive's bytes go, its journal is written out: the files stay, without what they held.
            if (whyNot = PullOutExt4(drive, true); !whyNot.empty())
                GTEST_SKIP() << whyNot;
            problem = "The drive cannot be written: it has gone or failed (it holds " + folder.string() + ")";
        }
        if (way.how != Gone::kPulledWhilePaused) {
            ASSERT_TRUE(driver.RunToEnd(*package));
            EXPECT_EQ(package->GetFailedCount(), 1u);
            EXPECT_EQ(package->GetDiskProblem().Str(), problem);
            EXPECT_FALSE(fs::exists(history));
        }

        // Pulled out, the drive comes back as another device (attached while the first still
        // holds it): a file system of its own, whatever of the pulled one a held file keeps
        // alive. Unmounted, it comes back as the same device.
        mounted.reset();
        std::unique_ptr<LoopDevice> again;
        if (way.how != Gone::kUnmountedLazily) {
            again = std::make_unique<LoopDevice>(image);
            ASSERT_FALSE(again->Path().empty()) << again->WhyNot();
        }
        mounted = std::make_unique<ScopedMount>(again ? again->Path() : stick.device->Path(), drive, "ext4");
        ASSERT_TRUE(mounted->IsMounted()) << mounted->WhyNot();
        const bool lost = ReadFileBytes(folder / "Install Vesmar FX.sh") != installer;
        const size_t payloadGets = CountRequests("/slow/pulled/payload.bin");
        if (way.how == Gone::kPulledWhilePaused)
            package->TogglePause();
        else
            package->Retry();
        ASSERT_TRUE(driver.RunToEnd(*package));
        EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        EXPECT_TRUE(ReadFileBytes(folder / "Install Vesmar FX.sh") == installer) << "lost by the pull: " << lost;
        EXPECT_TRUE(ReadFileBytes(folder / "payload.bin") == payload);
        const std::string lines = ReadFileBytes(history);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        if (way.how == Gone::kUnmountedLazily) {
            EXPECT_TRUE(RequestsReach("/slow/pulled/payload.bin", payloadGets)) << "the whole file is kept";
        }
    }
}

// A USB drive pulled while a file transfers onto it, its bytes written out first, keeps the
// partial file, and the package goes on counting what the failed run left in it (no more than
// it holds). Plugged in again, as the kernel sees it, as another device, the retry asks for
// the rest of that file from the last chunk end its record holds, and the package completes with
// the file's bytes, each counted once; another drive mounted at
// the same place, holding a file of the same name, inode number and length, is not taken for it:
// the package does not go on there, and its file is left as it is.
TEST_F(PackageTest, ARetryTakesUpThePartialFileOnItsDrivePluggedInAgain)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string payload = RandomBytes(400000, 71); // about three seconds at the rig's slow rate
    Serve("replugged/payload.bin", payload);
    const struct {
        const char* what;
        bool sameDrive;
    } ways[] = {
        {"the same drive, as another device", true},
        {"another drive at the same place", false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const fs::path images = MakeScratchDir("images");
        const fs::path image = images / "stick.img";
        const fs::path drive = MakeScratchDir("USB");
        std::string whyNot;
        MountedStick stick = MountNewStick(image, drive, whyNot);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        auto& mounted = stick.mount;
        const fs::path descriptor = dir / "Replugged.zarndownload";
        WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("slow/replugged"), "Replugged", "",
                                                 {{"payload.bin", true, ZlibCrc(payload)}}));
        VObjectRef<DownloadAggregate> package(new DownloadAggregate(descriptor.string(), drive.string()));
        PackageDriver driver(1);
        // Past the partial file's second chunk end, so that its record vouches for some bytes.
        auto transferring = [&] {
            const auto progress = package->GetActiveProgress(true);
            return !progress.empty() && progress[0].downloadedBytes > 2 * VInternet::ResumeRecord::kChunkBytes + 20000;
        };
        ASSERT_TRUE(driver.RunUntil(*package, transferring, 30s));

        // Pulled out the default way of ext4's shutdown: written out first, then every write fails.
        if (whyNot = PullOutExt4(drive, false); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_EQ(package->GetFailedCount(), 1u);
        const uint64_t countedWhileFailed = package->GetBytesReceived();
        mounted.reset();

        fs::path plugged = image;
        if (!way.sameDrive) {
            plugged = images / "other.img";
            if (whyNot = CopyAsAnotherDrive(image, plugged); !whyNot.empty())
                GTEST_SKIP() << whyNot;
        }
        const LoopDevice again(plugged);
        ASSERT_FALSE(again.Path().empty()) << again.WhyNot();
        mounted = std::make_unique<ScopedMount>(again.Path(), drive, "ext4");
        ASSERT_TRUE(mounted->IsMounted()) << mounted->WhyNot();
        const fs::path partial = PartialFileIn(drive / "Replugged");
        ASSERT_FALSE(partial.empty());
        const uintmax_t kept = fs::file_size(partial);
        ASSERT_GT(kept, 0u);
        EXPECT_GT(countedWhileFailed, 2 * VInternet::ResumeRecord::kChunkBytes + 20000) << "what the run had";
        EXPECT_LE(countedWhileFailed, kept) << "no more than the partial file holds";
        const size_t gets = CountRequests("/slow/replugged/payload.bin");

        package->Retry();
        ASSERT_TRUE(driver.RunToEnd(*package));
        if (!way.sameDrive) {
            EXPECT_EQ(package->GetFailedCount(), 1u) << "the package does not go on on another drive";
            EXPECT_TRUE(RequestsReach("/slow/replugged/payload.bin", gets));
            EXPECT_EQ(fs::file_size(partial), kept) << "its file is left as it is";
            continue;
        }
        EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        EXPECT_TRUE(ReadFileBytes(drive / "Replugged" / "payload.bin") == payload);
        EXPECT_EQ(package->GetBytesReceived(), payload.size()) << "each byte counted once";
        ASSERT_TRUE(RequestsReach("/slow/replugged/payload.bin", gets + 1));
        std::string asked;
        for (const auto& entry : rig->AccessLog())
            if (entry.method == "GET" && entry.uri == "/slow/replugged/payload.bin")
                asked = entry.range;
        // From the last chunk end its record holds: the drive went before the rest went into it.
        uintmax_t from = 0;
        EXPECT_TRUE(IsAResumeRangeFor(asked, kept, from) && from > 0)
            << asked << ": the rest of the partial file, not the whole";
    }
}

// A USB stick pulled out just as a package, or a single file by its address, is written out to it
// once every file has arrived: the write-out fails, as the kernel's writes and flushes to a stick
// whose device has gone fail (EIO; LosingDrive, keeping only what was flushed to it), and its file
// system is shut down, as the kernel shuts one down once its device has gone. Nothing
// records it complete: the last file fails for the drive, in the words of any run that failed for
// it, and the drive is told as one that takes no files until it does again. Plugged in again, the
// retry completes it with every file's bytes, counted once (the last file's, counted as it arrived,
// used to be counted again by the retry), and its history line is written once.
TEST_F(PackageTest, AWriteOutTheDriveFailsRecordsNothingCompleteAndTheRetryCompletesIt)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string first = RandomBytes(30000, 90), second = RandomBytes(20000, 91);
    Serve("written-out/first.bin", first);
    Serve("written-out/second.bin", second);
    const fs::path descriptor = dir / "WrittenOut.zarndownload";
    WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("written-out"), "Written Out", "",
                                             {{"first.bin", false}, {"second.bin", true, ZlibCrc(second)}}));
    struct Served {
        const char* path;
        const std::string& bytes;
    };
    const struct {
        const char* what;
        bool singleFile;
        std::vector<Served> files; // below the drive
    } cases[] = {
        {"a package", false, {{"Written Out/first.bin", first}, {"Written Out/second.bin", second}}},
        {"a single file by its address", true, {{"first.bin", first}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path image = MakeScratchDir("images") / "stick.img";
        const fs::path drive = MakeScratchDir("USB");
        std::string whyNot;
        LosingStick plugged =
            PlugInLosingStick(ZP_LOSING_DRIVE, image, drive, {}, LosingDrive::kKeepsFlushedOnly, whyNot);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        LosingDrive& losing = *plugged.losing;
        MountedStick& stick = plugged.stick;
        // Pulled, as the kernel then finds it: its device fails every write and flush, and the
        // file system is shut down without its last words, whatever it had written back by then.
        std::string pulled = "never";
        const auto pullOut = [&] {
            losing.Pull(LosingDrive::kWritesFail);
            pulled = ShutDownExt4(drive, kExt4NoLogFlush);
        };
        VObjectRef<DownloadAggregate> package(
            c.singleFile ? static_cast<DownloadAggregate*>(new WrittenOutAfter<DownloadFileAggregate>(
                               pullOut, rig->HttpsUrl("written-out/first.bin"), drive.string(), ""))
                         : new WrittenOutAfter<DownloadAggregate>(pullOut, descriptor.string(), drive.string()));
        PackageDriver driver(1);
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_EQ(pulled, "");
        EXPECT_FALSE(package->IsComplete()) << "recorded complete on a drive that failed its write-out";
        EXPECT_FALSE(fs::exists(history));
        EXPECT_EQ(package->GetFailedCount(), 1u);
        const std::string folder = package->GetPackageFolder().Str();
        EXPECT_EQ(package->GetFailedFilesDriveProblem().Str(),
                  "The drive cannot be written: it has gone or failed (it holds " + folder + ").");
        EXPECT_EQ(package->GetDriveState(), DownloadAggregate::DriveState::kRefusesWrites);

        stick.mount.reset();
        const MountedStick again = MountStick(image, drive, whyNot);
        ASSERT_EQ(whyNot, "") << "plugged in again";
        EXPECT_EQ(package->GetDriveState(), DownloadAggregate::DriveState::kTakesWrites);
        package->Retry();
        ASSERT_TRUE(driver.RunToEnd(*package));
        EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        uint64_t size = 0;
        for (const Served& file : c.files) {
            EXPECT_TRUE(ReadFileBytes(drive / file.path) == file.bytes) << file.path;
            size += file.bytes.size();
        }
        EXPECT_EQ(package->GetBytesReceived(), size) << "each byte counted once";
        const std::string lines = ReadFileBytes(history);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        fs::remove(history);
    }
}

// A package removed, its files with it, while its files are written out once every one has arrived:
// the row still showed it running, so the user gave up a download that had not completed. No line
// of the history records it complete, and its files go.
TEST_F(PackageTest, APackageRemovedWhileItsFilesAreWrittenOutIsNeverRecordedComplete)
{
    const std::string first = RandomBytes(30000, 95), second = RandomBytes(20000, 96);
    Serve("given-up/first.bin", first);
    Serve("given-up/second.bin", second);
    const fs::path descriptor = dir / "GivenUp.zarndownload";
    WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("given-up"), "Given Up", "",
                                             {{"first.bin", false}, {"second.bin", true, ZlibCrc(second)}}));
    const fs::path location = MakeScratchDir("location");
    DownloadAggregate* removed = nullptr;
    VObjectRef<DownloadAggregate> package(new WrittenOutAfter<DownloadAggregate>(
        [&removed] { removed->Remove(true); }, descriptor.string(), location.string()));
    removed = package.Get();
    PackageDriver driver(2);
    // Removed, it neither finishes nor completes: its last file's run ends.
    ASSERT_TRUE(driver.RunUntil(*package, [&] { return package->IsRemoved() && !package->HasRunningJobs(); }));
    EXPECT_FALSE(package->IsComplete());
    EXPECT_FALSE(fs::exists(history)) << ReadFileBytes(history);
    package->DeleteDownloadedData();
    EXPECT_TRUE(FilesBelow(location).empty());
}

// A file's bytes written back to its drive, with its length and where they lie, as the kernel
// does at a time of its own: what the drive keeps of them is the drive's.
void WriteBack(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << file;
    EXPECT_EQ(::fdatasync(fd), 0) << file << ": " << std::strerror(errno);
    ::close(fd);
}

// A USB stick that goes while its package transfers and comes back in the same session, on a drive
// whose cache lost the bytes of a file that had arrived before any flush, though the file system
// wrote out its name and length (LosingDrive keeping what was flushed): it comes back at its
// length over what the drive held before. The file written out to the drive after it arrived (as
// the package's saved state has it written out) is kept without a request; the one that arrived
// since is fetched again, where its length alone passed it as arrived, and a write-out of the
// drive once it is back vouches for nothing that arrived before; each file with a CRC is read back
// against it. Retried once the drive is back, pulled while the package is paused and resumed once
// back, or pulled and plugged in again just as the package is written out (which then fails its
// last file for the drive, where it recorded the package complete, and is retried), the package
// completes with every file's bytes.
TEST_F(PackageTest, ADriveBackInTheSameSessionHoldsAsArrivedOnlyWhatWasWrittenOutToIt)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string kept = RandomBytes(30000, 80), lost = RandomBytes(30000, 81), checked = RandomBytes(20000, 82),
                      last = RandomBytes(400000, 83); // about three seconds at the rig's slow rate
    const struct {
        const char* name;
        const std::string& bytes;
        bool hasCrc;
        size_t gets; // in all, the first run's included; 0: not counted (cut by a pull, it goes on)
    } files[] = {
        {"kept.bin", kept, false, 1},
        {"checked.bin", checked, true, 1},
        {"lost.bin", lost, false, 2},
        {"last.bin", last, true, 0},
    };
    std::vector<DescriptorEntry> entries;
    for (const auto& file : files)
        entries.push_back({file.name, file.hasCrc, file.hasCrc ? ZlibCrc(file.bytes) : 0});
    enum class Pulled { kWhileTransferring, kWhilePaused, kAsWrittenOut };
    const struct {
        const char* what;
        const char* web;
        Pulled when;
    } ways[] = {
        {"pulled while transferring, retried once back", "back-retried", Pulled::kWhileTransferring},
        {"pulled while paused, resumed once back", "back-resumed", Pulled::kWhilePaused},
        {"pulled and plugged in again as the package is written out", "back-written", Pulled::kAsWrittenOut},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const std::string web = way.web;
        for (const auto& file : files)
            Serve(web + "/" + file.name, file.bytes);
        const fs::path images = MakeScratchDir("images");
        const fs::path image = images / "stick.img";
        const fs::path drive = MakeScratchDir("USB");
        WriteFileBytes(images / "lost.bin", lost);
        std::string whyNot;
        LosingStick plugged = PlugInLosingStick(ZP_LOSING_DRIVE, image, drive, {images / "lost.bin"},
                                                LosingDrive::kKeepsFlushedOnly, whyNot);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        LosingDrive& losing = *plugged.losing;
        MountedStick& stick = plugged.stick;
        // Its journal written out, then every write fails: the names and lengths reach the drive.
        // Then back as another device, holding what the drive kept. The file whose bytes the
        // drive's cache loses, and the one with a CRC read back against it, were written back
        // before, by the test's own sync of each, whenever the kernel would: without it the journal
        // holds neither's length (nothing has placed their bytes yet).
        MountedStick again;
        std::string pulled;
        const auto pullAndPlugInAgain = [&] {
            for (const char* name : {"lost.bin", "checked.bin"})
                WriteBack(drive / "Back" / name);
            pulled = PullOutExt4(drive, true);
            losing.Pull();
            stick.mount.reset();
            if (pulled.empty())
                again = MountStick(image, drive, pulled);
        };
        const fs::path descriptor = dir / "Back.zarndownload";
        WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("slow/" + web), "Back", "", entries));
        VObjectRef<DownloadAggregate> package(new WrittenOutAfter<DownloadAggregate>(
            way.when == Pulled::kAsWrittenOut ? pullAndPlugInAgain : std::function<void()>(), descriptor.string(),
            drive.string()));
        PackageDriver driver(1);
        // The first file alone (the next is handed out at the next tick), then written out.
        driver.Tick(*package);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((package->GetSucceededCount() != 1 || package->HasRunningJobs()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(package->GetSucceededCount(), 1u);
        package->WriteOutArrivals();

        const fs::path folder = drive / "Back";
        if (way.when == Pulled::kAsWrittenOut) {
            ASSERT_TRUE(driver.RunToEnd(*package));
            ASSERT_EQ(pulled, "") << "plugged in again";
            EXPECT_FALSE(package->IsComplete()) << "complete with files the drive may not hold";
            EXPECT_FALSE(fs::exists(history));
            EXPECT_EQ(package->GetDiskProblem().Str(),
                      "The drive cannot be written: it has gone or failed (it holds " + folder.string() + ")");
        } else {
            ASSERT_TRUE(driver.RunUntil(*package, [&] {
                const auto progress = package->GetActiveProgress(true);
                return package->GetSucceededCount() == 3 && !progress.empty() && progress[0].downloadedBytes > 20000;
            }));
            if (way.when == Pulled::kWhilePaused) {
                ClosedAfterWriting held(folder, "last.bin.partdownload.");
                package->TogglePause();
                ASSERT_TRUE(held.Wait(30s)) << "the transfer was never held";
            }
            pullAndPlugInAgain();
            if (!pulled.empty())
                GTEST_SKIP() << pulled;
            if (way.when == Pulled::kWhileTransferring) {
                ASSERT_TRUE(driver.RunToEnd(*package));
                ASSERT_EQ(package->GetFailedCount(), 1u);
            }
            // Written out as the saved state has it while the package waits: the drive back is
            // another mounting than the one the files arrived on.
            package->WriteOutArrivals();
        }
        const std::string left = ReadFileBytes(folder / "lost.bin");
        ASSERT_EQ(left.size(), lost.size()) << "the drive kept the length of the file it lost";
        ASSERT_TRUE(left != lost) << "the drive kept the bytes it was to lose";

        if (way.when == Pulled::kWhilePaused)
            package->TogglePause();
        else
            package->Retry();
        ASSERT_TRUE(driver.RunToEnd(*package));
        EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        for (const auto& file : files) {
            SCOPED_TRACE(file.name);
            EXPECT_TRUE(ReadFileBytes(folder / file.name) == file.bytes);
            if (file.gets != 0)
                EXPECT_TRUE(RequestsReach("/slow/" + web + "/" + file.name, file.gets))
                    << CountRequests("/slow/" + web + "/" + file.name) << " GETs";
        }
        const std::string lines = ReadFileBytes(history);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        fs::remove(history);
    }
}

// Whether the drive of a package's location takes writes is asked of the drive itself, with a
// file made and gone at once: remounted read-only, or pulled out (ext4's shutdown, every write
// failing while it is still mounted), it is blamed for a run that failed at any step, whether the
// downloader named the errno or not, and refuses every start until it takes a file again; on a
// drive that takes files, a failure (a server's refusal) is not the drive's. Nothing is left in
// the location.
TEST(LocationWritesTest, TheDriveItselfIsAskedWhetherItTakesWrites)
{
    const fs::path image = MakeScratchDir("images") / "stick.img";
    const fs::path drive = MakeScratchDir("USB");
    std::string whyNot = EnterPrivateMountNamespace();
    MountedStick stick;
    if (whyNot.empty())
        stick = MountNewStick(image, drive, whyNot);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string folder = (drive / "Pkg").string();
    const std::vector<std::string> entries = FilesBelow(drive);
    LocationWrites writes(drive.string(), folder);
    SString why;
    EXPECT_FALSE(writes.BlameFailedRun(0, why)) << "a failure on a drive that takes files is not the drive's";
    EXPECT_TRUE(writes.TakesWrites(why));

    ASSERT_EQ(::mount(nullptr, drive.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    EXPECT_TRUE(writes.BlameFailedRun(0, why));
    EXPECT_EQ(why.Str(), folder + " cannot be written: read-only.");
    EXPECT_FALSE(writes.TakesWrites(why));
    ASSERT_EQ(::mount(nullptr, drive.c_str(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
    EXPECT_TRUE(writes.TakesWrites(why)) << "writable again";

    if (whyNot = PullOutExt4(drive, true); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    EXPECT_TRUE(writes.BlameFailedRun(0, why));
    EXPECT_EQ(why.Str(), "The drive cannot be written: it has gone or failed (it holds " + folder + ").");
    EXPECT_FALSE(writes.TakesWrites(why));
    stick.mount.reset();
    const LoopDevice again(image);
    ASSERT_FALSE(again.Path().empty()) << again.WhyNot();
    ScopedMount mounted(again.Path(), drive, "ext4");
    ASSERT_TRUE(mounted.IsMounted()) << mounted.WhyNot();
    EXPECT_TRUE(writes.TakesWrites(why)) << "plugged in again";
    EXPECT_EQ(FilesBelow(drive), entries);
}

} // namespace
