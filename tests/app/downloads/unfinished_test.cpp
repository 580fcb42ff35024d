// Unfinished downloads: "RunningDownloads" holds exactly one file per unfinished package after
// every addition, completion, removal and shut-down, and the next start adds them again, with
// the https links left in "ScrapeURL"; what was read goes to the Trash.

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/DownloadManager.h"
#include "app/downloads/HistoryLog.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "foundation/values/VData.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/StandIns.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

namespace {

using namespace ZpTest;
using VFoundation::SString;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::set<std::string>;

// The rows about a drive mount it in a mount namespace of the program's own, entered before any
// package looks at the mount table or makes a worker thread, so that both see that namespace.
class OwnMountNamespace : public testing::Environment {
public:
    void SetUp() override { EnterPrivateMountNamespace(); }
};
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

// The names of a folder's files (not below it).
Names NamesIn(const fs::path& folder)
{
    Names names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

// Kept files with the record of each one's place beside it.
Names WithPlaces(const Names& keptFiles)
{
    Names names = keptFiles;
    for (const std::string& name : keptFiles)
        names.insert(name + UnfinishedDownloads::kPlaceSuffix);
    return names;
}

class UnfinishedTest : public RigTest {
protected:
    static void SetUpTestSuite()
    {
        RigTest::SetUpTestSuite();
        VFoundation::SetApplicationIdentifier(kApplicationDomain);
    }
    void SetUp() override
    {
        RigTest::SetUp();
        dir = MakeScratchDir("unfinished");
        location = dir / "Downloads";
        fs::create_directories(location);
        history = dir / "history.log";
        TestShell().SetHistoryLogPath(history);
        std::error_code ignored;
        for (const fs::path& folder : {RunningDownloads(), ScrapeFolder(), TrashFiles()})
            fs::remove_all(folder, ignored);
    }
    static fs::path RunningDownloads() { return TestShell().RunningDownloadsPath().Str(); }
    static fs::path ScrapeFolder() { return TestShell().ScrapeURLPath().Str(); }
    static fs::path TrashFiles() { return TestHome() / ".local/share/Trash/files"; }
    // A descriptor text whose files are served slowly, so its package stays unfinished.
    std::string SlowDescriptor(const std::string& folderName, const std::string& file)
    {
        rig->PutFile("unfinished/" + file, RandomBytes(3000000, 7));
        return DescriptorXml(rig->HttpsUrl("slow/unfinished"), folderName, "", {{file, false}});
    }
    fs::path WriteTicket(const fs::path& path, const std::string& xml)
    {
        WriteFileBytes(path, xml);
        return path;
    }
    // GET requests whose URI begins with the prefix, as far as the access log has them.
    static size_t CountGets(const std::string& uriPrefix)
    {
        const auto log = rig->AccessLog();
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const AccessEntry& entry) {
            return entry.method == "GET" && entry.uri.rfind(uriPrefix, 0) == 0;
        }));
    }
    // The size of the only partial file below the folder; 0 when there is none.
    static uintmax_t PartialBytesIn(const fs::path& folder)
    {
        for (const auto& name : FilesBelow(folder))
            if (name.find(".partdownload.") != std::string::npos)
                return fs::file_size(folder / name);
        return 0;
    }
    fs::path dir, location, history;
};

TEST_F(UnfinishedTest, TheFolderHoldsExactlyTheUnfinishedPackages)
{
    rig->PutFile("unfinished/quick.bin", "quick");
    const fs::path done = WriteTicket(dir / "Done.zarndownload",
                                      DescriptorXml(rig->HttpsUrl("unfinished"), "Done", "", {{"quick.bin", false}}));
    const fs::path slow = WriteTicket(dir / "Slow.zarndownload", SlowDescriptor("Slow", "slow.bin"));
    const fs::path twin = WriteTicket(dir / "x" / "Twin.zarndownload", SlowDescriptor("TwinX", "twin-x.bin"));
    const fs::path twin2 = WriteTicket(dir / "y" / "Twin.zarndownload", SlowDescriptor("TwinY", "twin-y.bin"));
    rig->PutFile("unfinished/setup.bin", RandomBytes(3000000, 8));
    const std::string url = rig->HttpsUrl("slow/unfinished/setup.bin");

    {
        DownloadManager manager;
        for (const fs::path& ticket : {done, slow, twin, twin2})
            manager.AddDownload(ticket.string(), location.string(), SString());
        manager.AddDownload(url, location.string(), "Setup.bin");
        EXPECT_EQ(NamesIn(RunningDownloads()),
                  WithPlaces({"Done.zarndownload", "Slow.zarndownload", "Twin.zarndownload", "Twin 2.zarndownload",
                              "setup.partdl"}));
        EXPECT_EQ(ReadFileBytes(RunningDownloads() / "Twin 2.zarndownload"), ReadFileBytes(twin2))
            << "a descriptor is kept byte for byte";
        EXPECT_EQ(ReadFileBytes(RunningDownloads() / "setup.partdl"), url + "\t" + location.string() + "\tSetup.bin\n");

        const auto donePackage = manager.FindPackage(done.string());
        ASSERT_TRUE(TickUntil(manager, [&] { return !fs::exists(RunningDownloads() / "Done.zarndownload"); }));
        EXPECT_TRUE(donePackage->IsComplete());

        manager.FindPackage(twin2.string())->Remove(false);
        manager.FindPackage(slow.string())->Remove(true);
        ASSERT_TRUE(TickUntil(
            manager, [&] { return manager.GetPackageCount() == 3; }, 20s));
        EXPECT_EQ(NamesIn(RunningDownloads()), WithPlaces({"Twin.zarndownload", "setup.partdl"}));
        EXPECT_TRUE(FilesBelow(location / "Slow").empty()) << "removed with its data";
    }
    // Shut down with two packages unfinished: they come back, and only they.
    EXPECT_EQ(NamesIn(RunningDownloads()), WithPlaces({"Twin.zarndownload", "setup.partdl"}));
    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    const std::string keptTwin = (RunningDownloads() / "Twin.zarndownload").string();
    EXPECT_EQ(restarted.GetPackageKeys(), (std::vector<std::string>{keptTwin, url}));
    const auto single = restarted.FindPackage(url);
    ASSERT_TRUE(single);
    EXPECT_TRUE(single->IsKindOf(DownloadFileAggregate::GetStaticClass()));
    EXPECT_EQ(single->GetInstallerPath().Str(), (location / "Setup.bin").string())
        << "restored into its own download location, under its own file name";
    EXPECT_EQ(NamesIn(RunningDownloads()), WithPlaces({"Twin.zarndownload", "setup.partdl"}));
    EXPECT_EQ(ReadLines(history).size(), 1u) << "the completed package did not come back";
}

// A start restores the kept packages in name order and the https links of ".scrape" files (in
// subfolders too); a record in capitals and a plain-http link are not taken and go to the Trash;
// the folder then holds the restored packages, in the files they came from, each with the record
// of its place. A single-file package goes on in the location its record names; a descriptor kept
// without the record of its place, and a link, go to the current location.
TEST_F(UnfinishedTest, StartRestoresKeptPackagesAndLinksIntoTheCurrentLocation)
{
    const fs::path kept = RunningDownloads();
    WriteTicket(kept / "B.zarndownload", SlowDescriptor("B", "b.bin"));
    WriteTicket(kept / "A.zarndownload", SlowDescriptor("A", "a.bin"));
    WriteTicket(kept / ".hidden.zarndownload", SlowDescriptor("Hidden", "hidden.bin"));
    const std::string one = rig->HttpsUrl("slow/unfinished/one.bin");
    WriteFileBytes(kept / "one.partdl", one + "\n" + location.string() + "\nOne.bin");
    WriteFileBytes(kept / "caps.PARTDL", rig->HttpsUrl("slow/unfinished/caps.bin") + "\n/x\n");
    const std::string linked = rig->HttpsUrl("slow/unfinished/linked.bin");
    WriteFileBytes(ScrapeFolder() / "sub" / "link.scrape", linked + "\r\nanything else\n");
    WriteFileBytes(ScrapeFolder() / "plain.scrape", rig->HttpUrl("unfinished/plain.bin") + "\n");

    DownloadManager manager;
    manager.RestorePendingDownloads();
    EXPECT_EQ(manager.GetPackageKeys(), (std::vector<std::string>{(kept / "A.zarndownload").string(),
                                                                  (kept / "B.zarndownload").string(), one, linked}));
    const SString current = TestShell().DownloadLocationPath();
    EXPECT_EQ(manager.FindPackage(one)->GetInstallerPath().Str(), (location / "One.bin").string());
    EXPECT_EQ(manager.FindPackage((kept / "A.zarndownload").string())->GetDownloadLocation(), current);
    EXPECT_EQ(manager.FindPackage(linked)->GetInstallerPath().Str(), current.WithPathComponent("linked.bin").Str());
    EXPECT_TRUE(TestShell().LogContains("Ignoring the link file " + (ScrapeFolder() / "plain.scrape").string() +
                                        ": it does not hold an https address"));
    EXPECT_TRUE(TestShell().LogContains("Download requested by the link file " +
                                        (ScrapeFolder() / "sub" / "link.scrape").string() + ": " + linked));

    // A restored package keeps its file as its saved copy: only what gave no package goes.
    EXPECT_EQ(NamesIn(TrashFiles()), (Names{"caps.PARTDL", "link.scrape", "plain.scrape"}));
    EXPECT_TRUE(FilesBelow(ScrapeFolder()).empty());
    Names expected = WithPlaces({"A.zarndownload", "B.zarndownload", "one.partdl", "linked.partdl"});
    expected.insert(".hidden.zarndownload");
    EXPECT_EQ(NamesIn(kept), expected);
}

// A package paused when the application quits is not kept paused: the next start brings it back
// downloading, on from the bytes its partial file already holds.
TEST_F(UnfinishedTest, APackagePausedAtQuitGoesOnByItselfAtTheNextStart)
{
    const SString current = TestShell().DownloadLocationPath(); // where the restore puts it
    const fs::path ticket = WriteTicket(dir / "Paused.zarndownload", SlowDescriptor("Paused", "paused.bin"));
    {
        DownloadManager first;
        ASSERT_TRUE(first.AddDownload(ticket.string(), current, SString()));
        const auto package = first.FindPackage(ticket.string());
        ASSERT_TRUE(TickUntil(first, [&] { return package->GetBytesReceived() > 0; }));
        package->TogglePause();
        ASSERT_TRUE(package->IsPaused());
    }
    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    const auto package = restarted.FindPackage((RunningDownloads() / "Paused.zarndownload").string());
    ASSERT_TRUE(package);
    EXPECT_FALSE(package->IsPaused());
    EXPECT_TRUE(TickUntil(restarted, [&] {
        for (const auto& p : package->GetActiveProgress(false))
            if (p.resumeOffset > 0 && p.downloadedBytes > p.resumeOffset)
                return true;
        return false;
    })) << "the package does not go on from its partial file";
}

// One package per ticket: asked for again after a restart (when it is known by its kept copy), or
// from a copy elsewhere, it adds nothing, and its row is the one to select. A different ticket
// for the folder of a listed package, in progress or complete, is a package of its own (one that
// names a file of the package in progress waits for it); the same one again is not.
TEST_F(UnfinishedTest, ATicketAlreadyListedIsNotAddedTwice)
{
    // The location the restore takes, as the downloads page does for opened tickets.
    const SString current = TestShell().DownloadLocationPath();
    const std::string slow = SlowDescriptor("Twice", "twice.bin");
    const fs::path ticket = WriteTicket(dir / "Twice.zarndownload", slow);
    {
        DownloadManager first;
        first.AddDownload(ticket.string(), current, SString());
    }
    const std::string kept = (RunningDownloads() / "Twice.zarndownload").string();
    DownloadManager manager;
    manager.RestorePendingDownloads();
    ASSERT_EQ(manager.GetPackageKeys(), std::vector<std::string>{kept});
    EXPECT_EQ(manager.TakeKeyToSelect().Str(), "") << "the restore itself selects nothing";
    manager.FindPackage(kept)->TogglePause(); // unfinished while the next package completes

    rig->PutFile("unfinished/done.bin", "done");
    const std::string quick = DescriptorXml(rig->HttpsUrl("unfinished"), "Done", "", {{"done.bin", false}});
    const fs::path done = WriteTicket(dir / "Done.zarndownload", quick);
    ASSERT_TRUE(manager.AddDownload(done.string(), current, SString()));
    ASSERT_TRUE(TickUntil(manager, [&] { return manager.FindPackage(done.string())->IsComplete(); }));

    const struct {
        const char* what;
        fs::path ticket;
        std::string selected; // empty: added
    } cases[] = {
        {"the same ticket after the restart", ticket, kept},
        {"the same bytes under another path", WriteTicket(dir / "copy" / "Copy.zarndownload", slow), kept},
        {"another ticket for the folder in progress",
         WriteTicket(dir / "Other.zarndownload", SlowDescriptor("Twice", "other.bin")), ""},
        {"another ticket for the folder in progress, naming its file",
         WriteTicket(dir / "Sharing.zarndownload",
                     DescriptorXml(rig->HttpsUrl("slow/unfinished"), "Twice", "", {{"twice.bin", false}}, "Sharing")),
         ""},
        {"the same bytes as a complete package", WriteTicket(dir / "copy" / "Done.zarndownload", quick), done.string()},
        {"another ticket for the folder of a complete package",
         WriteTicket(dir / "Again.zarndownload", SlowDescriptor("Done", "again.bin")), ""},
    };
    size_t packages = manager.GetPackageCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(manager.AddDownload(c.ticket.string(), current, SString()));
        EXPECT_EQ(manager.TakeKeyToSelect().Str(), c.selected);
        if (c.selected.empty())
            ++packages;
        EXPECT_EQ(manager.GetPackageCount(), packages);
    }
    EXPECT_EQ(NamesIn(RunningDownloads()),
              WithPlaces({"Twice.zarndownload", "Other.zarndownload", "Sharing.zarndownload", "Again.zarndownload"}));
    EXPECT_EQ(ReadLines(history).size(), 1u);
}

// A saved single-file record that cannot be resumed (too large, or empty) is logged and reported
// by its file's name, and goes to the Trash.
TEST_F(UnfinishedTest, DamagedRecordsAreReportedByName)
{
    const fs::path kept = RunningDownloads();
    WriteFileBytes(kept / "large.partdl", std::string(UnfinishedDownloads::kMaxRecordBytes + 1, 'x'));
    WriteFileBytes(kept / "empty.partdl", "");
    TestShell().ClearRecords();
    DownloadManager manager;
    manager.RestorePendingDownloads();
    EXPECT_EQ(manager.GetPackageCount(), 0u);
    const auto messages = TestShell().Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const char* name : {"empty.partdl", "large.partdl"}) {
        SCOPED_TRACE(name);
        const std::string path = (kept / name).string();
        const bool reported = std::any_of(messages.begin(), messages.end(), [&](const auto& message) {
            return message.text.find(path) != std::string::npos;
        });
        EXPECT_TRUE(reported);
        EXPECT_TRUE(TestShell().LogContains("The saved unfinished download " + path + " is damaged"));
    }
    EXPECT_EQ(NamesIn(TrashFiles()), (Names{"empty.partdl", "large.partdl"}));
    EXPECT_TRUE(NamesIn(kept).empty());
}

// A package that completes while the disk takes neither its history line nor the note standing
// for it keeps its saved copy: the next start brings it back, it completes again and its line is
// written once. So does a single file in a location named with a final "/", whose file is kept in
// the record of its place as arrived.
TEST_F(UnfinishedTest, APackageCompletedOnAFullDiskComesBackForItsLine)
{
    static const HistoryLog::WriteCalls diskFull = {[](const char*, int, mode_t) {
                                                        errno = ENOSPC;
                                                        return -1;
                                                    },
                                                    write, fdatasync, close};
    rig->PutFile("unfinished/full.bin", "full");
    const fs::path ticket = WriteTicket(dir / "Full.zarndownload",
                                        DescriptorXml(rig->HttpsUrl("unfinished"), "Full", "", {{"full.bin", false}}));
    const struct {
        const char* what;
        std::string key;
        std::string location;
        std::string kept;
        std::string line;
    } cases[] = {
        {"a ticket", ticket.string(), location.string(), "Full.zarndownload", "Test package,"},
        {"a single file", rig->HttpsUrl("unfinished/full.bin"), location.string() + "/", "full.partdl",
         "Downloading full.bin,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(history);
        const fs::path noNote = RunningDownloads() / (".finished-" + c.kept);
        fs::create_directories(noNote); // the note cannot be written either
        HistoryLog::SetWriteCalls(&diskFull);
        {
            DownloadManager manager;
            manager.AddDownload(c.key, c.location, SString());
            const auto package = manager.FindPackage(c.key);
            ASSERT_TRUE(package);
            ASSERT_TRUE(TickUntil(manager, [&] { return package->IsComplete(); }));
            manager.Update();
        }
        HistoryLog::SetWriteCalls(nullptr);
        EXPECT_EQ(NamesIn(RunningDownloads()), WithPlaces({c.kept})) << "the saved copy stays";
        EXPECT_FALSE(fs::exists(history));

        fs::remove(noNote);
        DownloadManager restarted;
        restarted.RestorePendingDownloads();
        ASSERT_EQ(restarted.GetPackageCount(), 1u);
        ASSERT_TRUE(TickUntil(restarted, [&] { return NamesIn(RunningDownloads()).empty(); }))
            << restarted.FindPackage(c.key)->GetDiskProblem().Str();
        const auto lines = ReadLines(history);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
    }
}

// The start ends a completion a crash interrupted by reading the history where its note says. It
// reads the history only as it writes it: what stands in its place (a pipe, with or without a
// writer, a folder, a link to a history that holds the line) is neither waited on nor taken for
// the history. The note stays for a start that finds the history again, and the log says why once.
TEST_F(UnfinishedTest, TheStartNeitherWaitsOnNorTrustsWhatStandsInTheHistorysPlace)
{
    const std::string line = "Pkg,/dl/Pkg,/dl/Pkg/setup\n";
    const fs::path note = RunningDownloads() / ".finished-Pkg.zarndownload";
    const fs::path elsewhere = dir / "elsewhere.log";
    ZpTest::StandIns standIns(history, line, elsewhere);
    for (size_t row = 0; row < ZpTest::StandIns::kCount; ++row) {
        SCOPED_TRACE(ZpTest::StandIns::What(row));
        fs::remove_all(history);
        WriteFileBytes(elsewhere, line);
        WriteFileBytes(note, "0\n" + line);
        standIns.Plant(row);
        TestShell().ClearRecords();
        {
            const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
            DownloadManager manager;
            manager.RestorePendingDownloads();
        }
        standIns.CloseWriter();
        EXPECT_TRUE(fs::exists(note)) << "the note stays until the line is in the history";
        EXPECT_EQ(ReadFileBytes(elsewhere), line);
        const auto logged = TestShell().LogLines();
        EXPECT_EQ(
            std::count_if(logged.begin(), logged.end(),
                          [&](const std::string& said) { return said.find(history.string()) != std::string::npos; }),
            1)
            << testing::PrintToString(logged);
    }
    // The history back as a file: the next start writes the line.
    fs::remove_all(history);
    DownloadManager manager;
    manager.RestorePendingDownloads();
    EXPECT_EQ(ReadFileBytes(history), line);
    EXPECT_FALSE(fs::exists(note));
}

// A package set up on a USB drive and quit part-way, started again before the drive is plugged in:
// it waits for its drive (no file is fetched, nothing is made in the current location nor beneath
// the bare mount point), says why, and holds up no other package; the drive back, it goes on
// from its partial file on the drive and completes there. Its kept copy stays byte for byte the
// ticket, with its place in a record beside it.
TEST_F(UnfinishedTest, APackageWhoseDriveIsAwayAtTheStartWaitsForItAndGoesOnThere)
{
    std::string whyNot;
    const std::unique_ptr<LoopDevice> stick = PlugInStick(whyNot);
    if (!stick)
        GTEST_SKIP() << whyNot;
    const fs::path drive = MakeScratchDir("stick");
    auto mounted = std::make_unique<ScopedMount>(stick->Path(), drive, "ext4");
    if (!mounted->IsMounted())
        GTEST_SKIP() << mounted->WhyNot();
    const fs::path onStick = drive / "Zarnworks";
    fs::create_directories(onStick);
    // About three seconds at the rig's slow rate.
    rig->PutFile("unfinished/quellan.bin", RandomBytes(400000, 9));
    const std::string xml = DescriptorXml(rig->HttpsUrl("slow/unfinished"), "Quellan", "", {{"quellan.bin", false}});
    const fs::path ticket = WriteTicket(dir / "Quellan.zarndownload", xml);
    const fs::path kept = RunningDownloads() / "Quellan.zarndownload";
    uintmax_t partial = 0;
    {
        DownloadManager first;
        ASSERT_TRUE(first.AddDownload(ticket.string(), onStick.string(), SString()));
        ASSERT_TRUE(TickUntil(first, [&] { return PartialBytesIn(onStick / "Quellan") > 50000; }));
    }
    partial = PartialBytesIn(onStick / "Quellan");
    ASSERT_GT(partial, 0u);
    EXPECT_EQ(ReadFileBytes(kept), xml) << "the kept copy is the ticket, byte for byte";
    EXPECT_TRUE(fs::exists(kept.string() + UnfinishedDownloads::kPlaceSuffix));
    mounted->Unmount();
    ASSERT_TRUE(fs::is_empty(drive));

    const fs::path elsewhere = TestShell().DownloadLocationPath().Str();
    rig->PutFile("unfinished/other.bin", "other");
    const fs::path other = WriteTicket(dir / "Other.zarndownload",
                                       DescriptorXml(rig->HttpsUrl("unfinished"), "Other", "", {{"other.bin", false}}));
    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    const auto package = restarted.FindPackage(kept.string());
    ASSERT_TRUE(package);
    EXPECT_EQ(package->GetDownloadLocation().Str(), onStick.string());
    EXPECT_GT(package->GetBytesLastKept(), 0u) << "what it held on the drive, as it last knew it";
    EXPECT_LE(package->GetBytesLastKept(), partial);
    EXPECT_NE(package->WhyWaitingForItsDrive().Str().find("the drive or share that held it has gone."),
              std::string::npos)
        << package->WhyWaitingForItsDrive().Str();
    ASSERT_TRUE(restarted.AddDownload(other.string(), elsewhere.string(), SString()));
    const auto otherPackage = restarted.FindPackage(other.string());
    EXPECT_TRUE(TickUntil(restarted, [&] { return otherPackage->IsComplete(); })) << "a waiting package holds up none";
    const size_t getsBefore = CountGets("/slow/unfinished/quellan.bin");
    for (int tick = 0; tick < 50; ++tick) {
        restarted.Update();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(package->GetActiveProgress(true).empty());
    EXPECT_EQ(CountGets("/slow/unfinished/quellan.bin"), getsBefore) << "nothing is fetched while the drive is away";
    EXPECT_FALSE(fs::exists(elsewhere / "Quellan")) << "nothing in the current location";
    EXPECT_TRUE(fs::is_empty(drive)) << "nothing beneath the bare mount point";

    mounted = std::make_unique<ScopedMount>(stick->Path(), drive, "ext4");
    ASSERT_TRUE(mounted->IsMounted()) << mounted->WhyNot();
    EXPECT_TRUE(TickUntil(
        restarted, [&] { return package->IsComplete(); }, 30s))
        << package->WhyWaitingForItsDrive().Str() << " | " << package->GetFailedFilesReport().Str() << " | "
        << package->GetActiveProgress(true).size();
    EXPECT_EQ(package->WhyWaitingForItsDrive().Str(), "");
    EXPECT_EQ(FilesBelow(onStick / "Quellan"), std::vector<std::string>{"quellan.bin"});
    const std::string range = "bytes=" + std::to_string(partial) + "-";
    EXPECT_TRUE(rig->WaitForRequest("/slow/unfinished/quellan.bin",
                                    [&](const AccessEntry& e) { return e.status == 206 && e.range == range; }))
        << "the GET asks for the rest: " << range;
    EXPECT_FALSE(fs::exists(elsewhere / "Quellan"));
}

// A package of two files without a CRC on a USB stick: the first arrives, and the stick is pulled
// as the second transfers (ext4's shutdown); the application quits, and the stick is plugged in
// again, before the next start or while the package waits for it. The stick never holds the
// bytes of the file that arrived, however soon a writeback (or another program's `sync`) comes:
// it is a drive that takes nothing from the first write of those bytes on (LosingDrive). Names
// reach it as they change (dirsync), so it comes back with the file emptied under its name (or,
// where its bytes were written out while it arrived, without its name). The files the package
// counted as arrived are checked when it goes on, as a retry checks them: the lost one is fetched
// again, and the package completes once both files hold the served bytes, writing its history
// line once. Its kept copy stays the ticket.
TEST_F(UnfinishedTest, ARestartFetchesAgainAFileThatLostItsBytesToAPull)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string first = RandomBytes(30000, 21), second = RandomBytes(400000, 22);
    rig->PutFile("pulled/first.bin", first);
    rig->PutFile("pulled/second.bin", second); // about three seconds at the rig's slow rate
    const std::string xml =
        DescriptorXml(rig->HttpsUrl("slow/pulled"), "Pulled", "", {{"first.bin", false}, {"second.bin", false}});
    const fs::path ticket = WriteTicket(dir / "Pulled.zarndownload", xml);
    const fs::path kept = RunningDownloads() / "Pulled.zarndownload";
    for (const bool beforeTheStart : {true, false}) {
        SCOPED_TRACE(beforeTheStart ? "plugged in before the start" : "plugged in while the package waits for it");
        fs::remove_all(RunningDownloads());
        fs::remove(history);
        const fs::path images = MakeScratchDir("images");
        const fs::path image = images / "stick.img";
        const fs::path drive = MakeScratchDir("stick");
        const fs::path arriving = images / "first.bin";
        WriteFileBytes(arriving, first);
        std::string whyNot;
        LosingStick plugged = PlugInLosingStick(ZP_LOSING_DRIVE, image, drive, {arriving},
                                                LosingDrive::kFromTheWatchedBytes, whyNot, MS_DIRSYNC);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        LosingDrive& losing = *plugged.losing;
        MountedStick& stick = plugged.stick;
        const fs::path folder = drive / "Pulled";
        bool lostBeforeThePull = false;
        {
            DownloadManager quitting;
            ASSERT_TRUE(quitting.AddDownload(ticket.string(), drive.string(), SString()));
            const auto package = quitting.FindPackage(ticket.string());
            ASSERT_TRUE(TickUntil(quitting, [&] {
                const auto progress = package->GetActiveProgress(true);
                return package->GetSucceededCount() == 1 && !progress.empty() && progress[0].downloadedBytes > 20000;
            }));
            if (whyNot = PullOutExt4(drive, true); !whyNot.empty())
                GTEST_SKIP() << whyNot;
            lostBeforeThePull = losing.Pull();
            ASSERT_TRUE(TickUntil(quitting, [&] { return package->IsFinished() && !package->HasRunningJobs(); }));
        }
        EXPECT_EQ(ReadFileBytes(kept), xml) << "the kept copy is the ticket, byte for byte";
        stick = {};
        losing.Unplug();
        std::unique_ptr<DownloadManager> restarted;
        if (!beforeTheStart) {
            restarted = std::make_unique<DownloadManager>();
            restarted->RestorePendingDownloads();
            ASSERT_TRUE(restarted->FindPackage(kept.string()));
            EXPECT_NE(restarted->FindPackage(kept.string())->WhyWaitingForItsDrive().Str(), "");
        }
        const LoopDevice again(image); // the stick, as the kernel sees it plugged in again: another device
        ASSERT_FALSE(again.Path().empty()) << again.WhyNot();
        ScopedMount mounted(again.Path(), drive, "ext4");
        ASSERT_TRUE(mounted.IsMounted()) << mounted.WhyNot();
        ASSERT_TRUE(ReadFileBytes(folder / "first.bin") != first)
            << "the pull took nothing of the file that arrived"
            << (lostBeforeThePull ? " (though the drive lost its writes from a writeback on)" : "");
        if (beforeTheStart) {
            restarted = std::make_unique<DownloadManager>();
            restarted->RestorePendingDownloads();
        }
        const auto package = restarted->FindPackage(kept.string());
        ASSERT_TRUE(package);
        ASSERT_TRUE(TickUntil(
            *restarted, [&] { return package->IsComplete(); }, 30s))
            << package->GetFailedFilesReport().Str();
        std::error_code absent;
        EXPECT_TRUE(ReadFileBytes(folder / "first.bin") == first)
            << fs::file_size(folder / "first.bin", absent) << " bytes";
        EXPECT_TRUE(ReadFileBytes(folder / "second.bin") == second);
        EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"first.bin", "second.bin"}));
        EXPECT_EQ(ReadLines(history).size(), 1u);
    }
}

// A package of two files without a CRC on a USB stick whose cache is lost at a power cut (LosingDrive
// keeping only what was flushed): the first file arrives, and is not yet written out to the stick
// when another download is added, which saves every package's record. The kernel's writeback
// then gives the stick the file's length, not its bytes, and the power goes: the stick comes back
// with the file at its length over what it held before, and the home with the records as that
// save left them. Started again, the package fetches the file again and completes with the served
// bytes. Before, nothing failed when the saved record named as arrived a file whose bytes were not
// written out: the restart would take the emptied file as the package's at its length.
TEST_F(UnfinishedTest, ARecordSavedAsADownloadIsAddedVouchesOnlyForWhatIsOnTheDrive)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string arrived = RandomBytes(30000, 25), held = RandomBytes(40000, 26);
    rig->PutFile("arrived.bin", arrived);
    fs::remove(rig->WwwDir() / "stall-40000"); // stands still after its first bytes until it is put there
    rig->PutFile("unfinished/later.bin", RandomBytes(1000, 27));
    const fs::path ticket =
        WriteTicket(dir / "Unwritten.zarndownload", DescriptorXml(rig->PyHttpsUrl("held"), "Unwritten", "",
                                                                  {{"arrived.bin", false}, {"stall-40000", false}}));
    const fs::path images = MakeScratchDir("images");
    const fs::path image = images / "stick.img";
    const fs::path drive = MakeScratchDir("stick");
    WriteFileBytes(images / "arrived.bin", arrived);
    std::string whyNot;
    LosingStick plugged = PlugInLosingStick(ZP_LOSING_DRIVE, image, drive, {images / "arrived.bin"},
                                            LosingDrive::kKeepsFlushedOnly, whyNot);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    LosingDrive& losing = *plugged.losing;
    MountedStick& stick = plugged.stick;
    const fs::path folder = drive / "Unwritten";
    const fs::path atTheCut = dir / "RunningDownloads at the cut";
    {
        DownloadManager cut;
        ASSERT_TRUE(cut.AddDownload(ticket.string(), drive.string(), SString()));
        const auto package = cut.FindPackage(ticket.string());
        // Handed out without a tick: no write-out of the arrivals comes before the save below.
        cut.ScheduleIdleServers();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (package->GetSucceededCount() != 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(package->GetSucceededCount(), 1u);
        ASSERT_TRUE(cut.AddDownload(rig->HttpsUrl("unfinished/later.bin"), location.string(), SString()));
        // The kernel's writeback of the file, which the stick's cache loses.
        const int fd = ::open((folder / "arrived.bin").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::sync_file_range(fd, 0, 0,
                                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER),
                  0);
        ::close(fd);
        // The power cut: the home keeps its records as they stand (each was written to its disk),
        // the stick what was flushed to it, its journal included.
        fs::copy(RunningDownloads(), atTheCut, fs::copy_options::recursive);
        if (whyNot = PullOutExt4(drive, true); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        losing.Pull();
    }
    // What the quit wrote after the cut never happened.
    fs::remove_all(RunningDownloads());
    fs::copy(atTheCut, RunningDownloads(), fs::copy_options::recursive);
    stick = {};
    losing.Unplug();
    const LoopDevice again(image);
    ASSERT_FALSE(again.Path().empty()) << again.WhyNot();
    ScopedMount mounted(again.Path(), drive, "ext4");
    ASSERT_TRUE(mounted.IsMounted()) << mounted.WhyNot();
    const std::string left = ReadFileBytes(folder / "arrived.bin");
    ASSERT_EQ(left.size(), arrived.size()) << "the stick kept the length of the file it lost";
    ASSERT_TRUE(left != arrived) << "the stick kept the bytes it was to lose";

    rig->PutFile("stall-40000", held);
    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    const auto package = restarted.FindPackage((RunningDownloads() / "Unwritten.zarndownload").string());
    ASSERT_TRUE(package);
    ASSERT_TRUE(TickUntil(restarted, [&] { return package->IsComplete(); })) << package->GetFailedFilesReport().Str();
    EXPECT_TRUE(ReadFileBytes(folder / "arrived.bin") == arrived);
    EXPECT_TRUE(ReadFileBytes(folder / "stall-40000") == held);
}

// At a restart the kept packages come back in the order they were added, not in the order of their
// names: "Lib B", added first and paused at the quit, fills a file that "Lib A" names too, so "Lib A"
// waits for it again and fetches nothing of it. Packages kept by an earlier version, whose records
// say nothing of the order (or that have none), still come back, before the others, by name.
TEST_F(UnfinishedTest, KeptPackagesComeBackInTheOrderTheyWereAdded)
{
    const std::string shared = RandomBytes(5000, 34);
    const auto ticket = [&](const std::string& name, const std::string& web, const std::string& own) {
        rig->PutFile(web + "/Docs/shared.pdf", shared);
        const std::string ownBytes = RandomBytes(3000, 35);
        rig->PutFile(web + "/" + own, ownBytes);
        return WriteTicket(dir / (name + ".zarndownload"),
                           DescriptorXml(rig->HttpsUrl(web), "Lib", "",
                                         {{"Docs/shared.pdf", true, ZlibCrc(shared)}, {own, true, ZlibCrc(ownBytes)}},
                                         name));
    };
    const fs::path libB = ticket("Lib B", "order-b", "b.bin"), libA = ticket("Lib A", "order-a", "a.bin");
    {
        DownloadManager quitting;
        ASSERT_TRUE(quitting.AddDownload(libB.string(), location.string(), SString()));
        quitting.FindPackage(libB.string())->TogglePause();
        ASSERT_TRUE(quitting.AddDownload(libA.string(), location.string(), SString()));
        ASSERT_EQ(quitting.FindPackage(libA.string())->GetPackageWaitedFor().Str(), "Lib B");
    }
    // Kept by an earlier version: one without a record of its place, one whose record has no order.
    rig->PutFile("order-old/old.bin", RandomBytes(1000, 36));
    const std::string oldXml = DescriptorXml(rig->HttpsUrl("order-old"), "Old", "", {{"old.bin", false}});
    const UnfinishedDownloads running(RunningDownloads().string());
    UnfinishedDownloads::Place place;
    place.location = location.string();
    for (const char* name : {"Old without a place.zarndownload", "Old without an order.zarndownload"})
        ASSERT_TRUE(running.Write(SString(name), VFoundation::VData(oldXml.data(), oldXml.size())));
    ASSERT_TRUE(running.WritePlace(SString("Old without an order.zarndownload"), place));

    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    const auto kept = [&](const char* name) { return (RunningDownloads() / name).string(); };
    EXPECT_EQ(
        restarted.GetPackageKeys(),
        (std::vector<std::string>{kept("Old without a place.zarndownload"), kept("Old without an order.zarndownload"),
                                  kept("Lib B.zarndownload"), kept("Lib A.zarndownload")}));
    const auto restoredA = restarted.FindPackage(kept("Lib A.zarndownload"));
    ASSERT_TRUE(restoredA);
    EXPECT_EQ(restoredA->GetPackageWaitedFor().Str(), "Lib B");
    ASSERT_TRUE(TickUntil(restarted, [&] {
        for (const std::string& key : restarted.GetPackageKeys())
            if (!restarted.FindPackage(SString(key))->IsComplete())
                return false;
        return true;
    }));
    EXPECT_EQ(ReadFileBytes(location / "Lib" / "Docs" / "shared.pdf"), shared);
    EXPECT_EQ(CountGets("/order-a/Docs"), 0u) << "Lib A fetched the file Lib B fills";
}

// Whatever number a kept record gives its place in the order of additions (the largest a record
// can hold, here), a package added after it comes after it at the next start, and waits for it
// again: its number, counted on from that one, ran past the largest and came back as none, so it
// came back first and fetched the file the other fills.
TEST_F(UnfinishedTest, APackageAddedAfterOneOfAHugeOrderStillComesAfterIt)
{
    const auto ticket = [&](const std::string& name, const std::string& web) {
        rig->PutFile(web + "/Docs/shared.pdf", "shared");
        return WriteTicket(dir / (name + ".zarndownload"),
                           DescriptorXml(rig->HttpsUrl(web), "Huge", "", {{"Docs/shared.pdf", false}}, name));
    };
    const std::string first = ReadFileBytes(ticket("First", "huge-first"));
    const fs::path later = ticket("Later", "huge-later");
    const UnfinishedDownloads running(RunningDownloads().string());
    UnfinishedDownloads::Place place;
    place.location = location.string();
    place.order = std::numeric_limits<uint64_t>::max();
    ASSERT_TRUE(running.Write(SString("First.zarndownload"), VFoundation::VData(first.data(), first.size())));
    ASSERT_TRUE(running.WritePlace(SString("First.zarndownload"), place));
    {
        DownloadManager adding;
        adding.RestorePendingDownloads();
        ASSERT_TRUE(adding.AddDownload(later.string(), location.string(), SString()));
        ASSERT_EQ(adding.FindPackage(later.string())->GetPackageWaitedFor().Str(), "First");
    }
    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    const auto kept = [&](const char* name) { return (RunningDownloads() / name).string(); };
    EXPECT_EQ(restarted.GetPackageKeys(),
              (std::vector<std::string>{kept("First.zarndownload"), kept("Later.zarndownload")}));
    const auto restoredLater = restarted.FindPackage(kept("Later.zarndownload"));
    ASSERT_TRUE(restoredLater);
    EXPECT_EQ(restoredLater->GetPackageWaitedFor().Str(), "First");
}

// At a restart a file in place is the package's own only at the length its record gives it as
// arrived with: it counts as held from the start and is not fetched again; one longer than its
// arrival (written to since) or shorter (a pull took bytes) is fetched again.
TEST_F(UnfinishedTest, AFileInPlaceIsTheRestoredPackagesOnlyAtTheLengthItArrivedWith)
{
    const struct {
        const char* name;
        std::string served;
        std::string inPlace;
        bool fetched;
    } files[] = {
        {"as-it-arrived.bin", RandomBytes(20000, 31), "", false},
        {"longer.bin", RandomBytes(20000, 32), "", true},
        {"shorter.bin", RandomBytes(20000, 33), "", true},
    };
    std::vector<DescriptorEntry> entries;
    UnfinishedDownloads::Place place;
    place.location = location.string();
    const fs::path folder = location / "Arrived";
    for (const auto& file : files) {
        rig->PutFile(std::string("arrived/") + file.name, file.served);
        entries.push_back({file.name, false});
        place.arrived.push_back({file.name, static_cast<int64_t>(file.served.size())});
    }
    WriteFileBytes(folder / files[0].name, files[0].served);
    WriteFileBytes(folder / files[1].name, files[1].served + " and a line written since");
    WriteFileBytes(folder / files[2].name, files[2].served.substr(0, 12000));
    const std::string xml = DescriptorXml(rig->HttpsUrl("arrived"), "Arrived", "", entries);
    const UnfinishedDownloads running(RunningDownloads().string());
    ASSERT_TRUE(running.WritePlace(SString("Arrived.zarndownload"), place));
    ASSERT_TRUE(running.Write(SString("Arrived.zarndownload"), VFoundation::VData(xml.data(), xml.size())));

    DownloadManager manager;
    manager.RestorePendingDownloads();
    const auto package = manager.FindPackage((RunningDownloads() / "Arrived.zarndownload").string());
    ASSERT_TRUE(package);
    EXPECT_EQ(package->GetBytesAlreadyPresent(), files[0].served.size()) << "held: the file as it arrived, alone";
    ASSERT_TRUE(TickUntil(manager, [&] { return package->IsComplete(); })) << package->GetFailedFilesReport().Str();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        EXPECT_TRUE(ReadFileBytes(folder / file.name) == file.served);
        const std::string uri = std::string("/arrived/") + file.name;
        if (file.fetched)
            EXPECT_TRUE(rig->WaitForRequest(uri, [](const AccessEntry& e) { return e.status == 200; }));
        else
            EXPECT_EQ(CountGets(uri), 0u);
    }
    EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"as-it-arrived.bin", "longer.bin", "shorter.bin"}));
}

// A kept package whose record of where it was set up cannot be read (damaged, an arrival that is
// not one, or more arrivals than a package has files) is not taken into the current location, where its partial files are not: it waits,
// saying why in the log and its row (its disk problem), fetches nothing, and keeps its record as
// it is; the user's retry takes it into the current location. So for a single file's record; and
// a record of a later version, with a tag this one does not know, is read all the same: its
// package goes on where it was set up.
TEST_F(UnfinishedTest, AKeptPackageWhoseRecordCannotBeReadWaitsForTheUser)
{
    rig->PutFile("unread/unread.bin", RandomBytes(3000, 23));
    const std::string xml = DescriptorXml(rig->HttpsUrl("unread"), "Unread", "", {{"unread.bin", false}});
    const std::string url = rig->HttpsUrl("unread/unread.bin");
    const fs::path elsewhere = dir / "Elsewhere";
    const fs::path current = TestShell().DownloadLocationPath().Str();
    const std::string placeLine = elsewhere.string() + "\t\t\t\t\t\n";
    const struct {
        const char* what;
        std::string record;
        bool singleFile = false;
        bool held = true;
    } cases[] = {
        {"a single file's record of one field", elsewhere.string(), true},
        {"a tag of a later version", placeLine + "held\t1000\nverified\t3000\tunread.bin\n", false, false},
        {"an arrival without a path", placeLine + "held\t1000\narrived\t3000\t\n"},
        {"a damaged held line", placeLine + "held\t10x0\n"},
        {"a record of one field", elsewhere.string()},
        {"an arrival whose length is no number", placeLine + "held\t1000\narrived\tmany\tunread.bin\n"},
        {"more arrivals than a package has files",
         [&] {
             std::string record = placeLine + "held\t1000\n";
             for (size_t line = 0; line <= DownloadDescriptor::kMaxEntries; ++line)
                 record += "arrived\t1\tunread.bin\n";
             return record;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(RunningDownloads());
        fs::remove_all(current);
        fs::remove_all(elsewhere);
        const std::string keptName = c.singleFile ? "unread.partdl" : "Unread.zarndownload";
        const fs::path keptRecord = RunningDownloads() / (keptName + UnfinishedDownloads::kPlaceSuffix);
        WriteFileBytes(RunningDownloads() / keptName,
                       c.singleFile ? UnfinishedDownloads::SingleFileText({url, current.string(), ""}).Str() : xml);
        WriteFileBytes(keptRecord, c.record);
        const fs::path folder = c.singleFile ? elsewhere : elsewhere / "Unread";
        WritePartialFile(folder / "unread.bin.partdownload.00000000000000", "partial");
        TestShell().ClearRecords();
        const std::string key = c.singleFile ? url : (RunningDownloads() / keptName).string();
        {
            DownloadManager manager;
            manager.RestorePendingDownloads();
            const auto package = manager.FindPackage(key);
            ASSERT_TRUE(package);
            if (!c.held) {
                EXPECT_FALSE(package->IsHeldForFolder());
                ASSERT_TRUE(TickUntil(manager, [&] { return package->IsComplete(); }));
                EXPECT_EQ(FilesBelow(elsewhere), std::vector<std::string>{"Unread/unread.bin"});
                EXPECT_FALSE(fs::exists(current));
                continue;
            }
            EXPECT_TRUE(package->IsHeldForFolder());
            const std::string problem = package->GetDiskProblem().Str();
            EXPECT_EQ(problem, "Where this download was set up cannot be read: a retry starts it in \"" +
                                   current.string() +
                                   "\", and what it downloaded before may lie in another folder (its record: " +
                                   keptRecord.string() + ")");
            EXPECT_TRUE(TestShell().LogContains("Download " + key + " waits: " + problem));
            for (int tick = 0; tick < 20; ++tick)
                manager.Update();
            EXPECT_TRUE(package->GetActiveProgress(true).empty());
            EXPECT_FALSE(fs::exists(current)) << "nothing is fetched into the current location";
        }
        EXPECT_EQ(ReadFileBytes(keptRecord), c.record) << "the record is kept as it is";
    }
    // Retried, it goes on in the current location.
    fs::create_directories(current);
    DownloadManager manager;
    manager.RestorePendingDownloads();
    const auto package = manager.FindPackage((RunningDownloads() / "Unread.zarndownload").string());
    ASSERT_TRUE(package);
    package->Retry();
    ASSERT_TRUE(TickUntil(manager, [&] { return package->IsComplete(); }));
    EXPECT_EQ(FilesBelow(current / "Unread"), std::vector<std::string>{"unread.bin"});
    TestShell().ClearRecords();
}

// A single file downloaded into a folder whose name holds a line break, cut short by a quit, goes
// on at the next start under its own name and completes there, its partial file gone.
TEST_F(UnfinishedTest, ASingleFileInAFolderNamedWithALineBreakKeepsItsNameAtTheNextStart)
{
    const fs::path family = dir / "Family\nDownloads";
    fs::create_directories(family);
    const std::string bytes = RandomBytes(100000, 24);
    rig->PutFile("unfinished/line-break/Setup.bin", bytes);
    const std::string url = rig->HttpsUrl("slow/unfinished/line-break/Setup.bin");
    {
        DownloadManager quitting;
        ASSERT_TRUE(quitting.AddDownload(url, family.string(), SString()));
        const auto package = quitting.FindPackage(url);
        ASSERT_TRUE(TickUntil(quitting, [&] { return package->GetBytesReceived() > 0; }));
    }
    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    const auto package = restarted.FindPackage(url);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->GetInstallerPath().Str(), (family / "Setup.bin").string());
    EXPECT_EQ(package->GetDescription().Str(), "Downloading Setup.bin");
    ASSERT_TRUE(TickUntil(restarted, [&] { return package->IsComplete(); })) << package->GetFailedFilesReport().Str();
    EXPECT_TRUE(ReadFileBytes(family / "Setup.bin") == bytes);
    EXPECT_EQ(FilesBelow(family), std::vector<std::string>{"Setup.bin"});
    const auto lines = HistoryLog::Read(history.string());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].name.Str(), "Downloading Setup.bin");
    EXPECT_EQ(lines[0].installerPath.Str(), (family / "Setup.bin").string());
}

// An empty file of a ticket arrives by its transfer (its CRC is 0, or without one its size query
// and the answer say 0 bytes), and counts as arrived when a retry checks it again and at the next
// start, with no request; an empty answer for a file whose CRC is of some bytes fails with its
// reason and leaves no file.
TEST_F(UnfinishedTest, AnEmptyFileArrivesAndStaysArrivedThroughARetryAndARestart)
{
    const std::string lost = RandomBytes(5000, 25);
    rig->PutFile("empty/crc.txt", "");
    rig->PutFile("empty/plain.txt", "");
    rig->PutFile("empty/lost.bin", ""); // its bytes lost on the way
    const fs::path ticket =
        WriteTicket(dir / "Empty.zarndownload",
                    DescriptorXml(rig->HttpsUrl("empty"), "Empty", "",
                                  {{"crc.txt", true, 0}, {"plain.txt", false}, {"lost.bin", true, ZlibCrc(lost)}}));
    const fs::path folder = location / "Empty";
    const std::string why = rig->HttpsUrl("empty/lost.bin") + " -> The server sent no bytes, and the file is not "
                                                              "known to be empty";
    {
        DownloadManager first;
        ASSERT_TRUE(first.AddDownload(ticket.string(), location.string(), SString()));
        const auto package = first.FindPackage(ticket.string());
        const auto ended = [&] { return package->IsFinished() && !package->HasRunningJobs(); };
        for (const char* run : {"the first run", "the retry"}) {
            SCOPED_TRACE(run);
            ASSERT_TRUE(TickUntil(first, ended));
            EXPECT_EQ(package->GetSucceededCount(), 2u);
            EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"crc.txt", "plain.txt"}));
            EXPECT_EQ(package->GetFailedFilesReport().Str(), why + "\n");
            EXPECT_TRUE(TestShell().LogContains("Download failed after 7 attempts: " + why));
            package->Retry();
        }
    }
    rig->PutFile("empty/lost.bin", lost);
    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    const auto package = restarted.FindPackage((RunningDownloads() / "Empty.zarndownload").string());
    ASSERT_TRUE(package);
    ASSERT_TRUE(TickUntil(restarted, [&] { return package->IsComplete(); })) << package->GetFailedFilesReport().Str();
    EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"crc.txt", "lost.bin", "plain.txt"}));
    EXPECT_EQ(fs::file_size(folder / "crc.txt") + fs::file_size(folder / "plain.txt"), 0u);
    EXPECT_TRUE(ReadFileBytes(folder / "lost.bin") == lost);
    EXPECT_EQ(CountGets("/empty/crc.txt"), 1u);
    EXPECT_EQ(CountGets("/empty/plain.txt"), 1u);
    EXPECT_EQ(ReadLines(history).size(), 1u);
}

// A kept package whose folder is there but can no longer be used (here a link to a hidden folder
// stands in its place) stays with it: it says why in
// a message box, nothing is fetched, a retry while the folder is still wrong says so again, and
// once it is put right a retry goes on in that folder. So for a descriptor package with its
// place kept beside it and for a single-file package kept with its location alone.
TEST_F(UnfinishedTest, APackageWhoseFolderCannotBeUsedWaitsForTheRetryWhereItIs)
{
    rig->PutFile("unfinished/held.bin", "held");
    const std::string url = rig->HttpsUrl("unfinished/held.bin");
    const fs::path hidden = dir / ".hidden-store";
    const struct {
        const char* what;
        std::string key;
        std::string keptName;
        std::string keptBytes;
        bool withPlace;
    } cases[] = {
        {"a descriptor package", (RunningDownloads() / "Held.zarndownload").string(), "Held.zarndownload",
         DescriptorXml(rig->HttpsUrl("unfinished"), "Held", "", {{"held.bin", false}}), true},
        {"a single-file package", url, "held.partdl", url + "\n" + location.string() + "\nheld.bin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(RunningDownloads());
        fs::remove_all(location);
        WriteFileBytes(RunningDownloads() / c.keptName, c.keptBytes);
        if (c.withPlace)
            WriteFileBytes(RunningDownloads() / (c.keptName + UnfinishedDownloads::kPlaceSuffix),
                           location.string() + "\t\t\t\t\t");
        fs::create_directories(hidden);
        fs::create_directory_symlink(hidden, location);
        TestShell().ClearRecords();
        DownloadManager manager;
        manager.RestorePendingDownloads();
        const auto package = manager.FindPackage(c.key);
        ASSERT_TRUE(package);
        EXPECT_EQ(package->GetDownloadLocation().Str(), location.string());
        EXPECT_TRUE(package->IsHeldForFolder());
        const std::string problem = "\"" + location.string() + "\" is a hidden folder";
        for (int tick = 0; tick < 20; ++tick)
            manager.Update();
        const auto messages = TestShell().Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text.rfind(problem, 0), 0u) << messages[0].text;
        EXPECT_TRUE(package->GetActiveProgress(true).empty());
        EXPECT_TRUE(fs::is_empty(hidden)) << "nothing is fetched into what stands there";
        EXPECT_FALSE(fs::exists(TestShell().DownloadLocationPath().WithPathComponent("held.bin").Str()));

        package->Retry();
        EXPECT_TRUE(package->IsHeldForFolder()) << "the folder is still wrong";
        EXPECT_EQ(package->TakeDiskProblemToAnnounce().Str().rfind(problem, 0), 0u);

        fs::remove(location);
        fs::create_directories(location);
        package->Retry();
        EXPECT_FALSE(package->IsHeldForFolder());
        ASSERT_TRUE(TickUntil(manager, [&] { return package->IsComplete(); }));
        const fs::path arrived = c.withPlace ? location / "Held" / "held.bin" : location / "held.bin";
        EXPECT_EQ(ReadFileBytes(arrived), "held");
    }
}

// Which of the system's calls fails while a ticket is kept.
enum class KeptFault { kNone, kOpen, kWrite, kSync, kClose, kFolderSync };
KeptFault g_keptFault = KeptFault::kNone;

int KeptOpen(const char* path, int flags, mode_t mode)
{
    if (g_keptFault == KeptFault::kOpen) {
        errno = ENOSPC;
        return -1;
    }
    return open(path, flags, mode);
}
ssize_t KeptWrite(int fd, const void* bytes, size_t count)
{
    if (g_keptFault != KeptFault::kWrite)
        return write(fd, bytes, count);
    // Part of it reaches the file before the disk is full.
    if (count > 1 && write(fd, bytes, count / 2) < 0)
        return -1;
    errno = ENOSPC;
    return -1;
}
int KeptSync(int fd)
{
    struct stat info {};
    const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    if (g_keptFault == KeptFault::kSync || (g_keptFault == KeptFault::kFolderSync && folder)) {
        errno = EIO;
        return -1;
    }
    return fsync(fd);
}
int KeptClose(int fd)
{
    const int closed = close(fd);
    if (g_keptFault == KeptFault::kClose) {
        errno = EIO;
        return -1;
    }
    return closed;
}

// A ticket is replaced only once its new bytes are on the disk: whatever call fails, the write
// says so, the ticket it was to replace stays whole, and no temporary file is left behind. A write
// whose folder cannot be synced after the rename says so too.
TEST(UnfinishedDownloadsWrite, ATicketNotOnTheDiskReplacesNothing)
{
    static const DiskWriteCalls calls = {KeptOpen, KeptWrite, KeptSync, KeptClose};
    UnfinishedDownloads::SetWriteCalls(&calls);
    struct Restore {
        ~Restore()
        {
            UnfinishedDownloads::SetWriteCalls(nullptr);
            g_keptFault = KeptFault::kNone;
        }
    } restore;
    const fs::path folder = MakeScratchDir("kept-writes") / "RunningDownloads";
    const UnfinishedDownloads kept(folder.string());
    const std::string older = "<descriptor version=\"1\"/>", newer = "<descriptor version=\"2\"/>";
    const auto Bytes = [](const std::string& text) {
        return VFoundation::VObjectRef<VFoundation::VData>(new VFoundation::VData(text.data(), text.size()));
    };
    ASSERT_TRUE(kept.Write("Pkg.zarndownload", *Bytes(older)));
    EXPECT_EQ(fs::status(folder / "Pkg.zarndownload").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    for (const KeptFault fault : {KeptFault::kOpen, KeptFault::kWrite, KeptFault::kSync, KeptFault::kClose}) {
        SCOPED_TRACE(testing::Message() << "failing call " << static_cast<int>(fault));
        g_keptFault = fault;
        EXPECT_FALSE(kept.Write("Pkg.zarndownload", *Bytes(newer)));
        EXPECT_FALSE(kept.Write("New.zarndownload", *Bytes(newer)));
        EXPECT_EQ(NamesIn(folder), Names{"Pkg.zarndownload"});
        EXPECT_EQ(ReadFileBytes(folder / "Pkg.zarndownload"), older);
    }
    g_keptFault = KeptFault::kNone;
    ASSERT_TRUE(kept.Write("Pkg.zarndownload", *Bytes(newer)));
    EXPECT_EQ(NamesIn(folder), Names{"Pkg.zarndownload"});
    EXPECT_EQ(ReadFileBytes(folder / "Pkg.zarndownload"), newer);

    // Its name in place but not known to be on the disk: a power cut could still take it.
    g_keptFault = KeptFault::kFolderSync;
    EXPECT_FALSE(kept.Write("New.zarndownload", *Bytes(newer)));
    EXPECT_EQ(NamesIn(folder), (Names{"New.zarndownload", "Pkg.zarndownload"}));
}

// A download just added is handed no file while its kept copy and record are being written: a
// server's worker hands out files between ticks, at any moment, and a partial file made before
// the record naming it is on the disk stays in the location owned by nothing after a power cut.
// Files are handed out here at every sync of those writes, as a worker may; once the addition
// has returned, its first file goes out. So for a package and for a single file. Before, the
// hand-out during the write gave the download its first file.
DownloadManager* g_handingOut = nullptr;
std::string g_addedKey;
bool g_handedOutBeforeItsRecord = false;

int HandOutAndSync(int fd)
{
    if (g_handingOut) {
        const auto added = g_handingOut->FindPackage(SString(g_addedKey));
        g_handingOut->ScheduleIdleServers();
        g_handedOutBeforeItsRecord = g_handedOutBeforeItsRecord || (added && added->HasRunningJobs());
    }
    return fsync(fd);
}

TEST_F(UnfinishedTest, ADownloadIsHandedNoFileBeforeItsRecordIsOnTheDisk)
{
    static const DiskWriteCalls calls = {KeptOpen, KeptWrite, HandOutAndSync, KeptClose};
    UnfinishedDownloads::SetWriteCalls(&calls);
    struct Restore {
        ~Restore()
        {
            UnfinishedDownloads::SetWriteCalls(nullptr);
            g_handingOut = nullptr;
        }
    } restore;
    const fs::path ticket = WriteTicket(dir / "Early.zarndownload", SlowDescriptor("Early", "early.bin"));
    rig->PutFile("unfinished/early-single.bin", RandomBytes(3000000, 9));
    for (const std::string& item : {ticket.string(), rig->HttpsUrl("slow/unfinished/early-single.bin")}) {
        SCOPED_TRACE(item);
        DownloadManager manager;
        g_handingOut = &manager;
        g_addedKey = item;
        g_handedOutBeforeItsRecord = false;
        ASSERT_TRUE(manager.AddDownload(item, location.string(), SString()));
        g_handingOut = nullptr;
        EXPECT_FALSE(g_handedOutBeforeItsRecord);
        const auto package = manager.FindPackage(item);
        manager.ScheduleIdleServers();
        EXPECT_TRUE(package->HasRunningJobs()) << "added, it is handed its file";
    }
}

TEST(UnfinishedDownloadsNames, SafeAndUniqueFileNames)
{
    const std::string longName = std::string(199, 'a') + "\xC3\xA9" + "tail"; // "é" across the cut
    const struct {
        std::string packageName;
        Names taken;
        std::string expected;
    } cases[] = {
        {"Core Library", {}, "Core Library.zarndownload"},
        {"Core Library", {"Core Library.zarndownload"}, "Core Library 2.zarndownload"},
        {"Core Library", {"Core Library.zarndownload", "Core Library 2.zarndownload"}, "Core Library 3.zarndownload"},
        {"a/b\\c", {}, "a_b_c.zarndownload"},
        {"line\nbreak\x7F", {}, "line_break_.zarndownload"},
        {".hidden", {}, "_hidden.zarndownload"},
        {"..", {}, "_..zarndownload"},
        {"", {}, "Download.zarndownload"},
        {longName, {}, std::string(199, 'a') + ".zarndownload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packageName);
        EXPECT_EQ(
            UnfinishedDownloads::MakeFileName(c.packageName, UnfinishedDownloads::kDescriptorExtension, c.taken).Str(),
            c.expected);
    }
}

} // namespace
