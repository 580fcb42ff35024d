// The content downloader against the loopback nginx: descriptors fetched by catalogue name on a
// connection server, handed to the manager on the tick, failures reported in one box per tick.

#include "app/downloads/ContentDownloader.h"
#include "app/downloads/DownloadManager.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <thread>

namespace {

using namespace ZpTest;
using VFoundation::SString;
using VFoundation::VJobServer;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ContentTest : public RigTest {
protected:
    static void SetUpTestSuite()
    {
        RigTest::SetUpTestSuite();
        VFoundation::SetApplicationIdentifier(kApplicationDomain);
    }
    void SetUp() override
    {
        RigTest::SetUp();
        const std::string base = rig->HttpsUrl("content");
        TestShell().SetContentServerUrl(base);
        connection->Start();
    }
    // The connection server stops before the downloader goes: its jobs report to it.
    void TearDown() override { connection->StopThreads(); }

    // Waits until the connection server has finished every fetch, then runs one tick.
    void FetchAndTick()
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (connection->GetJobCount() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(connection->GetJobCount(), 0);
        downloader.OnTimer();
    }
    std::string Descriptor(const char* downloadSize = nullptr)
    {
        return DescriptorXml(rig->HttpsUrl("content/files"), "Core", "", {{"core.bin", false}}, "Core Library",
                             downloadSize);
    }

    VObjectRef<VJobServer> connection{new VJobServer("ConnectionServer", 10, 1)};
    DownloadManager manager;
    ContentDownloader downloader{{[this] { return &manager; }, [this] { return connection.Get(); }}};
};

// Each part of the catalogue's relative URL is percent-encoded and "/" kept, so a name with
// spaces reaches the server as it always has; the package is named by the last part.
TEST_F(ContentTest, DescriptorFetchedByNameBecomesAPackage)
{
    rig->PutFile("content/Product A/Core Library.zarndownload", Descriptor());
    downloader.StartDownload("Product A/Core Library.zarndownload");
    FetchAndTick();
    EXPECT_TRUE(rig->WaitForRequest("/content/Product%20A/Core%20Library.zarndownload",
                                    [](const AccessEntry& e) { return e.status == 200; }));
    ASSERT_EQ(manager.GetPackageKeys(), std::vector<std::string>{"Core Library"});
    const auto package = manager.FindPackage("Core Library");
    EXPECT_EQ(package->GetPackageName().Str(), "Core Library");
    EXPECT_EQ(package->GetDescription().Str(), "Core Library");
    EXPECT_EQ(package->GetFileCount(), 1);
    EXPECT_TRUE(TestShell().Messages().empty());

    // The same name again is refused by the manager.
    downloader.StartDownload("Product A/Core Library.zarndownload");
    FetchAndTick();
    EXPECT_EQ(manager.GetPackageCount(), 1u);
    EXPECT_TRUE(
        TestShell().LogContains("Ignoring download request for Core Library because it already exists on the list."));
}

// A fetched ticket whose file already lies in the download location with its CRC: the file is read
// beside the window before the free-space question, so the package is added at a later tick, and
// needs nothing fetched (no room asked for though the disk had none for the whole of it).
TEST_F(ContentTest, AFetchedTicketWhoseFilesAreInPlaceIsAddedOnceTheyAreRead)
{
    const std::string core = RandomBytes(200000, 51);
    rig->PutFile("content/files/core.bin", core);
    rig->PutFile("content/Product B/Core Set.zarndownload",
                 DescriptorXml(rig->HttpsUrl("content/files"), "Core Set", "", {{"core.bin", true, ZlibCrc(core)}},
                               "Core Set", "200000"));
    const fs::path folder = fs::path(TestShell().DownloadLocationPath().Str()) / "Core Set";
    WriteFileBytes(folder / "core.bin", core);
    struct RemovedAtTheEnd {
        fs::path folder;
        ~RemovedAtTheEnd() { fs::remove_all(folder); }
    } removedAtTheEnd{folder};
    DownloadManager full([](const SString&) { return uint64_t{0}; });
    ContentDownloader fetcher{{[&] { return &full; }, [this] { return connection.Get(); }}};
    fetcher.StartDownload("Product B/Core Set.zarndownload");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (connection->GetJobCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    fetcher.OnTimer();
    EXPECT_EQ(full.GetPackageCount(), 0u) << "added before the file in place was read";
    ASSERT_TRUE(TickUntil(full, [&] { return full.GetPackageCount() == 1; }));
    EXPECT_TRUE(TestShell().Questions().empty());
    const auto package = full.FindPackage("Core Set");
    ASSERT_TRUE(TickUntil(full, [&] { return package->IsComplete(); }));
    EXPECT_EQ(rig->RequestsFor("/content/files/core.bin").size(), 0u);
}

// Each failed fetch is named with its cause, in the box and in a log line with its address.
TEST_F(ContentTest, FailuresOfOneTickShareOneBox)
{
    downloader.StartDownload("Missing/First One.zarndownload");
    downloader.StartDownload("Missing/Second.zarndownload");
    FetchAndTick();
    const auto messages = TestShell().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Download Error");
    EXPECT_EQ(messages[0].text, "The following products failed to start downloading: "
                                "\nFirst One (The requested URL returned error: 404)"
                                "\nSecond (The requested URL returned error: 404)");
    for (const char* path : {"Missing/First%20One.zarndownload", "Missing/Second.zarndownload"})
        EXPECT_TRUE(TestShell().LogContains("Could not fetch the download ticket " + rig->HttpsUrl("content/") + path +
                                            ": The requested URL returned error: 404"))
            << path;
    EXPECT_EQ(manager.GetPackageCount(), 0u);
    downloader.OnTimer();
    EXPECT_EQ(TestShell().Messages().size(), 1u) << "nothing left to report";
}

TEST_F(ContentTest, NoRoomAndNoNewLocationDropsTheDescriptor)
{
    rig->PutFile("content/Huge.zarndownload", Descriptor("1152921504606846976"));
    downloader.StartDownload("Huge.zarndownload");
    FetchAndTick();
    ASSERT_EQ(TestShell().Questions().size(), 1u);
    EXPECT_NE(TestShell().Questions()[0].find("You have selected to start 1 download ticket(s)"), std::string::npos);
    EXPECT_EQ(manager.GetPackageCount(), 0u);
}

// 512 finished fetches wait at most; one more is dropped with a log line, not silently.
TEST_F(ContentTest, AFullRingLogsTheDroppedFetch)
{
    std::vector<VObjectRef<VInternet::DataDownloadJob>> jobs;
    for (uint64_t i = 0; i <= ContentDownloader::kRingSlots; ++i) {
        jobs.emplace_back(new VInternet::DataDownloadJob(&downloader));
        jobs.back()->SetURL(("https://example.test/Name" + std::to_string(i) + ".zarndownload").c_str());
        downloader.JobFailed(nullptr, jobs.back().Get());
    }
    EXPECT_TRUE(TestShell().LogContains("dropped https://example.test/Name512.zarndownload"));
    EXPECT_FALSE(TestShell().LogContains("Name511.zarndownload"));
    downloader.OnTimer();
    const auto messages = TestShell().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("\nName511 (the request was not made)"), std::string::npos);
    EXPECT_EQ(messages[0].text.find("\nName512"), std::string::npos);
    for (const auto& job : jobs)
        EXPECT_EQ(job->GetReferenceCount(), 1) << "the ring let go of every job";
}

TEST(ContentDownloaderNames, AddressAndPackageName)
{
    const struct {
        const char* relative;
        const char* url;
        const char* name;
    } cases[] = {
        {"Product A/Core Library.zarndownload", "https://c.test/Product%20A/Core%20Library.zarndownload",
         "Core Library"},
        {"a/b?c#d%.zarndownload", "https://c.test/a/b%3Fc%23d%25.zarndownload", "b?c#d%"},
        {"caf\xC3\xA9.zarndownload", "https://c.test/caf%C3%A9.zarndownload", "caf\xC3\xA9"},
        {"folder/", "https://c.test/folder/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const SString url = ContentDownloader::CatalogueUrl("https://c.test", c.relative);
        EXPECT_EQ(url.Str(), c.url);
        EXPECT_EQ(ContentDownloader::PackageNameOf(url).Str(), c.name);
    }
}

} // namespace
