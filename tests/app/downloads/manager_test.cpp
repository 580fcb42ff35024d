// The download manager against the loopback nginx: its servers from the preference, what an
// added path or URL becomes, scheduling in list order with a file per idle server each tick, removal, the
// progress summary and the free-space check with its questions.

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/DownloadManager.h"
#include "app/downloads/DriveWriteOut.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "foundation/files/VDiskInfo.h"
#include "foundation/internet/FileDownloader.h"
#include "foundation/system/Preferences.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/app/downloads/UnusableFolderCases.h"
#include "tests/support/RowDeadline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using namespace ZpTest;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

// The rows about a drive that keeps no modes mount it in this program's own mount namespace,
// entered before any thread starts.
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

class ManagerTest : public RigTest {
protected:
    static void SetUpTestSuite()
    {
        RigTest::SetUpTestSuite();
        VFoundation::SetApplicationIdentifier(kApplicationDomain);
    }
    void SetUp() override
    {
        RigTest::SetUp();
        dir = MakeScratchDir("manager");
        location = dir / "Downloads";
        fs::create_directories(location);
        TestShell().SetHistoryLogPath(dir / "history.log");
        std::error_code ignored;
        fs::remove_all(TestShell().RunningDownloadsPath().Str(), ignored);
        fs::remove(VFoundation::GetPreferenceFilePath(kApplicationDomain, true).Str(), ignored);
    }
    // A descriptor file in the scratch folder whose files are served from `webFolder`.
    fs::path Ticket(const std::string& name, const std::string& webFolder, const std::vector<DescriptorEntry>& entries,
                    const char* downloadSize = nullptr)
    {
        const fs::path path = dir / name;
        WriteFileBytes(path, DescriptorXml(rig->HttpsUrl(webFolder), fs::path(name).stem().string(), "", entries,
                                           "Package " + name, downloadSize));
        return path;
    }
    void Add(DownloadManager& manager, const fs::path& path)
    {
        manager.AddDownload(path.string(), location.string(), SString());
    }
    static size_t CountLines(const std::string& line)
    {
        const auto lines = TestShell().LogLines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    static int TotalJobs(const DownloadManager& manager)
    {
        int jobs = 0;
        for (size_t i = 0; i < manager.GetServerCount(); ++i)
            jobs += manager.GetServer(i)->GetJobCount();
        return jobs;
    }
    fs::path dir, location;
};

TEST_F(ManagerTest, ServersFollowTheConcurrentDownloadsPreference)
{
    const struct {
        const char* stored; // null: no value stored
        size_t servers;
    } cases[] = {{"0", 1}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"9", 4}, {"-1", 4}, {nullptr, 4}};
    const SString preferences = VFoundation::GetPreferenceFilePath(kApplicationDomain, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        std::error_code ignored;
        fs::remove(preferences.Str(), ignored);
        if (c.stored)
            VFoundation::SetPreferenceString(kApplicationDomain, DownloadManager::kConcurrentDownloadsKey, c.stored);
        DownloadManager manager;
        ASSERT_EQ(manager.GetServerCount(), c.servers);
        for (size_t i = 0; i < c.servers; ++i) {
            EXPECT_EQ(manager.GetServer(i)->GetName().Str(), "DownloadServer_" + std::to_string(i + 1));
            EXPECT_EQ(manager.GetServer(i)->GetWorkerCount(), 0) << "its thread starts with its first file";
            EXPECT_EQ(manager.GetServer(i)->GetThreadPriorityLevel(), 2);
        }
        if (!c.stored) {
            EXPECT_EQ(VFoundation::GetPreferenceString(kApplicationDomain, DownloadManager::kConcurrentDownloadsKey, "")
                          .Str(),
                      "4")
                << "the default is written back";
        }
    }
}

// A ticket beyond the size or entry limit is refused before it is parsed, as is one that breaks
// the path rules: a message names the reason, no row is added and nothing is kept for the next start.
TEST_F(ManagerTest, RefusedTicketsNameTheReasonAndLeaveNothing)
{
    const std::string web = rig->HttpsUrl("limits");
    const std::string normal = DescriptorXml(web, "Limits", "", {{"x.bin", false, 0}});
    const size_t end = normal.rfind("</root>");
    std::string manyEntries = normal;
    std::string entries;
    for (size_t i = 0; i <= DownloadDescriptor::kMaxEntries; ++i)
        entries += "<FileStructure/>";
    manyEntries.insert(end, entries);
    std::string tooLarge = normal;
    tooLarge.insert(end, "<!-- " + std::string(DownloadDescriptor::kMaxBytes, 'x') + " -->");
    const struct {
        const char* name;
        std::string xml;
        const char* reason;
    } cases[] = {
        {"Many.zarndownload", manyEntries, "it lists more than the limit of 100000 files"},
        {"Large.zarndownload", tooLarge, "it is larger than the limit of 16 MiB"},
        {"Hidden.zarndownload", DescriptorXml(web, ".config", "", {{"x.bin", false, 0}}),
         "its download folder name is not a plain relative path"},
    };
    DownloadManager manager;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestShell().ClearRecords();
        const fs::path path = dir / c.name;
        WriteFileBytes(path, c.xml);
        manager.AddDownload(path.string(), location.string(), SString());
        const auto messages = TestShell().Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find(c.reason), std::string::npos) << messages[0].text;
        EXPECT_NE(messages[0].text.find(c.name), std::string::npos) << messages[0].text;
        EXPECT_EQ(manager.GetPackageCount(), 0u);
        EXPECT_TRUE(FilesBelow(TestShell().RunningDownloadsPath().Str()).empty());
    }
}

// A local descriptor (extension in any case) is a descriptor package; any https URL, even of a
// descriptor, a single-file one; a local file or a plain-http address is refused with a message
// and gets no row; a key already listed is refused with a log line.
TEST_F(ManagerTest, WhatAnAddedPathBecomes)
{
    rig->PutFile("routing/a.bin", "a");
    const fs::path ticket = Ticket("Capitals.ZARNDOWNLOAD", "routing", {{"a.bin", false}});
    const fs::path dmg = dir / "Installer.dmg";
    WriteFileBytes(dmg, "not a ticket");
    const std::string url = rig->HttpsUrl("routing/Remote.zarndownload");
    const std::string plain = rig->HttpUrl("routing/a.bin");

    DownloadManager manager;
    for (const std::string& added : {ticket.string(), url, dmg.string(), plain})
        manager.AddDownload(added, location.string(), SString());

    const struct {
        std::string key;
        bool singleFile;
        bool refused;
    } expected[] = {
        {ticket.string(), false, false}, {url, true, false}, {dmg.string(), true, true}, {plain, true, true}};
    ASSERT_EQ(manager.GetPackageCount(), 2u);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        const VObjectRef<DownloadAggregate> package = manager.FindPackage(e.key);
        ASSERT_EQ(!package, e.refused);
        if (!package)
            continue;
        EXPECT_EQ(package->IsKindOf(DownloadFileAggregate::GetStaticClass()), e.singleFile);
        EXPECT_EQ(package->LoadFailed(), e.refused);
        EXPECT_EQ(package->GetFileCount(), e.refused ? 0 : 1);
    }
    EXPECT_EQ(TestShell().Messages().size(), 2u) << "one message per refused download";

    manager.AddDownload(ticket.string(), location.string(), SString());
    EXPECT_EQ(manager.GetPackageCount(), 2u);
    EXPECT_EQ(CountLines("Ignoring download request for data on path " + ticket.string() +
                         " because it already exists on the list."),
              1u);
    EXPECT_EQ(manager.GetPackageKeys(), (std::vector<std::string>{ticket.string(), url}));

    // The downloads page's question on every tick, answered without making the list: only the
    // list itself in its order, not a part, a reordering or more.
    EXPECT_TRUE(manager.HasPackageKeys(manager.GetPackageKeys()));
    const std::vector<std::vector<std::string>> others = {{},
                                                          {ticket.string()},
                                                          {url, ticket.string()},
                                                          {ticket.string(), url, url},
                                                          {ticket.string(), url, dmg.string()}};
    for (const auto& other : others)
        EXPECT_FALSE(manager.HasPackageKeys(other)) << other.size() << " keys";
}

// Files are handed out from the first package that has work, in list order; a package whose
// file failed for good does not hold up the one after it.
TEST_F(ManagerTest, ListOrderGoesPastAPackageFinishedWithFailures)
{
    rig->PutFile("order/b1.bin", RandomBytes(3000, 1));
    rig->PutFile("order/b2.bin", RandomBytes(3000, 2));
    const fs::path a = Ticket("A.zarndownload", "order", {{"missing.bin", false}});
    const fs::path b = Ticket("B.zarndownload", "order", {{"b1.bin", false}, {"b2.bin", false}});
    DownloadManager manager;
    Add(manager, a);
    Add(manager, b);
    const auto packageA = manager.FindPackage(a.string());
    const auto packageB = manager.FindPackage(b.string());

    EXPECT_FALSE(manager.HoldsSleepAssertion());
    manager.Update();
    EXPECT_TRUE(manager.HoldsSleepAssertion());

    ASSERT_TRUE(TickUntil(manager, [&] { return packageB->IsComplete(); }));
    EXPECT_TRUE(packageA->IsFinished());
    EXPECT_TRUE(packageA->HasFailures());
    EXPECT_EQ(packageA->GetFailedCount(), 1u);
    // B waited for every attempt of A's missing file.
    ASSERT_TRUE(rig->WaitForRequest("/order/b2.bin", [](const AccessEntry& e) { return e.status == 200; }));
    const auto log = rig->AccessLog();
    size_t lastMissing = 0, firstOfB = log.size();
    size_t missingAttempts = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].uri == "/order/missing.bin") {
            lastMissing = i;
            ++missingAttempts;
        }
        if (log[i].uri.rfind("/order/b", 0) == 0)
            firstOfB = std::min(firstOfB, i);
    }
    EXPECT_EQ(missingAttempts, DownloadAggregate::kMaxAttempts);
    EXPECT_LT(lastMissing, firstOfB);
    EXPECT_EQ(ReadFileBytes(location / "B" / "b2.bin"), RandomBytes(3000, 2));

    manager.Update();
    EXPECT_FALSE(manager.HoldsSleepAssertion()) << "every package is finished";
}

// One tick hands a file to every idle server, taking the first package's files in list order;
// no server runs more than one file, and a later package waits while an earlier one has work,
// even with a server left idle.
TEST_F(ManagerTest, EachTickFillsEveryIdleServerInListOrder)
{
    for (int i = 1; i <= 3; ++i)
        rig->PutFile("fill/a" + std::to_string(i) + ".bin", RandomBytes(2000000, static_cast<uint32_t>(i)));
    rig->PutFile("fill/b1.bin", RandomBytes(2000, 9));
    const struct {
        const char* servers;
        int filesOfA;
        std::vector<std::string> started;
    } cases[] = {{"2", 3, {"a1.bin", "a2.bin"}}, {"3", 2, {"a1.bin", "a2.bin"}}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("servers ") + c.servers);
        VFoundation::SetPreferenceString(kApplicationDomain, DownloadManager::kConcurrentDownloadsKey, c.servers);
        std::vector<DescriptorEntry> entriesOfA;
        for (int i = 1; i <= c.filesOfA; ++i)
            entriesOfA.push_back({"a" + std::to_string(i) + ".bin", false});
        const std::string suffix = std::to_string(++round) + ".zarndownload";
        const fs::path a = Ticket("A" + suffix, "slow/fill", entriesOfA);
        const fs::path b = Ticket("B" + suffix, "fill", {{"b1.bin", false}});
        DownloadManager manager;
        Add(manager, a);
        Add(manager, b);
        manager.Update();
        EXPECT_EQ(TotalJobs(manager), static_cast<int>(c.started.size()));
        for (int tick = 0; tick < 5; ++tick) {
            manager.Update();
            for (size_t i = 0; i < manager.GetServerCount(); ++i)
                EXPECT_LE(manager.GetServer(i)->GetJobCount(), 1);
        }
        const fs::path folderOfA = location / a.stem();
        ASSERT_TRUE(TickUntil(manager, [&] { return FilesBelow(folderOfA).size() == c.started.size(); }));
        std::vector<std::string> started;
        for (const std::string& file : FilesBelow(folderOfA))
            started.push_back(file.substr(0, file.find(".partdownload")));
        std::sort(started.begin(), started.end());
        EXPECT_EQ(started, c.started);
        EXPECT_FALSE(manager.FindPackage(b.string())->HasRunningJobs()) << "B waits for A";
        EXPECT_FALSE(fs::exists(location / b.stem()));
    }
}

// Between ticks, a server whose file has ended hands itself the next file: with hand-outs between
// ticks on, a whole package arrives on one tick. Off, nothing goes out but on ticks. Workers and
// ticks hand out one at a time, so no server ever runs two files.
TEST_F(ManagerTest, AServerWhoseFileEndedGetsTheNextWithoutWaitingForATick)
{
    VFoundation::SetPreferenceString(kApplicationDomain, DownloadManager::kConcurrentDownloadsKey, "2");
    std::vector<DescriptorEntry> entries;
    for (int i = 1; i <= 24; ++i) {
        const std::string name = "w" + std::to_string(i) + ".bin";
        rig->PutFile("wake/" + name, RandomBytes(3000, static_cast<uint32_t>(i)));
        entries.push_back({name, false});
    }
    const fs::path ticket = Ticket("Wake.zarndownload", "wake", entries);
    DownloadManager manager;
    Add(manager, ticket);
    const auto package = manager.FindPackage(ticket.string());
    const auto serversHoldAtMostOneFile = [&] {
        for (size_t i = 0; i < manager.GetServerCount(); ++i)
            EXPECT_LE(manager.GetServer(i)->GetJobCount(), 1);
    };
    const auto waitUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            serversHoldAtMostOneFile();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };

    manager.Update(); // hand-outs between ticks are off: this tick's two files, no more
    ASSERT_TRUE(waitUntil([&] { return package->GetSucceededCount() == 2 && !package->HasRunningJobs(); }));
    EXPECT_EQ(package->GetSucceededCount(), 2u);

    manager.SetHandOutBetweenTicks(true);
    manager.Update();
    EXPECT_TRUE(waitUntil([&] { return package->IsFinished(); })) << package->GetSucceededCount() << " of 24";
    EXPECT_TRUE(package->IsComplete());
    manager.SetHandOutBetweenTicks(false);
}

// A removed package stays listed while a job of it runs and says so once per change of state,
// not on every tick; here the job waits on a server that never answers, which an abort ends
// within about a second.
TEST_F(ManagerTest, RemovedPackageWaitsForItsRunningJobAndLogsEachStateOnce)
{
    const fs::path ticket = dir / "Silent.zarndownload";
    const std::string pyServer = rig->PyHttpsUrl("");
    WriteFileBytes(ticket,
                   DescriptorXml(pyServer.substr(0, pyServer.size() - 1), "Silent", "", {{"never-answer", false}}));
    DownloadManager manager;
    Add(manager, ticket);
    const auto package = manager.FindPackage(ticket.string());
    ASSERT_TRUE(TickUntil(manager, [&] { return package->GetActiveProgress(true).size() == 1; }));

    package->Remove(false);
    ASSERT_TRUE(TickUntil(
        manager, [&] { return manager.GetPackageCount() == 0; }, 20s));
    for (int tick = 0; tick < 5; ++tick)
        manager.Update();
    EXPECT_EQ(CountLines("Job is marked for deletion, waiting on jobs to finish"), 1u);
    EXPECT_EQ(CountLines("Job is marked for deletion, all jobs complete"), 1u);
    EXPECT_FALSE(manager.HoldsSleepAssertion());
}

// Removed with its data while two files transfer: both transfers stop and every file of the
// package goes, partial files included.
TEST_F(ManagerTest, RemovedWithDataLeavesNoFileBehind)
{
    rig->PutFile("removal/one.bin", RandomBytes(2000000, 3));
    rig->PutFile("removal/two.bin", RandomBytes(2000000, 4));
    const fs::path ticket = Ticket("Removed.zarndownload", "slow/removal", {{"one.bin", false}, {"two.bin", false}});
    DownloadManager manager;
    Add(manager, ticket);
    const auto package = manager.FindPackage(ticket.string());
    manager.Update();
    EXPECT_EQ(TotalJobs(manager), 2) << "one tick hands a file to each idle server";
    ASSERT_TRUE(TickUntil(manager, [&] { return FilesBelow(location / "Removed").size() == 2; }))
        << "both transfers have written a partial file";

    package->Remove(true);
    ASSERT_TRUE(TickUntil(
        manager, [&] { return manager.GetPackageCount() == 0; }, 20s));
    EXPECT_TRUE(FilesBelow(location / "Removed").empty());
    EXPECT_EQ(TotalJobs(manager), 0);
}

// Removed with its data while it waits its turn behind a package that transfers, a package takes
// what an earlier start left beside its files as well (their partial files, the copy set aside for
// a wrong CRC); the user's files in its folder stay, and the log names nothing it would not delete.
// One that waits for another package filling a file of the same name in its folder (a ticket of the
// same folder, a single file of the same name) leaves what lies beside that file alone, for it may
// be the other's: that one completes with a single request.
TEST_F(ManagerTest, RemovedWithDataWhileWaitingItTakesWhatItLeftBeforeAndNoOtherPackagesFile)
{
    const std::string served = RandomBytes(150000, 15); // about a second at the slow rate
    rig->PutFile("sharing/big.bin", served);
    const struct {
        const char* what;
        bool singleFiles;
    } ways[] = {{"two tickets of one folder", false}, {"two single files of one name", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        TestShell().ClearRecords();
        location = dir / (way.singleFiles ? "Singles" : "Tickets");
        std::string first = rig->HttpsUrl("slow/sharing/big.bin"), second = rig->HttpsUrl("sharing-again/big.bin");
        fs::path shared = location;
        if (!way.singleFiles) {
            first = Ticket("Shared.zarndownload", "slow/sharing", {{"big.bin", false}}).string();
            second = (dir / "Shared again.zarndownload").string();
            WriteFileBytes(second, DescriptorXml(rig->HttpsUrl("sharing-again"), "Shared", "", {{"big.bin", false}}));
            shared = location / "Shared";
        }
        const fs::path waiting = location / "Waiting";
        for (const char* name :
             {"a.bin.crcfailed", "a.bin.partdownload.20200101000000", "sub/b.bin.partdownload.e0123456789abc"})
            WriteFileBytes(waiting / name, "bytes of an earlier start");
        WriteFileBytes(waiting / "notes.txt", "the user's notes");
        WriteFileBytes(waiting / "sub/b.bin.txt", "the user's own b");
        const fs::path third =
            Ticket("Waiting.zarndownload", "waiting", {{"a.bin", true, 1}, {"sub/b.bin", false}, {"c.bin", false}});
        const size_t getsBefore = rig->RequestsFor("/slow/sharing/big.bin").size();

        DownloadManager manager;
        manager.AddDownload(SString(first), location.string(), SString());
        const auto transferring = manager.FindPackage(SString(first));
        const auto partialOfFirst = [&] {
            for (const std::string& name : FilesBelow(shared))
                if (name.rfind("big.bin.partdownload.", 0) == 0)
                    return shared / name;
            return fs::path();
        };
        ASSERT_TRUE(TickUntil(manager, [&] { return !partialOfFirst().empty(); }));
        const fs::path partial = partialOfFirst();
        manager.AddDownload(SString(second), location.string(), SString());
        Add(manager, third);
        ASSERT_EQ(manager.GetPackageCount(), 3u);
        manager.FindPackage(SString(second))->Remove(true);
        manager.FindPackage(third.string())->Remove(true);
        ASSERT_TRUE(TickUntil(manager, [&] { return manager.GetPackageCount() == 1; }));

        EXPECT_EQ(FilesBelow(waiting), (std::vector<std::string>{"notes.txt", "sub/b.bin.txt"}));
        EXPECT_FALSE(TestShell().LogContains("Not deleting"));
        EXPECT_TRUE(transferring->IsComplete() || fs::exists(partial)) << "the other's partial file";
        ASSERT_TRUE(TickUntil(manager, [&] { return transferring->IsComplete(); }));
        EXPECT_TRUE(ReadFileBytes(shared / "big.bin") == served);
        ASSERT_TRUE(rig->WaitForRequest("/slow/sharing/big.bin", [](const AccessEntry&) { return true; }));
        EXPECT_EQ(rig->RequestsFor("/slow/sharing/big.bin").size(), getsBefore + 1);
    }
}

// Asked for again at once after a removal with its data, while its file still transfers: the
// ticket becomes a package of its own, which starts only once the removed one has let go of its
// folder (its transfer ended, its data deleted) and fetches the file. The server holds the file
// still for the first package; its bytes are put in place once that one is removed.
TEST_F(ManagerTest, ATicketAskedForAgainWhileItsRemovalRunsDownloads)
{
    const std::string bytes = RandomBytes(20001, 12);
    const fs::path ticket = dir / "Again.zarndownload";
    WriteFileBytes(ticket,
                   DescriptorXml(rig->PyHttpsUrl("held"), "Again", "", {{"stall-20001", true, ZlibCrc(bytes)}}));
    DownloadManager manager;
    Add(manager, ticket);
    const auto removed = manager.FindPackage(ticket.string());
    ASSERT_TRUE(TickUntil(manager, [&] { return removed->GetActiveProgress(true).size() == 1; }));

    removed->Remove(true);
    rig->PutFile("stall-20001", bytes);
    EXPECT_TRUE(manager.AddDownload(ticket.string(), location.string(), SString()));
    ASSERT_EQ(manager.GetPackageCount(), 2u) << "not refused as the removed package";
    EXPECT_TRUE(manager.TakeKeyToSelect().IsEmpty()) << "no row of a removed package is selected";
    const auto again = manager.FindPackage(ticket.string());
    ASSERT_NE(again.Get(), removed.Get());
    bool overlapped = false;
    ASSERT_TRUE(TickUntil(manager, [&] {
        overlapped = overlapped || (manager.GetPackageCount() == 2 && again->HasRunningJobs());
        return again->IsComplete();
    }));
    EXPECT_FALSE(overlapped) << "a file of the new package ran before the removed one had left";
    EXPECT_EQ(manager.GetPackageCount(), 1u);
    EXPECT_EQ(ReadFileBytes(location / "Again" / "stall-20001"), bytes);
}

// Asked for again while the removed package's transfer still runs, the ticket's new package waits
// for the removed one to leave the list, also when the main loop hands idle servers their next file
// between ticks (once the removed transfer has ended): the removal deletes the removed package's
// files, among them a finished one that the new package, had it started, would have found in
// place and counted as arrived.
TEST_F(ManagerTest, ANewPackagesFilesSurviveTheRemovalOfTheOneItReplaces)
{
    const std::string done = RandomBytes(3000, 13), held = RandomBytes(20002, 14);
    rig->PutFile("done.bin", done);
    const fs::path ticket = dir / "Replaced.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->PyHttpsUrl("held"), "Replaced", "",
                                         {{"done.bin", true, ZlibCrc(done)}, {"stall-20002", true, ZlibCrc(held)}}));
    DownloadManager manager;
    Add(manager, ticket);
    const auto removed = manager.FindPackage(ticket.string());
    ASSERT_TRUE(TickUntil(
        manager, [&] { return removed->GetSucceededCount() == 1 && removed->GetActiveProgress(true).size() == 1; }));

    removed->Remove(true);
    EXPECT_TRUE(manager.AddDownload(ticket.string(), location.string(), SString()));
    rig->PutFile("stall-20002", held);
    const auto again = manager.FindPackage(ticket.string());
    ASSERT_NE(again.Get(), removed.Get());
    // The removed transfer ends; its server then wakes the main loop, which hands out files.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (removed->HasRunningJobs() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(removed->HasRunningJobs());
    manager.ScheduleIdleServers();
    EXPECT_FALSE(again->HasRunningJobs()) << "a file of the new package was handed out beside the removed one";

    ASSERT_TRUE(TickUntil(manager, [&] { return again->IsComplete(); }));
    EXPECT_EQ(manager.GetPackageCount(), 1u);
    EXPECT_TRUE(ReadFileBytes(location / "Replaced" / "done.bin") == done) << "deleted with the removed package's data";
    EXPECT_TRUE(ReadFileBytes(location / "Replaced" / "stall-20002") == held);
}

// A file whose connection goes silent with its socket open is ended after the low-speed time and
// tried again, as a failed attempt is, asking the server only for the rest: the package completes.
// The server stops its answers at 100 bytes; the low-speed time is a second here.
TEST_F(ManagerTest, AFileWhoseConnectionGoesSilentIsTriedAgainFromWhereItStopped)
{
    struct ShortLowSpeedTime {
        ShortLowSpeedTime() { VInternet::SetLowSpeedTime(1); }
        ~ShortLowSpeedTime() { VInternet::SetLowSpeedTime(VInternet::kDefaultLowSpeedSeconds); }
    } shortLowSpeedTime;
    const std::string bytes = RandomBytes(200, 14);
    rig->PutFile("silent/s.bin", bytes);
    const fs::path ticket = dir / "Silent.zarndownload";
    WriteFileBytes(
        ticket, DescriptorXml(rig->PyHttpsUrl("stall-at/100/silent"), "Silent", "", {{"s.bin", true, ZlibCrc(bytes)}}));
    DownloadManager manager;
    Add(manager, ticket);
    const auto package = manager.FindPackage(ticket.string());
    ASSERT_TRUE(TickUntil(
        manager, [&] { return package->IsFinished(); }, 30s))
        << "the silent transfer held on";
    ASSERT_TRUE(package->IsComplete());
    EXPECT_EQ(ReadFileBytes(location / "Silent" / "s.bin"), bytes);
    EXPECT_TRUE(rig->WaitForRequest("/stall-at/100/silent/s.bin", [](const AccessEntry& e) {
        return e.method == "GET" && e.status == 206 && e.range == "bytes=100-" && e.sent == 100;
    }));
}

// A copy of a listed ticket (another key, the same bytes) whose location reaches the listed
// package's folder however it is spelled adds nothing; one for another folder is a package.
TEST_F(ManagerTest, OneFolderHoweverItsLocationIsSpelled)
{
    fs::create_directories(location / "inner");
    fs::create_directory_symlink(location, dir / "linked");
    fs::create_directory_symlink(location / "inner", dir / "deep");
    const fs::path ticket = Ticket("Spelled.zarndownload", "spelled", {{"s.bin", false}});
    const struct {
        const char* what;
        std::string location;
        bool same;
    } cases[] = {
        {"through a link", (dir / "linked").string(), true},
        {"with .. after a link", (dir / "deep").string() + "/..", true},
        {"with ./", location.string() + "/./", true},
        {"with //", dir.string() + "//Downloads//", true},
        {"another folder", (dir / "Other").string(), false},
    };
    DownloadManager manager;
    Add(manager, ticket);
    size_t copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path copy = dir / ("copy" + std::to_string(++copies)) / ticket.filename();
        WriteFileBytes(copy, ReadFileBytes(ticket));
        const size_t before = manager.GetPackageCount();
        EXPECT_TRUE(manager.AddDownload(copy.string(), c.location, SString()));
        EXPECT_EQ(manager.GetPackageCount(), before + (c.same ? 0 : 1));
        EXPECT_EQ(manager.TakeKeyToSelect().Str(), c.same ? ticket.string() : "");
    }
}

// Tickets of one product line for one folder ("Lib Part 1", its add-on, "Lib Part 2"), each added
// while the first is unfinished (paused before its first file, so list order alone would hold up
// nothing). The same ticket again is one package; the add-on, whose files are its own, goes on at
// once; Part 2, which names a file Part 1 names too, is listed and waits for Part 1, saying so,
// and once Part 1 is resumed both complete, Part 2 taking the shared file as Part 1 left it.
TEST_F(ManagerTest, TicketsForOneFolderAreAllDownloadedAndOneSharingFilesWaits)
{
    const std::string shared = RandomBytes(3000, 21);
    const struct {
        const char* ticket;
        const char* web;
        std::vector<std::pair<std::string, std::string>> files;
    } tickets[] = {
        {"Lib Part 1", "line/1", {{"Docs/Read Me.pdf", shared}, {"part1.bin", RandomBytes(4000, 22)}}},
        {"Lib Add-on", "line/addon", {{"addon.bin", RandomBytes(5000, 23)}}},
        {"Lib Part 2", "line/2", {{"Docs/Read Me.pdf", shared}, {"part2.bin", RandomBytes(6000, 24)}}},
    };
    std::vector<fs::path> paths;
    for (const auto& t : tickets) {
        std::vector<DescriptorEntry> entries;
        for (const auto& [file, bytes] : t.files) {
            rig->PutFile(std::string(t.web) + "/" + file, bytes);
            entries.push_back({file, true, ZlibCrc(bytes)});
        }
        paths.push_back(dir / (std::string(t.ticket) + ".zarndownload"));
        WriteFileBytes(paths.back(), DescriptorXml(rig->HttpsUrl(t.web), "Lib", "", entries, t.ticket));
    }
    DownloadManager manager;
    Add(manager, paths[0]);
    const auto part1 = manager.FindPackage(paths[0].string());
    part1->TogglePause();
    const fs::path copy = dir / "copy" / paths[0].filename();
    WriteFileBytes(copy, ReadFileBytes(paths[0]));
    Add(manager, copy);
    EXPECT_EQ(manager.GetPackageCount(), 1u) << "the same ticket again";
    EXPECT_EQ(manager.TakeKeyToSelect().Str(), paths[0].string());
    Add(manager, paths[1]);
    Add(manager, paths[2]);
    ASSERT_EQ(manager.GetPackageCount(), 3u) << "every other ticket for the folder is listed";
    const auto addOn = manager.FindPackage(paths[1].string());
    const auto part2 = manager.FindPackage(paths[2].string());
    EXPECT_EQ(addOn->GetPackageWaitedFor().Str(), "");
    EXPECT_EQ(part2->GetPackageWaitedFor().Str(), "Lib Part 1");
    EXPECT_TRUE(TestShell().LogContains("Download request " + paths[2].string() + " waits for " + paths[0].string() +
                                        ": both fill files of the same names in " + (location / "Lib").string()));

    ASSERT_TRUE(TickUntil(manager, [&] {
        EXPECT_FALSE(part2->HasRunningJobs()) << "Part 2 started beside the unfinished Part 1";
        return addOn->IsComplete();
    }));
    manager.Update();
    EXPECT_FALSE(part2->HasRunningJobs());
    EXPECT_EQ(part2->GetSucceededCount(), 0u);

    part1->TogglePause();
    ASSERT_TRUE(TickUntil(manager, [&] { return part1->IsComplete() && part2->IsComplete(); }));
    manager.Update();
    EXPECT_EQ(part2->GetPackageWaitedFor().Str(), "");
    for (const auto& t : tickets)
        for (const auto& [file, bytes] : t.files)
            EXPECT_EQ(ReadFileBytes(location / "Lib" / file), bytes) << file;
    EXPECT_EQ(FilesBelow(location / "Lib"),
              (std::vector<std::string>{"Docs/Read Me.pdf", "addon.bin", "part1.bin", "part2.bin"}));
    EXPECT_TRUE(rig->WaitForRequest("/line/2/part2.bin", [](const AccessEntry& e) { return e.status == 200; }));
    for (const AccessEntry& entry : rig->AccessLog())
        EXPECT_NE(entry.uri, "/line/2/Docs%2FRead%20Me.pdf") << "Part 2 fetched the file Part 1 had put in place";
}

// A ticket waits for an earlier one that fills files of the same names into its folder. While that
// one has stopped with errors (its files failed for good), the waiting one is told that it waits for
// the user's Retry or Remove of it, not for it to finish; once the user removes it, the waiting one
// goes on and completes.
TEST_F(ManagerTest, ATicketWaitingForAStoppedOneGoesOnOnceTheUserRemovesIt)
{
    const std::string shared = RandomBytes(3000, 25);
    rig->PutFile("omega/Docs/shared.pdf", shared);
    const fs::path zetaTicket = dir / "Zeta.zarndownload";
    WriteFileBytes(zetaTicket,
                   DescriptorXml(rig->HttpsUrl("zeta-nowhere"), "Greek", "", {{"Docs/shared.pdf", false}}, "Zeta"));
    const fs::path omegaTicket = dir / "Omega.zarndownload";
    WriteFileBytes(omegaTicket,
                   DescriptorXml(rig->HttpsUrl("omega"), "Greek", "", {{"Docs/shared.pdf", false}}, "Omega"));
    DownloadManager manager;
    Add(manager, zetaTicket);
    Add(manager, omegaTicket);
    const auto zeta = manager.FindPackage(zetaTicket.string());
    const auto omega = manager.FindPackage(omegaTicket.string());
    ASSERT_TRUE(zeta && omega);
    EXPECT_EQ(omega->GetPackageWaitedFor().Str(), "Zeta");
    ASSERT_TRUE(TickUntil(manager, [&] { return zeta->IsFinished() && !zeta->HasRunningJobs(); }));
    manager.Update();
    EXPECT_EQ(zeta->GetFailedCount(), 1u);
    EXPECT_EQ(omega->GetPackageWaitedFor().Str(), "Zeta");
    EXPECT_TRUE(omega->IsPackageWaitedForStopped());
    EXPECT_FALSE(omega->HasRunningJobs());
    EXPECT_EQ(omega->GetSucceededCount(), 0u);

    zeta->Remove(false);
    ASSERT_TRUE(TickUntil(
        manager, [&] { return omega->IsComplete(); }, 20s))
        << "still waiting for " << omega->GetPackageWaitedFor().Str();
    EXPECT_EQ(omega->GetPackageWaitedFor().Str(), "");
    EXPECT_FALSE(omega->IsPackageWaitedForStopped());
    EXPECT_EQ(ReadFileBytes(location / "Greek" / "Docs" / "shared.pdf"), shared);
}

// A large package partly there: the free-space check asks for what is still to come in the folder
// it considers, not for the ticket's whole size. Sparse files stand for a file in place (6 GiB)
// that nothing says is the download's, which it fetches again, and one's partial download (3 GiB),
// which it resumes; the ticket says 10 GiB, so 7 GiB are still to come in the preferred location,
// and all 10 in another folder.
TEST_F(ManagerTest, DiskSpaceAsksOnlyForWhatIsStillToCome)
{
    const fs::path preferred = TestShell().DownloadLocationPath().Str();
    // The other tests find the preferred location as they left it: not there.
    struct RemovedAtTheEnd {
        fs::path folder;
        ~RemovedAtTheEnd() { fs::remove_all(folder); }
    } removedAtTheEnd{fs::exists(preferred) ? preferred / "Big" : preferred};
    const fs::path folder = preferred / "Big";
    const fs::path other = dir / "Other";
    fs::create_directories(other);
    const auto sparse = [](const fs::path& path, uint64_t size) {
        WriteFileBytes(path, "");
        fs::resize_file(path, size);
    };
    sparse(folder / "in-place.bin", 6 * kGiB);
    sparse(folder / "Sub" / "part.bin.partdownload.20240101000000", 3 * kGiB);
    const fs::path ticket =
        Ticket("Big.zarndownload", "big", {{"in-place.bin", false}, {"Sub/part.bin", false}, {"missing.bin", false}},
               "10737418240");
    uint64_t freeThere = 0;
    DownloadManager manager(
        [&](const SString& probed) { return probed.Str() == other.string() ? 5 * kGiB : freeThere; });
    const struct {
        const char* what;
        uint64_t free; // in the preferred location
        std::vector<bool> answers;
        std::vector<std::string> folders;
        bool accepted;
        std::vector<std::string> asked; // the figures of each question: to come, then free
    } cases[] = {
        {"more free than is to come", 7 * kGiB + kGiB / 2, {}, {}, true, {}},
        {"less free than is to come", kGiB / 2, {false}, {}, false, {"\n\n7.0GB\n\n", "\n\n0.5GB\n\n"}},
        {"another folder holds none of it",
         kGiB / 2,
         {true, false},
         {other.string()},
         false,
         {"\n\n7.0GB\n\n", "Please select", "\n\n10.0GB\n\n", "\n\n5.0GB\n\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestShell().ClearRecords();
        TestShell().ScriptAnswers(c.answers);
        TestShell().ScriptFolders(c.folders);
        freeThere = c.free;
        SString chosen;
        EXPECT_EQ(manager.CheckDiskSpaceForRange({ticket.string()}, chosen), c.accepted);
        EXPECT_EQ(chosen.Str(), c.accepted ? preferred.string() : "");
        std::string questions;
        for (const std::string& question : TestShell().Questions())
            questions += question + "|";
        size_t at = 0;
        for (const std::string& figure : c.asked) {
            at = questions.find(figure, at);
            ASSERT_NE(at, std::string::npos) << figure << " in " << questions;
        }
        EXPECT_EQ(c.asked.empty(), questions.empty()) << questions;
    }
}

// What the free-space question counts as held is what the download will keep without fetching it,
// by the rule the downloader itself follows: an older version under the ticket's CRCs, and files
// nothing says are the download's, are fetched again and so are still to come, as are files and
// partial files that others may write; the download's own partial file, and files whose CRCs
// match, are held, on a drive that keeps no modes too (NTFS, whose every entry anyone may write by
// the modes of its mounting), where they counted as to come. Reading a CRC is for a thread beside
// the window: unread, such a file counts as to come.
TEST_F(ManagerTest, TheSpaceQuestionCountsAsHeldOnlyWhatTheDownloadKeeps)
{
    constexpr int64_t kFile = 300000, kAll = 3 * kFile, kPartial = 100000;
    std::vector<std::string> v1, v2;
    for (uint32_t i = 0; i < 3; ++i) {
        v1.push_back(RandomBytes(kFile, 60 + i));
        v2.push_back(RandomBytes(kFile, 70 + i));
    }
    const auto place = [](const fs::path& folder, const std::vector<std::string>& files) {
        for (size_t i = 0; i < files.size(); ++i)
            WriteFileBytes(folder / ("f" + std::to_string(i) + ".bin"), files[i]);
    };
    const struct {
        const char* what;
        bool crcs;
        std::function<void(const fs::path&)> lay;
        int64_t toComeRead, toComeUnread;
        bool onNtfs = false; // the package folder is an NTFS drive mounted for everyone
    } rows[] = {
        {"an older version under the ticket's CRCs", true, [&](const fs::path& f) { place(f, v1); }, kAll, kAll},
        {"the files without CRCs, and no record", false, [&](const fs::path& f) { place(f, v2); }, kAll, kAll},
        {"the download's own partial file", false,
         [&](const fs::path& f) {
             WritePartialFile(f / "f0.bin.partdownload.20240101000000", v2[0].substr(0, kPartial));
         },
         kAll - kPartial, kAll - kPartial},
        {"matching CRCs", true, [&](const fs::path& f) { place(f, v2); }, 0, kAll},
        {"matching CRCs, in files anyone may write", true,
         [&](const fs::path& f) {
             place(f, v2);
             for (size_t i = 0; i < v2.size(); ++i)
                 fs::permissions(f / ("f" + std::to_string(i) + ".bin"), fs::perms::others_write,
                                 fs::perm_options::add);
         },
         kAll, kAll},
        {"a partial file anyone may write", false,
         [&](const fs::path& f) {
             const fs::path partial = f / "f0.bin.partdownload.20240101000000";
             WritePartialFile(partial, v2[0].substr(0, kPartial));
             fs::permissions(partial, fs::perms::others_write, fs::perm_options::add);
         },
         kAll, kAll},
        {"a folder that holds none of it", true, [](const fs::path&) {}, kAll, kAll},
        {"matching CRCs, on a drive that keeps no modes", true, [&](const fs::path& f) { place(f, v2); }, 0, kAll,
         true},
        {"the download's own partial file, on a drive that keeps no modes", false,
         [&](const fs::path& f) {
             WritePartialFile(f / "f0.bin.partdownload.20240101000000", v2[0].substr(0, kPartial));
         },
         kAll - kPartial, kAll - kPartial, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = "Rule" + std::to_string(&row - rows);
        std::vector<DescriptorEntry> entries;
        for (size_t i = 0; i < v2.size(); ++i)
            entries.push_back({"f" + std::to_string(i) + ".bin", row.crcs, ZlibCrc(v2[i])});
        const fs::path ticket = Ticket(name + ".zarndownload", "rule", entries, std::to_string(kAll).c_str());
        fs::create_directories(location / name);
        std::unique_ptr<ImageDrive> drive;
        if (row.onNtfs) {
            if (geteuid() != 0) {
                std::printf("skipped \"%s\": only the superuser may mount a drive\n", row.what);
                continue;
            }
            drive =
                std::make_unique<ImageDrive>(FileSystem::kNtfs, "umask=000", dir / (name + ".img"), location / name);
            ASSERT_EQ(drive->WhyNot(), "");
        }
        row.lay(location / name);
        EXPECT_EQ(
            DownloadManager::BytesToCome({ticket.string()}, location.string(), DownloadManager::CrcReading::kRead),
            row.toComeRead);
        EXPECT_EQ(DownloadManager::BytesToCome({ticket.string()}, location.string()), row.toComeUnread);
    }
}

// A package folder holds v1 of three 3 MiB files on a disk with about 1 MiB free, and the user opens
// the ticket of v2: its files fail the ticket's CRCs and would be fetched whole, so the user is asked
// for the room they need, where nothing was asked and the disk filled. Opened from the window, the
// files in place are read beside it: the question comes at a later tick. Once v2 is there (a
// repair), nothing is to come, nothing is asked, and the ticket is listed at a later tick.
TEST_F(ManagerTest, AnUpdateOnAFullerDiskIsAskedForTheFilesItFetchesAgain)
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "a tmpfs of the test's own cannot be mounted here: run as root to cover this case";
    const fs::path preferred = TestShell().DownloadLocationPath().Str();
    fs::create_directories(preferred);
    ASSERT_EQ(::mount("zp-test-full", preferred.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=10m,mode=0700"), 0)
        << std::strerror(errno);
    // The other tests find the preferred location as they left it: not there.
    struct Unmounted {
        fs::path folder;
        ~Unmounted()
        {
            ::umount2(folder.c_str(), MNT_DETACH);
            fs::remove_all(folder);
        }
    } unmounted{preferred};
    constexpr size_t kFile = 3 << 20;
    std::vector<std::string> v1, v2;
    std::vector<DescriptorEntry> entries;
    for (uint32_t i = 0; i < 3; ++i) {
        v1.push_back(RandomBytes(kFile, 80 + i));
        v2.push_back(RandomBytes(kFile, 90 + i));
        WriteFileBytes(preferred / "Update" / ("f" + std::to_string(i) + ".bin"), v1[i]);
        entries.push_back({"f" + std::to_string(i) + ".bin", true, ZlibCrc(v2[i])});
    }
    const fs::path ticket = Ticket("Update.zarndownload", "update", entries, std::to_string(3 * kFile).c_str());
    DownloadManager manager; // the disk's own free space
    SString chosen;
    TestShell().ClearRecords();
    EXPECT_FALSE(manager.CheckDiskSpaceForRange({ticket.string()}, chosen, DownloadManager::CrcReading::kRead));
    ASSERT_EQ(TestShell().Questions().size(), 1u);
    EXPECT_NE(TestShell().Questions()[0].find("require\n\n0.0GB"), std::string::npos) << TestShell().Questions()[0];

    TestShell().ClearRecords();
    manager.AddTicketsAfterSpaceCheck({ticket.string()});
    EXPECT_TRUE(TestShell().Questions().empty()) << "asked before the files in place were read";
    ASSERT_TRUE(TickUntil(manager, [&] { return !manager.HasSpaceChecksWaiting(); }));
    EXPECT_EQ(TestShell().Questions().size(), 1u);
    EXPECT_EQ(manager.GetPackageCount(), 0u) << "the user said No";
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(ReadFileBytes(preferred / "Update" / ("f" + std::to_string(i) + ".bin")) == v1[i]);

    for (uint32_t i = 0; i < 3; ++i)
        WriteFileBytes(preferred / "Update" / ("f" + std::to_string(i) + ".bin"), v2[i]);
    TestShell().ClearRecords();
    manager.AddTicketsAfterSpaceCheck({ticket.string()});
    EXPECT_EQ(manager.GetPackageCount(), 0u) << "listed before the files in place were read";
    ASSERT_TRUE(TickUntil(manager, [&] { return manager.GetPackageCount() == 1; }));
    EXPECT_TRUE(TestShell().Questions().empty());
    const auto package = manager.FindPackage(SString(ticket.string()));
    ASSERT_TRUE(TickUntil(manager, [&] { return package->IsComplete(); }));
}

// A ticket opened while the files already in place are read for its free-space question, the
// program quit before the question came: the ticket is not lost, where it vanished without a word.
// It is added where it was opened for, unasked, and kept for the next start as any listed download
// is; so are the bytes of a ticket the content server sent.
TEST_F(ManagerTest, ATicketWaitingForItsQuestionAtTheQuitIsKept)
{
    const std::string bytes = RandomBytes(200000, 41);
    rig->PutFile("waiting/w.bin", bytes);
    const fs::path preferred = TestShell().DownloadLocationPath().Str();
    WriteFileBytes(preferred / "Waiting" / "w.bin", bytes);
    // The other tests find the preferred location as they left it: not there.
    struct RemovedAtTheEnd {
        fs::path folder;
        ~RemovedAtTheEnd() { fs::remove_all(folder); }
    } removedAtTheEnd{preferred};
    const fs::path ticket = Ticket("Waiting.zarndownload", "waiting", {{"w.bin", true, ZlibCrc(bytes)}}, "200000");
    const std::string xml = ReadFileBytes(ticket);
    for (const bool file : {true, false}) {
        SCOPED_TRACE(file ? "a ticket file" : "a ticket's bytes from the content server");
        std::error_code ignored;
        fs::remove_all(TestShell().RunningDownloadsPath().Str(), ignored);
        TestShell().ClearRecords();
        {
            DownloadManager quitting;
            if (file)
                quitting.AddTicketsAfterSpaceCheck({ticket.string()});
            else
                quitting.AddDocumentAfterSpaceCheck(
                    VObjectRef<VFoundation::VData>(new VFoundation::VData(xml.data(), xml.size())), SString("Waiting"));
            ASSERT_TRUE(quitting.HasSpaceChecksWaiting());
        }
        DownloadManager restarted;
        restarted.RestorePendingDownloads();
        EXPECT_EQ(restarted.GetPackageCount(), 1u) << "the ticket was lost at the quit";
        EXPECT_TRUE(TestShell().Questions().empty());
    }
}

// The quit while a large file in place is being read for a ticket's question ends that reading at
// once, where it waited for the whole file to be read (a terabyte here, sparse: minutes).
TEST_F(ManagerTest, TheQuitEndsTheReadingOfALargeFileInPlace)
{
    const fs::path preferred = TestShell().DownloadLocationPath().Str();
    const fs::path large = preferred / "Large" / "large.bin";
    fs::create_directories(large.parent_path());
    struct RemovedAtTheEnd {
        fs::path folder;
        ~RemovedAtTheEnd() { fs::remove_all(folder); }
    } removedAtTheEnd{preferred};
    const int made = ::open(large.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    const bool sized = ::ftruncate(made, static_cast<off_t>(1024 * kGiB)) == 0;
    ::close(made);
    if (!sized)
        GTEST_SKIP() << "this file system holds no sparse file of a terabyte";
    const fs::path ticket = Ticket("Large.zarndownload", "large", {{"large.bin", true, 0x12345678}}, "1000");
    const RowDeadline deadline(30s);
    DownloadManager quitting;
    quitting.AddTicketsAfterSpaceCheck({ticket.string()});
    ASSERT_TRUE(quitting.HasSpaceChecksWaiting());
    // The reading has begun once a descriptor of the process stands for the file.
    const auto reading = [&] {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored))
            if (fs::read_symlink(entry.path(), ignored) == large)
                return true;
        return false;
    };
    while (!reading())
        std::this_thread::yield();
}

// The quit while a resume reads a large partial file back against its record (slowed here to a
// stick's pace: six seconds for the file) ends that read-back within a chunk, where it waited for
// the whole file; after the restart the file goes on from all the record vouches for, and the
// package completes.
TEST_F(ManagerTest, TheQuitEndsTheReadBackOfAPartialFile)
{
    constexpr size_t kChunk = VInternet::ResumeRecord::kChunkBytes;
    constexpr int kHeldChunks = 150;
    constexpr size_t kHeld = kHeldChunks * kChunk + 5000;
    constexpr time_t kServed = 1700000000;
    const std::string bytes = RandomBytes(kHeld + 200000, 48);
    rig->PutFile("readback/r.bin", bytes, kServed);
    // Served with its date and without an ETag (no HEAD held back): the partial file is named by
    // its date.
    const fs::path ticket = dir / "Readback.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->PyHttpsUrl("silent-head/0/readback"), "Readback", "",
                                         {{"r.bin", true, ZlibCrc(bytes)}}));
    std::tm local{};
    localtime_r(&kServed, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const fs::path dest = location / "Readback" / "r.bin";
    fs::create_directories(dest.parent_path());
    WritePartialFile(dest.string() + ".partdownload." + stamp, bytes.substr(0, kHeld));
    const RowDeadline deadline(90s);
    {
        const StickPacedReadBack slowed;
        std::chrono::steady_clock::time_point quitAt;
        {
            DownloadManager quitting;
            Add(quitting, ticket);
            ASSERT_TRUE(TickUntil(
                quitting, [&] { return slowed.Begun(); }, 20s))
                << "no read-back";
            quitAt = std::chrono::steady_clock::now();
        }
        // A chunk's time and the quit's own, with room for a busy machine: far below the six seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - quitAt, 2s) << "the quit waited for the read-back";
        EXPECT_LT(slowed.Chunks(), kHeldChunks);
    }
    DownloadManager restarted;
    restarted.RestorePendingDownloads();
    ASSERT_EQ(restarted.GetPackageKeys().size(), 1u) << "the package was lost at the quit";
    const auto package = restarted.FindPackage(restarted.GetPackageKeys().front());
    ASSERT_TRUE(TickUntil(
        restarted, [&] { return package->IsFinished(); }, 30s));
    EXPECT_TRUE(package->IsComplete());
    EXPECT_TRUE(ReadFileBytes(dest) == bytes);
    const std::string range = "bytes=" + std::to_string(kHeld) + "-";
    EXPECT_TRUE(rig->WaitForRequest(
        "/silent-head/0/readback/r.bin",
        [&](const AccessEntry& e) { return e.method == "GET" && e.status == 206 && e.range == range; }))
        << "no resume from all the record vouches for (" << range << ")";
}

// Slows each step of a write-out (a file's sync, a folder's) to a cheap stick's pace while in
// scope, and counts the steps begun.
class StickPacedWriteOut {
public:
    static constexpr auto kStep = 500ms;
    StickPacedWriteOut()
    {
        s_steps.store(0);
        DriveWriteOut::SetSyncCalls(&kPacedCalls);
    }
    ~StickPacedWriteOut() { DriveWriteOut::SetSyncCalls(nullptr); }
    StickPacedWriteOut(const StickPacedWriteOut&) = delete;
    StickPacedWriteOut& operator=(const StickPacedWriteOut&) = delete;
    int Steps() const { return s_steps.load(); }

private:
    template <int (*sync)(int)>
    static int Paced(int fd)
    {
        s_steps.fetch_add(1);
        std::this_thread::sleep_for(kStep);
        return sync(fd);
    }
    static constexpr DriveWriteOut::SyncCalls kPacedCalls = {&Paced<fdatasync>, &Paced<fsync>, &Paced<syncfs>};
    static inline std::atomic<int> s_steps{0};
};

// The quit while a package's files are written out to their drive (slowed to a stick's pace: four
// seconds for its four files and their folders) ends within a step, where it waited for the whole
// write-out, and records nothing complete: no history line, and the package's record stays; nor
// is the stop taken for a drive that failed. The next start completes the package from the files
// on the drive: each file with a CRC found whole by it and fetched no more; of those without, the
// arrivals the record vouches for, the others fetched again.
TEST_F(ManagerTest, TheQuitEndsTheWriteOutOfAPackage)
{
    constexpr int kSteps = 14; // each file, its two folders, the package folder and the location
    const std::vector<std::string> names = {"a/x/1.bin", "b/x/2.bin", "c/x/3.bin", "d/x/4.bin"};
    const struct {
        const char* what;
        const char* web;
        bool crcs;
    } cases[] = {
        {"files with CRCs", "quitwriteout-crc", true},
        {"files without CRCs", "quitwriteout-bare", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> bytes;
        std::vector<DescriptorEntry> entries;
        for (size_t i = 0; i < names.size(); ++i) {
            bytes.push_back(RandomBytes(20000 + i, 60 + static_cast<int>(i)));
            rig->PutFile(c.web + ("/" + names[i]), bytes[i]);
            entries.push_back({names[i], c.crcs, c.crcs ? ZlibCrc(bytes[i]) : 0});
        }
        const fs::path ticket = Ticket(std::string(c.web) + ".zarndownload", c.web, entries);
        const fs::path package = location / c.web;
        // Asked for with the folders' slashes encoded, as the servers log it.
        const auto served = [&](std::string name) {
            for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at))
                name.replace(at, 1, "%2F");
            return "/" + std::string(c.web) + "/" + name;
        };
        const auto gets = [&] {
            size_t count = 0;
            for (const std::string& name : names)
                for (const AccessEntry& e : rig->RequestsFor(served(name)))
                    count += e.method == "GET" ? 1 : 0;
            return count;
        };
        const size_t historyLines = ReadLines(dir / "history.log").size();
        const RowDeadline deadline(90s);
        size_t getsBeforeTheQuit = 0;
        {
            const StickPacedWriteOut slowed;
            std::chrono::steady_clock::time_point quitAt;
            {
                DownloadManager quitting;
                Add(quitting, ticket);
                const auto added = quitting.FindPackage(quitting.GetPackageKeys().front());
                ASSERT_TRUE(TickUntil(
                    quitting, [&] { return added->IsWritingOut() && slowed.Steps() > 0; }, 30s))
                    << "no write-out";
                for (const std::string& name : names)
                    ASSERT_TRUE(
                        rig->WaitForRequest(served(name), [](const AccessEntry& e) { return e.method == "GET"; }));
                getsBeforeTheQuit = gets();
                quitAt = std::chrono::steady_clock::now();
            }
            // A step's time and the quit's own, with room for a busy machine: far below the four
            // seconds.
            EXPECT_LT(std::chrono::steady_clock::now() - quitAt, 2s) << "the quit waited for the write-out";
            EXPECT_LT(slowed.Steps(), kSteps);
        }
        EXPECT_EQ(ReadLines(dir / "history.log").size(), historyLines) << "recorded complete at the quit";
        EXPECT_FALSE(TestShell().LogContains("Download " + ticket.string() + " not recorded complete"))
            << "the quit taken for a drive that failed";

        DownloadManager restarted;
        restarted.RestorePendingDownloads();
        ASSERT_EQ(restarted.GetPackageKeys().size(), 1u) << "its record did not stay";
        const auto restored = restarted.FindPackage(restarted.GetPackageKeys().front());
        ASSERT_TRUE(TickUntil(
            restarted, [&] { return restored->IsFinished(); }, 30s));
        EXPECT_TRUE(restored->IsComplete());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(ReadFileBytes(package / names[i]) == bytes[i]) << names[i];
        EXPECT_EQ(ReadLines(dir / "history.log").size(), historyLines + 1);
        if (c.crcs) {
            EXPECT_EQ(gets(), getsBeforeTheQuit) << "a file on the drive was fetched again";
        }
    }
}

// A partial file left without a record (by an earlier version) is taken up from its length where
// a CRC checks the file at its end, and the application's log says so, where the line went
// nowhere and a user had nothing to tell why a download went on or started over.
TEST_F(ManagerTest, TheLogSaysWhenAPartialFileWithoutARecordIsTakenUp)
{
    constexpr size_t kHeld = 3 * VInternet::ResumeRecord::kChunkBytes + 7000;
    constexpr time_t kServed = 1700000000;
    const std::string bytes = RandomBytes(kHeld + 100000, 49);
    rig->PutFile("unrecorded/u.bin", bytes, kServed);
    // Served with its date and without an ETag: the partial file is named by its date.
    const fs::path ticket = dir / "Unrecorded.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->PyHttpsUrl("silent-head/0/unrecorded"), "Unrecorded", "",
                                         {{"u.bin", true, ZlibCrc(bytes)}}));
    std::tm local{};
    localtime_r(&kServed, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const fs::path dest = location / "Unrecorded" / "u.bin";
    const std::string partial = dest.string() + ".partdownload." + stamp;
    fs::create_directories(dest.parent_path());
    WriteFileBytes(partial, bytes.substr(0, kHeld));
    const RowDeadline deadline(60s);
    DownloadManager manager;
    Add(manager, ticket);
    const auto package = manager.FindPackage(manager.GetPackageKeys().front());
    ASSERT_TRUE(TickUntil(
        manager, [&] { return package->IsFinished(); }, 30s));
    EXPECT_TRUE(package->IsComplete());
    EXPECT_TRUE(ReadFileBytes(dest) == bytes);
    EXPECT_TRUE(TestShell().LogContains("The partial file has no record; its " + std::to_string(kHeld) +
                                        " bytes are taken up, and the CRC checks the file at its end --> " + partial))
        << testing::PrintToString(TestShell().LogLines());
    // Only lines that tell why: one a file for every file that arrived would crowd them out.
    EXPECT_FALSE(TestShell().LogContains("Downloaded file and wrote to --> " + dest.string()))
        << testing::PrintToString(TestShell().LogLines());
}

// A disk that refuses a package's files (full, read-only, a drive pulled while still mounted, its
// device gone) is named, in one message box for the package however many files and attempts fail,
// and in its failed-files report; what arrived stays, and a retry once the disk takes files again
// completes the package.
TEST_F(ManagerTest, ADiskThatRefusesFilesIsNamedOnceForThePackage)
{
    using Fault = VInternet::FileDownloader::DiskFault;
    rig->PutFile("refused/one.bin", RandomBytes(30000, 5));
    rig->PutFile("refused/two.bin", RandomBytes(30000, 6));
    const std::string gone = "The drive cannot be written: it has gone or failed (it holds ";
    const struct {
        const char* name;
        Fault point;
        int error;
        std::string before; // the package folder
        std::string cause;  // after it
    } cases[] = {
        {"Full.zarndownload", Fault::kWrite, ENOSPC, "The disk holding ", " is full"},
        {"ReadOnly.zarndownload", Fault::kOpen, EROFS, "", " cannot be written: read-only"},
        {"Pulled.zarndownload", Fault::kWrite, EIO, gone, ")"},
        {"Gone.zarndownload", Fault::kOpen, ENXIO, gone, ")"},
        {"NoDevice.zarndownload", Fault::kWrite, ENODEV, gone, ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestShell().ClearRecords();
        const fs::path ticket = Ticket(c.name, "refused", {{"one.bin", false}, {"two.bin", false}});
        const fs::path folder = location / fs::path(c.name).stem();
        const std::string problem = c.before + folder.string() + c.cause;
        DownloadManager manager;
        VInternet::FileDownloader::InjectDiskFault(c.point, c.error);
        Add(manager, ticket);
        const auto package = manager.FindPackage(ticket.string());
        const bool failed = TickUntil(manager, [&] { return package->IsFinished() && !package->HasRunningJobs(); });
        VInternet::FileDownloader::InjectDiskFault(Fault::kNone, 0);
        ASSERT_TRUE(failed);
        manager.Update();

        EXPECT_EQ(package->GetFailedCount(), 2u);
        EXPECT_EQ(package->GetDiskProblem().Str(), problem);
        const auto messages = TestShell().Messages();
        ASSERT_EQ(messages.size(), 1u) << "one box for the package, not one per file or attempt";
        EXPECT_EQ(messages[0].text.rfind(problem + ".", 0), 0u) << messages[0].text;
        EXPECT_NE(package->GetFailedFilesReport().Str().find(problem), std::string::npos)
            << package->GetFailedFilesReport().Str();

        package->Retry();
        ASSERT_TRUE(TickUntil(manager, [&] { return package->IsComplete(); }));
        EXPECT_EQ(package->GetDiskProblem().Str(), "");
        EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"one.bin", "two.bin"}));
        EXPECT_EQ(TestShell().Messages().size(), 1u);
    }
}

// The record disks of the next row: each write's sync stands still until the row lets it go.
struct HeldRecordSyncs {
    static inline std::mutex lock;
    static inline std::condition_variable released;
    static inline bool holding = false;
    static inline std::atomic<int> syncs{0};

    static int Open(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
    static int Sync(int fd)
    {
        ++syncs;
        std::unique_lock<std::mutex> hold(lock);
        released.wait(hold, [] { return !holding; });
        return fsync(fd);
    }
    static void Hold(bool on)
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            holding = on;
        }
        released.notify_all();
    }
};

// Files of a package without CRCs reach its record while they arrive, before any save point (a
// quit, a completion, a disk problem), within the writer's interval: the record is written off the
// tick's thread, which goes on while the record's disk stands still, and once for all the files
// that arrived within the interval, not once for each.
TEST_F(ManagerTest, ArrivalsReachTheRecordWithinSecondsWithoutTheTickWaitingForTheDisk)
{
    constexpr int kFiles = 40;
    std::vector<DescriptorEntry> entries;
    std::map<std::string, size_t> served;
    for (int i = 1; i <= kFiles; ++i) {
        const std::string name = "keeping-" + std::to_string(i) + ".bin";
        served[name] = 1000 + static_cast<size_t>(i);
        rig->PutFile(name, RandomBytes(served[name], static_cast<uint32_t>(i)));
        entries.push_back({name, false});
    }
    entries.push_back({"stall-9000", false}); // held by the server: the package stays unfinished
    const fs::path ticket = dir / "Keeping.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->PyHttpsUrl("held"), "Keeping", "", entries));
    const fs::path record =
        fs::path(TestShell().RunningDownloadsPath().Str()) / ("Keeping.zarndownload" + std::string(".location"));
    const auto recorded = [&] {
        std::map<std::string, size_t> arrived;
        for (const std::string& line : ReadLines(record))
            if (line.rfind("arrived\t", 0) == 0) {
                const size_t tab = line.find('\t', 8);
                arrived[line.substr(tab + 1)] = std::stoul(line.substr(8, tab - 8));
            }
        return arrived;
    };

    DownloadManager manager;
    Add(manager, ticket);
    const auto package = manager.FindPackage(ticket.string());
    ASSERT_TRUE(package);
    ASSERT_TRUE(recorded().empty());
    static const DiskWriteCalls held = {HeldRecordSyncs::Open, write, HeldRecordSyncs::Sync, close};
    HeldRecordSyncs::syncs = 0;
    HeldRecordSyncs::Hold(true);
    UnfinishedDownloads::SetWriteCalls(&held);
    struct Restore {
        ~Restore()
        {
            HeldRecordSyncs::Hold(false);
            UnfinishedDownloads::SetWriteCalls(nullptr);
        }
    } restore;
    {
        // A tick that waited for the record's disk would never come back.
        const RowDeadline deadline(90s);
        ASSERT_TRUE(TickUntil(manager, [&] { return package->GetSucceededCount() == kFiles; }));
        ASSERT_TRUE(TickUntil(
            manager, [&] { return HeldRecordSyncs::syncs > 0; }, 20s))
            << "no record was written as files arrived";
        for (int tick = 0; tick < 20; ++tick)
            manager.Update();
    }
    HeldRecordSyncs::Hold(false);
    EXPECT_TRUE(TickUntil(
        manager, [&] { return recorded().size() == kFiles; }, 20s))
        << ReadFileBytes(record);
    EXPECT_EQ(recorded(), served);
    EXPECT_LE(HeldRecordSyncs::syncs, 2) << "once for the files that arrived within an interval, not once for each";
    EXPECT_FALSE(package->IsFinished());
}

// The footer's summary averages over the keys asked for: a key without a package counts as 0,
// a package without files as complete.
TEST_F(ManagerTest, ProgressSummaryAveragesOverTheKeysAskedFor)
{
    rig->PutFile("summary/a.bin", RandomBytes(5000, 5));
    const fs::path half = Ticket("Half.zarndownload", "summary", {{"a.bin", false}, {"missing.bin", false}});
    const fs::path empty = Ticket("Empty.zarndownload", "summary", {});
    DownloadManager manager;
    Add(manager, half);
    Add(manager, empty);
    const auto package = manager.FindPackage(half.string());
    ASSERT_TRUE(TickUntil(manager, [&] { return package->IsFinished() && !package->HasRunningJobs(); }));
    ASSERT_EQ(package->GetSucceededCount(), 1u);

    float percent = -1;
    uint64_t bytes = 0;
    int64_t total = 0;
    bool indeterminate = true;
    manager.GetProgressSummary({half.string(), "no such package"}, percent, bytes, total, indeterminate);
    EXPECT_FLOAT_EQ(percent, 0.25f);
    EXPECT_EQ(bytes, 5000u);
    EXPECT_EQ(total, -1) << "the size is unknown";
    EXPECT_FALSE(indeterminate);

    manager.GetProgressSummary({empty.string()}, percent, bytes, total, indeterminate);
    EXPECT_FALSE(std::isnan(percent));
    EXPECT_FLOAT_EQ(percent, 1.0f);
    manager.GetProgressSummary({}, percent, bytes, total, indeterminate);
    EXPECT_FLOAT_EQ(percent, 0.0f);
}

// More than the volume holds: the exact question, and No refuses.
TEST_F(ManagerTest, DiskSpaceQuestionWithTheVolumesRealFreeSpace)
{
    const fs::path ticket = Ticket("Huge.zarndownload", "huge", {}, "1152921504606846976"); // 2^60 bytes
    DownloadManager manager;
    TestShell().ScriptAnswers({false});
    SString chosen;
    EXPECT_FALSE(manager.CheckDiskSpaceForRange({ticket.string(), (dir / "missing.zarndownload").string()}, chosen));
    EXPECT_TRUE(chosen.IsEmpty());

    // The preferred location does not exist yet: the space is that of its nearest existing folder.
    const SString preferred = TestShell().DownloadLocationPath();
    VFoundation::VDiskInfo info;
    ASSERT_TRUE(VFoundation::GetDiskInfo(VFoundation::VString((TestHome() / "Downloads").string().c_str()), info));
    const auto questions = TestShell().Questions();
    ASSERT_EQ(questions.size(), 1u);
    const std::string head = "You have selected to start 2 download ticket(s). These ticket(s) require\n\n"
                             "1073741824.0GB\n\nof disk space, but you only have\n\n";
    const std::string tail = "GB\n\nof space available in the download location specified\n\n" + preferred.Str() +
                             "\n\nIf you wish to continue to download, you will need to specify a new download "
                             "location on your system.\nDo you wish to change your download location?\n(Click "
                             "'No' to cancel the process)";
    const std::string& text = questions[0];
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    ASSERT_GE(text.size(), head.size() + tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const double freeGb = std::stod(text.substr(head.size(), text.size() - head.size() - tail.size()));
    EXPECT_NEAR(freeGb, static_cast<double>(info.m_freeBytes) / kGiB, 0.5);
}

// With a free-space reader standing in for volumes: Yes leads to the chooser, whose folder is
// checked in turn and taken; a location other than the preferred one may become the default.
TEST_F(ManagerTest, DiskSpaceTakesTheChosenFolderAndMayMakeItTheDefault)
{
    const std::string preferred = TestShell().DownloadLocationPath().Str();
    const std::string roomy = (dir / "Roomy").string();
    fs::create_directories(roomy);
    std::vector<std::string> probed;
    DownloadManager manager([&](const SString& folder) {
        probed.push_back(folder.Str());
        return folder.Str() == roomy ? 10 * kGiB : 1 * kGiB;
    });

    TestShell().ScriptAnswers({true, true});
    TestShell().ScriptFolders({roomy});
    SString chosen;
    ASSERT_TRUE(manager.CheckDiskSpace(2, static_cast<int64_t>(5 * kGiB), chosen));
    EXPECT_EQ(chosen.Str(), roomy);
    const auto questions = TestShell().Questions();
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_NE(questions[0].find("start 2 download ticket(s)"), std::string::npos);
    EXPECT_NE(questions[0].find("\n\n5.0GB\n\n"), std::string::npos);
    EXPECT_NE(questions[0].find("\n\n1.0GB\n\n"), std::string::npos);
    EXPECT_EQ(questions[1], "Please select a new download location|Download location|" + preferred);
    EXPECT_EQ(questions[2], "You have specified a path that is different from the one specified in your "
                            "preferences. Do you wish to make this your new default location?");
    EXPECT_EQ(TestShell().StoredDownloadLocation(), roomy);
    // The preferred location does not exist: its nearest existing folder was probed.
    ASSERT_FALSE(probed.empty());
    EXPECT_EQ(probed.front(), (TestHome() / "Downloads").string());

    const struct {
        const char* what;
        int64_t bytes;
        std::vector<bool> answers;
        std::vector<std::string> folders;
        bool accepted;
        size_t questions;
    } cases[] = {
        {"exactly the free space", static_cast<int64_t>(kGiB), {}, {}, true, 0},
        {"a negative size needs nothing", -5, {}, {}, true, 0},
        {"No to the question", static_cast<int64_t>(2 * kGiB), {false}, {}, false, 1},
        {"chooser cancelled", static_cast<int64_t>(2 * kGiB), {true}, {}, false, 2},
        // A chosen text without any "/" cannot be walked up; it is probed as it is.
        {"relative folder, then No", static_cast<int64_t>(2 * kGiB), {true, false}, {"nowhere-folder"}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestShell().ClearRecords();
        TestShell().ScriptAnswers(c.answers);
        TestShell().ScriptFolders(c.folders);
        SString location;
        EXPECT_EQ(manager.CheckDiskSpace(1, c.bytes, location), c.accepted);
        EXPECT_EQ(location.Str(), c.accepted ? preferred : "");
        EXPECT_EQ(TestShell().Questions().size(), c.questions);
    }
}

// A folder chosen when the disk is short meets the rule of every download location: one that
// cannot hold downloads is refused with the reason, even with room to spare, and the question
// comes again.
TEST_F(ManagerTest, DiskSpaceRefusesAChosenFolderThatCannotHoldDownloads)
{
    const std::string preferred = TestShell().DownloadLocationPath().Str();
    // The preferred location and the folders above it are short; every other folder has room.
    DownloadManager manager(
        [&](const SString& folder) { return preferred.rfind(folder.Str(), 0) == 0 ? 1 * kGiB : 10 * kGiB; });
    for (const ZpTest::UnusableFolderCase& c : ZpTest::UnusableFolderCases()) {
        SCOPED_TRACE(c.what);
        TestShell().ClearRecords();
        TestShell().ScriptAnswers({true, false});
        TestShell().ScriptFolders({c.folder});
        SString location;
        EXPECT_FALSE(manager.CheckDiskSpace(1, static_cast<int64_t>(2 * kGiB), location));
        EXPECT_TRUE(location.IsEmpty());
        const auto messages = TestShell().Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "This folder cannot hold your downloads");
        EXPECT_EQ(messages[0].text, c.reason + " Please choose another download location.");
        const auto questions = TestShell().Questions();
        ASSERT_EQ(questions.size(), 3u) << "the question, the chooser, the question again";
        EXPECT_NE(questions[2].find("\n\n" + preferred + "\n\n"), std::string::npos) << questions[2];
        EXPECT_EQ(TestShell().StoredDownloadLocation(), "");
    }
}

} // namespace
