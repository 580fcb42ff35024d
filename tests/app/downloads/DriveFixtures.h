#pragma once

// Drives for the rows about a download location on a drive that goes and comes back, or that
// keeps no modes: a mount namespace of the test program's own, file systems mounted for a scope,
// and ext4, NTFS (ntfs-3g) and exFAT (exfat-fuse) file systems on loop devices, as a USB drive is
// seen. Each says why not where the machine does not allow it, so that the row can skip.

#include "tests/app/downloads/LoopDrives.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <linux/loop.h>
#include <memory>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace ZpTest {

// The program's own mount namespace, entered before its first test (so before any look at the
// mount table, and before the threads the tests start): a test program that mounts drives
// registers it as a global environment.
class OwnMountNamespace : public ::testing::Environment {
public:
    void SetUp() override { EnterPrivateMountNamespace(); }
};

// A file system mounted on a folder for the scope, unmounted however the test ends; `flags` are
// mount flags beside MS_NOSUID and MS_NODEV, `options` the file system's own ("data=writeback").
class ScopedMount {
public:
    ScopedMount(const std::string& source, const std::filesystem::path& target, const char* type,
                unsigned long flags = 0, const char* options = nullptr)
        : m_target(target),
          m_mounted(::mount(source.c_str(), target.c_str(), type, MS_NOSUID | MS_NODEV | flags, options) == 0)
    {
        if (!m_mounted)
            m_whyNot = "mounting " + std::string(type) + " is not permitted here (" + std::strerror(errno) + ")";
    }
    ~ScopedMount() { Unmount(); }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool IsMounted() const { return m_mounted; }
    const std::string& WhyNot() const { return m_whyNot; }
    void Unmount()
    {
        if (m_mounted) {
            EXPECT_EQ(::umount2(m_target.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        m_mounted = false;
    }

private:
    std::filesystem::path m_target;
    bool m_mounted;
    std::string m_whyNot;
};

// A USB drive that can only be pulled out (a tmpfs on `drive`, in the program's own mount
// namespace); none, with the reason, where this machine cannot mount one.
inline std::unique_ptr<ScopedMount> MountDriveOn(const std::filesystem::path& drive, std::string& whyNot)
{
    whyNot = EnterPrivateMountNamespace();
    if (!whyNot.empty())
        return nullptr;
    auto mounted = std::make_unique<ScopedMount>("zp-usb", drive, "tmpfs");
    if (!mounted->IsMounted()) {
        whyNot = mounted->WhyNot();
        return nullptr;
    }
    return mounted;
}

// The exit status of a tool of the machine run to its end, -1 when it could not be run.
inline int RunTool(std::initializer_list<const char*> args)
{
    std::vector<char*> argv;
    for (const char* arg : args)
        argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A small ext4 file system in an image file, with a UUID of its own; empty, or why not.
inline std::string MakeExt4Image(const std::filesystem::path& image, uintmax_t bytes = 4u << 20)
{
    WriteFileBytes(image, "");
    std::filesystem::resize_file(image, bytes);
    if (RunTool({"mkfs.ext4", "-q", "-F", image.c_str()}) != 0)
        return "mkfs.ext4 (e2fsprogs) could not make a file system here";
    return {};
}

// Another drive holding the very files of an ext4 image (names, inode numbers, lengths): a copy
// given a UUID of its own. Empty, or why not.
inline std::string CopyAsAnotherDrive(const std::filesystem::path& image, const std::filesystem::path& copy)
{
    std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
    // A UUID is set only on a file system checked since it was last mounted (e2fsck: 0 or 1 when sound).
    const int checked = RunTool({"e2fsck", "-f", "-y", copy.c_str()});
    if ((checked != 0 && checked != 1) || RunTool({"tune2fs", "-U", "random", copy.c_str()}) != 0)
        return "e2fsck and tune2fs (e2fsprogs) could not give an ext4 copy a UUID of its own here";
    return {};
}

// A USB stick plugged in: an ext4 image on a loop device, mounted on `drive`. The device outlives
// the mount; nothing, with the reason, where this machine cannot have one.
struct MountedStick {
    std::unique_ptr<LoopDevice> device;
    std::unique_ptr<ScopedMount> mount;
};

// The stick of an ext4 image plugged in, again or for the first time: a loop device of its own
// (plugged in again, the kernel sees another device), mounted on `drive` with the mount flags
// given beside MS_NOSUID and MS_NODEV, and ext4's own options.
inline MountedStick MountStick(const std::filesystem::path& image, const std::filesystem::path& drive,
                               std::string& whyNot, unsigned long flags = 0, const char* options = nullptr)
{
    MountedStick stick;
    stick.device = std::make_unique<LoopDevice>(image);
    if (stick.device->Path().empty()) {
        whyNot = stick.device->WhyNot();
        return stick;
    }
    stick.mount = std::make_unique<ScopedMount>(stick.device->Path(), drive, "ext4", flags, options);
    if (!stick.mount->IsMounted())
        whyNot = stick.mount->WhyNot();
    return stick;
}

// The stick of an ext4 image made afresh, plugged in.
inline MountedStick MountNewStick(const std::filesystem::path& image, const std::filesystem::path& drive,
                                  std::string& whyNot)
{
    whyNot = MakeExt4Image(image);
    return whyNot.empty() ? MountStick(image, drive, whyNot) : MountedStick();
}

// ext4's shutdown call, as <linux/ext4.h> has it, and its ways: what the journal holds written out
// first, or nothing more at all.
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, uint32_t);
constexpr uint32_t kExt4LogFlush = 1, kExt4NoLogFlush = 2;

// Shuts an ext4 drive down the way given: every later write fails. Empty, or why it cannot be
// done here.
inline std::string ShutDownExt4(const std::filesystem::path& drive, uint32_t how)
{
    const int root = ::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return std::string("the drive cannot be opened (") + std::strerror(errno) + ")";
    const bool down = ::ioctl(root, kExt4Shutdown, &how) == 0;
    const int error = errno;
    ::close(root);
    return down ? std::string() : std::string("ext4 cannot be shut down here (") + std::strerror(error) + ")";
}

// The journal's next commit on an ext4 drive, made at once rather than waited for (ext4 commits
// every few seconds): a small file of its own written and synced there, whose sync commits the
// journal's running transaction with it. Other files' bytes not yet written back stay unwritten:
// a commit writes the names and lengths, and only data that already has its place on the drive
// where the journal orders it. Empty, or why not.
inline std::string CommitTheJournal(const std::filesystem::path& drive)
{
    const int fd = ::open((drive / "commit").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool committed = fd >= 0 && ::write(fd, "c", 1) == 1 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    return committed ? std::string() : std::string("the journal cannot be committed (") + std::strerror(error) + ")";
}

// A power cut on an ext4 drive a moment after its journal's next commit, before the writeback of
// its files' bytes: what the journal committed stays, the rest is lost. Empty, or why not.
inline std::string PowerCutExt4(const std::filesystem::path& drive)
{
    std::string whyNot = CommitTheJournal(drive);
    return whyNot.empty() ? ShutDownExt4(drive, kExt4NoLogFlush) : whyNot;
}

// Pulls out an ext4 drive as a USB drive goes (ext4's shutdown): every later write fails. With
// `bytesGo`, what was not yet written out is lost (its journal alone is written out); without,
// it is written out first. Empty, or why it cannot be done here.
inline std::string PullOutExt4(const std::filesystem::path& drive, bool bytesGo)
{
    return ShutDownExt4(drive, bytesGo ? kExt4LogFlush : 0);
}

// An ext4 stick made afresh in `image`, served by the losing drive `program` (which loses what
// `loses` says, of the `watched` files' bytes) and mounted on `drive` with the mount flags given.
// Both are there once `whyNot` is empty; the mounting goes first, then the drive.
struct LosingStick {
    std::unique_ptr<LosingDrive> losing;
    MountedStick stick;
};

inline LosingStick PlugInLosingStick(const char* program, const std::filesystem::path& image,
                                     const std::filesystem::path& drive,
                                     const std::vector<std::filesystem::path>& watched, LosingDrive::Loses loses,
                                     std::string& whyNot, unsigned long flags = 0)
{
    LosingStick plugged;
    if (whyNot = MakeExt4Image(image); !whyNot.empty())
        return plugged;
    plugged.losing = std::make_unique<LosingDrive>(program, image, MakeScratchDir("served"), watched, loses);
    if (whyNot = plugged.losing->WhyNot(); !whyNot.empty())
        return plugged;
    plugged.stick = MountStick(plugged.losing->File(), drive, whyNot, flags);
    return plugged;
}

// A USB stick for a row: an ext4 image on a loop device, in the program's own mount namespace;
// none, with the reason, where this machine cannot have one.
inline std::unique_ptr<LoopDevice> PlugInStick(std::string& whyNot)
{
    whyNot = EnterPrivateMountNamespace();
    const std::filesystem::path image = MakeScratchDir("images") / "stick.img";
    if (whyNot.empty())
        whyNot = MakeExt4Image(image);
    if (!whyNot.empty())
        return nullptr;
    auto stick = std::make_unique<LoopDevice>(image);
    if (stick->Path().empty()) {
        whyNot = stick->WhyNot();
        return nullptr;
    }
    return stick;
}

// A drive of its own in an image file, on a loop device, mounted on a folder with the options
// given: NTFS through ntfs-3g and exFAT through exfat-fuse (shown as "fuseblk", as a desktop's
// mounting of a USB drive is: every entry with the owner and mode the options give, which chmod
// never changes), ext4 by the kernel. Unmounted however the row ends. Made in the program's own
// mount namespace; WhyNot() says why not where the machine does not allow it.
class ImageDrive {
public:
    ImageDrive(FileSystem system, const std::string& options, const std::filesystem::path& image,
               const std::filesystem::path& mountPoint)
        : m_mountPoint(mountPoint)
    {
        m_whyNot = EnterPrivateMountNamespace();
        if (!m_whyNot.empty())
            return;
        if (m_whyNot = FormatImage(system, image, 16u << 20); !m_whyNot.empty())
            return;
        m_device = std::make_unique<LoopDevice>(image);
        if (m_device->Path().empty()) {
            m_whyNot = m_device->WhyNot();
            return;
        }
        if (system == FileSystem::kExt4) {
            m_kernelMount = std::make_unique<ScopedMount>(m_device->Path(), mountPoint, "ext4");
            if (!m_kernelMount->IsMounted())
                m_whyNot = m_kernelMount->WhyNot();
            return;
        }
        m_whyNot = MountThroughFuse(system, options, m_device->Path(), mountPoint);
        m_fuseMounted = m_whyNot.empty();
    }
    ~ImageDrive()
    {
        if (m_fuseMounted) {
            EXPECT_EQ(::umount2(m_mountPoint.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
    }
    ImageDrive(const ImageDrive&) = delete;
    ImageDrive& operator=(const ImageDrive&) = delete;

    const std::string& WhyNot() const { return m_whyNot; }

private:
    std::filesystem::path m_mountPoint;
    std::unique_ptr<LoopDevice> m_device;
    std::unique_ptr<ScopedMount> m_kernelMount;
    bool m_fuseMounted = false;
    std::string m_whyNot;
};

// A folder served again on `mountPoint` through FUSE, as bindfs serves one (a FUSE drive that keeps
// owners and modes: tests/app/downloads/mirror_drive.cpp, `program`), in the program's own mount
// namespace; unmounted, and its program ended, with the scope. WhyNot() says why not where the
// machine does not allow it.
class MirrorDrive {
public:
    MirrorDrive(const char* program, const std::filesystem::path& folder, const std::filesystem::path& mountPoint)
        : m_mountPoint(mountPoint)
    {
        m_whyNot = EnterPrivateMountNamespace();
        std::filesystem::create_directories(folder);
        int output[2];
        if (m_whyNot.empty() && ::pipe2(output, O_CLOEXEC) != 0)
            m_whyNot = std::string("no pipe for the mirror drive (") + std::strerror(errno) + ")";
        if (!m_whyNot.empty())
            return;
        m_pid = StartProgram(program, {mountPoint.string(), folder.string()}, output[1]);
        ::close(output[1]);
        m_output = output[0];
        // It says when it serves the folder; it ends where it cannot.
        const std::string said = m_pid != 0 ? NextLineOf(m_output) : std::string();
        if (said != "ready")
            m_whyNot = "a FUSE file system cannot be mounted here (" + (said.empty() ? "no answer" : said) + ")";
    }
    ~MirrorDrive()
    {
        if (m_pid > 0) {
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    MirrorDrive(const MirrorDrive&) = delete;
    MirrorDrive& operator=(const MirrorDrive&) = delete;

    const std::string& WhyNot() const { return m_whyNot; } // empty once it serves the folder

private:
    std::filesystem::path m_mountPoint;
    pid_t m_pid = 0;
    int m_output = -1;
    std::string m_whyNot;
};

} // namespace ZpTest
