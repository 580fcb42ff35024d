// "Run" on a finished package, the one rule the downloads row and the history share: which
// installer is started as a program, which is opened with its default application, when the
// folder is shown, and what is refused. Only a started one gains an execute bit, the user's alone.

#include "app/downloads/InstallerRule.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/support/MadeUpUsers.h"
#include "tests/support/StartProgram.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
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
// unmounted however the row ends, so that the scratch folder can go. Mounting needs the
// superuser: elsewhere the row skips, saying why.
class ScratchMount {
public:
    ScratchMount(const char* stem, unsigned long flags) : m_path(MakeScratchDir(stem) / "Downloads")
    {
        fs::create_directories(m_path);
        if (mount(stem, m_path.c_str(), "tmpfs", flags, "size=4m,mode=0700") == 0)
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
            EXPECT_EQ(reason.Str(), "anyone may write to it, so what it runs may be someone else's code. To make it "
                                    "yours alone: chmod o-w \"" +
                                        c.installer + "\", then press Run again");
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
    const struct {
        const char* name;
        Action action;
    } cases[] = {{"setup.sh", Action::kRefuse}, {"setup", Action::kRefuse}, {"manual.pdf", Action::kOpen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(folder / c.name, fs::perms(0644));
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        const Action action = InstallerRule::Prepare((folder / c.name).string(), folder.string(),
                                                     mounted.Path().string(), nullptr, reason, checked);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
        EXPECT_EQ(reason.Str(), c.action == Action::kRefuse ? "its folder lies on a file system that does not allow "
                                                              "programs to start (it is mounted \"noexec\")"
                                                            : "");
        EXPECT_EQ(ModeOf(folder / c.name), 0644u) << "nothing gains an execute bit";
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
// 8 GiB long, and sparse, on a 4 MiB drive, which a copy would fill. The drive's free space stays.
TEST(InstallerRule, AnInstallerAnyoneMayWriteIsRefusedBeforeItIsRead)
{
    const ScratchMount mounted("installer-sparse", 0);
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
                            "alone: chmod o-w \"" +
                                (folder / "setup.sh").string() + "\", then press Run again");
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

// The command a refusal names to make the installer the user's alone.
std::string RemedyOf(const std::string& reason)
{
    const std::string before = "yours alone: ", after = ", then press Run again";
    const size_t start = reason.find(before), end = reason.rfind(after);
    return start == std::string::npos || end == std::string::npos
               ? std::string()
               : reason.substr(start + before.size(), end - start - before.size());
}

// The command, run by `sh -c` in the folder; its exit status.
int RunShell(const std::string& command, const fs::path& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const char* const argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The command a refusal gives is copied into a shell as it stands: a package folder whose name
// holds what a shell reads in double quotes (a "$", a backquote, a double quote, a backslash) is
// still the one folder the command names. Beside each stand folders of the names that the
// command would reach if the shell read it otherwise; the command changes the installer and
// nothing else, and runs nothing.
TEST(InstallerRule, ARemedysCommandChangesThatFileAlone)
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
        const std::string remedy = RemedyOf(reason.Str());
        ASSERT_FALSE(remedy.empty()) << reason.Str();
        std::map<std::string, mode_t> expected = ModesBelow(location);
        expected[installer] = 0644;
        EXPECT_EQ(RunShell(remedy, location), 0) << remedy;
        EXPECT_EQ(ModesBelow(location), expected) << remedy;
    }
}

// A script starts, and a document is opened, by its name: the system, or the application that
// opens it, looks that name up again. In a folder where others may put another file in its place,
// what it finds then need not be the file that was checked, so both are refused there, naming the
// folder; once its remedy is applied, the script starts and the document opens. A program starts
// through the file that was checked, whatever its folder lets others do.
TEST(InstallerRule, WhatIsReachedByItsNameIsRefusedWhereOthersMayPutAnotherFileInItsPlace)
{
    const fs::path location = MakeScratchDir("installer-by-name") / "Downloads";
    const struct {
        const char* what;
        std::string name, content;
        bool byName;
        Action action; // once the folder is the user's alone
    } cases[] = {
        {"program", "setup", ReadFileBytes("/bin/true"), false, Action::kStart},
        {"script", "setup.sh", "#!/bin/sh\n", true, Action::kStart},
        {"document", "manual.pdf", "%PDF-1.4", true, Action::kOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = location / c.what;
        const std::string installer = (folder / c.name).string();
        WriteFileBytes(installer, c.content);
        fs::permissions(installer, fs::perms(0644));
        fs::permissions(folder, fs::perms(0757));
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        Action action = InstallerRule::Prepare(installer, folder.string(), location.string(), nullptr, reason, checked);
        if (c.byName) {
            ASSERT_EQ(static_cast<int>(action), static_cast<int>(Action::kRefuse));
            EXPECT_EQ(reason.Str(), "anyone may put another file in its place in its folder \"" + folder.string() +
                                        "\", so what it runs may be someone else's code. To make it yours alone: "
                                        "chmod o-w \"" +
                                        folder.string() + "\", then press Run again");
            ASSERT_EQ(RunShell(RemedyOf(reason.Str()), location), 0) << reason.Str();
            action = InstallerRule::Prepare(installer, folder.string(), location.string(), nullptr, reason, checked);
        }
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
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
                ? InstallerRule::PrepareRecorded(installer, c.folder.string(), c.location.string(), c.crc, reason,
                                                 checked)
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

// A history line may name a package folder outside today's location: it may have been the
// location of its day, where a single file arrived, so its remedy asks only for its sticky bit,
// and those who wrote there still do; a folder below it was made by the download, and may be made
// the user's alone. Each remedy, run as given, lets the script start.
TEST(InstallerRule, ARecordedPackageFolderOutsideTheLocationKeepsWhatOthersMayDoThere)
{
    const fs::path dir = MakeScratchDir("installer-recorded-shared");
    const fs::path old = dir / "Old", location = dir / "Downloads";
    fs::create_directories(location);
    const struct {
        const char* what;
        fs::path folder; // holding the script
        std::string remedy;
        mode_t folderMode; // once the remedy has run
    } cases[] = {
        {"the script in the recorded package folder", old, "chmod +t \"" + old.string() + "\"", 01777},
        {"the script in a folder below it", old / "bin", "chmod o-w \"" + (old / "bin").string() + "\"", 0775},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string installer = (c.folder / "setup.sh").string();
        WriteFileBytes(installer, "#!/bin/sh\n");
        fs::permissions(installer, fs::perms(0644));
        for (const fs::path& folder : {old, c.folder})
            fs::permissions(folder, fs::perms(0777));
        VFoundation::SString reason;
        InstallerRule::CheckedInstaller checked;
        ASSERT_EQ(static_cast<int>(InstallerRule::PrepareRecorded(installer, old.string(), location.string(), nullptr,
                                                                  reason, checked)),
                  static_cast<int>(Action::kRefuse));
        EXPECT_EQ(RemedyOf(reason.Str()), c.remedy) << reason.Str();
        ASSERT_EQ(RunShell(RemedyOf(reason.Str()), dir), 0) << reason.Str();
        EXPECT_EQ(ModeOf(c.folder), c.folderMode);
        EXPECT_EQ(static_cast<int>(InstallerRule::PrepareRecorded(installer, old.string(), location.string(), nullptr,
                                                                  reason, checked)),
                  static_cast<int>(Action::kStart))
            << reason.Str();
    }
}

// The value after "<key> " on its line of the probe's answer.
std::string ValueOf(const std::string& said, const std::string& key)
{
    const size_t at = said.find(key + " ");
    if (at == std::string::npos || (at > 0 && said[at - 1] != '\n'))
        return "(none)";
    const size_t start = at + key.size() + 1;
    return said.substr(start, said.find('\n', start) - start);
}

// An installer that says, into the probe's descriptor 50, the name it was started by and what the
// file "payload" beside it holds. "cd -P": the folders above the scratch folder are barred to the
// made-up user, so the shell cannot tell the path it stands in.
constexpr const char* kScriptFindingItsPayload =
    "#!/bin/sh\ncd -P \"$(dirname \"$0\")\" && printf 'genuine %s %s' \"$0\" \"$(cat payload)\" > /dev/fd/50\n";

constexpr uid_t kUser = 64410, kOther = 64411;
constexpr gid_t kUsersGroup = 64410, kSharedGroup = 64412;

// A scratch folder for a row acted by two made-up users, "zpuser" and "zpother" (in passwd and
// group files of the row's own, which the probe puts in place of the system's for itself alone),
// each with a namesake group (zpuser's listing zpother too, where asked), and "zpshare" listing
// both, of which each acts as a member. It holds the download location, "location", with the
// package folder "pkg" of zpuser's.
struct MadeUpUsersScratch {
    explicit MadeUpUsersScratch(bool namesakeListsOther) : dir(MakeScratchDir("installer-made-up-users"))
    {
        WriteFileBytes(dir / "passwd", "root:x:0:0::/root:/bin/sh\n"
                                       "zpuser:x:64410:64410::/nonexistent:/bin/sh\n"
                                       "zpother:x:64411:64411::/nonexistent:/bin/sh\n");
        WriteFileBytes(dir / "group", std::string("root:x:0:\nzpuser:x:64410:") +
                                          (namesakeListsOther ? "zpother" : "") +
                                          "\nzpother:x:64411:\nzpshare:x:64412:zpuser,zpother\n");
        fs::create_directories(folder);
    }

    // What the probe said doing Run as zpuser on the installer `name` of the package folder
    // `package` ("." for a single file), after the refusal's remedy with `mend`, the expected CRC
    // being that of `content`; its exit status.
    int RunAsTheUser(bool mend, const std::string& content, std::string& said, const std::string& package = "pkg",
                     const std::string& name = "setup.sh") const
    {
        char crcText[16];
        std::snprintf(crcText, sizeof crcText, "%x", ZlibCrc(content));
        return InTheLocation(kUser, std::to_string(kUsersGroup) + "," + std::to_string(kSharedGroup),
                             {mend ? "mend" : "run", crcText, package, name}, &said);
    }

    // Whether zpother, of the group zpshare, may still add a file of that name to the location.
    bool TheOtherMayAdd(const std::string& name) const
    {
        return InTheLocation(kOther, std::to_string(kSharedGroup), {"add", name}, nullptr) == 0;
    }

    // The probe's exit status doing `what` as that user in the location, with the groups listed
    // (the first its own), what it said into `said` when given.
    int InTheLocation(uid_t user, const std::string& groups, const std::vector<std::string>& what,
                      std::string* said) const
    {
        int answer[2];
        if (pipe2(answer, O_CLOEXEC) != 0)
            return -1;
        std::vector<std::string> arguments = {"as",
                                              std::to_string(user),
                                              groups,
                                              (dir / "location").string(),
                                              (dir / "passwd").string(),
                                              (dir / "group").string()};
        arguments.insert(arguments.end(), what.begin(), what.end());
        const pid_t probe = ZpTest::StartProgram(ZP_INSTALLER_RULE_PROBE, arguments, answer[1], {});
        close(answer[1]);
        const std::string told = ZpTest::ReadToEnd(answer[0]);
        close(answer[0]);
        if (said)
            *said = told;
        int status = 0;
        if (probe <= 0 || waitpid(probe, &status, 0) != probe || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    fs::path dir;
    fs::path folder = dir / "location" / "pkg";
};

// An installer another user owns or may write (through a group the two share, an access list, or
// the user's namesake group that lists them too) is refused before it is read through: that
// user may have made its CRC the expected one, as four appended bytes do, so its code would pass
// the check. Here their code's CRC is the expected one. The refusal says who may write it and how to
// make it the user's alone; with that done, the user's installer starts as "./setup.sh", as the
// user's own 0644 file and a 0664 one whose group is the user's alone do. Two made-up users (in
// passwd and group files of the test's own, which the probe puts in place of the system's for
// itself alone) act.
TEST(InstallerRule, AnInstallerOthersMayWriteIsRefusedWithItsRemedy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string genuine = "#!/bin/sh\nprintf 'genuine %s' \"$0\" > /dev/fd/50\n";
    const std::string evil = "#!/bin/sh\nprintf 'EVIL code of the other user' > /dev/fd/50\n";
    const std::string installer = "\"/proc/self/cwd/pkg/setup.sh\"";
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
        bool sharedFolder; // the package folder 2775 of the shared group
        const std::vector<AclEntry>& list;
        bool namesakeListsOther; // the user's namesake group lists the other user too
        const std::string& content;
        std::string refused; // the refusal, empty for none
        bool mend;           // its remedy applied, the installer starts
    } cases[] = {
        {"the other user's own setup.sh in a shared folder", kOther, 0644, kSharedGroup, true, none, false, evil,
         "it belongs to another user, \"zpother\", who may write to it, and its folder \"/proc/self/cwd/pkg\" lets its "
         "group \"zpshare\" put another file in its place, so what it runs may be someone else's code. To make it "
         "yours alone: chmod g-w \"/proc/self/cwd/pkg\", then remove it (rm " +
             installer + ") and download the package again, then press Run again",
         false},
        {"the user's 0664 of a shared group, the other user's code in it", kUser, 0664, kSharedGroup, false, none,
         false, evil, "its group \"zpshare\" may write to it", false},
        {"the user's 0664 of a shared group", kUser, 0664, kSharedGroup, false, none, false, genuine,
         "its group \"zpshare\" may write to it, so what it runs may be someone else's code. To make it yours alone: "
         "chmod g-w " +
             installer + ", then press Run again",
         true},
        {"an access list lets the shared owning group write", kUser, 0644, kSharedGroup, false, owningGroupWrites,
         false, genuine,
         "an access list lets the group \"zpshare\" write to it, so what it runs may be someone else's code. To make "
         "it yours alone: setfacl -b " +
             installer + " && chmod go-w " + installer + ", then press Run again",
         true},
        {"an access list lets the other user write", kUser, 0644, kUsersGroup, false, otherUserWrites, false, genuine,
         "an access list lets the user \"zpother\" write to it", true},
        {"an access list lets the other user read, and the mode lets anyone write", kUser, 0646, kUsersGroup, false,
         otherUserReadsAnyoneWrites, false, genuine,
         "anyone may write to it, so what it runs may be someone else's code. To make it yours alone: setfacl -b " +
             installer + " && chmod go-w " + installer + ", then press Run again",
         true},
        {"0664, the user's namesake group listing the other user", kUser, 0664, kUsersGroup, false, none, true, genuine,
         "its group \"zpuser\" may write to it", true},
        {"the user's own 0644", kUser, 0644, kUsersGroup, false, none, false, genuine, "", false},
        {"0664, its group the user's alone", kUser, 0664, kUsersGroup, false, none, false, genuine, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(c.namesakeListsOther);
        const fs::path& folder = scratch.folder;
        WriteFileBytes(folder / "setup.sh", c.content);
        ASSERT_EQ(chown(folder.c_str(), kUser, c.sharedFolder ? kSharedGroup : kUsersGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.sharedFolder ? 02775 : 0755), 0);
        ASSERT_EQ(chown((folder / "setup.sh").c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod((folder / "setup.sh").c_str(), c.mode), 0);
        if (!c.list.empty() && !WriteAccessList(folder / "setup.sh", c.list)) {
            std::printf("Not covered: this file system keeps no access lists (%s)\n", std::strerror(errno));
            continue;
        }
        // The expected CRC is the file's own, whoever wrote it: as a forged one would be.
        std::string said;
        const int status = scratch.RunAsTheUser(c.mend, c.content, said);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(said.find("EVIL"), std::string::npos) << said;
        EXPECT_EQ(ValueOf(said, "refused").compare(0, c.refused.size(), c.refused), 0) << said;
        EXPECT_EQ(c.refused.empty(), ValueOf(said, "refused") == "(none)") << said;
        const bool starts = c.refused.empty() || c.mend;
        EXPECT_EQ(ValueOf(said, "action"), std::to_string(static_cast<int>(starts ? Action::kStart : Action::kRefuse)))
            << said;
        if (starts) {
            EXPECT_EQ(ValueOf(said, "said"), "genuine ./setup.sh") << said;
        }
    }
}

// On an NFSv4 home every file and folder carries a list, most restating the mode: such a list is
// the mode, and the user's own installer starts. A list that lets another user write the file, or
// put another file in its place in its folder, is refused in words that name them, with the
// command that leaves the list the owner's alone; a list that restates a mode letting anyone write
// is refused as the mode is, with its chmod.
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
    const std::string because = ", so what it runs may be someone else's code. To make it yours alone: ";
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
         "an access list lets the user \"zpother@example.org\" write to it" + because +
             "nfs4_setfacl -s A::OWNER@:rwatTcCy \"" + installer + "\", then press Run again"},
        {"its folder's list lets another user put another file in its place", 0755,
         Nfs4AccessList(Nfs4ModeEntries(0755, false)), Nfs4AccessList(folderOtherWrites),
         "an access list of its folder \"" + folder.string() +
             "\" lets the user \"zpother@example.org\" put another file in its place" + because +
             "nfs4_setfacl -s A::OWNER@:rwaDxtTcCy \"" + folder.string() + "\", then press Run again"},
        {"0757, its list restating the mode", 0757, Nfs4AccessList(Nfs4ModeEntries(0757, false)), restatedFolder,
         "anyone may write to it" + because + "chmod o-w \"" + installer + "\", then press Run again"},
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

// A script is started by its own name ("./setup.sh", its $0), so that it finds its package beside
// itself as installers do (cd "$(dirname "$0")"), and only where nobody else may put another file
// in its place in its folder: by the folder's group (a shared group, 2775, as umask 002 gives every
// download) or its access list. There it is refused, naming the folder, with a remedy that once
// applied starts it by its name; a folder whose access list names the user alone is the user's.
TEST(InstallerRule, AScriptStartsByItsOwnNameOrIsRefusedWithItsFoldersRemedy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = kScriptFindingItsPayload;
    const std::string folder = "\"/proc/self/cwd/pkg\"", installer = "\"/proc/self/cwd/pkg/setup.sh\"";
    const std::vector<AclEntry> none,
        userAlone = {{kAclOwner, 7}, {kAclNamedUser, 7, kUser}, {kAclOwningGroup, 5}, {kAclMask, 7}, {kAclOthers, 5}},
        otherUserWrites = {
            {kAclOwner, 7}, {kAclNamedUser, 7, kOther}, {kAclOwningGroup, 5}, {kAclMask, 7}, {kAclOthers, 5}};
    const std::string sharedGroup =
        "its folder " + folder + " lets its group \"zpshare\" put another file in its place";
    const std::string becauseRemedy = ", so what it runs may be someone else's code. To make it yours alone: ";
    const struct {
        const char* what;
        mode_t mode;
        gid_t group;
        mode_t folderMode;
        gid_t folderGroup;
        const std::vector<AclEntry>& folderList;
        std::string refused; // the refusal, empty for none
    } cases[] = {
        {"the user's own 0644 in a 2775 folder of a shared group", 0644, kUsersGroup, 02775, kSharedGroup, none,
         sharedGroup + becauseRemedy + "chmod g-w " + folder + ", then press Run again"},
        {"0664 of the shared group in a 2775 folder of it", 0664, kSharedGroup, 02775, kSharedGroup, none,
         "its group \"zpshare\" may write to it, and " + sharedGroup + becauseRemedy + "chmod g-w " + folder +
             " && chmod g-w " + installer + ", then press Run again"},
        {"a folder whose access list lets the other user write", 0644, kUsersGroup, 0755, kUsersGroup, otherUserWrites,
         "an access list of its folder " + folder + " lets the user \"zpother\" put another file in its place" +
             becauseRemedy + "setfacl -b " + folder + " && chmod go-w " + folder + ", then press Run again"},
        {"a folder whose access list names the user alone", 0644, kUsersGroup, 0755, kUsersGroup, userAlone, ""},
        {"the user's own 0755 folder", 0644, kUsersGroup, 0755, kUsersGroup, none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false);
        const fs::path& pkg = scratch.folder;
        WriteFileBytes(pkg / "setup.sh", script);
        WriteFileBytes(pkg / "payload", "found");
        for (const char* name : {"setup.sh", "payload"})
            ASSERT_EQ(chown((pkg / name).c_str(), kUser, c.group), 0);
        ASSERT_EQ(chmod((pkg / "setup.sh").c_str(), c.mode), 0);
        ASSERT_EQ(chown(pkg.c_str(), kUser, c.folderGroup), 0);
        ASSERT_EQ(chmod(pkg.c_str(), c.folderMode), 0);
        if (!c.folderList.empty() && !WriteAccessList(pkg, c.folderList)) {
            std::printf("Not covered: this file system keeps no access lists (%s)\n", std::strerror(errno));
            continue;
        }
        std::string said;
        const int status = scratch.RunAsTheUser(!c.refused.empty(), script, said);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(ValueOf(said, "refused"), c.refused.empty() ? "(none)" : c.refused) << said;
        EXPECT_EQ(ValueOf(said, "action"), std::to_string(static_cast<int>(Action::kStart))) << said;
        EXPECT_EQ(ValueOf(said, "said"), "genuine ./setup.sh found") << said;
    }
}

// A download location of the user's shared with a group (2775, the group "zpshare" of both
// made-up users), where a umask of 002 makes every download 0664 and every package folder 2775 of
// that group: every installer is refused, and the remedy it shows, run as given by a shell, makes
// it start as itself, finding what lies beside it, while the other member may still add files to
// the location. Write is taken away only from the file and from a folder the download made (the
// package folder); the location keeps its group's write, at most gaining its sticky bit, which
// keeps the user's files from the others. A program starts through its file, so its remedy names
// the file alone, in a location of the superuser's too, where a script is told to be downloaded
// again elsewhere unless the sticky bit keeps it.
TEST(InstallerRule, ARemedyInASharedLocationKeepsTheLocationShared)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = kScriptFindingItsPayload;
    // The probe started without arguments says the same as the script.
    const std::string program = ReadFileBytes(ZP_INSTALLER_RULE_PROBE), document = "%PDF-1.4";
    const std::string location = "\"/proc/self/cwd\"", package = "\"/proc/self/cwd/pkg\"";
    const auto refusal = [](const std::string& who, const std::string& remedy) {
        return "its group \"zpshare\" may write to it" + who +
               ", so what it runs may be someone else's code. To make it yours alone: " + remedy +
               ", then press Run again";
    };
    const std::string sharedLocation =
        ", and its folder " + location + " lets its group \"zpshare\" put another file in its place";
    const struct {
        const char* what;
        uid_t locationOwner;
        mode_t locationMode;
        std::string package, name; // the package folder below the location, "." for a single file
        const std::string& content;
        std::string refused;
        Action action; // once the remedy has run; a refusal where it is words to follow
        std::string said;
    } cases[] = {
        {"a package with a script installer", kUser, 02775, "pkg", "setup.sh", script,
         refusal(", and its folder " + package + " lets its group \"zpshare\" put another file in its place",
                 "chmod g-w " + package + " && chmod g-w \"/proc/self/cwd/pkg/setup.sh\""),
         Action::kStart, "genuine ./setup.sh found"},
        {"a single-file script", kUser, 02775, ".", "setup.sh", script,
         refusal(sharedLocation, "chmod +t " + location + " && chmod g-w \"/proc/self/cwd/setup.sh\""), Action::kStart,
         "genuine ./setup.sh found"},
        {"a single-file document", kUser, 02775, ".", "manual.pdf", document,
         refusal(sharedLocation, "chmod +t " + location + " && chmod g-w \"/proc/self/cwd/manual.pdf\""), Action::kOpen,
         "(none)"},
        {"a single-file program", kUser, 02775, ".", "tool", program, refusal("", "chmod g-w \"/proc/self/cwd/tool\""),
         Action::kStart, "genuine ./tool found"},
        {"a single-file program, the location the superuser's", 0, 02775, ".", "tool", program,
         refusal("", "chmod g-w \"/proc/self/cwd/tool\""), Action::kStart, "genuine ./tool found"},
        {"a single-file script, the location the superuser's", 0, 02775, ".", "setup.sh", script,
         refusal(", and its folder " + location +
                     " belongs to another user, \"root\", who may put another file in its place",
                 "download the package again into a folder of yours alone"),
         Action::kRefuse, "(none)"},
        {"a single-file script, the location the superuser's with its sticky bit", 0, 03775, ".", "setup.sh", script,
         refusal("", "chmod g-w \"/proc/self/cwd/setup.sh\""), Action::kStart, "genuine ./setup.sh found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false);
        const fs::path shared = scratch.dir / "location", folder = shared / c.package;
        WriteFileBytes(folder / c.name, c.content);
        WriteFileBytes(folder / "payload", "found");
        for (const fs::path& made : {folder / c.name, folder / "payload", shared / "pkg"}) {
            ASSERT_EQ(chown(made.c_str(), kUser, kSharedGroup), 0);
            ASSERT_EQ(chmod(made.c_str(), fs::is_directory(made) ? 02775 : 0664), 0);
        }
        ASSERT_EQ(chown(shared.c_str(), c.locationOwner, kSharedGroup), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.locationMode), 0);
        std::string said;
        const int status = scratch.RunAsTheUser(c.action != Action::kRefuse, c.content, said, c.package, c.name);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(ValueOf(said, "refused"), c.refused) << said;
        EXPECT_EQ(ValueOf(said, "action"), std::to_string(static_cast<int>(c.action))) << said;
        EXPECT_EQ(ValueOf(said, "said"), c.said) << said;
        EXPECT_TRUE(scratch.TheOtherMayAdd("theirs")) << "the other member may no longer add a file";
        EXPECT_EQ(ModeOf(shared) & 02070, 02070u) << "the location's group lost its sharing";
    }
}

} // namespace
