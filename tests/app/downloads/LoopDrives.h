#pragma once

// Drives of image files on loop devices, as a USB drive is seen, without the test framework: for
// the fixtures of the rows (DriveFixtures.h) and for the benchmarks that measure a download to a
// stick. A mount namespace of the program's own, a loop device, the tests' losing drive
// (losing_drive.cpp), NTFS, exFAT and ext4 file systems made in an image, and the first two
// mounted through FUSE. Each says why not where the machine does not allow it, so that a row can
// skip.

#include "tests/support/StartProgram.h"
#include "tests/support/TestEnvironment.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/loop.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ZpTest {

// Mounts made by the rows that need them stay in a mount namespace of this program's own, so
// that none is left on the machine whatever becomes of the program. Entered before any row reads
// the location, from the main thread, whose namespace "/proc/self/mountinfo" shows and the
// location watches; empty, or why it cannot be made here.
inline std::string EnterPrivateMountNamespace()
{
    static const std::string whyNot = [] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("a mount namespace of the test's own cannot be made here (") + std::strerror(errno) +
                   "): run as root to cover this case";
        return std::string();
    }();
    return whyNot;
}

// An image file shown as a drive by a free loop device, which the kernel detaches once it is
// neither open nor mounted.
class LoopDevice {
public:
    explicit LoopDevice(const std::filesystem::path& image)
    {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        int error = errno;
        for (int attempt = 0; control >= 0 && file >= 0 && m_fd < 0 && attempt < 8; ++attempt) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            const std::string path = "/dev/loop" + std::to_string(number);
            const int device = number < 0 ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            loop_config config{};
            config.fd = unsigned(file);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (device >= 0 && ::ioctl(device, LOOP_CONFIGURE, &config) == 0) {
                m_fd = device;
                m_path = path;
                break;
            }
            error = errno;
            if (device >= 0)
                ::close(device);
            if (error != EBUSY) // else another program took that device first
                break;
        }
        if (m_fd < 0)
            m_whyNot = std::string("a loop device cannot be made here (") + std::strerror(error) + ")";
        for (int fd : {control, file})
            if (fd >= 0)
                ::close(fd);
    }
    ~LoopDevice()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& Path() const { return m_path; } // empty when none could be made
    const std::string& WhyNot() const { return m_whyNot; }

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_whyNot;
};

// The next line a program says into the descriptor `fd`, empty once it has ended.
inline std::string NextLineOf(int fd)
{
    std::string line;
    char c = 0;
    while (fd >= 0 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// A drive that loses what it is given from the first write of some files' bytes on, and all once
// pulled out (tests/app/downloads/losing_drive.cpp): an image file served through FUSE on
// `served` as File(), for a loop device to show as a drive. Unplugged, the image file holds what
// the drive kept: the state of a drive pulled before those bytes were written out, however soon
// the writeback (or another program's `sync`) came. Or, with kKeepsFlushedOnly, a drive whose
// write cache is lost at the pull: the image file holds only what was flushed to the drive (an
// fsync of what the drive holds, or a file system's own flush) before it, and never the watched
// files' bytes, which its cache lost before any flush (the names and lengths the file system gave
// them are flushed as the rest is: each comes back at its length over what the drive held). With a
// `flushDelay`, each flush that reaches it costs that long, as a cheap stick's does. Its program
// ends with the scope at the latest.
class LosingDrive {
public:
    enum Loses { kFromTheWatchedBytes, kKeepsFlushedOnly };
    LosingDrive(const char* program, const std::filesystem::path& image, const std::filesystem::path& served,
                const std::vector<std::filesystem::path>& watched, Loses loses = kFromTheWatchedBytes,
                std::chrono::milliseconds flushDelay = {})
        : m_served(served)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            m_whyNot = std::string("no pipe for the losing drive (") + std::strerror(errno) + ")";
            return;
        }
        std::vector<std::string> arguments = {served.string(), image.string()};
        if (flushDelay.count() > 0)
            arguments.insert(arguments.begin(), {"--flush-delay-ms", std::to_string(flushDelay.count())});
        if (loses == kKeepsFlushedOnly)
            arguments.insert(arguments.begin(), "--keep-flushed");
        for (const std::filesystem::path& file : watched)
            arguments.push_back(file.string());
        m_pid = StartProgram(program, arguments, output[1], {{output[1], STDERR_FILENO}});
        ::close(output[1]);
        m_output = output[0];
        // It says when it serves the image, or why it cannot: it ends then.
        std::string said;
        while (m_pid != 0 && said != "ready") {
            const std::string line = NextLine();
            if (line.empty())
                break;
            said = line;
        }
        if (said != "ready")
            m_whyNot = "a FUSE file system cannot be mounted here (" + (said.empty() ? "no answer" : said) + ")";
    }
    ~LosingDrive() { Unplug(); }
    LosingDrive(const LosingDrive&) = delete;
    LosingDrive& operator=(const LosingDrive&) = delete;

    const std::string& WhyNot() const { return m_whyNot; } // empty once it serves the image
    std::filesystem::path File() const { return m_served / "drive.img"; }
    // What it says once it serves the image: a line "flushed <pages>" per flush with
    // kKeepsFlushedOnly, for a reader that counts them (Pull reads it too, so not beside one).
    int Output() const { return m_output; }

    // Pulled out: nothing written from now on reaches the image file; with kWritesFail, every write
    // and flush the kernel sends it fails (EIO), as a drive's whose device has gone, where without
    // it they are taken and lost. Whether it lost the watched bytes' writes before (a writeback
    // came), or they never came.
    enum Pulled { kWritesVanish, kWritesFail };
    bool Pull(Pulled how = kWritesVanish)
    {
        if (m_pid <= 0)
            return false;
        ::kill(m_pid, how == kWritesFail ? SIGUSR2 : SIGUSR1);
        bool lostBefore = false;
        for (std::string line = NextLine(); !line.empty() && line != "pulled"; line = NextLine())
            lostBefore = lostBefore || line.rfind("losing writes from ", 0) == 0;
        return lostBefore;
    }

    // Taken out of its folder (the loop device on it let go first, else this waits until it is)
    // and its program ended: the image file is the drive's alone from here on.
    void Unplug()
    {
        if (m_pid > 0) {
            ::umount2(m_served.c_str(), MNT_DETACH);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
        if (m_output >= 0)
            ::close(m_output);
        m_output = -1;
    }

    // With kKeepsFlushedOnly, the device flushes it took since the last call (or since it was
    // ready). It says each one before answering it: every flush that a sync which returned asked
    // for is counted.
    size_t CountFlushes()
    {
        size_t flushes = 0;
        pollfd said{m_output, POLLIN, 0};
        while (m_output >= 0 && ::poll(&said, 1, 0) == 1 && (said.revents & POLLIN) != 0)
            flushes += NextLine().rfind("flushed ", 0) == 0 ? 1 : 0;
        return flushes;
    }

private:
    // The program's next line, empty once it has ended.
    std::string NextLine() { return NextLineOf(m_output); }

    std::filesystem::path m_served;
    pid_t m_pid = 0;
    int m_output = -1;
    std::string m_whyNot;
};

// The exit status of a tool of the machine run to its end with its output thrown away (mkntfs
// tells of the geometry an image file lacks); -1 when it could not be run.
inline int RunToolQuietly(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    const bool ran = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     ::waitpid(child, &status, 0) == child && WIFEXITED(status);
    posix_spawn_file_actions_destroy(&actions);
    return ran ? WEXITSTATUS(status) : -1;
}

enum class FileSystem { kNtfs, kExfat, kExt4 };

// A file system of the kind made afresh in an image file of `bytes`; empty, or why not.
inline std::string FormatImage(FileSystem system, const std::filesystem::path& image, uintmax_t bytes)
{
    WriteFileBytes(image, "");
    std::filesystem::resize_file(image, bytes);
    std::vector<std::string> format;
    switch (system) {
    case FileSystem::kNtfs: format = {"mkntfs", "-F", "-Q", "-q", image.string()}; break;
    case FileSystem::kExfat: format = {"mkfs.exfat", image.string()}; break;
    case FileSystem::kExt4: format = {"mkfs.ext4", "-q", "-F", image.string()}; break;
    }
    return RunToolQuietly(format) == 0 ? std::string() : format[0] + " could not make a file system here";
}

// An NTFS (ntfs-3g) or exFAT (exfat-fuse) drive on `device` mounted on a folder through FUSE with
// the options given, shown as "fuseblk" as a desktop's mounting of a USB drive is; empty, or why
// not. The caller unmounts it.
inline std::string MountThroughFuse(FileSystem system, const std::string& options, const std::string& device,
                                    const std::filesystem::path& mountPoint)
{
    const std::string tool = system == FileSystem::kNtfs ? "ntfs-3g" : "mount.exfat-fuse";
    std::vector<std::string> mount = {tool, device, mountPoint.string()};
    if (!options.empty())
        mount.insert(mount.begin() + 1, {"-o", options});
    return RunToolQuietly(mount) == 0 ? std::string() : tool + " could not mount the drive here";
}

} // namespace ZpTest
