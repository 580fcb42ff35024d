// What a package or a single file recorded complete holds on a USB stick pulled the moment it is:
// sticks of the file systems a desktop mounts (ext4, with and without a journal, exFAT and NTFS
// through exfat-fuse and ntfs-3g), on a drive that keeps only what was flushed to it (a FUSE file
// system of the test's own), the home and its history on another drive.

#include "app/downloads/DownloadAggregate.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/DriveWriteOut.h"
#include "foundation/internet/FileDownloader.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ZpTest;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sticks are mounted in this program's own mount namespace, entered before any package looks
// at the mount table or makes a worker thread.
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

enum class Stick { kExt4, kExt4WithoutAJournal, kExfatThroughFuse, kNtfsThroughFuse };

// A stick's file system made afresh in an image file; empty, or why not.
std::string MakeStickImage(Stick stick, const fs::path& image)
{
    WriteFileBytes(image, "");
    fs::resize_file(image, 16u << 20);
    std::vector<std::string> format;
    switch (stick) {
    case Stick::kExt4: format = {"mkfs.ext4", "-q", "-F", image.string()}; break;
    case Stick::kExt4WithoutAJournal: format = {"mkfs.ext4", "-q", "-F", "-O", "^has_journal", image.string()}; break;
    case Stick::kExfatThroughFuse: format = {"mkfs.exfat", image.string()}; break;
    case Stick::kNtfsThroughFuse: format = {"mkntfs", "-F", "-Q", "-q", image.string()}; break;
    }
    return RunToolQuietly(format) == 0 ? std::string() : format[0] + " could not make a file system here";
}

// A stick plugged in: the image file on a loop device of its own, mounted on `mountPoint` as a
// desktop mounts it (ext4 by the kernel, exFAT and NTFS through FUSE). Unmounted with the scope.
class PluggedStick {
public:
    PluggedStick(Stick stick, const fs::path& image, const fs::path& mountPoint)
        : m_device(std::make_unique<LoopDevice>(image)),
          m_mountPoint(mountPoint)
    {
        if (m_device->Path().empty()) {
            m_whyNot = m_device->WhyNot();
            return;
        }
        if (stick == Stick::kExt4 || stick == Stick::kExt4WithoutAJournal) {
            m_kernelMount = std::make_unique<ScopedMount>(m_device->Path(), mountPoint, "ext4");
            if (!m_kernelMount->IsMounted())
                m_whyNot = m_kernelMount->WhyNot();
            return;
        }
        const std::string tool = stick == Stick::kExfatThroughFuse ? "mount.exfat-fuse" : "ntfs-3g";
        m_fuseMounted = RunToolQuietly({tool, m_device->Path(), mountPoint.string()}) == 0;
        if (!m_fuseMounted)
            m_whyNot = tool + " could not mount the drive here";
    }
    ~PluggedStick()
    {
        if (m_fuseMounted) {
            EXPECT_EQ(::umount2(m_mountPoint.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        m_kernelMount.reset();
    }
    PluggedStick(const PluggedStick&) = delete;
    PluggedStick& operator=(const PluggedStick&) = delete;

    const std::string& WhyNot() const { return m_whyNot; }

private:
    std::unique_ptr<LoopDevice> m_device;
    fs::path m_mountPoint;
    std::unique_ptr<ScopedMount> m_kernelMount;
    bool m_fuseMounted = false;
    std::string m_whyNot;
};

class WriteOutTest : public RigTest {
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        dir = MakeScratchDir("write-out");
        history = dir / "history.log";
        TestShell().SetHistoryLogPath(history);
    }
    fs::path dir, history;
};

// The stick plugged in again holds each file whole under its name in `folder`, and nothing beside.
void ExpectWholeAndAlone(const fs::path& folder, const std::map<std::string, std::string>& files)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
        EXPECT_TRUE(ReadFileBytes(folder / name) == bytes) << name << " is not whole";
    }
    EXPECT_EQ(FilesBelow(folder), names);
}

// The stick is pulled the moment the download is recorded complete (its history line written),
// without its cache: it keeps only what was flushed to it by then. Plugged in again, every file
// recorded complete holds the served bytes under its name, and nothing else is left beside it (no
// partial file, no record of one). A package of two files, one with a CRC, and one of more files
// than are written out one by one, and a single file by its address, on ext4 (whose sync of the
// whole drive flushes it), on ext4 without a journal, and on exFAT and NTFS through their FUSE
// programs, whose sync of the whole drive only hands the pages to the program: there a package was
// recorded complete with none of its files on the stick, names included.
TEST_F(WriteOutTest, WhatIsRecordedCompleteIsOnAStickPulledTheMomentItIs)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const struct {
        const char* what;
        Stick stick;
    } sticks[] = {
        {"ext4", Stick::kExt4},
        {"ext4 without a journal", Stick::kExt4WithoutAJournal},
        {"exFAT through exfat-fuse", Stick::kExfatThroughFuse},
        {"NTFS through ntfs-3g", Stick::kNtfsThroughFuse},
    };
    struct Served {
        std::string name;
        std::string bytes;
        bool hasCrc;
    };
    std::vector<Served> many;
    for (size_t i = 0; i <= DriveWriteOut::kMostFilesOneByOne; ++i)
        many.push_back({"part" + std::to_string(i) + ".bin", RandomBytes(16384 + i, 120 + int(i)), i % 2 == 0});
    const struct {
        const char* what;
        const char* web;
        std::vector<Served> files; // a single file by its address where there is one without a CRC
        bool singleFile;
    } downloads[] = {
        {"a package of two files",
         "two",
         {{"first.bin", RandomBytes(30000, 110), false}, {"second.bin", RandomBytes(20000, 111), true}},
         false},
        {"a package of more files than are written out one by one", "many", many, false},
        {"a single file by its address", "single", {{"single.bin", RandomBytes(40000, 112), false}}, true},
    };
    int number = 0;
    for (const auto& stick : sticks)
        for (const auto& download : downloads) {
            SCOPED_TRACE(std::string(download.what) + " on " + stick.what);
            const std::string web = "pulled-" + std::to_string(++number) + "/" + download.web;
            std::vector<DescriptorEntry> entries;
            for (const Served& file : download.files) {
                rig->PutFile(web + "/" + file.name, file.bytes);
                entries.push_back({file.name, file.hasCrc, file.hasCrc ? ZlibCrc(file.bytes) : 0});
            }
            const fs::path image = MakeScratchDir("images") / "stick.img", drive = MakeScratchDir("stick");
            if (const std::string whyNot = MakeStickImage(stick.stick, image); !whyNot.empty())
                GTEST_SKIP() << whyNot;
            const fs::path descriptor = dir / "Pulled.zarndownload";
            WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl(web), "Pulled", "", entries));
            const fs::path folder = download.singleFile ? drive : drive / "Pulled";
            {
                LosingDrive losing(ZP_LOSING_DRIVE, image, MakeScratchDir("served"), {},
                                   LosingDrive::kKeepsFlushedOnly);
                if (!losing.WhyNot().empty())
                    GTEST_SKIP() << losing.WhyNot();
                PluggedStick plugged(stick.stick, losing.File(), drive);
                if (!plugged.WhyNot().empty())
                    GTEST_SKIP() << plugged.WhyNot();
                VObjectRef<DownloadAggregate> package(download.singleFile
                                                          ? static_cast<DownloadAggregate*>(new DownloadFileAggregate(
                                                                rig->HttpsUrl(web + "/single.bin"), drive.string(), ""))
                                                          : new DownloadAggregate(descriptor.string(), drive.string()));
                PackageDriver driver(2);
                ASSERT_TRUE(driver.RunUntil(*package, [&] { return package->IsComplete(); }))
                    << package->GetFailedFilesReport().Str();
                losing.Pull();
                ASSERT_TRUE(driver.RunUntil(*package, [&] { return !package->HasRunningJobs(); }));
                EXPECT_EQ(ReadLines(history).size(), 1u);
            }
            fs::remove(history);

            const PluggedStick again(stick.stick, image, drive);
            ASSERT_EQ(again.WhyNot(), "") << "plugged in again";
            std::map<std::string, std::string> files;
            for (const Served& file : download.files)
                files[file.name] = file.bytes;
            ExpectWholeAndAlone(folder, files);
        }
}

// Each time the download set aside a file in its place, another appears there.
void PutAnotherFileInThePlace(const char* destination) { WriteFileBytes(destination, "the user's"); }

// A single file by its address whose bytes were on the stick before it moved in under its name:
// files kept appearing in its place, so its run wrote the download out and kept it in its partial
// file; once they stopped, the user retried, and the whole partial file moved in without a byte
// more. Its sync of the file then has nothing left to write (ext4 commits no journal for it): only
// the sync of its folder writes out the name it moved in under. The stick is pulled the moment the
// file is recorded complete; plugged in again, the file is there under its name, not its partial
// one.
TEST_F(WriteOutTest, AFileWhoseBytesWereOnTheStickBeforeItMovedInIsThereUnderItsName)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string bytes = RandomBytes(300000, 130);
    rig->PutFile("moved-in/single.bin", bytes);
    const fs::path image = MakeScratchDir("images") / "stick.img", drive = MakeScratchDir("stick");
    const Stick stick = Stick::kExt4;
    if (const std::string whyNot = MakeStickImage(stick, image); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    struct NoMoveInHook {
        ~NoMoveInHook() { VInternet::FileDownloader::SetMoveInHook(nullptr); }
    } noMoveInHook;
    {
        LosingDrive losing(ZP_LOSING_DRIVE, image, MakeScratchDir("served"), {}, LosingDrive::kKeepsFlushedOnly);
        if (!losing.WhyNot().empty())
            GTEST_SKIP() << losing.WhyNot();
        const PluggedStick plugged(stick, losing.File(), drive);
        if (!plugged.WhyNot().empty())
            GTEST_SKIP() << plugged.WhyNot();
        PutAnotherFileInThePlace((drive / "single.bin").c_str());
        VInternet::FileDownloader::SetMoveInHook(&PutAnotherFileInThePlace);
        VObjectRef<DownloadAggregate> package(
            new DownloadFileAggregate(rig->HttpsUrl("moved-in/single.bin"), drive.string(), ""));
        PackageDriver driver(1);
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_EQ(package->GetFailedCount(), 1u) << "moved in while files kept appearing in its place";
        // The files stop appearing, and the user takes away those that did.
        VInternet::FileDownloader::SetMoveInHook(nullptr);
        for (const std::string& name : FilesBelow(drive))
            if (name.find(".partdownload") == std::string::npos)
                fs::remove(drive / name);
        package->Retry();
        ASSERT_TRUE(driver.RunUntil(*package, [&] { return package->IsComplete(); }))
            << package->GetFailedFilesReport().Str();
        losing.Pull();
        ASSERT_TRUE(driver.RunUntil(*package, [&] { return !package->HasRunningJobs(); }));
    }
    const auto gets = rig->RequestsFor("/moved-in/single.bin");
    EXPECT_EQ(std::count_if(gets.begin(), gets.end(),
                            [](const AccessEntry& e) { return e.method == "GET" && e.status == 200; }),
              1)
        << "the retry fetched the file again";
    const PluggedStick again(stick, image, drive);
    ASSERT_EQ(again.WhyNot(), "");
    EXPECT_EQ(FilesBelow(drive), std::vector<std::string>{"single.bin"});
    EXPECT_TRUE(ReadFileBytes(drive / "single.bin") == bytes);
}

// A package of 300 small files in three folders on a stick whose FUSE program flushes its whole
// device at any file's sync, as a desktop mounts exFAT and NTFS sticks: written out once every
// file has arrived, it costs the stick a few device flushes, where it cost one or two a file. The
// stick pulled the moment the package is recorded complete holds every file whole under its name.
TEST_F(WriteOutTest, APackageOfManySmallFilesCostsAStickAFewFlushesAndIsWholeWhenPulled)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    std::vector<DescriptorEntry> entries;
    std::map<std::string, std::string> served;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "folder" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".bin";
        served[name] = RandomBytes(4096, 200 + i);
        rig->PutFile("many-small/" + name, served[name]);
        entries.push_back({name, false, 0});
    }
    const fs::path descriptor = dir / "Small.zarndownload";
    WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("many-small"), "Small", "", entries));
    const struct {
        const char* what;
        Stick stick;
    } sticks[] = {
        {"exFAT through exfat-fuse", Stick::kExfatThroughFuse},
        {"NTFS through ntfs-3g", Stick::kNtfsThroughFuse},
    };
    for (const auto& stick : sticks) {
        SCOPED_TRACE(stick.what);
        const fs::path image = MakeScratchDir("images") / "stick.img", drive = MakeScratchDir("stick");
        if (const std::string whyNot = MakeStickImage(stick.stick, image); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        {
            LosingDrive losing(ZP_LOSING_DRIVE, image, MakeScratchDir("served"), {}, LosingDrive::kKeepsFlushedOnly);
            if (!losing.WhyNot().empty())
                GTEST_SKIP() << losing.WhyNot();
            PluggedStick plugged(stick.stick, losing.File(), drive);
            if (!plugged.WhyNot().empty())
                GTEST_SKIP() << plugged.WhyNot();
            // Only the flushes from the last file's arrival on are counted.
            VObjectRef<DownloadAggregate> package(new WrittenOutAfter<DownloadAggregate>(
                [&] { losing.CountFlushes(); }, descriptor.string(), drive.string()));
            PackageDriver driver(4);
            ASSERT_TRUE(driver.RunUntil(*package, [&] { return package->IsComplete(); }))
                << package->GetFailedFilesReport().Str();
            EXPECT_LE(losing.CountFlushes(), 4u) << "device flushes to write the package out";
            losing.Pull();
            ASSERT_TRUE(driver.RunUntil(*package, [&] { return !package->HasRunningJobs(); }));
            EXPECT_EQ(ReadLines(history).size(), 1u);
        }
        fs::remove(history);

        const PluggedStick again(stick.stick, image, drive);
        ASSERT_EQ(again.WhyNot(), "") << "plugged in again";
        ExpectWholeAndAlone(drive / "Small", served);
    }
}

// A drive of the test's own in place of the system's syncs (DriveWriteOut::SetSyncCalls): it counts
// each file's data syncs by the file's name, fails the steps it is told to, and holds the syncs
// asked on one thread until let go. The system's syncs do the work.
class ToldDrive {
public:
    ToldDrive()
    {
        folderError = 0;
        fileError = 0;
        s_dataSyncs.clear();
        DriveWriteOut::SetSyncCalls(&kCalls);
    }
    ~ToldDrive() { DriveWriteOut::SetSyncCalls(nullptr); }
    ToldDrive(const ToldDrive&) = delete;
    ToldDrive& operator=(const ToldDrive&) = delete;

    static inline std::atomic<int> folderError{0};
    static inline std::string failingFile; // set before any sync
    static inline std::atomic<int> fileError{0};

    // The syncs asked on this thread from now on wait until LetGo.
    static void HoldThisThread()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_held = std::this_thread::get_id();
        s_letGo = false;
    }
    static void LetGo()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_letGo = true;
        s_changed.notify_all();
    }
    static std::map<std::string, int> DataSyncs()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        return s_dataSyncs;
    }

private:
    static std::string NameOf(int fd)
    {
        char path[4096];
        const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
        return length > 0 ? fs::path(std::string(path, static_cast<size_t>(length))).filename().string() : "";
    }
    static void WaitIfHeld()
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        s_changed.wait(lock, [] { return s_letGo || s_held != std::this_thread::get_id(); });
    }
    static int SyncFileData(int fd)
    {
        WaitIfHeld();
        const std::string name = NameOf(fd);
        {
            const std::lock_guard<std::mutex> lock(s_mutex);
            ++s_dataSyncs[name];
        }
        if (name == failingFile && fileError.load() != 0) {
            errno = fileError.load();
            return -1;
        }
        return ::fdatasync(fd);
    }
    static int SyncFolder(int fd)
    {
        WaitIfHeld();
        if (folderError.load() != 0) {
            errno = folderError.load();
            return -1;
        }
        return ::fsync(fd);
    }
    static int SyncDrive(int fd)
    {
        WaitIfHeld();
        return ::syncfs(fd);
    }

    static constexpr DriveWriteOut::SyncCalls kCalls = {SyncFileData, SyncFolder, SyncDrive};
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_changed;
    static inline std::thread::id s_held;
    static inline bool s_letGo = false;
    static inline std::map<std::string, int> s_dataSyncs;
};

// Each step of a package's write-out that the drive fails by itself fails the write-out: nothing
// is recorded complete, and the package waits for the user's retry. A drive that keeps no folder of
// its own to sync (it answers EINVAL) wrote the names out with the files: the package completes.
TEST_F(WriteOutTest, EachStepTheDriveFailsAloneKeepsThePackageFromBeingRecordedComplete)
{
    const struct {
        const char* what;
        int fileError;
        int folderError;
        bool completes;
    } rows[] = {
        {"one file's data fails to reach the drive", EIO, 0, false},
        {"a folder's names fail to reach the drive", 0, EIO, false},
        {"the drive has no sync of a folder", 0, EINVAL, true},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string web = "told-" + std::to_string(++number);
        const std::vector<DescriptorEntry> entries = {{"first.bin", false, 0}, {"second.bin", false, 0}};
        rig->PutFile(web + "/first.bin", RandomBytes(20000, 140));
        rig->PutFile(web + "/second.bin", RandomBytes(30000, 141));
        const fs::path descriptor = dir / "Told.zarndownload", location = MakeScratchDir("location");
        WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl(web), "Told", "", entries));
        const ToldDrive told;
        ToldDrive::failingFile = "second.bin";
        ToldDrive::fileError = row.fileError;
        ToldDrive::folderError = row.folderError;
        VObjectRef<DownloadAggregate> package(new DownloadAggregate(descriptor.string(), location.string()));
        PackageDriver driver(2);
        ASSERT_TRUE(driver.RunToEnd(*package));
        EXPECT_EQ(package->IsComplete(), row.completes) << package->GetFailedFilesReport().Str();
        EXPECT_EQ(fs::exists(history), row.completes);
        EXPECT_EQ(package->GetDiskProblem().IsEmpty(), row.completes) << package->GetDiskProblem().Str();
        fs::remove(history);
    }
}

// A package of more files than are written out one by one, on a FUSE drive served from no device
// (a folder served again, as bindfs or a network's FUSE program serves one): nothing says what its
// sync of the drive reaches, so each file's data is synced by itself, once.
TEST_F(WriteOutTest, APackageOnAFuseDriveOnNoDeviceIsWrittenOutFileByFile)
{
    std::vector<DescriptorEntry> entries;
    std::map<std::string, int> once;
    for (size_t i = 0; i <= DriveWriteOut::kMostFilesOneByOne; ++i) {
        const std::string name = "part" + std::to_string(i) + ".bin";
        rig->PutFile("on-no-device/" + name, RandomBytes(10000, 160 + int(i)));
        entries.push_back({name, false, 0});
        once[name] = 1;
    }
    const fs::path descriptor = dir / "Mirrored.zarndownload", location = MakeScratchDir("mirrored");
    WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("on-no-device"), "Mirrored", "", entries));
    const MirrorDrive mirror(ZP_MIRROR_DRIVE, MakeScratchDir("served"), location);
    if (!mirror.WhyNot().empty())
        GTEST_SKIP() << mirror.WhyNot();
    const ToldDrive told;
    VObjectRef<DownloadAggregate> package(new DownloadAggregate(descriptor.string(), location.string()));
    PackageDriver driver(2);
    ASSERT_TRUE(driver.RunUntil(*package, [&] { return package->IsComplete(); }))
        << package->GetFailedFilesReport().Str();
    EXPECT_EQ(ToldDrive::DataSyncs(), once);
}

// A round of the arrivals' write-out that runs long (a slow stick) while the package's last files
// arrive: the completion's write-out asks the drive for none of the files the round writes out, and
// the round for none that arrived after it listed its own. Each file's data is synced once.
TEST_F(WriteOutTest, ARoundOfTheArrivalsRunningLongBesideTheCompletionWritesNoFileOutTwice)
{
    std::vector<DescriptorEntry> entries;
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) {
        rig->PutFile(std::string("long-round/") + name, RandomBytes(20000, 150 + name[0]));
        entries.push_back({name, false, 0});
    }
    const fs::path descriptor = dir / "Round.zarndownload", location = MakeScratchDir("location");
    WriteFileBytes(descriptor, DescriptorXml(rig->HttpsUrl("long-round"), "Round", "", entries));
    const ToldDrive told;
    VObjectRef<DownloadAggregate> package(new DownloadAggregate(descriptor.string(), location.string()));
    PackageDriver driver(1);
    // The first file alone (the next is handed out at the next tick), then a round on its way.
    driver.Tick(*package);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((package->GetSucceededCount() != 1 || package->HasRunningJobs()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(package->GetSucceededCount(), 1u);
    std::thread round([&] {
        ToldDrive::HoldThisThread();
        package->WriteOutArrivals();
    });
    struct LetGoAndJoin {
        std::thread& round;
        ~LetGoAndJoin()
        {
            ToldDrive::LetGo();
            round.join();
        }
    } joined{round};
    // The last file arrived: the completion's write-out has begun, as the round holds.
    ASSERT_TRUE(driver.RunUntil(*package, [&] { return package->GetSucceededCount() == 4; }));
    ToldDrive::LetGo();
    ASSERT_TRUE(driver.RunUntil(*package, [&] { return package->IsComplete(); }))
        << package->GetFailedFilesReport().Str();
    const std::map<std::string, int> once = {{"a.bin", 1}, {"b.bin", 1}, {"c.bin", 1}, {"d.bin", 1}};
    EXPECT_EQ(ToldDrive::DataSyncs(), once);
}

} // namespace
