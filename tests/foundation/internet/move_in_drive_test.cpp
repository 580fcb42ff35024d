// The finished download moving in over a file of the user's on a small ext4 drive, shut down (as a
// power cut or a pulled drive stops it) the moment the file set aside goes: what the drive holds
// when it comes back, before any new start.

#include "foundation/internet/Crc32.h"
#include "foundation/internet/FileDownloader.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/foundation/internet/InternetTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace ZpTest;
using VInternet::FileDownloader;
namespace fs = std::filesystem;

const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

// How the drive goes at the drop, by ext4's shutdown call.
enum class Shutdown {
    kNone,        // it stays
    kJournalKept, // what the journal holds is written out, data not yet written back is lost
    kJournalLost, // the journal's next commit goes out, then nothing more: the rest is lost
};

const char* Describe(Shutdown how)
{
    switch (how) {
    case Shutdown::kNone: return "no shutdown";
    case Shutdown::kJournalKept: return "a shutdown at the drop, its journal kept";
    case Shutdown::kJournalLost: return "a shutdown at the drop, its journal lost after its next commit";
    }
    return "";
}

// Does `act` (the drive shut down or pulled out; empty, or why it could not be done) as soon as
// the name `name` goes from `folder` (inotify's IN_DELETE, seen after the unlink), on a thread of
// its own, until it goes.
class ShutdownAtTheDrop {
public:
    ShutdownAtTheDrop(const fs::path& folder, std::string name, std::function<std::string()> act)
        : m_name(std::move(name)),
          m_act(std::move(act))
    {
        m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        if (m_inotify < 0 || m_stop < 0 || ::inotify_add_watch(m_inotify, folder.c_str(), IN_DELETE) < 0) {
            m_whyNot = std::string("the folder cannot be watched (") + std::strerror(errno) + ")";
            return;
        }
        m_watch = std::thread([this] { Watch(); });
    }
    ~ShutdownAtTheDrop() { Stop(); }
    ShutdownAtTheDrop(const ShutdownAtTheDrop&) = delete;
    ShutdownAtTheDrop& operator=(const ShutdownAtTheDrop&) = delete;

    // Ends the watch; the drive's folder is let go.
    void Stop()
    {
        if (m_watch.joinable()) {
            const uint64_t one = 1;
            EXPECT_EQ(::write(m_stop, &one, sizeof one), static_cast<ssize_t>(sizeof one));
            m_watch.join();
        }
        for (int* fd : {&m_inotify, &m_stop})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    }
    bool Fired() const { return m_fired.load(); }
    // Empty, or why the watch or the shutdown could not be made.
    std::string WhyNot() const
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_whyNot;
    }

private:
    void Watch()
    {
        alignas(inotify_event) char events[4096];
        for (;;) {
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            // The events already queued are read first: the drop may come just before the stop.
            const ssize_t got = ::read(m_inotify, events, sizeof events);
            if (got <= 0 && fds[1].revents != 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || m_name != event->name)
                    continue;
                const std::string whyNot = m_act();
                const std::lock_guard<std::mutex> hold(m_lock);
                m_whyNot = whyNot;
                m_fired.store(whyNot.empty());
                return;
            }
        }
    }

    std::string m_name;
    std::function<std::string()> m_act;
    int m_inotify = -1;
    int m_stop = -1;
    std::thread m_watch;
    std::atomic<bool> m_fired{false};
    mutable std::mutex m_lock;
    std::string m_whyNot;
};

std::string SizeOf(const fs::path& file)
{
    std::error_code absent;
    const auto size = fs::file_size(file, absent);
    return absent ? std::string("no file") : std::to_string(size) + " bytes";
}

class MoveInDriveTest : public RigTest {};

// A file of the user's in the download's place: the download's very bytes (its own copy that
// nothing recorded, fetched again), or an older version of a file whose CRC the ticket gives. The
// finished download sets it aside as "<name>.kept" and moves in; the copy then goes, as one of the
// same bytes or as the version the download replaces. The drive is shut down the moment it goes,
// its journal kept (3 runs in 3 left the file at 0 bytes, the user's copy gone, where the download
// said it was done), or its journal lost after its next commit (the same). Back, before any new
// start, the drive holds the download whole in its place, as the run said: its bytes and the
// moves were written out before anything of the user's went. Without a shutdown the copy goes as
// before: no "<name>.kept" of the same bytes is left beside the file, nor the older version.
TEST_F(MoveInDriveTest, TheUsersFileGoesOnlyOnceTheDownloadIsOnTheDrive)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string bytes = RandomBytes(300000, 71);
    rig->PutFile("drive/setup.bin", bytes);
    const uint32_t crc = VInternet::Crc32(bytes.data(), bytes.size(), 0);
    using Outcome = FileDownloader::SetAsideOutcome;
    const struct {
        const char* what;
        std::string users;
        bool withCrc;
        Outcome outcome;
    } inPlace[] = {
        {"the download's very bytes", bytes, false, Outcome::kDroppedSame},
        {"an older version, the ticket's CRC another", RandomBytes(250000, 72), true, Outcome::kReplaced},
    };
    for (const auto& file : inPlace)
        for (const Shutdown how : {Shutdown::kNone, Shutdown::kJournalKept, Shutdown::kJournalLost}) {
            SCOPED_TRACE(std::string(file.what) + ", " + Describe(how));
            const fs::path image = MakeScratchDir("images") / "drive.img";
            const fs::path drive = MakeScratchDir("drive");
            std::string whyNot;
            MountedStick stick = MountNewStick(image, drive, whyNot);
            if (!whyNot.empty())
                GTEST_SKIP() << whyNot;
            const fs::path folder = drive / "Downloads";
            const fs::path dest = folder / "setup.bin", kept = folder / "setup.bin.kept";
            WriteFileBytes(dest, file.users);
            // The user's file has long been on the drive.
            {
                const int fd = ::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ASSERT_EQ(::syncfs(fd), 0);
                ::close(fd);
            }
            {
                std::optional<ShutdownAtTheDrop> shutdown;
                if (how != Shutdown::kNone)
                    shutdown.emplace(folder, kept.filename(), [&drive, how] {
                        return how == Shutdown::kJournalKept ? ShutDownExt4(drive, kExt4LogFlush) : PowerCutExt4(drive);
                    });
                ASSERT_EQ(shutdown ? shutdown->WhyNot() : "", "");
                FileDownloader d;
                const uint32_t* expectedCrc = file.withCrc ? &crc : nullptr;
                ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("drive/setup.bin"), dest.string(), expectedCrc))
                    << d.GetErrorText();
                const auto setAside = d.TakeFilesSetAside();
                ASSERT_EQ(setAside.size(), 1u);
                EXPECT_EQ(setAside[0].outcome, file.outcome);
                d.CloseFolder();
                if (shutdown) {
                    shutdown->Stop();
                    if (!shutdown->WhyNot().empty())
                        GTEST_SKIP() << shutdown->WhyNot();
                    ASSERT_TRUE(shutdown->Fired()) << "the copy set aside never went";
                }
            }
            // The drive back, as after a restart: mounted anew, its journal replayed.
            stick.mount.reset();
            stick = MountStick(image, drive, whyNot);
            ASSERT_EQ(whyNot, "") << "the drive did not come back";
            const std::string placed = ReadFileBytes(dest), keptBytes = ReadFileBytes(kept);
            EXPECT_TRUE(placed == bytes || placed == file.users || keptBytes == file.users)
                << "neither the download nor the user's file: " << SizeOf(dest) << " in place, " << SizeOf(kept)
                << " kept";
            EXPECT_TRUE(placed == bytes) << "the run said done, yet its file holds " << SizeOf(dest);
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"setup.bin"});
        }
}

// An exFAT folder mounted through exfat-fuse, on a loop device, as a desktop mounts a stick.
class FuseMount {
public:
    FuseMount(const std::string& device, const fs::path& mountPoint) : m_mountPoint(mountPoint)
    {
        m_mounted = RunToolQuietly({"mount.exfat-fuse", device, mountPoint.string()}) == 0;
    }
    ~FuseMount() { Unmount(); }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    bool IsMounted() const { return m_mounted; }
    void Unmount()
    {
        if (m_mounted)
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
        m_mounted = false;
    }

private:
    fs::path m_mountPoint;
    bool m_mounted = false;
};

// Writes a file or folder out to its drive.
void WriteOut(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::fsync(fd), 0) << path;
    ::close(fd);
}

// exFAT keeps no journal: its names reach the drive as its file system writes them out, in no
// order a crash respects, and the drive (a stick whose write cache is lost when it is pulled)
// keeps only what was flushed to it. The finished download moves in over the user's copy of its
// very bytes, which goes once the moves are written out; the stick is pulled the moment it goes.
// Plugged in again, the download is in its place, as the run said: its folder was written out
// before the copy went (without it, 3 runs in 3 brought back the user's copy in the download's
// place and the download still under its partial name). The user's copy may stay beside it.
TEST_F(MoveInDriveTest, OnADriveWithoutAJournalTheUsersFileGoesOnlyOnceTheMovesAreOnIt)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string bytes = RandomBytes(300000, 73);
    rig->PutFile("drive/exfat.bin", bytes);
    const fs::path image = MakeScratchDir("images") / "exfat.img";
    WriteFileBytes(image, "");
    fs::resize_file(image, 16u << 20);
    if (RunToolQuietly({"mkfs.exfat", image.string()}) != 0)
        GTEST_SKIP() << "mkfs.exfat could not make a file system here";
    const fs::path drive = MakeScratchDir("exfat");
    const fs::path folder = drive / "Downloads", dest = folder / "exfat.bin", kept = folder / "exfat.bin.kept";
    {
        LosingDrive stick(ZP_LOSING_DRIVE, image, MakeScratchDir("served"), {}, LosingDrive::kKeepsFlushedOnly);
        if (!stick.WhyNot().empty())
            GTEST_SKIP() << stick.WhyNot();
        auto device = std::make_unique<LoopDevice>(stick.File());
        if (device->Path().empty())
            GTEST_SKIP() << device->WhyNot();
        FuseMount mounted(device->Path(), drive);
        if (!mounted.IsMounted())
            GTEST_SKIP() << "mount.exfat-fuse could not mount the drive here";
        fs::create_directories(folder);
        WriteFileBytes(dest, bytes);
        // The user's copy has long been on the drive.
        WriteOut(dest);
        WriteOut(folder);
        bool pulled = false;
        {
            ShutdownAtTheDrop pull(folder, kept.filename(), [&] {
                stick.Pull();
                pulled = true;
                return std::string();
            });
            ASSERT_EQ(pull.WhyNot(), "");
            FileDownloader d;
            ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("drive/exfat.bin"), dest.string(), nullptr)) << d.GetErrorText();
            const auto setAside = d.TakeFilesSetAside();
            ASSERT_EQ(setAside.size(), 1u);
            EXPECT_EQ(setAside[0].outcome, FileDownloader::SetAsideOutcome::kDroppedSame);
            d.CloseFolder();
            pull.Stop();
            ASSERT_TRUE(pull.Fired()) << "the copy set aside never went";
        }
        ASSERT_TRUE(pulled);
        mounted.Unmount();
        device.reset();
        stick.Unplug();
    }
    // Plugged in again: the image as the stick kept it.
    const LoopDevice again(image);
    ASSERT_FALSE(again.Path().empty()) << again.WhyNot();
    FuseMount remounted(again.Path(), drive);
    ASSERT_TRUE(remounted.IsMounted());
    EXPECT_TRUE(ReadFileBytes(dest) == bytes)
        << "the run said done, yet its place holds " << SizeOf(dest) << ", " << SizeOf(kept) << " kept";
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.path() == dest || (entry.path() == kept && ReadFileBytes(kept) == bytes)) << entry.path();
}

} // namespace
