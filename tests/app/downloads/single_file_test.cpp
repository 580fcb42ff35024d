// Single-file packages against the loopback nginx: names, keys and texts worked out from the URL,
// the download and its history line, an empty file, a file already in place, removal with the
// data, a retry after the drive went, and what is refused.

#include "app/downloads/DownloadFileAggregate.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace ZpTest;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The row about a drive that goes mounts it in a mount namespace of the program's own, entered
// before any package looks at the mount table or makes a worker thread.
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

class SingleFileTest : public RigTest {
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        dir = MakeScratchDir("single");
        location = dir / "Downloads";
        fs::create_directories(location);
        history = dir / "history.log";
        TestShell().SetHistoryLogPath(history);
    }
    VObjectRef<DownloadFileAggregate> Make(const std::string& url, const std::string& name = "")
    {
        return VObjectRef<DownloadFileAggregate>(new DownloadFileAggregate(url, location.string(), name));
    }
    static std::string DataText(DownloadAggregate& package)
    {
        auto data = package.GetDescriptorData();
        return std::string(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
    }
    fs::path dir, location, history;
};

TEST_F(SingleFileTest, FileNamedByTheUrlDownloadsAndWritesItsHistoryLine)
{
    const std::string bytes = RandomBytes(70000, 40);
    rig->PutFile("single/Setup Guide.pdf", bytes);
    const std::string url = rig->HttpsUrl("single/Setup Guide.pdf");
    auto package = Make(url);
    ASSERT_FALSE(package->LoadFailed());
    const fs::path destination = location / "Setup Guide.pdf";
    EXPECT_EQ(package->GetKey(), url);
    EXPECT_EQ(package->GetDescription(), "Downloading Setup Guide.pdf");
    EXPECT_EQ(package->GetPackageName(), "Setup Guide");
    EXPECT_EQ(package->GetPackageFolder(), location.string());
    EXPECT_EQ(package->GetInstallerPath(), destination.string());
    EXPECT_EQ(DataText(*package), url + "\t" + location.string() + "\t\n");
    EXPECT_EQ(package->GetFileCount(), 1);
    EXPECT_EQ(package->GetDownloadSize(), -1);
    EXPECT_FALSE(package->IsCheckingExistingFiles());

    PackageDriver driver(4);
    ASSERT_TRUE(driver.RunToEnd(*package));
    ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    EXPECT_EQ(ReadFileBytes(destination), bytes);
    EXPECT_EQ(package->GetDownloadSize(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(package->GetBytesDownloaded(), bytes.size());
    // The line says it records a single file.
    EXPECT_EQ(ReadLines(history), std::vector<std::string>{"Downloading Setup Guide.pdf," + location.string() + "," +
                                                           destination.string() + ","});
}

// A file is named by the last segment of its URL's path, percent-decoded, as a browser names it;
// a query (a CDN's signature, however long) or a "/" within it are no part of the name. The
// package name is that name without its extension. The whole URL stays the request and the key.
TEST_F(SingleFileTest, TheFileIsNamedByTheUrlsPathAlone)
{
    const std::string bytes = RandomBytes(5000, 41);
    rig->PutFile("signed/small.bin", bytes);
    rig->PutFile("signed/versionDownload.php", bytes);
    rig->PutFile("signed/Setup Guide #1.pdf", bytes);
    const std::string signedPrefix =
        rig->HttpsUrl("signed/small.bin") + "?Expires=1700000000&Key-Pair-Id=K2JCJMDEHXQW5F&Signature=";
    std::string longSigned = signedPrefix;
    while (longSigned.size() < 460)
        longSigned += "Xq7~Zk-_"[longSigned.size() % 8];
    const struct {
        const char* what;
        std::string url;
        const char* fileName;
        const char* packageName;
    } cases[] = {
        {"a short signed link", signedPrefix + "q8Zk~x-Ab_", "small.bin", "small"},
        {"a signed link of 460 bytes", longSigned, "small.bin", "small"},
        {"a query holding a slash", rig->HttpsUrl("signed/small.bin?next=/packs/other.zip"), "small.bin", "small"},
        {"a query after a script's name", rig->HttpsUrl("signed/versionDownload.php?sku=1&v=2"), "versionDownload.php",
         "versionDownload"},
        {"an escaped name", rig->HttpsUrl("signed/Setup%20Guide%20%231.pdf"), "Setup Guide #1.pdf", "Setup Guide #1"},
    };
    ASSERT_EQ(cases[1].url.size(), 460u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        location = dir / ("Downloads " + std::to_string(&c - cases));
        fs::create_directories(location);
        auto package = Make(c.url);
        ASSERT_FALSE(package->LoadFailed());
        EXPECT_EQ(package->GetKey().Str(), c.url);
        EXPECT_EQ(package->GetPackageName().Str(), c.packageName);
        EXPECT_EQ(package->GetInstallerPath().Str(), (location / c.fileName).string());
        EXPECT_EQ(package->GetDescription().Str(), std::string("Downloading ") + c.fileName);
        PackageDriver driver(4);
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        EXPECT_TRUE(ReadFileBytes(location / c.fileName) == bytes);
        EXPECT_EQ(FilesBelow(location), std::vector<std::string>{c.fileName});
        const std::string asked = c.url.substr(c.url.find('/', std::strlen("https://")));
        EXPECT_TRUE(rig->WaitForRequest(asked.substr(0, asked.find('?')),
                                        [&](const AccessEntry& e) { return e.method == "GET" && e.uri == asked; }))
            << "not asked for as " << asked;
    }
}

// A file of the download's name already in the location (an older version, or any other bytes)
// is not taken for the download: nothing of the download's own says it arrived for it. It stays
// whole while the download fails and through the user's retry, and once the served file arrives
// it is kept beside it, which the application log says once, naming both.
TEST_F(SingleFileTest, AFileAlreadyInTheLocationIsKeptBesideTheDownload)
{
    WriteFileBytes(location / "small.bin", "the user's older small.bin");
    const std::string url = rig->HttpsUrl("single/in-place/small.bin");
    auto package = Make(url);
    PackageDriver driver(4);
    ASSERT_TRUE(driver.RunToEnd(*package));
    ASSERT_EQ(package->GetFailedCount(), 1u) << "not served yet";
    EXPECT_EQ(package->GetSucceededCount(), 0u);
    package->Retry();
    EXPECT_EQ(ReadFileBytes(location / "small.bin"), "the user's older small.bin");

    const std::string served = RandomBytes(65536, 41);
    rig->PutFile("single/in-place/small.bin", served);
    ASSERT_TRUE(driver.RunToEnd(*package));
    ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    EXPECT_TRUE(ReadFileBytes(location / "small.bin") == served);
    EXPECT_EQ(ReadFileBytes(location / "small.bin.kept"), "the user's older small.bin");
    EXPECT_EQ(FilesBelow(location), (std::vector<std::string>{"small.bin", "small.bin.kept"}));
    const auto logLines = TestShell().LogLines();
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& line) { return line.find(".kept") != std::string::npos; }),
              1);
    EXPECT_TRUE(TestShell().LogContains("The file found at " + (location / "small.bin").string() +
                                        " is not the download's own: it is kept beside it as " +
                                        (location / "small.bin.kept").string()));
    EXPECT_EQ(package->GetDownloadSize(), static_cast<int64_t>(served.size()));
    EXPECT_EQ(package->GetBytesDownloaded(), served.size());
}

// Removed with its data (the file arrived as the user answered the question), a single-file
// download takes its own file from the location and nothing else: the user's file it kept beside
// it and the location's other files stay as they are. A link put in the file's place goes as a
// link; what it points to stays.
TEST_F(SingleFileTest, RemovedWithItsDataItTakesItsOwnFileAlone)
{
    rig->PutFile("single/removed/small.bin", RandomBytes(20000, 42));
    const fs::path pointedTo = dir / "outside.bin";
    WriteFileBytes(pointedTo, "the user's file a link points to");
    for (const bool linkInPlace : {false, true}) {
        SCOPED_TRACE(linkInPlace ? "a link put in the file's place" : "the file as it arrived");
        location = dir / (linkInPlace ? "Linked" : "Arrived");
        fs::create_directories(location);
        WriteFileBytes(location / "small.bin", "the user's older small.bin");
        WriteFileBytes(location / "notes.txt", "the user's notes");
        auto package = Make(rig->HttpsUrl("single/removed/small.bin"));
        PackageDriver driver(1);
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        if (linkInPlace) {
            fs::remove(location / "small.bin");
            fs::create_symlink(pointedTo, location / "small.bin");
        }

        package->Remove(true);
        package->DeleteDownloadedData();
        EXPECT_FALSE(fs::exists(fs::symlink_status(location / "small.bin")));
        EXPECT_EQ(FilesBelow(location), (std::vector<std::string>{"notes.txt", "small.bin.kept"}));
        EXPECT_EQ(ReadFileBytes(location / "small.bin.kept"), "the user's older small.bin");
        EXPECT_EQ(ReadFileBytes(location / "notes.txt"), "the user's notes");
        EXPECT_EQ(ReadFileBytes(pointedTo), "the user's file a link points to");
    }
}

// A folder in a single file's place (the user's, or another user's) is never moved for it: the
// file fails before anything is asked of the server, and is not tried again, as no attempt would
// find the place otherwise; the words say what stands there and whose it is, with what the user can
// do, and the package waits for the user's retry, which downloads the file once the folder has
// been moved. It failed seven times over with "Could not write safely", naming neither. A link
// there, of the user's, is nothing the download follows, whatever it leads to: it is kept beside
// the download as a file in its place is, where the address was refused as naming no plain file.
TEST_F(SingleFileTest, WhatStandsInTheFilesPlaceIsSaidAsWhatItIsAndWhose)
{
    const std::string bytes = RandomBytes(30000, 44);
    rig->PutFile("single/placed/setup.bin", bytes);
    const std::string url = rig->HttpsUrl("single/placed/setup.bin");
    const fs::path outside = dir / "outside";
    WriteFileBytes(outside / "target.bin", "the user's file a link leads to");
    const std::string steps = "choose another download location in the preferences, then retry with \u25B6";
    enum class Entry { kFolder, kLinkToAFile, kLinkToAFolder, kLinkToNothing };
    const struct {
        const char* what;
        Entry entry;
        uid_t owner;
        std::string said; // after the entry's path; nothing for what the download sets aside
    } cases[] = {
        {"a folder of the user's", Entry::kFolder, geteuid(),
         "\" is where the download goes: move or rename it, or " + steps},
        {"a folder of another user's", Entry::kFolder, 65534,
         "\" where the download goes: ask them to move it, or " + steps},
        {"a link to a file outside the location", Entry::kLinkToAFile, geteuid(), ""},
        {"a link to a folder outside the location", Entry::kLinkToAFolder, geteuid(), ""},
        {"a link that leads nowhere", Entry::kLinkToNothing, geteuid(), ""},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != geteuid() && geteuid() != 0) {
            std::cout << "Skipped (only the superuser can give a folder to another user): " << c.what << "\n";
            continue;
        }
        location = dir / ("Placed " + std::to_string(++number));
        fs::create_directories(location);
        const fs::path place = location / "setup.bin";
        const fs::path target = c.entry == Entry::kLinkToAFile     ? outside / "target.bin"
                                : c.entry == Entry::kLinkToAFolder ? outside
                                                                   : dir / "nothing here";
        if (c.entry == Entry::kFolder) {
            fs::create_directory(place);
            WriteFileBytes(place / "notes.txt", "what the folder holds");
            ASSERT_EQ(chown(place.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        } else {
            fs::create_symlink(target, place);
        }
        const size_t asked = rig->RequestsFor("/single/placed/setup.bin").size();
        TestShell().ClearRecords();
        auto package = Make(url);
        ASSERT_FALSE(package->LoadFailed()) << TestShell().Messages().front().text;
        PackageDriver driver(1);
        ASSERT_TRUE(driver.RunToEnd(*package));
        if (c.entry != Entry::kFolder) {
            ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place)));
            EXPECT_TRUE(ReadFileBytes(place) == bytes);
            EXPECT_EQ(fs::read_symlink(location / "setup.bin.kept"), target) << "the link is not kept beside it";
            EXPECT_EQ(ReadFileBytes(outside / "target.bin"), "the user's file a link leads to");
            EXPECT_EQ(FilesBelow(outside), std::vector<std::string>{"target.bin"});
            continue;
        }
        const std::string words =
            (c.owner == geteuid() ? "Your folder \"" : "Another user, \"nobody\", has a folder \"") + place.string() +
            c.said;
        EXPECT_EQ(package->GetFailedCount(), 1u);
        EXPECT_EQ(package->GetDiskProblem().Str(), words);
        EXPECT_EQ(package->GetFolderRefusal().Str(), words) << "the package does not wait for the user's retry";
        EXPECT_EQ(rig->RequestsFor("/single/placed/setup.bin").size(), asked) << "the server was asked";
        EXPECT_TRUE(TestShell().LogContains("Download waits for the user's retry, as trying again would meet the "
                                            "same: " +
                                            url + " -> " + words))
            << testing::PrintToString(TestShell().LogLines());
        EXPECT_FALSE(TestShell().LogContains("Download failed after")) << "tried again";
        EXPECT_EQ(FilesBelow(location), std::vector<std::string>{"setup.bin/notes.txt"});

        fs::rename(place, location / "setup.bin folder");
        package->Retry();
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        EXPECT_TRUE(ReadFileBytes(place) == bytes);
        EXPECT_EQ(ReadFileBytes(location / "setup.bin folder" / "notes.txt"), "what the folder holds");
    }
}

// A single file whose transfer ended on a USB drive as the drive went (unmounted lazily) failed for
// the drive, with its file in place there. The retry once the drive is back takes that file away
// as the download's own and fetches it again: the location holds the served file alone, not the
// download's earlier copy kept beside it as though it were the user's.
TEST_F(SingleFileTest, ARetryTakesAwayTheFileItsRunPutOnADriveThatWent)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string served = RandomBytes(120000, 43); // about a second at the slow rate
    rig->PutFile("single/drive/payload.bin", served);
    const fs::path image = MakeScratchDir("images") / "stick.img";
    const fs::path drive = MakeScratchDir("USB");
    std::string whyNot;
    MountedStick stick = MountNewStick(image, drive, whyNot);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    location = drive;
    auto package = Make(rig->HttpsUrl("slow/single/drive/payload.bin"));
    PackageDriver driver(1);
    auto transferring = [&] {
        const auto progress = package->GetActiveProgress(true);
        return !progress.empty() && progress[0].downloadedBytes > 20000;
    };
    ASSERT_TRUE(driver.RunUntil(*package, transferring, 30s));
    stick.mount.reset();
    ASSERT_TRUE(driver.RunToEnd(*package));
    ASSERT_EQ(package->GetFailedCount(), 1u);
    stick.mount = std::make_unique<ScopedMount>(stick.device->Path(), drive, "ext4");
    ASSERT_TRUE(stick.mount->IsMounted()) << stick.mount->WhyNot();
    ASSERT_TRUE(ReadFileBytes(drive / "payload.bin") == served) << "its run put the file in place";

    package->Retry();
    ASSERT_TRUE(driver.RunToEnd(*package));
    EXPECT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    EXPECT_EQ(FilesBelow(drive), std::vector<std::string>{"payload.bin"});
    EXPECT_TRUE(ReadFileBytes(drive / "payload.bin") == served);
}

// An empty file is a file like any other: downloaded, put in place and recorded in the history.
TEST_F(SingleFileTest, AnEmptyFileDownloads)
{
    rig->PutFile("single/Empty Notes.txt", "");
    auto package = Make(rig->HttpsUrl("single/Empty Notes.txt"));
    PackageDriver driver(4);
    ASSERT_TRUE(driver.RunToEnd(*package));
    ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    EXPECT_EQ(FilesBelow(location), std::vector<std::string>{"Empty Notes.txt"});
    EXPECT_EQ(fs::file_size(location / "Empty Notes.txt"), 0u);
    EXPECT_EQ(ReadLines(history).size(), 1u);
}

TEST_F(SingleFileTest, WhatIsNotAnHttpsFileForTheDownloadLocationIsRefused)
{
    rig->PutFile("single/refused.bin", "x");
    const fs::path localInstaller = dir / "Installer.dmg";
    WriteFileBytes(localInstaller, "a local file");
    const struct {
        const char* what;
        std::string url;
        std::string name;
        const char* text;
    } cases[] = {
        {"plain http", rig->HttpUrl("single/refused.bin"), "", "only secure (https) addresses"},
        {"local path", localInstaller.string(), "", "is not a download ticket"},
        {"file URL", "file://" + localInstaller.string(), "", "is not a download ticket"},
        {"parent name", rig->HttpsUrl("single/refused.bin"), "../x", "does not name a plain file"},
        {"nested name", rig->HttpsUrl("single/refused.bin"), "a/b", "does not name a plain file"},
        {"no file name in the URL", rig->HttpsUrl("single/"), "", "does not name a plain file"},
        {"dot name", rig->HttpsUrl("single/refused.bin"), "..", "does not name a plain file"},
        {"hidden name", rig->HttpsUrl("single/refused.bin"), ".profile", "does not name a plain file"},
        {"an escaped slash in the URL's name", rig->HttpsUrl("single/a%2F..%2Fb.bin"), "",
         "does not name a plain file"},
        {"escaped dots for the URL's name", rig->HttpsUrl("single/%2E%2E"), "", "does not name a plain file"},
    };
    PackageDriver driver(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestShell().ClearRecords();
        auto package = Make(c.url, c.name);
        EXPECT_TRUE(package->LoadFailed());
        EXPECT_EQ(package->GetFileCount(), 0);
        EXPECT_FALSE(package->IsComplete());
        const auto messages = TestShell().Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find(c.text), std::string::npos) << messages[0].text;
        for (int tick = 0; tick < 5; ++tick)
            driver.Tick(*package);
        EXPECT_FALSE(package->HasRunningJobs());
    }
    EXPECT_TRUE(rig->RequestsFor("/single/refused.bin").empty());
    EXPECT_TRUE(FilesBelow(location).empty());
    EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{"Installer.dmg"});
}

} // namespace
