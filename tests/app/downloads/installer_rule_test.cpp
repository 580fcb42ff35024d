// "Run" on a finished package, the one rule the downloads row and the history share: which
// installer is started as a program, which is opened with its default application, when the
// folder is shown, and what is refused. Only a started one gains an execute bit, the user's alone.

#include "app/downloads/InstallerRule.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
    WriteFileBytes(folder / "Tool.AppImage", "any bytes");
    WriteFileBytes(folder / "install.sh", script);
    WriteFileBytes(folder / "package.deb", "!<arch>\n");
    WriteFileBytes(folder / "manual.pdf", "%PDF-1.4");
    WriteFileBytes(outside / "evil.sh", script);
    fs::create_symlink(outside / "evil.sh", folder / "linked.sh");
    fs::create_symlink(folder / "install.sh", folder / "inner-link.sh");
    WriteFileBytes(folder / "sub" / "tool.sh", script);
    fs::create_directory_symlink(folder / "sub", folder / "via");
    for (const char* name : {"setup", "Tool.AppImage", "install.sh", "package.deb", "manual.pdf"})
        fs::permissions(folder / name, fs::perms(0644));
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

} // namespace
