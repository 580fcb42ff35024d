// "Run" on a finished package, the one rule the downloads row and the history share: which
// installer is started as a program, which is opened with its default application, when the
// folder is shown, and what is refused. Only a started one gains an execute bit, the user's alone.

#include "app/downloads/InstallerRule.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <sys/stat.h>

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
        {"relative path", "Package/install.sh", nullptr, Action::kRefuse},
        {"missing", (folder / "missing.sh").string(), nullptr, Action::kRefuse},
        {"wrong CRC", (folder / "package.deb").string(), &wrongCrc, Action::kRefuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool file = fs::is_regular_file(fs::symlink_status(c.installer));
        const mode_t before = file ? ModeOf(c.installer) : 0;
        VFoundation::SString reason;
        const Action action = InstallerRule::Prepare(c.installer, folder.string(), c.crc, reason);
        EXPECT_EQ(static_cast<int>(action), static_cast<int>(c.action)) << reason.Str();
        EXPECT_EQ(action == Action::kRefuse, !reason.IsEmpty());
        if (file) {
            EXPECT_EQ(ModeOf(c.installer), action == Action::kStart ? (before | S_IXUSR) : before);
        }
    }
    EXPECT_EQ(ModeOf(outside / "evil.sh"), outsideMode) << "nothing outside changes";
}

} // namespace
