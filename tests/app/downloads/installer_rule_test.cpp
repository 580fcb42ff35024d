// "Run" on a finished package, the one rule the downloads row and the history share: which
// installer is started as a program, which is opened with its default application, when the
// folder is shown, and what is refused. Only a started one gains an execute bit, the user's alone.

#include "app/downloads/InstallerRule.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/MadeUpUsersScratch.h"
#include "tests/support/MadeUpUsers.h"
#include "tests/support/StartProgram.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace ZpTest;
using InstallerRule::Action;
namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

volatile sig_atomic_t g_alarmRang = 0;

// The inode a descriptor holds, to tell which of two files of one name was taken.
// A small tmpfs mounted with the given flags over a "Downloads" folder in a scratch folder, and
// unmounted however the row ends, so that the scratch folder can go: its root of the given mode,
// 0700 (nobody else reaches anything on it) unless the row is about what others may reach.
// Mounting needs the superuser: elsewhere the row skips, saying why.
class ScratchMount {
public:
    ScratchMount(const char* stem, unsigned long flags, const std::string& mode = "0700")
        : m_path(MakeScratchDir(stem) / "Downloads")
    {
        fs::create_directories(m_path);
        if (mount(stem, m_path.c_str(), "tmpfs", flags, ("size=4m,mode=" + mode).c_str()) == 0)
            m_mounted = true;
        else
            m_whyNot = std::string("mounting a tmpfs is not permitted here (") + std::strerror(errno) +
                       "): run as root to cover this case";
    }
    ~ScratchMount()
    {
        if (m_mounted) {
            EXPECT_EQ(umount2(m_path.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool IsMounted() const { return m_mounted; }
    const std::string& WhyNot() const { return m_whyNot; }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
    bool m_mounted = false;
    std::string m_whyNot;
};

ino_t InodeOf(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_ino : 0;
}

ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(InstallerRule, OneRuleDecidesHowAnInstallerRuns)
{
    const fs::path dir = MakeScratchDir("installer-rule");
    const fs::path folder = dir / "Package";
    const fs::path outside = dir / "outside";
    fs::create_directories(folder / "sub");
    fs::create_directories(outside);
    const std::string script = "#!/bin/sh\ntouch marker\n";
    const std::string elf = ReadFileBytes("/bin/true");
    WriteFileBytes(folder / "setup", elf);
    WriteFileBytes(folder / "Tool.AppImage", elf);
    WriteFileBytes(folder / "install.sh", script);
    WriteFileBytes(folder / "package.deb", "!<arch>\n");
    WriteFileBytes(folder / "manual.pdf", "%PDF-1.4");
    WriteFileBytes(folder / "shared.sh", script);
    WriteFileBytes(folder / "shared.pdf", "%PDF-1.4");
    WriteFileBytes(outside / "evil.sh", script);
    fs::create_symlink(outside / "evil.sh", folder / "linked.sh");
    fs::create_symlink(folder / "install.sh", folder / "inner-link.sh");
    WriteFileBytes(folder / "sub" / "tool.sh", script);
    fs::create_directory_symlink(folder / "sub", folder / "via");
    for (const char* name : {"setup", "Tool.AppImage", "install.sh", "package.deb", "manual.pdf"})
        fs::permissions(folder / name, fs::perms(0644));
    for (const char* name : {"shared.sh", "shared.pdf"})
        fs::permissions(folder / name, fs::perms(0666));
    const uint32_t scriptCrc = ZlibCrc(script);
    const uint32_t wrongCrc = scriptCrc ^ 1u;
    const mode_t outsideMode = ModeOf(outside / "evil.sh");

    const struct {
        const char* what;
        std::string installer;
        const uint32_t* crc;
        Action action;
    } cases[] = {
        {"ELF executable", (folder / "setup").string(), nullptr, Action::kStart},
        {"AppImage", (folder / "Tool.AppImage").string(), nullptr, Action::kStart},
        {"script", (folder / "install.sh").string(), nullptr, Action::kStart},
        {"script with its CRC", (folder / "install.sh").string(), &scriptCrc, Action::kStart},
        {"Debian package", (folder / "package.deb").string(), nullptr, Action::kOpen},
        {"document", (folder / "manual.pdf").string(), nullptr, Action::kOpen},
        {"no installer", "", nullptr, Action::kShowFolder},
        {"the package folder", folder.string(), nullptr, Action::kShowFolder},
        {"a folder inside", (folder / "sub").string(), nullptr, Action::kShowFolder},
        {"outside the package folder", (outside / "evil.sh").string(), nullptr, Action::kRefuse},
        {"climbing out", (folder / "../outside/evil.sh").string(), nullptr, Action::kRefuse},
        {"link to outside", (folder / "linked.sh").string(), nullptr, Action::kRefuse},
        {"link inside", (folder / "inner-link.sh").string(), nullptr, Action::kRefuse},
        {"through a linked folder inside", (folder / "via" / "tool.sh").string(), nullptr, Action::kRefuse},
        {"relative path", "Package/install.sh", nullptr, Action::kRefuse},
        {"missing", (folder / "missing.sh").string(), nullptr, Action::kRefuse},
        {"wrong CRC", (folder / "package.deb").string(), &wrongCrc, Action::kRefuse},
        // Anyone may write these: whoever wrote them may have made their CRC the expected one.
        {"script anyone may write, with its CRC", (folder / "shared.sh").string(), &scriptCrc, Action::kRefuse},
        {"script anyone may write, without a CRC", (folder / "shared.sh").string(), nullptr, Action::kRefuse},
        {"document anyone may write", (folder / "shared.pdf").string(), nullptr, Action::kRefuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool file = fs::is_regular_file(fs::symlink_status(c.installer));
        const mode_t before = file ? ModeOf(c.installer) : 0;
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action =
            InstallerRule::Prepare(c.installer, folder.string(), folder.string(), c.crc, reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
        EXPECT_EQ(action == Action::kRefuse, !reason.IsEmpty());
        EXPECT_EQ(checked.Descriptor() >= 0, action == Action::kStart) << "only a program to start is held";
        if (file) {
            EXPECT_EQ(ModeOf(c.installer), action == Action::kStart ? (before | S_IXUSR) : before);
        }
        if ((before & S_IWOTH) != 0) {
            const bool document = fs::path(c.installer).extension() == ".pdf";
            EXPECT_EQ(reason.Str(), std::string("anyone may write to it, so ") +
                                        (document ? "what opens may be someone else's file"
                                                  : "what it runs may be someone else's code") +
                                        ". To make it yours alone: download the file again, then press Run again");
        }
    }
    EXPECT_EQ(ModeOf(outside / "evil.sh"), outsideMode) << "nothing outside changes";
}

// The name the package names may be anything a hostile or damaged folder holds by then. Nothing
// blocks (a FIFO), nothing with a second name is started or gains an execute bit (a hard link
// reaching a file elsewhere), and the CRC, when known, decides as for any other file.
TEST(InstallerRule, NeverBlocksAndNeverReachesASecondName)
{
    const fs::path dir = MakeScratchDir("installer-names");
    const fs::path folder = dir / "Package";
    const fs::path outside = dir / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    const std::string script = "#!/bin/sh\ntouch marker\n";
    const std::string elf = ReadFileBytes("/bin/true");
    WriteFileBytes(folder / "setup", elf);
    WriteFileBytes(folder / "install.sh", script);
    WriteFileBytes(folder / "empty", "");
    WriteFileBytes(folder / "twice.sh", script);
    fs::create_hard_link(folder / "twice.sh", folder / "twice-again.sh");
    WriteFileBytes(outside / "secret.sh", script);
    fs::permissions(outside / "secret.sh", fs::perms(0644));
    fs::create_hard_link(outside / "secret.sh", folder / "reached.sh");
    fs::create_symlink(folder / "install.sh", folder / "link.sh");
    ASSERT_EQ(mkfifo((folder / "pipe.sh").c_str(), 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / "socket.sh").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const char* name : {"setup", "install.sh", "empty", "twice.sh"})
        fs::permissions(folder / name, fs::perms(0644));
    const uint32_t scriptCrc = ZlibCrc(script);
    const uint32_t elfCrc = ZlibCrc(elf);
    const uint32_t wrongCrc = scriptCrc ^ 1u;
    const mode_t outsideMode = ModeOf(outside / "secret.sh");

    const struct {
        const char* what;
        const char* name;
        const uint32_t* crc;
        Action action;
    } cases[] = {
        {"FIFO", "pipe.sh", nullptr, Action::kRefuse},
        {"FIFO with a CRC", "pipe.sh", &scriptCrc, Action::kRefuse},
        {"socket", "socket.sh", nullptr, Action::kRefuse},
        {"hard link inside", "twice.sh", nullptr, Action::kRefuse},
        {"hard link to outside", "reached.sh", nullptr, Action::kRefuse},
        {"hard link to outside with its CRC", "reached.sh", &scriptCrc, Action::kRefuse},
        {"symbolic link", "link.sh", nullptr, Action::kRefuse},
        {"0-byte file", "empty", nullptr, Action::kOpen},
        {"ELF, right CRC", "setup", &elfCrc, Action::kStart},
        {"ELF, wrong CRC", "setup", &wrongCrc, Action::kRefuse},
        {"ELF, no CRC", "setup", nullptr, Action::kStart},
        {"script, right CRC", "install.sh", &scriptCrc, Action::kStart},
        {"script, wrong CRC", "install.sh", &wrongCrc, Action::kRefuse},
        {"script, no CRC", "install.sh", nullptr, Action::kStart},
    };
    // A blocked open would hang the whole program: the alarm breaks it and fails the case.
    struct sigaction onAlarm {};
    onAlarm.sa_handler = [](int) { g_alarmRang = 1; };
    sigaction(SIGALRM, &onAlarm, nullptr); // without SA_RESTART: a blocked open returns EINTR
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path installer = folder / c.name;
        const bool file = fs::is_regular_file(fs::symlink_status(installer));
        const mode_t before = file ? ModeOf(installer) : 0;
        g_alarmRang = 0;
        alarm(10);
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action =
            InstallerRule::Prepare(installer.string(), folder.string(), folder.string(), c.crc, reason, checked);
        alarm(0);
        EXPECT_FALSE(g_alarmRang) << "the call blocked";
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
        EXPECT_EQ(action == Action::kRefuse, !reason.IsEmpty());
        if (file) {
            EXPECT_EQ(ModeOf(installer), action == Action::kStart ? (before | S_IXUSR) : before);
        }
    }
    signal(SIGALRM, SIG_DFL);
    close(sock);
    EXPECT_EQ(ModeOf(outside / "secret.sh"), outsideMode) << "nothing outside changes";
    EXPECT_EQ(ReadFileBytes(outside / "secret.sh"), script);
}

// A file the system would not start as a program is refused before it gains an execute bit, and
// the reason says what is wrong in the user's words, naming what the system fails on. The system
// takes the program named up to the first blank of the first line and gives it the rest of that
// line as one word: in a script saved with Windows line ends, a carriage return ends that line, so
// it ends the program's name ("/bin/sh" then a carriage return), the word env looks for ("sh" then
// a carriage return) or the option the program is given ("-e" then a carriage return). The program
// must be a program file named by its full path, and the one env is to run (after "-S" too) must be
// on the search path. An ".AppImage" may be no program at all (a damaged download, a web page saved
// under its name).
TEST(InstallerRule, AProgramTheSystemCannotStartIsRefusedBeforeItGainsAnExecuteBit)
{
    const fs::path dir = MakeScratchDir("installer-content");
    const fs::path folder = dir / "Package";
    fs::create_directories(folder);
    const std::string elf = ReadFileBytes("/bin/true");
    const std::string windowsLineEnds = "it is a script saved with Windows line ends, so ";
    const struct {
        const char* what;
        const char* name;
        std::string bytes;
        Action action;
        std::string reason;
    } cases[] = {
        {"Windows line ends", "setup.sh", "#!/bin/sh\r\necho installed\r\n", Action::kRefuse,
         windowsLineEnds + "the system looks for a program named \"/bin/sh\" followed by a carriage return, which "
                           "does not exist"},
        {"Windows line ends after an option", "option.sh", "#!/bin/sh -e\r\necho installed\r\n", Action::kRefuse,
         windowsLineEnds + "\"/bin/sh\" is started with \"-e\" followed by a carriage return, which it does not "
                           "understand"},
        {"Windows line ends after the program env runs", "env.sh", "#!/usr/bin/env sh\r\necho installed\r\n",
         Action::kRefuse,
         windowsLineEnds + "\"/usr/bin/env\" looks for a program named \"sh\" followed by a carriage return, which "
                           "does not exist"},
        {"Windows line ends after env -S", "env-split.sh", "#!/usr/bin/env -S sh -e\r\necho installed\r\n",
         Action::kRefuse,
         windowsLineEnds + "its lines end in a carriage return, which the program that runs it reads as part of each "
                           "line"},
        {"a program named without its folder", "relative.sh", "#!zp-no-such-interpreter\necho installed\n",
         Action::kRefuse, "the program that runs it, \"zp-no-such-interpreter\", is not named by its full path"},
        {"a program named from the working folder", "dot.sh", "#!./setup.sh\necho installed\n", Action::kRefuse,
         "the program that runs it, \"./setup.sh\", is not named by its full path"},
        {"a folder for a program", "folder.sh", "#!/usr/bin\necho installed\n", Action::kRefuse,
         "the program that runs it, \"/usr/bin\", is a folder, not a program"},
        {"a missing program found through env -S", "env-split-missing.sh",
         "#!/usr/bin/env -S zp-no-such-interpreter -e\nexit 0\n", Action::kRefuse,
         "the program that runs it, \"zp-no-such-interpreter\", is not installed"},
        {"a missing program found through env -S, written together", "env-split-joined.sh",
         "#!/usr/bin/env -Szp-no-such-interpreter\nexit 0\n", Action::kRefuse,
         "the program that runs it, \"zp-no-such-interpreter\", is not installed"},
        {"a missing program", "setup.py", "#!/usr/bin/zp-no-such-interpreter -u\nprint(1)\n", Action::kRefuse,
         "the program that runs it, \"/usr/bin/zp-no-such-interpreter\", is not installed"},
        {"a missing program found through env", "env-missing.sh", "#!/usr/bin/env zp-no-such-interpreter\nexit 0\n",
         Action::kRefuse, "the program that runs it, \"zp-no-such-interpreter\", is not installed"},
        {"a program found through env", "env-sh.sh", "#!/usr/bin/env sh\necho installed\n", Action::kStart, ""},
        {"env with an option", "env-option.sh", "#!/usr/bin/env -S sh -e\necho installed\n", Action::kStart, ""},
        {"a program that is a file of text", "text.sh", "#!/etc/passwd\n", Action::kRefuse,
         "the program that runs it, \"/etc/passwd\", cannot be started"},
        {"no program named", "bare.sh", "#!   \necho installed\n", Action::kRefuse,
         "its first line names no program to run it"},
        {"blanks before the program", "spaced.sh", "#! /bin/sh -e\necho installed\n", Action::kStart, ""},
        {"no line end at all", "short.sh", "#!/bin/sh", Action::kStart, ""},
        {"an AppImage that is a web page", "Tool.AppImage", "<!DOCTYPE html><title>Not found</title>", Action::kRefuse,
         "its name ends in \".AppImage\" but it is not a program: the download may be damaged"},
        {"an empty AppImage", "Empty.appimage", "", Action::kRefuse,
         "its name ends in \".AppImage\" but it is not a program: the download may be damaged"},
        {"an AppImage that is a program", "Real.AppImage", elf, Action::kStart, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path installer = folder / c.name;
        WriteFileBytes(installer, c.bytes);
        fs::permissions(installer, fs::perms(0644));
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action =
            InstallerRule::Prepare(installer.string(), folder.string(), folder.string(), nullptr, reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
        EXPECT_EQ(reason.Str(), c.reason);
        EXPECT_EQ(ModeOf(installer), action == Action::kStart ? 0744u : 0644u);
    }
}

// A download location on a file system mounted "noexec": the system would refuse every program
// there, so Run says so instead of making it executable and failing to start it. Documents open.
TEST(InstallerRule, AProgramOnANoexecFileSystemIsRefusedInWords)
{
    const ScratchMount mounted("installer-noexec", MS_NOEXEC | MS_NOSUID | MS_NODEV);
    if (!mounted.IsMounted())
        GTEST_SKIP() << mounted.WhyNot();
    const fs::path folder = mounted.Path() / "Package";
    WriteFileBytes(folder / "setup.sh", "#!/bin/sh\necho installed\n");
    WriteFileBytes(folder / "setup", ReadFileBytes("/bin/true"));
    WriteFileBytes(folder / "manual.pdf", "%PDF-1.4");
    WriteFileBytes(mounted.Path() / "setup.sh", "#!/bin/sh\necho installed\n");
    const struct {
        std::string name;
        fs::path folder; // the location itself for a single file
        Action action;
    } cases[] = {{"setup.sh", folder, Action::kRefuse},
                 {"setup", folder, Action::kRefuse},
                 {"manual.pdf", folder, Action::kOpen},
                 {"setup.sh", mounted.Path(), Action::kRefuse}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder / c.name);
        const bool single = c.folder == mounted.Path();
        fs::permissions(c.folder / c.name, fs::perms(0644));
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action = InstallerRule::Prepare((c.folder / c.name).string(), c.folder.string(),
                                                     mounted.Path().string(), nullptr, reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
        EXPECT_EQ(reason.Str(),
                  c.action == Action::kRefuse
                      ? std::string("its drive does not let programs start from it (it is mounted "
                                    "\"noexec\"), so it cannot run from there. To run it: download the ") +
                            (single ? "file" : "package") +
                            " into a location on another drive (a folder in your home, say), then "
                            "press Run there"
                      : "");
        EXPECT_EQ(ModeOf(c.folder / c.name), 0644u) << "nothing gains an execute bit";
    }
}

// Only "noexec" bars programs: a download location on removable media or a home folder is often
// mounted "nosuid" and "nodev", and a program there starts as anywhere else.
TEST(InstallerRule, AProgramOnANosuidFileSystemStarts)
{
    const ScratchMount mounted("installer-nosuid", MS_NOSUID | MS_NODEV);
    if (!mounted.IsMounted())
        GTEST_SKIP() << mounted.WhyNot();
    const fs::path folder = mounted.Path() / "Package";
    WriteFileBytes(folder / "setup.sh", "#!/bin/sh\necho installed\n");
    WriteFileBytes(folder / "setup", ReadFileBytes("/bin/true"));
    for (const char* name : {"setup.sh", "setup"}) {
        SCOPED_TRACE(name);
        fs::permissions(folder / name, fs::perms(0644));
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action = InstallerRule::Prepare((folder / name).string(), folder.string(), mounted.Path().string(),
                                                     nullptr, reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(Action::kStart)) << reason.Str();
        EXPECT_EQ(ModeOf(folder / name), 0744u);
    }
}

// An installer anyone may write is refused before anything of it is read or copied: here one made
// 8 GiB long, and sparse, on a 4 MiB drive (which everyone may reach), which a copy would fill. The
// drive's free space stays.
TEST(InstallerRule, AnInstallerAnyoneMayWriteIsRefusedBeforeItIsRead)
{
    const ScratchMount mounted("installer-sparse", 0, "0755");
    if (!mounted.IsMounted())
        GTEST_SKIP() << mounted.WhyNot();
    const fs::path folder = mounted.Path() / "Package";
    WriteFileBytes(folder / "setup.sh", "#!/bin/sh\necho installed\n");
    ASSERT_EQ(truncate((folder / "setup.sh").c_str(), off_t(8) << 30), 0);
    fs::permissions(folder / "setup.sh", fs::perms(0666));
    struct statvfs before {
    }, after{};
    ASSERT_EQ(statvfs(mounted.Path().c_str(), &before), 0);
    const uint32_t crc = 0x12345678;
    VFoundation::SString reason;
    InstallerRule::CheckedInstaller checked;
    const Action action = InstallerRule::Prepare((folder / "setup.sh").string(), folder.string(),
                                                 mounted.Path().string(), &crc, reason, checked);
    ASSERT_EQ(statvfs(mounted.Path().c_str(), &after), 0);
    EXPECT_EQ(static_cast<int>(action), static_cast<int>(Action::kRefuse));
    EXPECT_EQ(reason.Str(), "anyone may write to it, so what it runs may be someone else's code. To make it yours "
                            "alone: remove its package folder (rm -r \"" +
                                folder.string() + "\") and download the package again, then press Run again");
    EXPECT_EQ(after.f_bfree, before.f_bfree) << "blocks of the drive taken";
}

// Every mode below the folder, by path: what a command changed there, and what it made.
std::map<std::string, mode_t> ModesBelow(const fs::path& folder)
{
    std::map<std::string, mode_t> modes;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        modes[entry.path().string()] = ModeOf(entry.path());
    return modes;
}

// The commands, each run by `sh -c` in the folder, one after another; the first exit status that
// is not 0, else 0.
int RunShell(const std::vector<std::string>& commands, const fs::path& folder)
{
    for (const std::string& command : commands) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        const char* const argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (status != 0)
            return status;
    }
    return 0;
}

// The command a refusal gives is copied into a shell as it stands: a package folder whose name
// holds what a shell reads in double quotes (a "$", a backquote, a double quote, a backslash) is
// still the one folder the command names. Beside each stand folders of the names that the
// command would reach if the shell read it otherwise; the command removes that package folder and
// nothing else, and runs nothing.
TEST(InstallerRule, ARemedysCommandRemovesThatPackageFolderAlone)
{
    const struct {
        const char* what;
        std::string name;
        std::vector<std::string> decoys; // what the shell would name in its place
    } cases[] = {
        {"a dollar sign", "Pack$zp", {"Pack"}},
        {"a backquote", "Pack`touch zp-ran`", {"Pack"}},
        {"a double quote", "Pack\" \"Decoy", {"Pack", "Decoy"}},
        {"two backslashes", "Pack\\\\", {"Pack\\"}},
        {"all of them, and a single quote", "It's $zp `touch zp-ran` \"q\" \\\\", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path location = MakeScratchDir("installer-remedy") / "Downloads";
        const fs::path folder = location / c.name;
        for (const std::string& name : c.decoys) {
            WriteFileBytes(location / name / "setup.sh", "#!/bin/sh\n");
            fs::permissions(location / name / "setup.sh", fs::perms(0646));
        }
        WriteFileBytes(folder / "setup.sh", "#!/bin/sh\n");
        fs::permissions(folder / "setup.sh", fs::perms(0646));
        const std::string installer = (folder / "setup.sh").string();
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        ASSERT_EQ(static_cast<int>(
                      InstallerRule::Prepare(installer, folder.string(), location.string(), nullptr, reason, checked)),
                  static_cast<int>(Action::kRefuse));
        const std::vector<std::string> commands = CommandsIn(reason.Str());
        ASSERT_EQ(commands.size(), 1u) << reason.Str();
        std::map<std::string, mode_t> expected = ModesBelow(location);
        for (auto entry = expected.begin(); entry != expected.end();)
            entry = entry->first.rfind(folder.string(), 0) == 0 ? expected.erase(entry) : std::next(entry);
        EXPECT_EQ(RunShell(commands, location), 0) << commands[0];
        EXPECT_EQ(ModesBelow(location), expected) << commands[0];
    }
}

// A script starts, and a document is opened, by its name: the system, or the application that
// opens it, looks that name up again. In a folder the download did not make (the location, which a
// single file's package folder is) where others may put another file in its place, what it finds
// then need not be the file that was checked, so both are refused there, naming the folder, and
// the remedy keeps what the others may do there but that: the sticky bit, which the words say also
// stops every member removing the others' files. Once it is set, the script starts and the
// document opens. A program starts through the file that was checked, whatever its folder lets
// others do. In a package folder the download made, every kind is refused: its installer reads
// what lies beside it.
TEST(InstallerRule, WhatIsReachedByItsNameIsRefusedWhereOthersMayPutAnotherFileInItsPlace)
{
    const struct {
        const char* what;
        std::string name, content;
        bool byName;
        Action action; // once the folder keeps it
    } cases[] = {
        {"program", "setup", ReadFileBytes("/bin/true"), false, Action::kStart},
        {"script", "setup.sh", "#!/bin/sh\n", true, Action::kStart},
        {"document", "manual.pdf", "%PDF-1.4", true, Action::kOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A document opens, and anything else runs.
        const std::string mayBe = c.action == Action::kOpen ? "so what opens may be someone else's file"
                                                            : "so what it runs may be someone else's code";
        const fs::path location = MakeScratchDir("installer-by-name") / "Downloads";
        const std::string single = (location / c.name).string();
        WriteFileBytes(single, c.content);
        fs::permissions(single, fs::perms(0644));
        fs::permissions(location, fs::perms(0757));
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        Action action = InstallerRule::Prepare(single, location.string(), location.string(), nullptr, reason, checked);
        if (c.byName) {
            ASSERT_EQ(static_cast<int>(action), static_cast<int>(Action::kRefuse));
            EXPECT_EQ(reason.Str(), "its folder \"" + location.string() +
                                        "\" lets anyone put another file in its place, " + mayBe +
                                        ". To make it yours alone: chmod +t \"" + location.string() +
                                        "\" (which also stops every member removing the others' files there), then "
                                        "press Run again");
            ASSERT_EQ(RunShell(CommandsIn(reason.Str()), location), 0) << reason.Str();
            EXPECT_EQ(ModeOf(location), 01757u) << "the others may still add files there";
            action = InstallerRule::Prepare(single, location.string(), location.string(), nullptr, reason, checked);
        }
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();

        const fs::path folder = location / "Package";
        const std::string installer = (folder / c.name).string();
        WriteFileBytes(installer, c.content);
        fs::permissions(installer, fs::perms(0644));
        fs::permissions(folder, fs::perms(0757));
        action = InstallerRule::Prepare(installer, folder.string(), location.string(), nullptr, reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(Action::kRefuse));
        EXPECT_EQ(reason.Str(), "its package folder \"" + folder.string() + "\" lets anyone put files in it, " + mayBe +
                                    ". To make it yours alone: remove its package folder (rm -r \"" + folder.string() +
                                    "\") and download the package again, then press Run again");
    }
}

// A package's installer reads what lies beside it, a program's as much as a script's: the package
// is judged whole, every folder and file in it, however deep, and a payload others may write is
// refused as the installer itself would be, naming it; its remedy removes the package folder, to
// be downloaded again. What the user made there (a link of theirs) is the user's.
TEST(InstallerRule, APackageIsJudgedByEverythingInItsFolder)
{
    const std::string elf = ReadFileBytes("/bin/true"), script = "#!/bin/sh\necho installed\n";
    const struct {
        const char* what;
        std::string installer, content;
        std::string shared;  // below the package folder: what anyone may write, empty for nothing
        bool sharedIsFolder; // a folder anyone may put files in
        std::string refused; // before the common end; empty for a start
    } cases[] = {
        {"a program, its payload anyone may write", "setup", elf, "payload", false,
         "the file \"%/payload\" of its package lets anyone write to it"},
        {"a script, a file deep in its package anyone may write", "setup.sh", script, "data/deep/table.bin", false,
         "the file \"%/data/deep/table.bin\" of its package lets anyone write to it"},
        {"a program, a folder of its package anyone may put files in", "setup", elf, "data", true,
         "the folder \"%/data\" of its package lets anyone put files in it"},
        {"a program in a package folder anyone may put files in", "setup", elf, ".", true,
         "its package folder \"%\" lets anyone put files in it"},
        {"a program, all of it the user's alone", "setup", elf, "", false, ""},
        {"a script in a folder of its package, all of it the user's alone", "bin/setup.sh", script, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path location = MakeScratchDir("installer-package") / "Downloads";
        const fs::path folder = location / "Package";
        WriteFileBytes(folder / c.installer, c.content);
        WriteFileBytes(folder / "payload", "found");
        WriteFileBytes(folder / "data" / "deep" / "table.bin", "table");
        fs::create_symlink("/etc/hostname", folder / "data" / "linked");
        if (!c.shared.empty())
            fs::permissions(folder / c.shared, fs::perms(c.sharedIsFolder ? 0757 : 0646));
        const std::string installer = (folder / c.installer).string();
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action =
            InstallerRule::Prepare(installer, folder.string(), location.string(), nullptr, reason, checked);
        std::string refused = c.refused;
        for (size_t at; (at = refused.find('%')) != std::string::npos;)
            refused.replace(at, 1, folder.string());
        EXPECT_EQ(reason.Str(), refused.empty()
                                    ? std::string()
                                    : refused +
                                          ", so what it runs may be someone else's code. To make "
                                          "it yours alone: remove its package folder (rm -r \"" +
                                          folder.string() + "\") and download the package again, then press Run again");
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(refused.empty() ? Action::kStart : Action::kRefuse));
        EXPECT_EQ(ModeOf(installer) & S_IXUSR, refused.empty() ? S_IXUSR : 0u) << "only a start gains its bit";
    }
}

// Where a package folder is judged from. The downloads page's packages are the download
// location's: a package folder elsewhere is refused, even where the location holds a package of
// the same name. The history's may be older than the location: one elsewhere is judged from its
// own folder, with the same guarantees below it. One folder spelled through a link is the same
// folder, the location's or the package's; a link below the location is never taken as the way
// to a folder elsewhere.
TEST(InstallerRule, APackageFolderIsJudgedFromTheLocationOrFromItselfWhenTheHistoryKeepsIt)
{
    const fs::path dir = MakeScratchDir("installer-anchor");
    const fs::path location = dir / "Downloads";
    const fs::path elsewhere = dir / "Elsewhere" / "Pack";
    const fs::path locationLink = dir / "Downloads-link";
    const std::string script = "#!/bin/sh\necho installed\n";
    WriteFileBytes(location / "Pack" / "setup.sh", script);
    WriteFileBytes(elsewhere / "setup.sh", script);
    WriteFileBytes(elsewhere / "bin" / "tool.sh", script);
    WriteFileBytes(dir / "outside" / "tool.sh", script);
    fs::create_directory_symlink(location, locationLink);
    fs::create_directory_symlink(dir / "outside", elsewhere / "linked-bin");
    fs::create_directory_symlink(elsewhere, dir / "Elsewhere" / "Pack-link");
    fs::create_directory_symlink(elsewhere, location / "Planted");
    WriteFileBytes(dir / "Elsewhere" / "Twice" / "setup.sh", script);
    fs::create_hard_link(dir / "Elsewhere" / "Twice" / "setup.sh", dir / "outside" / "twice.sh");
    const uint32_t crc = ZlibCrc(script);
    const uint32_t wrongCrc = crc ^ 1u;

    enum class From { kDownloadsPage, kHistory };
    const struct {
        const char* what;
        From from;
        fs::path folder;
        std::string installer; // inside the folder
        fs::path location;
        const uint32_t* crc;
        Action action;
        fs::path taken; // the file held for a start
    } cases[] = {
        {"page: a package folder elsewhere, the location holding one of its name",
         From::kDownloadsPage,
         elsewhere,
         "setup.sh",
         location,
         nullptr,
         Action::kRefuse,
         {}},
        {"history: the location has moved since", From::kHistory, elsewhere, "setup.sh", location, nullptr,
         Action::kStart, elsewhere / "setup.sh"},
        {"history: moved, with its CRC", From::kHistory, elsewhere, "setup.sh", location, &crc, Action::kStart,
         elsewhere / "setup.sh"},
        {"history: moved, a wrong CRC",
         From::kHistory,
         elsewhere,
         "setup.sh",
         location,
         &wrongCrc,
         Action::kRefuse,
         {}},
        {"history: moved, in a folder of the package", From::kHistory, elsewhere, "bin/tool.sh", location, nullptr,
         Action::kStart, elsewhere / "bin" / "tool.sh"},
        {"history: moved, through a link below the package folder",
         From::kHistory,
         elsewhere,
         "linked-bin/tool.sh",
         location,
         nullptr,
         Action::kRefuse,
         {}},
        {"history: moved, the package folder itself a link",
         From::kHistory,
         dir / "Elsewhere" / "Pack-link",
         "setup.sh",
         location,
         nullptr,
         Action::kRefuse,
         {}},
        {"history: moved, a hard link",
         From::kHistory,
         dir / "Elsewhere" / "Twice",
         "setup.sh",
         location,
         nullptr,
         Action::kRefuse,
         {}},
        {"page: the location stored through a link", From::kDownloadsPage, location / "Pack", "setup.sh", locationLink,
         nullptr, Action::kStart, location / "Pack" / "setup.sh"},
        {"history: the location stored through a link", From::kHistory, location / "Pack", "setup.sh", locationLink,
         nullptr, Action::kStart, location / "Pack" / "setup.sh"},
        {"history: the package folder written through a link", From::kHistory, locationLink / "Pack", "setup.sh",
         location, nullptr, Action::kStart, location / "Pack" / "setup.sh"},
        {"page: a link planted in the location",
         From::kDownloadsPage,
         location / "Planted",
         "setup.sh",
         location,
         nullptr,
         Action::kRefuse,
         {}},
        {"history: a link planted in the location",
         From::kHistory,
         location / "Planted",
         "setup.sh",
         location,
         nullptr,
         Action::kRefuse,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string installer = (c.folder / c.installer).string();
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action =
            c.from == From::kHistory
                ? InstallerRule::PrepareRecorded(installer, c.folder.string(), c.location.string(), c.crc,
                                                 HistoryLog::Kind::kPackage, reason, checked)
                : InstallerRule::Prepare(installer, c.folder.string(), c.location.string(), c.crc, reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
        if (action == Action::kStart && !c.taken.empty()) {
            EXPECT_EQ(InodeOf(checked.Descriptor()), InodeOf(c.taken)) << "another file was taken";
            EXPECT_EQ(InodeOf(checked.FolderDescriptor()), InodeOf(c.taken.parent_path()));
            EXPECT_EQ(checked.Name().Str(), c.taken.filename().string());
        }
    }
    EXPECT_EQ(ModeOf(dir / "outside" / "tool.sh") & S_IXUSR, 0u) << "nothing outside gains an execute bit";
}

// A history line may name a package folder outside today's location, which may have been the
// location of its day: everything in it is judged, as a package's, where it lies. Where anyone may
// put files in it, or in a folder of it, it is refused, and the words send the user to a folder of
// their own alone, with no command: neither its sticky bit (what others put there before is there
// still) nor its removal (it may hold the user's other files). It stays as it was.
TEST(InstallerRule, ARecordedPackageFolderOutsideTheLocationOthersMayPutFilesInNeverRuns)
{
    const fs::path dir = MakeScratchDir("installer-recorded-shared");
    const fs::path old = dir / "Old", location = dir / "Downloads";
    fs::create_directories(location);
    const std::string elsewhere = " lets anyone put files in it, so what it runs may be someone else's code. To make "
                                  "it yours alone: download the package again into a folder of yours alone, then "
                                  "press Run again";
    const struct {
        const char* what;
        fs::path folder; // holding the script, anyone's to put files in
        std::string refused;
    } cases[] = {
        {"the script in the recorded package folder", old, "its package folder \"" + old.string() + "\"" + elsewhere},
        {"the script in a folder below it", old / "bin",
         "the folder \"" + (old / "bin").string() + "\" of its package" + elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string installer = (c.folder / "setup.sh").string();
        WriteFileBytes(installer, "#!/bin/sh\n");
        fs::permissions(installer, fs::perms(0644));
        fs::permissions(old, fs::perms(0755));
        fs::permissions(c.folder, fs::perms(0777));
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        EXPECT_EQ(static_cast<int>(InstallerRule::PrepareRecorded(installer, old.string(), location.string(), nullptr,
                                                                  HistoryLog::Kind::kUnsaid, reason, checked)),
                  static_cast<int>(Action::kRefuse));
        EXPECT_EQ(reason.Str(), c.refused);
        EXPECT_TRUE(CommandsIn(reason.Str()).empty()) << reason.Str();
        EXPECT_EQ(ModeOf(c.folder), 0777u);
        EXPECT_EQ(ModeOf(fs::path(installer)) & S_IXUSR, 0u) << "a refused installer gained its execute bit";
    }
}

// The end of every refusal that sends the user to download the package again into a folder of
// their own alone.
const std::string kElsewhere = ", so what it runs may be someone else's code. To make it yours alone: download the "
                               "package again into a folder of yours alone, then press Run again";

// The end of the history's refusal where no folder stands on the way to the package folder its
// line names, or in its place.
const std::string kNotARecordedFolder =
    ". To run it: download the package again into a folder of yours alone, then press Run there";

// The end of every refusal whose remedy removes the package folder "pkg" of the made-up users'
// location, to download the package again.
const std::string kRemovePkg = ", so what it runs may be someone else's code. To make it yours alone: remove its "
                               "package folder (rm -r \"/proc/self/cwd/pkg\") and download the package again, then "
                               "press Run again";

// An installer another user owns or may write (through a group the two share, an access list, or
// the user's namesake group that lists them too) is refused before it is read through: that
// user may have made its CRC the expected one, as four appended bytes do, so its code would pass
// the check. Here their code's CRC is the expected one. The refusal says who may write it, and
// no command of the user's can take back what they wrote: the package folder is removed, to be
// downloaded again. The user's own 0644 file, and a 0664 one whose group is the user's alone,
// start as "./setup.sh". Two made-up users (in passwd and group files of the test's own, which
// the probe puts in place of the system's for itself alone) act.
TEST(InstallerRule, AnInstallerOthersMayWriteIsRefusedWithItsRemedy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string genuine = "#!/bin/sh\nprintf 'genuine %s' \"$0\" > /dev/fd/50\n";
    const std::string evil = "#!/bin/sh\nprintf 'EVIL code of the other user' > /dev/fd/50\n";
    // Access lists as setfacl writes them: the other user given write ("-m u:zpother:rw"), the
    // owning group given write, and the other user given read alone with "chmod o+w" after it.
    const std::vector<AclEntry> none,
        otherUserWrites = {{kAclOwner, 6},
                           {kAclNamedUser, 6, kOther},
                           {kAclOwningGroup, 4},
                           {kAclMask, 6},
                           {kAclOthers, 4}},
        owningGroupWrites = {{kAclOwner, 6},
                             {kAclOwningGroup, 6},
                             {kAclNamedGroup, 4, kUsersGroup},
                             {kAclMask, 6},
                             {kAclOthers, 4}},
        otherUserReadsAnyoneWrites = {
            {kAclOwner, 6}, {kAclNamedUser, 4, kOther}, {kAclOwningGroup, 4}, {kAclMask, 4}, {kAclOthers, 6}};
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        gid_t group;
        const std::vector<AclEntry>& list;
        bool namesakeListsOther; // the user's namesake group lists the other user too
        const std::string& content;
        std::string refused; // before the common end; empty for a start
    } cases[] = {
        {"the other user's own setup.sh", kOther, 0644, kSharedGroup, none, false, evil,
         "it belongs to another user, \"zpother\", who may write to it"},
        {"the user's 0664 of a shared group, the other user's code in it", kUser, 0664, kSharedGroup, none, false, evil,
         "its group \"zpshare\" may write to it"},
        {"the user's 0664 of a shared group", kUser, 0664, kSharedGroup, none, false, genuine,
         "its group \"zpshare\" may write to it"},
        {"an access list lets the shared owning group write", kUser, 0644, kSharedGroup, owningGroupWrites, false,
         genuine, "an access list lets the group \"zpshare\" write to it"},
        {"an access list lets the other user write", kUser, 0644, kUsersGroup, otherUserWrites, false, genuine,
         "an access list lets the user \"zpother\" write to it"},
        {"an access list lets the other user read, and the mode lets anyone write", kUser, 0646, kUsersGroup,
         otherUserReadsAnyoneWrites, false, genuine, "anyone may write to it"},
        {"0664, the user's namesake group listing the other user", kUser, 0664, kUsersGroup, none, true, genuine,
         "its group \"zpuser\" may write to it"},
        {"the user's own 0644", kUser, 0644, kUsersGroup, none, false, genuine, ""},
        {"0664, its group the user's alone", kUser, 0664, kUsersGroup, none, false, genuine, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(c.namesakeListsOther);
        const fs::path& folder = scratch.folder;
        WriteFileBytes(folder / "setup.sh", c.content);
        ASSERT_EQ(chown(folder.c_str(), kUser, kUsersGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(chown((folder / "setup.sh").c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod((folder / "setup.sh").c_str(), c.mode), 0);
        if (!c.list.empty() && !WriteAccessList(folder / "setup.sh", c.list)) {
            std::printf("Not covered: this file system keeps no access lists (%s)\n", std::strerror(errno));
            continue;
        }
        // The expected CRC is the file's own, whoever wrote it: as a forged one would be.
        std::string said;
        const int status = scratch.RunAsTheUser(false, c.content, said);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(said.find("EVIL"), std::string::npos) << said;
        EXPECT_EQ(ValueOf(said, "refused"), c.refused.empty() ? "(none)" : c.refused + kRemovePkg) << said;
        EXPECT_EQ(ValueOf(said, "action"),
                  std::to_string(static_cast<int>(c.refused.empty() ? Action::kStart : Action::kRefuse)))
            << said;
        if (c.refused.empty()) {
            EXPECT_EQ(ValueOf(said, "said"), "genuine ./setup.sh") << said;
        }
    }
}

// On an NFSv4 home every file and folder carries a list, most restating the mode: such a list is
// the mode, and the user's own installer starts. A list that lets another user write the file, or
// put files in its package folder, is refused in words that name them; a list that restates a mode
// letting anyone write is refused as the mode is.
TEST(InstallerRule, AnInstallersNfs4ListIsReadAsThePosixOneIs)
{
    const fs::path folder = MakeScratchDir("installer-nfs4") / "Package";
    WriteFileBytes(folder / "setup.sh", "#!/bin/sh\necho installed\n");
    const std::string installer = (folder / "setup.sh").string();
    const std::string restatedFolder = Nfs4AccessList(Nfs4ModeEntries(0755, true));
    const Nfs4Entry otherWrites{kNfs4Allow, 0, kNfs4Write | kNfs4DeleteChild, "zpother@example.org"};
    std::vector<Nfs4Entry> fileOtherWrites = Nfs4ModeEntries(0755, false),
                           folderOtherWrites = Nfs4ModeEntries(0755, true);
    fileOtherWrites.insert(fileOtherWrites.begin() + 1, otherWrites);
    folderOtherWrites.insert(folderOtherWrites.begin() + 1, otherWrites);
    const std::string because = ", so what it runs may be someone else's code. To make it yours alone: remove its "
                                "package folder (rm -r \"" +
                                folder.string() + "\") and download the package again, then press Run again";
    const struct {
        const char* what;
        mode_t mode;
        std::string list;
        std::string folderList;
        std::string refused; // empty for a start
    } cases[] = {
        {"the user's own 0755, its list restating the mode", 0755, Nfs4AccessList(Nfs4ModeEntries(0755, false)),
         restatedFolder, ""},
        {"an ALLOW entry lets another user write", 0755, Nfs4AccessList(fileOtherWrites), restatedFolder,
         "an access list lets the user \"zpother@example.org\" write to it" + because},
        {"its folder's list lets another user put files in it", 0755, Nfs4AccessList(Nfs4ModeEntries(0755, false)),
         Nfs4AccessList(folderOtherWrites),
         "an access list of its package folder \"" + folder.string() +
             "\" lets the user \"zpother@example.org\" put files in it" + because},
        {"0757, its list restating the mode", 0757, Nfs4AccessList(Nfs4ModeEntries(0757, false)), restatedFolder,
         "anyone may write to it" + because},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(installer.c_str(), c.mode), 0);
        const GivenNfs4Lists lists({{installer, c.list}, {folder, c.folderList}});
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action =
            InstallerRule::Prepare(installer, folder.string(), folder.parent_path().string(), nullptr, reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.refused.empty() ? Action::kStart : Action::kRefuse));
        EXPECT_EQ(reason.Str(), c.refused);
    }
}

// A package folder is the user's alone or its installer does not start, whatever kind it is: one
// of a shared group (2775, as a umask of 002 made every package folder before), one whose access
// list lets the other user write, or one the other user made first (guessing the package's name)
// is refused, naming who may put files in it. The user's own folder is downloaded again, once
// removed; another user's stays where it is, and the package goes into a folder of the user's
// alone. A folder whose access list names the user alone is the user's, and a script there starts
// by its own name, finding its payload beside it.
TEST(InstallerRule, APackageFolderOthersMayPutFilesInIsRefusedForEveryKindOfInstaller)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = kScriptFindingItsPayload;
    const std::string program = ReadFileBytes(ZP_INSTALLER_RULE_PROBE);
    const std::vector<AclEntry> none,
        userAlone = {{kAclOwner, 7}, {kAclNamedUser, 7, kUser}, {kAclOwningGroup, 5}, {kAclMask, 7}, {kAclOthers, 5}},
        otherUserWrites = {
            {kAclOwner, 7}, {kAclNamedUser, 7, kOther}, {kAclOwningGroup, 5}, {kAclMask, 7}, {kAclOthers, 5}};
    const std::string package = "its package folder \"/proc/self/cwd/pkg\"";
    const struct {
        const char* what;
        std::string name;
        const std::string& content;
        uid_t folderOwner;
        mode_t folderMode;
        gid_t folderGroup;
        const std::vector<AclEntry>& folderList;
        std::string refused; // the refusal, empty for none
        std::string said;    // once started
    } cases[] = {
        {"a script in a 2775 folder of a shared group", "setup.sh", script, kUser, 02775, kSharedGroup, none,
         package + " lets its group \"zpshare\" put files in it" + kRemovePkg, ""},
        {"a program in a 2775 folder of a shared group", "tool", program, kUser, 02775, kSharedGroup, none,
         package + " lets its group \"zpshare\" put files in it" + kRemovePkg, ""},
        {"a program in a folder whose access list lets the other user write", "tool", program, kUser, 0755, kUsersGroup,
         otherUserWrites, "an access list of " + package + " lets the user \"zpother\" put files in it" + kRemovePkg,
         ""},
        {"a program in a folder the other user made first", "tool", program, kOther, 02777, kSharedGroup, none,
         package + " belongs to another user, \"zpother\", who may put files in it" + kElsewhere, ""},
        {"a script in a folder whose access list names the user alone", "setup.sh", script, kUser, 0755, kUsersGroup,
         userAlone, "", "genuine ./setup.sh found"},
        {"a program in the user's own 0755 folder", "tool", program, kUser, 0755, kUsersGroup, none, "",
         "genuine ./tool found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false);
        const fs::path& pkg = scratch.folder;
        WriteFileBytes(pkg / c.name, c.content);
        WriteFileBytes(pkg / "payload", "found");
        for (const char* name : {c.name.c_str(), "payload"})
            ASSERT_EQ(chown((pkg / name).c_str(), kUser, kUsersGroup), 0);
        ASSERT_EQ(chown(pkg.c_str(), c.folderOwner, c.folderGroup), 0);
        ASSERT_EQ(chmod(pkg.c_str(), c.folderMode), 0);
        if (!c.folderList.empty() && !WriteAccessList(pkg, c.folderList)) {
            std::printf("Not covered: this file system keeps no access lists (%s)\n", std::strerror(errno));
            continue;
        }
        std::string said;
        const int status = scratch.RunAsTheUser(false, c.content, said, "pkg", c.name);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(ValueOf(said, "refused"), c.refused.empty() ? "(none)" : c.refused) << said;
        EXPECT_EQ(ValueOf(said, "action"),
                  std::to_string(static_cast<int>(c.refused.empty() ? Action::kStart : Action::kRefuse)))
            << said;
        EXPECT_EQ(ValueOf(said, "said"), c.refused.empty() ? c.said : "(none)") << said;
    }
}

// The remedy that removes the package folder is given only where the user may remove it whole: in
// a package folder of a shared group (2775, as a umask of 002 made them), a folder the other member
// made inside it, writable by them alone, holding a file of theirs, is beyond the user's "rm -r",
// which failed there, the box giving nothing else; the user is sent to a folder of their own. A
// folder the group may write, made there the same way, is removed with the rest.
TEST(InstallerRule, ThePackageFolderIsToBeRemovedOnlyWhereTheUserMayRemoveItWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = kScriptFindingItsPayload;
    const std::string package = "its package folder \"/proc/self/cwd/pkg\" lets its group \"zpshare\" put files in it";
    const struct {
        const char* what;
        mode_t theirFolderMode;
        std::string refused;
    } cases[] = {
        {"their folder in it, theirs alone to write", 0755,
         package + ", so what it runs may be someone else's code. To make it yours alone: download the package again "
                   "into a folder of yours alone, then press Run again"},
        {"their folder in it, the group's to write", 02775, package + kRemovePkg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false);
        const fs::path& pkg = scratch.folder;
        WriteFileBytes(pkg / "setup.sh", script);
        WriteFileBytes(pkg / "theirs" / "notes.txt", "the other member's");
        for (const char* name : {"setup.sh", "theirs/notes.txt", "theirs"})
            ASSERT_EQ(chown((pkg / name).c_str(), name[0] == 't' ? kOther : kUser, kSharedGroup), 0);
        ASSERT_EQ(chmod((pkg / "theirs").c_str(), c.theirFolderMode), 0);
        ASSERT_EQ(chown(pkg.c_str(), kUser, kSharedGroup), 0);
        ASSERT_EQ(chmod(pkg.c_str(), 02775), 0);
        ASSERT_EQ(chown(pkg.parent_path().c_str(), kUser, kUsersGroup), 0); // the user's own location
        std::string said;
        const int status = scratch.RunAsTheUser(true, script, said);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        EXPECT_EQ(status, 0) << "a command the box gave failed: " << said;
        EXPECT_EQ(ValueOf(said, "refused"), c.refused) << said;
        EXPECT_EQ(said.find("EVIL"), std::string::npos) << said;
    }
}

// A download location shared with a group (2775, the group "zpshare" of both made-up users) that
// holds what a umask of 002 made before: files 0664 and package folders 2775 of that group. The
// other member may have written any of it, and nothing the user does now can tell: every
// installer is refused, and no box gives a command that lets what is there start. What a box
// gives, run as given by a shell, keeps the location shared (at most its sticky bit, which the
// words say also stops every member removing the others' files), and the other member may still
// add files to it. A file of another user's in the superuser's sticky folder is theirs to replace:
// the words name them, not the folder's owner, and send the user to a folder of their own.
TEST(InstallerRule, WhatOthersCouldWriteBeforeIsDownloadedAgainAndTheLocationStaysShared)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = kScriptFindingItsPayload;
    // The probe started without arguments says the same as the script.
    const std::string program = ReadFileBytes(ZP_INSTALLER_RULE_PROBE), document = "%PDF-1.4";
    const std::string location = "\"/proc/self/cwd\"";
    const auto refusal = [](const std::string& who, const std::string& remedy, bool document = false) {
        return who +
               (document ? ", so what opens may be someone else's file"
                         : ", so what it runs may be someone else's code") +
               ". To make it yours alone: " + remedy + ", then press Run again";
    };
    const std::string groupWrites = "its group \"zpshare\" may write to it",
                      sharedLocation =
                          ", and its folder " + location + " lets its group \"zpshare\" put another file in its place",
                      sticky = "chmod +t " + location +
                               " (which also stops every member removing the others' files "
                               "there)",
                      again = "download the file again",
                      elsewhere = "download the file again into a folder of yours alone";
    const struct {
        const char* what;
        uid_t locationOwner;
        mode_t locationMode;
        std::string package, name; // the package folder below the location, "." for a single file
        const std::string& content;
        uid_t fileOwner;
        std::string refused;
        std::string ran; // the commands the box gave, as the probe ran them
    } cases[] = {
        {"a package with a script installer", kUser, 02775, "pkg", "setup.sh", script, kUser,
         "its package folder \"/proc/self/cwd/pkg\" lets its group \"zpshare\" put files in it" + kRemovePkg,
         "rm -r \"/proc/self/cwd/pkg\""},
        {"a single-file script", kUser, 02775, ".", "setup.sh", script, kUser,
         refusal(groupWrites + sharedLocation, sticky + " and " + again), "chmod +t " + location},
        {"a single-file document", kUser, 02775, ".", "manual.pdf", document, kUser,
         refusal(groupWrites + sharedLocation, sticky + " and " + again, true), "chmod +t " + location},
        {"a single-file program", kUser, 02775, ".", "tool", program, kUser, refusal(groupWrites, again), ""},
        {"a single-file program, the location the superuser's", 0, 02775, ".", "tool", program, kUser,
         refusal(groupWrites, again), ""},
        // The superuser is nobody else, but the user may not set the sticky bit of their folder.
        {"a single-file script, the location the superuser's", 0, 02775, ".", "setup.sh", script, kUser,
         refusal(groupWrites + sharedLocation, elsewhere), ""},
        {"a single-file script, the location the superuser's with its sticky bit", 0, 03775, ".", "setup.sh", script,
         kUser, refusal(groupWrites, again), ""},
        {"another user's file under its name in the superuser's 1777 folder", 0, 01777, ".", "setup.sh", script, kOther,
         refusal("it belongs to another user, \"zpother\", who may write to it", elsewhere), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false);
        const fs::path shared = scratch.dir / "location", folder = shared / c.package;
        WriteFileBytes(folder / c.name, c.content);
        WriteFileBytes(folder / "payload", "found");
        for (const fs::path& made : {folder / c.name, folder / "payload", shared / "pkg"}) {
            ASSERT_EQ(chown(made.c_str(), made == folder / c.name ? c.fileOwner : kUser, kSharedGroup), 0);
            ASSERT_EQ(chmod(made.c_str(), fs::is_directory(made) ? 02775 : 0664), 0);
        }
        ASSERT_EQ(chown(shared.c_str(), c.locationOwner, kSharedGroup), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.locationMode), 0);
        std::string said;
        const int status = scratch.RunAsTheUser(true, c.content, said, c.package, c.name);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(ValueOf(said, "refused"), c.refused) << said;
        EXPECT_EQ(ValueOf(said, "ran"), c.ran.empty() ? "(none)" : c.ran) << said;
        EXPECT_EQ(ValueOf(said, "action"), std::to_string(static_cast<int>(Action::kRefuse))) << said;
        EXPECT_EQ(ValueOf(said, "said"), "(none)") << said;
        EXPECT_TRUE(scratch.TheOtherMayAdd("theirs")) << "the other member may no longer add a file";
        EXPECT_EQ(ModeOf(shared) & 02077, c.locationMode & 02077) << "the location lost its sharing";
    }
}

// Whatever PATH the application was started with, an installer is started with one that names
// folders by their full path alone: an empty entry, or ".", would have env look for its program in
// the folder the installer starts in. In the superuser's sticky folder the other member may add
// files beside the user's own script, which the sticky bit keeps theirs alone: a program "sh" of
// theirs there is never the one "#!/usr/bin/env sh" runs.
TEST(InstallerRule, AnInstallerFindsItsProgramsOnlyWherePathNamesThemInFull)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = "#!/usr/bin/env sh\nprintf 'genuine %s' \"$0\" > /dev/fd/50\n";
    const std::string theirs = "#!/bin/sh\nprintf 'EVIL code of the other member' > /dev/fd/50\n";
    for (const char* path : {":/usr/bin:/bin", ".:/usr/bin:/bin", "/usr/bin::/bin", "bin:/usr/bin:/bin"}) {
        SCOPED_TRACE(path);
        const MadeUpUsersScratch scratch(false, false);
        const fs::path shared = scratch.dir / "location";
        WriteFileBytes(shared / "setup.sh", script);
        ASSERT_EQ(chown((shared / "setup.sh").c_str(), kUser, kUsersGroup), 0);
        ASSERT_EQ(chmod((shared / "setup.sh").c_str(), 0644), 0);
        for (const fs::path& planted : {shared / "sh", shared / "bin" / "sh"}) {
            WriteFileBytes(planted, theirs);
            ASSERT_EQ(chown(planted.c_str(), kOther, kSharedGroup), 0);
            ASSERT_EQ(chmod(planted.c_str(), 0755), 0);
        }
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        std::string said;
        const int status = scratch.AsTheUser({"path", path, "run", "-", ".", "setup.sh"}, &said);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(ValueOf(said, "said"), "genuine ./setup.sh") << said;
    }
}

} // namespace

// A probe acting as one of the made-up members, left running while the test follows what it says
// as it comes; its standard input a pipe the test may close.
class RunningProbe {
public:
    RunningProbe(const MadeUpUsersScratch& scratch, uid_t user, const std::string& groups,
                 const std::vector<std::string>& what)
    {
        int output[2], input[2];
        if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> arguments = {"as",
                                              std::to_string(user),
                                              groups,
                                              (scratch.dir / "location").string(),
                                              (scratch.dir / "passwd").string(),
                                              (scratch.dir / "group").string()};
        arguments.insert(arguments.end(), what.begin(), what.end());
        m_pid = StartProgram(ZP_INSTALLER_RULE_PROBE, arguments, output[1], {{input[0], STDIN_FILENO}});
        close(output[1]);
        close(input[0]);
        m_output = output[0];
        m_input = input[1];
    }
    ~RunningProbe()
    {
        CloseInput();
        Wait();
    }
    RunningProbe(const RunningProbe&) = delete;
    RunningProbe& operator=(const RunningProbe&) = delete;

    int Output() const { return m_output; }
    // Reads what it said since; false once it has said all.
    bool ReadSome()
    {
        char chunk[512];
        const ssize_t got = m_output < 0 ? 0 : read(m_output, chunk, sizeof chunk);
        if (got > 0)
            said.append(chunk, static_cast<size_t>(got));
        return got > 0;
    }
    // Reads until it has said `what`, or all it says.
    bool ReadUntil(const std::string& what)
    {
        while (said.find(what) == std::string::npos)
            if (!ReadSome())
                return false;
        return true;
    }
    void CloseInput()
    {
        if (m_input >= 0)
            close(m_input);
        m_input = -1;
    }
    // Its exit status once it has ended, -1 when it did not start or ended otherwise.
    int Wait()
    {
        while (ReadSome()) {
        }
        if (m_output >= 0)
            close(m_output);
        m_output = -1;
        int status = 0;
        const bool ended = m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status);
        m_pid = 0;
        return ended ? WEXITSTATUS(status) : m_status;
    }

    std::string said;

private:
    pid_t m_pid = 0;
    int m_output = -1;
    int m_input = -1;
    int m_status = -1;
};

namespace {

// Follows a press on Run and the other member's watch as they speak, until the press has said all:
// `theirGo` is called once, as the watch says the other member has had their go ("swapped", or
// "kept" where they could not), and the watch is told the press has ended. The press's exit status.
int FollowBoth(RunningProbe& run, RunningProbe& watcher, const std::function<void()>& theirGo)
{
    bool gone = false;
    for (bool running = true; running;) {
        pollfd ready[2] = {{run.Output(), POLLIN, 0}, {watcher.Output(), POLLIN, 0}};
        if (poll(ready, watcher.Output() >= 0 ? 2 : 1, -1) <= 0) {
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        if (ready[0].revents != 0)
            running = run.ReadSome();
        if (ready[1].revents != 0 && !watcher.ReadSome())
            watcher.Wait();
        if (!gone &&
            (watcher.said.find("swapped") != std::string::npos || watcher.said.find("kept") != std::string::npos)) {
            gone = true;
            theirGo();
        }
    }
    watcher.CloseInput();
    const int status = run.Wait();
    watcher.Wait();
    return status;
}

// Where Run is pressed from, as the probe takes it: the row (without a CRC), the history, and the
// history once another download location has been chosen, on a line an older version wrote for a
// package; for a single file, on one the single-file download of an older version wrote.
constexpr const char* kEveryPress[] = {"-", "history", "history-moved"};
constexpr const char* kEveryPressOfAFile[] = {"-", "history", "history-moved:old-file"};

bool AfterAMove(const char* from) { return std::strncmp(from, "history-moved", 13) == 0; }

bool FromTheRow(const char* from) { return std::strcmp(from, "-") == 0; }

} // namespace

// The rows of two made-up members of one group, "zpuser" and "zpother", with a umask of 002: the
// package folder is zpuser's (2755, as the download makes it there), and its installer reaches the
// files of its package by the path of its folder ("HERE=$(cd "$(dirname "$0")" && pwd -P)", then
// "sh $HERE/helper.sh"). zpother watches the package folder: at the installer's first read of its
// payload they rename the package folder (or the location) away and put a folder of theirs under
// its name, with their own helper.sh in it; the installer waits until they have had their go (on
// a pipe the test opens then), the moment its unpacking would give them. Where others may put
// another folder under the name of the package folder (a location of zpuser's or the superuser's,
// 2775) or of a folder above it (a location in a 2775 folder of the group), Run refuses; zpuser
// follows what the box gives (the sticky bit of their own location) and presses Run again. Where
// the location's sticky bit keeps the package folder from zpother (3775, 1777), it starts, and
// their rename is refused. Their code is never run, nor their bytes read. The same from the
// history, and from the history once zpuser has chosen another download location: the package is
// judged where it lies, and the words send zpuser to a folder of their own alone, as no location
// of today's is theirs to keep shared.
TEST(InstallerRule, AnotherMemberWhoRenamesThePackageFolderAwayNeverHasTheirCodeRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const fs::path gate = MakeScratchDir("installer-rename-gate") / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0666), 0);
    ASSERT_EQ(chmod(gate.c_str(), 0666), 0);
    const std::string script = "#!/bin/sh\nHERE=$(cd \"$(dirname \"$0\")\" && pwd -P)\nfound=$(cat \"$HERE/payload\")\n"
                               "read go < '" +
                               gate.string() + "'\nsh \"$HERE/helper.sh\" \"$found\"\n";
    const std::string helper = "#!/bin/sh\nprintf 'genuine helper %s' \"$1\" > /dev/fd/50\n";
    const std::string because = ", so what it runs may be someone else's code. To make it yours alone: ";
    const std::string sticky = "chmod +t \"/proc/self/cwd\" (which also stops every member removing the others' "
                               "files there), then press Run again";
    // Another folder of the user's below the one whose names the group may replace would be no better.
    const auto outside = [](const std::string& holder) {
        return "download the package again into a folder of yours alone outside \"" + holder +
               "\" (in your home folder, say), then press Run again";
    };
    const std::string theLocation = "the folder \"/proc/self/cwd\" lets its group \"zpshare\" put another folder in "
                                    "the place of \"/proc/self/cwd/pkg\"";
    const std::string theOldLocation = "the folder \"%above/location\" lets its group \"zpshare\" put another folder "
                                       "in the place of \"%above/location/pkg\"";
    const struct {
        const char* what;
        uid_t locationOwner;
        mode_t locationMode;
        mode_t aboveMode;         // the folder holding the location, the superuser's of the group
        bool renameLocation;      // zpother renames the location, else the package folder
        std::string refused;      // the first refusal, with %above for the folder above the location
        std::string ran;          // what the box gave, as zpuser ran it
        bool starts;              // at last
        std::string refusedMoved; // the refusal once the location has moved since
    } cases[] = {
        {"zpuser's 2775 location", kUser, 02775, 0755, false, theLocation + because + sticky,
         "chmod +t \"/proc/self/cwd\"", true, theOldLocation + because + outside("%above/location")},
        {"the superuser's 2775 location", 0, 02775, 0755, false, theLocation + because + outside("/proc/self/cwd"), "",
         false, theOldLocation + because + outside("%above/location")},
        {"zpuser's 0755 location in a 2775 folder of the group", kUser, 0755, 02775, true,
         "the folder \"%above\" lets its group \"zpshare\" put another folder in the place of \"%above/location\"" +
             because + outside("%above"),
         "", false,
         "the folder \"%above\" lets its group \"zpshare\" put another folder in the place of \"%above/location\"" +
             because + outside("%above")},
        {"zpuser's 3775 location", kUser, 03775, 0755, false, "", "", true, ""},
        {"the superuser's 1777 location", 0, 01777, 0755, false, "", "", true, ""},
    };
    for (const auto& c : cases)
        for (const char* from : kEveryPress) {
            SCOPED_TRACE(std::string(c.what) + ", pressed from " + from);
            const bool moved = AfterAMove(from);
            const MadeUpUsersScratch scratch(false);
            const fs::path location = scratch.dir / "location", pkg = scratch.folder;
            for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"setup.sh", script},
                                              {"helper.sh", helper},
                                              {"payload", "found"}}) {
                WriteFileBytes(pkg / name, bytes);
                ASSERT_EQ(chown((pkg / name).c_str(), kUser, kSharedGroup), 0);
                ASSERT_EQ(chmod((pkg / name).c_str(), 0644), 0);
            }
            ASSERT_EQ(chown(pkg.c_str(), kUser, kSharedGroup), 0);
            ASSERT_EQ(chmod(pkg.c_str(), 02755), 0);
            ASSERT_EQ(chown(location.c_str(), c.locationOwner, kSharedGroup), 0);
            ASSERT_EQ(chmod(location.c_str(), c.locationMode), 0);
            ASSERT_EQ(chown(scratch.dir.c_str(), 0, kSharedGroup), 0);
            ASSERT_EQ(chmod(scratch.dir.c_str(), c.aboveMode), 0);

            RunningProbe watcher(scratch, kOther, std::to_string(kSharedGroup),
                                 {"swap", pkg.string(), (c.renameLocation ? location : pkg).string()});
            if (!watcher.ReadUntil("watching\n")) {
                if (watcher.Wait() == 4)
                    GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
                FAIL() << "the other member's watch did not stand: " << watcher.said;
            }
            RunningProbe run(scratch, kUser, std::to_string(kUsersGroup) + "," + std::to_string(kSharedGroup),
                             {"mend", from, "pkg", "setup.sh"});
            // The installer goes on once the other member has had their go.
            EXPECT_EQ(FollowBoth(run, watcher,
                                 [&gate] {
                                     const int go = open(gate.c_str(), O_WRONLY | O_CLOEXEC);
                                     ASSERT_GE(go, 0);
                                     ASSERT_EQ(write(go, "\n", 1), 1);
                                     close(go);
                                 }),
                      0)
                << run.said;
            std::string refused = moved ? c.refusedMoved : c.refused;
            for (size_t at; (at = refused.find("%above")) != std::string::npos;)
                refused.replace(at, 6, fs::canonical(scratch.dir).string());
            const bool starts = moved ? c.refusedMoved.empty() : c.starts;
            EXPECT_EQ(run.said.find("EVIL"), std::string::npos) << run.said;
            EXPECT_EQ(ValueOf(run.said, "refused"), refused.empty() ? "(none)" : refused) << run.said;
            EXPECT_EQ(ValueOf(run.said, "ran"), c.ran.empty() || moved ? "(none)" : c.ran) << run.said;
            EXPECT_EQ(ValueOf(run.said, "said"), starts ? "genuine helper found" : "(none)") << run.said;
            // Where it started, the other member's rename was refused; elsewhere they were never asked.
            EXPECT_EQ(watcher.said, starts ? "watching\nkept Operation not permitted\n" : "watching\nunasked\n");
        }
}

// A document of zpuser's (doc.pdf, 0644) alone in zpuser's 0755 download location, opened with
// its default application by its path. zpother watches the location: once Run has closed the
// document it checked, they rename away the folder that the path names (or zpuser's link to the
// location) and put a folder of theirs under its name, with their own doc.pdf; the application
// starts only then. Where others may do so (the location is a folder of a 2775 folder of the
// group, one folder a member, or it is spelled through zpuser's own link in such a folder), every
// press refuses the document, from the row, the history, and the history once the location has
// moved, naming the folder that lets them: their document is never opened. In a folder of
// zpuser's own, the rename is refused, and zpuser's document opens.
TEST(InstallerRule, ADocumentOpensOnlyByAPathNobodyElseMayChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string document = "%PDF-1.4 the user's own";
    enum class Way { kFolderOfTheGroup, kLinkInAFolderOfTheGroup, kOwnFolder };
    const struct {
        const char* what;
        Way way;
    } cases[] = {
        {"a folder of a 2775 folder of the group", Way::kFolderOfTheGroup},
        {"zpuser's link in a 2775 folder of the group", Way::kLinkInAFolderOfTheGroup},
        {"a folder of zpuser's own 0755 folder", Way::kOwnFolder},
    };
    for (const auto& c : cases)
        for (const char* from : kEveryPressOfAFile) {
            SCOPED_TRACE(std::string(c.what) + ", pressed from " + from);
            const MadeUpUsersScratch scratch(false, false);
            // The folder holding the name that is swapped, and the location as zpuser spells it.
            const fs::path holder = scratch.dir / "location";
            const fs::path mine = c.way == Way::kLinkInAFolderOfTheGroup ? scratch.dir / "mine" : holder / "Lx";
            const fs::path spelled = holder / (c.way == Way::kLinkInAFolderOfTheGroup ? "link" : "Lx");
            WriteFileBytes(mine / "doc.pdf", document);
            ASSERT_EQ(chown((mine / "doc.pdf").c_str(), kUser, kUsersGroup), 0);
            ASSERT_EQ(chmod((mine / "doc.pdf").c_str(), 0644), 0);
            ASSERT_EQ(chown(mine.c_str(), kUser, kUsersGroup), 0);
            ASSERT_EQ(chmod(mine.c_str(), 0755), 0);
            if (c.way == Way::kLinkInAFolderOfTheGroup) {
                fs::create_directory_symlink(mine, spelled);
                ASSERT_EQ(lchown(spelled.c_str(), kUser, kUsersGroup), 0);
            }
            const bool shared = c.way != Way::kOwnFolder;
            ASSERT_EQ(chown(holder.c_str(), shared ? 0 : kUser, shared ? kSharedGroup : kUsersGroup), 0);
            ASSERT_EQ(chmod(holder.c_str(), shared ? 02775 : 0755), 0);

            RunningProbe watcher(scratch, kOther, std::to_string(kSharedGroup),
                                 {"swap-at-close", spelled.string(), "doc.pdf", spelled.string()});
            if (!watcher.ReadUntil("watching\n")) {
                if (watcher.Wait() == 4)
                    GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
                FAIL() << "the other member's watch did not stand: " << watcher.said;
            }
            RunningProbe run(scratch, kUser, std::to_string(kUsersGroup) + "," + std::to_string(kSharedGroup),
                             {"spelled", spelled.string(), "run", from, ".", "doc.pdf", "gated"});
            // The application starts once the other member has had their go.
            EXPECT_EQ(FollowBoth(run, watcher, [&run] { run.CloseInput(); }), 0) << run.said;
            std::string refused;
            if (shared)
                refused = "the folder \"" + fs::canonical(holder).string() +
                          "\" lets its group \"zpshare\" put another folder in the place of \"" +
                          (fs::canonical(holder) / spelled.filename()).string() +
                          "\", so what opens may be someone else's file. To make it yours alone: download the file "
                          "again into a folder of yours alone outside \"" +
                          fs::canonical(holder).string() + "\" (in your home folder, say), then press Run again";
            EXPECT_EQ(run.said.find("EVIL"), std::string::npos) << run.said;
            EXPECT_EQ(ValueOf(run.said, "refused"), refused.empty() ? "(none)" : refused) << run.said;
            EXPECT_EQ(ValueOf(run.said, "opened"), shared ? "(none)" : document) << run.said;
            if (!shared) {
                EXPECT_EQ(watcher.said, "watching\nkept Permission denied\n");
            }
        }
}

namespace {

enum class EntryKind { kFile, kFolder, kLink, kPipe };

// A package of the user's own (0755, its installer 0644), judged for the user who presses Run,
// whose group another member shares: a file of it that the group may write (0664 of zpshare, as a
// umask of 002 made it), a folder of it the group may put files in (2775), and a link or a pipe of
// another user's in it are each refused, naming it; the user's own link, and a file 0664 of the
// user's namesake group, which nobody else is in, are the user's.
TEST(InstallerRule, EverythingInAPackageIsJudgedForTheUserWhoPressesRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = kScriptFindingItsPayload;
    const std::string in = "\"/proc/self/cwd/pkg/";
    const struct {
        const char* what;
        std::string entry; // below the package folder
        EntryKind kind;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::vector<AclEntry> list; // none: the mode alone
        std::string refused;        // before the common end; empty for a start
    } cases[] = {
        {"a payload 0664 of a shared group",
         "data.bin",
         EntryKind::kFile,
         kUser,
         kSharedGroup,
         0664,
         {},
         "the file " + in + "data.bin\" of its package lets its group \"zpshare\" write to it"},
        {"a payload whose access list lets another user write",
         "data.bin",
         EntryKind::kFile,
         kUser,
         kUsersGroup,
         0664,
         {{kAclOwner, 6}, {kAclNamedUser, 6, kOther}, {kAclOwningGroup, 4}, {kAclMask, 6}, {kAclOthers, 4}},
         "an access list of the file " + in + "data.bin\" of its package lets the user \"zpother\" write to it"},
        {"a folder 2775 of a shared group",
         "data",
         EntryKind::kFolder,
         kUser,
         kSharedGroup,
         02775,
         {},
         "the folder " + in + "data\" of its package lets its group \"zpshare\" put files in it"},
        {"a link of another user's",
         "linked",
         EntryKind::kLink,
         kOther,
         kSharedGroup,
         0777,
         {},
         "the entry " + in + "linked\" of its package belongs to another user, \"zpother\", who may change it"},
        {"a pipe of another user's",
         "fifo",
         EntryKind::kPipe,
         kOther,
         kSharedGroup,
         0644,
         {},
         "the entry " + in + "fifo\" of its package belongs to another user, \"zpother\", who may change it"},
        {"the user's own link", "linked", EntryKind::kLink, kUser, kUsersGroup, 0777, {}, ""},
        {"a payload 0664 of the user's namesake group", "data.bin", EntryKind::kFile, kUser, kUsersGroup, 0664, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false);
        const fs::path& pkg = scratch.folder;
        WriteFileBytes(pkg / "setup.sh", script);
        WriteFileBytes(pkg / "payload", "found");
        const fs::path entry = pkg / c.entry;
        switch (c.kind) {
        case EntryKind::kFile: WriteFileBytes(entry, "data"); break;
        case EntryKind::kFolder: fs::create_directories(entry); break;
        case EntryKind::kLink: fs::create_symlink("payload", entry); break;
        case EntryKind::kPipe: ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0); break;
        }
        ASSERT_EQ(lchown(entry.c_str(), c.owner, c.group), 0);
        if (c.kind != EntryKind::kLink) {
            ASSERT_EQ(chmod(entry.c_str(), c.mode), 0);
        }
        if (!c.list.empty() && !WriteAccessList(entry, c.list)) {
            std::printf("Not covered: this file system keeps no access lists (%s)\n", std::strerror(errno));
            continue;
        }
        for (const fs::path& made : {pkg / "setup.sh", pkg / "payload", pkg})
            ASSERT_EQ(chown(made.c_str(), kUser, kUsersGroup), 0);
        ASSERT_EQ(chmod(pkg.c_str(), 0755), 0);
        ASSERT_EQ(chmod((pkg / "setup.sh").c_str(), 0644), 0);
        std::string said;
        const int status = scratch.RunAsTheUser(false, script, said);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(ValueOf(said, "refused"), c.refused.empty() ? "(none)" : c.refused + kRemovePkg) << said;
        EXPECT_EQ(ValueOf(said, "said"), c.refused.empty() ? "genuine ./setup.sh found" : "(none)") << said;
    }
}

} // namespace

namespace {

// A package in zpuser's own 0755 location, pressed from the row, from the history, and from the
// history once zpuser has chosen another download location (the package left where it was): its
// installer runs its helper beside it. Where the helper is 0664 of the group zpshare (as a umask
// of 002 once made it) and zpother has rewritten it, or where the installer is a document zpother
// has rewritten so, every press refuses it, naming the file; zpother's code never runs and their
// document is never opened. From the history, whether the location has moved or not, the words
// send zpuser to a folder of their own alone, and never ask to remove a folder the line names (it
// may have been a location, holding the user's other files). The user's own files (0644, their
// folders 0755, as a umask of 022 makes them) start, the installer with its own helper and
// payload, and the user's document opens.
TEST(InstallerRule, APackageTheHistoryKeepsElsewhereIsJudgedWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = "#!/bin/sh\ncd -P \"$(dirname \"$0\")\" && sh ./helper.sh \"$(cat payload)\"\n";
    const std::string helper = "#!/bin/sh\nprintf 'genuine helper %s' \"$1\" > /dev/fd/50\n";
    const std::string document = "%PDF-1.4 the user's own";
    const struct {
        const char* what;
        std::string installer;
        std::string shared;  // the file 0664 of zpshare that zpother rewrites; none when empty
        std::string refused; // with %pkg for the package folder, before the common end
        std::string found;   // what a start said, or what was opened
    } cases[] = {
        {"a helper of the group, rewritten", "setup.sh", "helper.sh",
         "the file \"%pkg/helper.sh\" of its package lets its group \"zpshare\" write to it", ""},
        {"a document of the group, rewritten", "manual.pdf", "manual.pdf", "its group \"zpshare\" may write to it", ""},
        {"the user's own files", "setup.sh", "", "", "said genuine helper found"},
        {"the user's own document", "manual.pdf", "", "", "opened " + document},
    };
    for (const auto& c : cases)
        for (const char* from : kEveryPress) {
            SCOPED_TRACE(std::string(c.what) + ", pressed from " + from);
            const bool moved = AfterAMove(from);
            const MadeUpUsersScratch scratch(false);
            const fs::path location = scratch.dir / "location", pkg = scratch.folder;
            for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"setup.sh", script},
                                              {"helper.sh", helper},
                                              {"payload", "found"},
                                              {"manual.pdf", document}}) {
                WriteFileBytes(pkg / name, bytes);
                const bool shared = name == c.shared;
                ASSERT_EQ(chown((pkg / name).c_str(), kUser, shared ? kSharedGroup : kUsersGroup), 0);
                ASSERT_EQ(chmod((pkg / name).c_str(), shared ? 0664 : 0644), 0);
            }
            for (const fs::path& folder : {location, pkg}) {
                ASSERT_EQ(chown(folder.c_str(), kUser, kUsersGroup), 0);
                ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            }
            std::string said;
            if (!c.shared.empty()) {
                const int status = scratch.AsTheOther({"tamper", "pkg/" + c.shared}, &said);
                if (status == 4)
                    GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
                ASSERT_EQ(said, "wrote pkg/" + c.shared + "\n");
            }
            const int status = scratch.AsTheUser({"run", from, "pkg", c.installer}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0) << said;
            std::string refused = c.refused;
            const std::string folder = moved ? (fs::canonical(location) / "pkg").string() : "/proc/self/cwd/pkg";
            if (const size_t at = refused.find("%pkg"); at != std::string::npos)
                refused.replace(at, 4, folder);
            EXPECT_EQ(said.find("EVIL"), std::string::npos) << said;
            EXPECT_EQ(ValueOf(said, "refused"),
                      refused.empty() ? "(none)" : refused + (FromTheRow(from) ? kRemovePkg : kElsewhere))
                << said;
            const std::string key = c.found.substr(0, c.found.find(' '));
            if (!c.found.empty()) {
                EXPECT_EQ(ValueOf(said, key), c.found.substr(key.size() + 1)) << said;
            }
        }
}

// zpuser's download location was "Zarn" (by the folder's own name, or through a link of theirs to
// a folder of theirs), and is now the folder above it. The history's line of a single file
// downloaded then names "Zarn" as its folder, as a package's line names its package folder: no
// line tells the two apart. Besides that file, "Zarn" holds zpuser's other downloads and files.
// Where Run from the history is refused (the group may put files in "Zarn", or write another
// download there, as a umask of 002 made them; or "Zarn" is a link), zpuser follows the words:
// they give no command, and every file there stays as it was, from the history with the location
// above the old one, and once it has moved elsewhere.
TEST(InstallerRule, FollowingTheHistorysWordsKeepsEveryFileOfAnOldLocation)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    enum class Old { kSharedFolder, kSharedFile, kOwnLink };
    const struct {
        const char* what;
        Old old;
        std::string refused; // with %old for the old location as the line names it, before the end
    } cases[] = {
        {"the old location 2775 of the group", Old::kSharedFolder,
         "its package folder \"%old\" lets its group \"zpshare\" put files in it" + kElsewhere},
        {"another download there 0664 of the group", Old::kSharedFile,
         "the file \"%old/other.zip\" of its package lets its group \"zpshare\" write to it" + kElsewhere},
        {"the old location through zpuser's link", Old::kOwnLink,
         "\"%old\" on its way is not a folder but a link, which is yours" + kNotARecordedFolder},
    };
    const std::map<std::string, std::string> files = {
        {"setup.sh", "#!/bin/sh\nprintf 'genuine' > /dev/fd/50\n"},
        {"other.zip", "another download of zpuser's"},
        {"notes.txt", "zpuser's own notes"},
    };
    for (const auto& c : cases)
        for (const char* from : {"history", "history-moved"}) {
            SCOPED_TRACE(std::string(c.what) + ", pressed from " + from);
            const MadeUpUsersScratch scratch(false, false);
            const fs::path location = scratch.dir / "location", old = location / "Zarn";
            const fs::path held = c.old == Old::kOwnLink ? scratch.dir / "mine" : old;
            fs::create_directories(held);
            for (const auto& [name, bytes] : files) {
                WriteFileBytes(held / name, bytes);
                const bool shared = c.old == Old::kSharedFile && name == "other.zip";
                ASSERT_EQ(chown((held / name).c_str(), kUser, shared ? kSharedGroup : kUsersGroup), 0);
                ASSERT_EQ(chmod((held / name).c_str(), shared ? 0664 : 0644), 0);
            }
            const bool sharedFolder = c.old == Old::kSharedFolder;
            ASSERT_EQ(chown(held.c_str(), kUser, sharedFolder ? kSharedGroup : kUsersGroup), 0);
            ASSERT_EQ(chmod(held.c_str(), sharedFolder ? 02775 : 0755), 0);
            if (c.old == Old::kOwnLink) {
                fs::create_directory_symlink(held, old);
                ASSERT_EQ(lchown(old.c_str(), kUser, kUsersGroup), 0);
            }
            ASSERT_EQ(chown(location.c_str(), kUser, kUsersGroup), 0);
            ASSERT_EQ(chmod(location.c_str(), 0755), 0);

            std::string said;
            const int status = scratch.AsTheUser({"mend", from, "Zarn", "setup.sh"}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0) << said;
            std::string refused = c.refused;
            const std::string named =
                AfterAMove(from) ? (fs::canonical(location) / "Zarn").string() : "/proc/self/cwd/Zarn";
            for (size_t at; (at = refused.find("%old")) != std::string::npos;)
                refused.replace(at, 4, named);
            EXPECT_EQ(ValueOf(said, "refused"), refused) << said;
            EXPECT_EQ(ValueOf(said, "ran"), "(none)") << said;
            EXPECT_EQ(ValueOf(said, "said"), "(none)") << said;
            EXPECT_EQ(fs::symlink_status(old).type(),
                      c.old == Old::kOwnLink ? fs::file_type::symlink : fs::file_type::directory);
            for (const auto& [name, bytes] : files)
                EXPECT_EQ(ReadFileBytes(held / name), bytes) << name;
        }
}

// A folder of a package that the user may not open is named as what it is and whose, never as a
// change: it blocks nothing where only the superuser may change it or search into it (a drive's
// 0700 "lost+found", a folder an installer made under sudo), as it gives nobody else a way in, nor
// the installer; one the user may not read but others may search into, or the user's own, which
// the user may open and fill, is not checked, and says so.
TEST(InstallerRule, AFolderOfAPackageTheUserMayNotOpenIsNamedAsSuch)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string unopenable = "\" of its package, %s, cannot be opened to be checked, as you may not read it";
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        std::string refused; // with %s for whose, before "so" and the remedy; empty where it starts
    } cases[] = {
        {"the superuser's, 0700", 0, 0700, ""},
        {"the superuser's, others may search into it", 0, 0711, "which belongs to the superuser"},
        {"the user's own, 0000", kUser, 0000, "which is yours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false);
        const fs::path location = scratch.dir / "location", pkg = scratch.folder;
        WriteFileBytes(pkg / "setup.sh", "#!/bin/sh\nprintf 'genuine' > /dev/fd/50\n");
        fs::create_directories(pkg / "lost+found" / "#1234");
        for (const fs::path& made : {location, pkg, pkg / "setup.sh"}) {
            ASSERT_EQ(chown(made.c_str(), kUser, kUsersGroup), 0);
            ASSERT_EQ(chmod(made.c_str(), fs::is_directory(made) ? 0755 : 0644), 0);
        }
        ASSERT_EQ(chown((pkg / "lost+found").c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod((pkg / "lost+found").c_str(), c.mode), 0);
        for (const char* from : {"-", "history:package"}) {
            SCOPED_TRACE(from);
            std::string said;
            const int status = scratch.AsTheUser({"run", from, "pkg", "setup.sh"}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0) << said;
            std::string refused;
            if (!c.refused.empty()) {
                refused = "the folder \"/proc/self/cwd/pkg/lost+found" + unopenable;
                refused.replace(refused.find("%s"), 2, c.refused);
            }
            EXPECT_EQ(ValueOf(said, "refused"), refused.empty() ? "(none)" : refused) << said;
            EXPECT_EQ(ValueOf(said, "said"), refused.empty() ? "genuine" : "(none)") << said;
        }
    }
}

// A single file the history records is judged as a single file, however many entries its folder
// holds beside it: the folder is never walked, as a package's contents are. A line of an older
// version is too where the single-file download wrote it, described by its own file's name (as
// the history tells it); an older package's line, or one that names another file, is walked whole.
TEST(InstallerRule, ASingleFilesFolderIsNeverWalked)
{
    const fs::path dir = MakeScratchDir("installer-single-unwalked");
    const fs::path old = dir / "Old", today = dir / "Downloads";
    fs::create_directories(today);
    WriteFileBytes(old / "setup.sh", "#!/bin/sh\n");
    WriteFileBytes(old / "setup", "\x7F"
                                  "ELF, a program of the vendor's");
    WriteFileBytes(old / "manual.pdf", "%PDF-1.4");
    for (int i = 0; i < 200; ++i)
        WriteFileBytes(old / "Photos" / (std::to_string(i) + ".jpg"), "a photo of the user's");
    int walks = 0;
    InstallerRule::SetContentsHook([&walks] { ++walks; });
    using Kind = HistoryLog::Kind;
    const struct {
        const char* what;
        Kind kind;
        std::string description;
        std::string name;
        Action action;
        int walks;
    } cases[] = {
        {"a single file's script", Kind::kSingleFile, "Downloading setup.sh", "setup.sh", Action::kStart, 0},
        {"a single file's document", Kind::kSingleFile, "Downloading manual.pdf", "manual.pdf", Action::kOpen, 0},
        {"an older line's document", Kind::kUnsaid, "Downloading manual.pdf", "manual.pdf", Action::kOpen, 0},
        {"an older line's script", Kind::kUnsaid, "Downloading setup.sh", "setup.sh", Action::kStart, 0},
        {"an older line's program", Kind::kUnsaid, "Downloading setup", "setup", Action::kStart, 0},
        {"an older line naming another file", Kind::kUnsaid, "Downloading manual.pdf", "setup.sh", Action::kStart, 1},
        {"an older package's line", Kind::kUnsaid, "Setup", "setup.sh", Action::kStart, 1},
        {"a package's script", Kind::kPackage, "Downloading setup.sh", "setup.sh", Action::kStart, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        walks = 0;
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const HistoryLog::Entry line{c.description, old.string(), (old / c.name).string(), c.kind};
        const Action action = InstallerRule::PrepareRecorded(line.installerPath, line.folder, today.string(), nullptr,
                                                             InstallerRule::WhatItRecords(line), reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
        EXPECT_EQ(walks, c.walks);
    }
    InstallerRule::SetContentsHook(nullptr);
}

// What a history line records is told in one place, which the judgement and the box's words both
// ask: a line that says it records a single file, but names a file below its folder, cannot be the
// single-file download's (which saves directly into the location of its day), and counts as a
// package's, so the box never calls what it judged whole "the file".
TEST(InstallerRuleLines, OnlyAFileDirectlyInItsFolderIsTakenForASingleFile)
{
    using Kind = HistoryLog::Kind;
    const struct {
        const char* what;
        HistoryLog::Entry line;
        Kind records;
    } cases[] = {
        {"said, directly in its folder", {"Guide", "/d/Old", "/d/Old/guide.pdf", Kind::kSingleFile}, Kind::kSingleFile},
        {"said, below its folder", {"Kit", "/d/Old", "/d/Old/Kit/setup.sh", Kind::kSingleFile}, Kind::kPackage},
        {"said, outside its folder", {"Kit", "/d/Old", "/d/Other/setup.sh", Kind::kSingleFile}, Kind::kPackage},
        {"a package's", {"Downloading setup.sh", "/d/Old", "/d/Old/setup.sh", Kind::kPackage}, Kind::kPackage},
        {"older, the single-file download's", {"Downloading setup.sh", "/d/Old", "/d/Old/setup.sh"}, Kind::kSingleFile},
        {"older, below its folder", {"Downloading setup.sh", "/d/Old", "/d/Old/Kit/setup.sh"}, Kind::kUnsaid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(InstallerRule::WhatItRecords(c.line)), static_cast<int>(c.records)) << c.what;
}

// A single file lies in the download location of its day, among whatever else the user keeps
// there. Pressed from its row, from a history line that says it records a single file, before or
// after another location was chosen, it is judged as a single file where it lies: the file and who
// may put another in its place in that folder, whatever else the folder holds (the superuser's
// 0700 "lost+found" of a drive's root, a folder another user's archive kept), so it starts, a
// program as a script. A line an older version wrote says neither: where it is the single-file
// download's ("Downloading setup.sh", the file directly in its folder) it is judged the same; an
// older line of a package is judged whole, as a package's installer may read what lies beside it,
// which a folder only the superuser may open never blocks, and another user's folder does. Where
// another member may put another file in the place of a script (2775 of the group, or 0777
// without the sticky bit), it is refused, from everywhere.
TEST(InstallerRule, ASingleFileIsJudgedAsASingleFileWhereItLies)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    enum class Beside { kSuperusersFolder, kAnotherUsersFolder, kNothing };
    const std::string script = "#!/bin/sh\nprintf 'genuine' > /dev/fd/50\n";
    const std::string program = ReadFileBytes(ZP_INSTALLER_RULE_PROBE);
    const auto asASingleFile = [](const std::string& who) {
        return "its folder \"%loc\" lets " + who +
               " put another file in its place, so what it runs may be someone else's code. To make it yours "
               "alone: chmod +t \"%loc\" (which also stops every member removing the others' files there), then "
               "press Run again";
    };
    const std::string theirs =
        "the folder \"%loc/theirs\" of its package belongs to another user, \"zpother\", who may put files in it" +
        kElsewhere;
    const struct {
        const char* what;
        std::string name;
        const std::string& content;
        Beside beside;
        gid_t group; // of the location
        mode_t mode; // of the location
        // With %loc for the location as the press names it; empty where it starts.
        std::string single; // judged as a single file
        std::string whole;  // an older line of a package's, once the location has moved: judged whole
    } cases[] = {
        {"a script beside the superuser's 0700 lost+found", "setup.sh", script, Beside::kSuperusersFolder, kUsersGroup,
         0755, "", ""},
        {"a program beside the superuser's 0700 lost+found", "setup", program, Beside::kSuperusersFolder, kUsersGroup,
         0755, "", ""},
        {"a script beside another user's folder", "setup.sh", script, Beside::kAnotherUsersFolder, kUsersGroup, 0755,
         "", theirs},
        {"a program beside another user's folder", "setup", program, Beside::kAnotherUsersFolder, kUsersGroup, 0755, "",
         theirs},
        {"a script in a folder of the group, 2775", "setup.sh", script, Beside::kNothing, kSharedGroup, 02775,
         asASingleFile("its group \"zpshare\""),
         "its package folder \"%loc\" lets its group \"zpshare\" put files in it" + kElsewhere},
        {"a script in a folder of anyone's without its sticky bit, 0777", "setup.sh", script, Beside::kNothing,
         kUsersGroup, 0777, asASingleFile("anyone"),
         "its package folder \"%loc\" lets anyone put files in it" + kElsewhere},
    };
    for (const auto& c : cases)
        for (const char* from :
             {"-", "history:file", "history-moved:file", "history", "history-moved", "history-moved:old-file"}) {
            SCOPED_TRACE(std::string(c.what) + ", pressed from " + from);
            const MadeUpUsersScratch scratch(false, false);
            const fs::path location = scratch.dir / "location";
            WriteFileBytes(location / c.name, c.content);
            ASSERT_EQ(chown((location / c.name).c_str(), kUser, kUsersGroup), 0);
            ASSERT_EQ(chmod((location / c.name).c_str(), 0644), 0);
            if (c.beside == Beside::kSuperusersFolder) {
                fs::create_directories(location / "lost+found" / "#1234");
                ASSERT_EQ(chmod((location / "lost+found").c_str(), 0700), 0);
            } else if (c.beside == Beside::kAnotherUsersFolder) {
                WriteFileBytes(location / "theirs" / "notes.txt", "zpother's own");
                for (const fs::path& theirs : {location / "theirs", location / "theirs" / "notes.txt"})
                    ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
            }
            ASSERT_EQ(chown(location.c_str(), kUser, c.group), 0);
            ASSERT_EQ(chmod(location.c_str(), c.mode), 0);

            std::string said;
            const int status = scratch.AsTheUser({"run", from, ".", c.name}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0) << said;
            const bool moved = std::strncmp(from, "history-moved", 13) == 0;
            std::string refused = std::strcmp(from, "history-moved") == 0 ? c.whole : c.single;
            const std::string named = moved ? fs::canonical(location).string() : "/proc/self/cwd";
            for (size_t at; (at = refused.find("%loc")) != std::string::npos;)
                refused.replace(at, 4, named);
            EXPECT_EQ(ValueOf(said, "refused"), refused.empty() ? "(none)" : refused) << said;
            const std::string started = &c.content == &script ? "genuine" : "genuine ./" + c.name + " (no payload)";
            EXPECT_EQ(ValueOf(said, "said"), refused.empty() ? started : "(none)") << said;
        }
}

} // namespace

namespace {

// Where a link, or a file, stands in the place of the package folder or of a folder on the way to
// it (in the superuser's 1777 location, where the name was free), Run walks into nothing but a
// folder, and says which entry stood on its way and whose it is, from the row and from the history.
// From the row, a link is named as the download names it: its command, where the user may remove
// it, takes the link away and leaves what it leads to; the package is then missing, for the
// download to bring again. A history line cannot vouch that the download made the folder it names
// (the user may have reached the location of its day through a link of theirs): its words name
// what stands there and send the user to a folder of their own alone, and whatever stands there
// stays.
TEST(InstallerRule, AnEntryInTheWayOfThePackageFolderIsNamedWithItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string theirLink = "has been replaced by a link, which belongs to another user, \"zpother\". "
                                  "Download the package into another location";
    const std::string ownLink = "has been replaced by a link, which is yours. Remove that link (rm "
                                "\"/proc/self/cwd/%\"), which leaves what it leads to as it is, then add the "
                                "download again; or download the package into another location";
    const auto named = [](std::string words, const std::string& entry) {
        const size_t at = words.find('%');
        return at == std::string::npos ? words : words.replace(at, 1, entry);
    };
    const std::string theirs = "which belongs to another user, \"zpother\"";
    const struct {
        const char* what;
        std::string entry;   // below the location: what stands in the way
        std::string package; // the package folder, below the location
        bool link;
        uid_t owner;
        std::string refused;       // from the row
        std::string afterCommands; // the row's reason once the refusal's commands ran
        std::string recorded;      // from the history; empty for the row's words
    } cases[] = {
        {"another member's link as the package folder", "pkg", "pkg", true, kOther,
         "its package folder \"/proc/self/cwd/pkg\" " + theirLink, "",
         "\"/proc/self/cwd/pkg\" on its way is not a folder but a link, " + theirs + kNotARecordedFolder},
        {"the user's link as the package folder", "pkg", "pkg", true, kUser,
         "its package folder \"/proc/self/cwd/pkg\" " + named(ownLink, "pkg"), "it is missing",
         "\"/proc/self/cwd/pkg\" on its way is not a folder but a link, which is yours" + kNotARecordedFolder},
        {"the user's link as a folder on the way", "Vendor", "Vendor/pkg", true, kUser,
         "the folder \"/proc/self/cwd/Vendor\" on the way to its package folder " + named(ownLink, "Vendor"),
         "it is missing",
         "\"/proc/self/cwd/Vendor\" on its way is not a folder but a link, which is yours" + kNotARecordedFolder},
        {"another member's file as the package folder", "pkg", "pkg", false, kOther,
         "\"/proc/self/cwd/pkg\" on its way is not a folder but a file, " + theirs, "",
         "\"/proc/self/cwd/pkg\" on its way is not a folder but a file, " + theirs + kNotARecordedFolder},
        {"the user's link in the package folder", "pkg/bin", "pkg", true, kUser,
         "\"/proc/self/cwd/pkg/bin\" on its way is not a folder but a link, which is yours", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* from : {"-", "history"}) {
            SCOPED_TRACE(from);
            const MadeUpUsersScratch scratch(false, false);
            const fs::path location = scratch.dir / "location", leadsTo = scratch.dir / "theirs";
            WriteFileBytes(leadsTo / "setup.sh", kScriptFindingItsPayload);
            ASSERT_EQ(chmod(location.c_str(), 01777), 0);
            fs::create_directories((location / c.entry).parent_path());
            if (c.link)
                fs::create_directory_symlink(leadsTo, location / c.entry);
            else
                WriteFileBytes(location / c.entry, "theirs");
            ASSERT_EQ(lchown((location / c.entry).c_str(), c.owner, kSharedGroup), 0);
            const std::string installer = c.entry == "pkg/bin" ? "bin/setup.sh" : "setup.sh";
            std::string said;
            const int status = scratch.AsTheUser({"mend", from, c.package, installer}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0) << said;
            const bool row = FromTheRow(from);
            const std::string refused = row || c.recorded.empty() ? c.refused : c.recorded;
            const std::string afterCommands = row ? c.afterCommands : std::string();
            EXPECT_EQ(ValueOf(said, "refused"), refused) << said;
            EXPECT_EQ(ValueOf(said, "reason"), afterCommands.empty() ? refused : afterCommands) << said;
            EXPECT_EQ(fs::symlink_status(location / c.entry).type() != fs::file_type::not_found, afterCommands.empty())
                << "the entry stays unless a command removed it\n"
                << said;
            EXPECT_EQ(ReadFileBytes(leadsTo / "setup.sh"), kScriptFindingItsPayload) << "what the link led to stays";
        }
    }
}

// A Run asks the user database once per group, however many files of the package are of it (600
// files 0664 of two groups with nobody else in them, which others reach): a database from a
// directory service answers each ask over the network. The judgement found them the user's, and
// the installer starts.
TEST(InstallerRule, ARunAsksTheUserDatabaseOncePerGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give files to made-up groups and put databases in place";
    const fs::path dir = MakeScratchDir("installer-database");
    WriteFileBytes(dir / "passwd", "root:x:0:0::/root:/bin/sh\nzpuser:x:64410:64410::/nonexistent:/bin/sh\n");
    WriteFileBytes(dir / "group", "root:x:0:\nzpuser:x:64410:\nzpone:x:64420:\nzptwo:x:64421:\n");
    const fs::path location = dir / "Downloads", folder = location / "Pack";
    WriteFileBytes(folder / "setup.sh", "#!/bin/sh\necho installed\n");
    fs::permissions(folder / "setup.sh", fs::perms(0644));
    for (int i = 0; i < 600; ++i) {
        const fs::path file = folder / "data" / ("f" + std::to_string(i));
        WriteFileBytes(file, "x");
        ASSERT_EQ(chown(file.c_str(), 0, 64420 + i % 2), 0);
        ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    }
    const int opens = DatabaseOpens(dir / "passwd", dir / "group", [&] {
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        return InstallerRule::Prepare((folder / "setup.sh").string(), folder.string(), location.string(), nullptr,
                                      reason, checked) == Action::kStart;
    });
    if (opens < 0)
        GTEST_SKIP() << "the databases could not be put in place here, or the installer was refused";
    // The user's own entry, one enumeration, and each of the two groups: a few, not some a file.
    EXPECT_LE(opens, 8);
}

} // namespace
