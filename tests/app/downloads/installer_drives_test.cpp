// Run on the drives users keep packages on: an NTFS drive as a desktop mounts it (through ntfs-3g,
// every entry the user's and 0777, which no chmod changes), mounted for the user alone or for
// everyone, an ext4 drive, and a FAT drive that gives programs no execute bit. The drives are image
// files on loop devices, mounted in the program's own mount namespace; Run is pressed by a made-up
// user (installer_rule_probe), from the downloads row and from the history.

#include "app/downloads/InstallerRule.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/app/downloads/MadeUpUsersScratch.h"
#include "tests/support/MadeUpUsers.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ZpTest;
using InstallerRule::Action;
namespace fs = std::filesystem;

const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

// A drive of its own for a row: an image file of the kind made by `make` (the image's path
// appended), on a loop device, mounted on `mountPoint` by `mount` (the device and the mount point
// appended), or through mount(2) as `type` with `options` where `mount` is empty; unmounted however
// the row ends. Where this machine cannot have one, why not.
class ImageDrive {
public:
    ImageDrive(const fs::path& mountPoint, std::vector<std::string> make, std::vector<std::string> mount,
               const char* type = "", const std::string& options = "")
        : m_mountPoint(mountPoint)
    {
        m_whyNot = EnterPrivateMountNamespace();
        const fs::path image = MakeScratchDir("drive-images") / "drive.img";
        WriteFileBytes(image, "");
        fs::resize_file(image, 16u << 20);
        make.push_back(image.string());
        if (m_whyNot.empty() && RunToolQuietly(make) != 0)
            m_whyNot = make[0] + " could not make a file system here: has scripts/install-deps run?";
        if (!m_whyNot.empty())
            return;
        m_device = std::make_unique<LoopDevice>(image);
        if (m_device->Path().empty()) {
            m_whyNot = m_device->WhyNot();
            return;
        }
        if (!mount.empty()) {
            mount.push_back(m_device->Path());
            mount.push_back(mountPoint.string());
            m_mounted = RunToolQuietly(mount) == 0;
            if (!m_mounted)
                m_whyNot = mount[0] + " could not mount the drive here";
            return;
        }
        m_mounted =
            ::mount(m_device->Path().c_str(), mountPoint.c_str(), type, MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!m_mounted)
            m_whyNot = std::string("mounting ") + type + " is not permitted here (" + std::strerror(errno) + ")";
    }
    ~ImageDrive()
    {
        if (m_mounted) {
            EXPECT_EQ(umount2(m_mountPoint.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
    }
    ImageDrive(const ImageDrive&) = delete;
    ImageDrive& operator=(const ImageDrive&) = delete;

    const std::string& WhyNot() const { return m_whyNot; }

private:
    fs::path m_mountPoint;
    std::unique_ptr<LoopDevice> m_device;
    bool m_mounted = false;
    std::string m_whyNot;
};

std::unique_ptr<ImageDrive> NtfsDrive(const fs::path& mountPoint, const std::string& options)
{
    return std::make_unique<ImageDrive>(mountPoint, std::vector<std::string>{"mkntfs", "-F", "-Q", "-q"},
                                        std::vector<std::string>{"ntfs-3g", "-o", options});
}

// A package folder "pkg" on a drive mounted on the made-up users' location, with a script that
// finds its payload beside it; and where the drive mounted on it for zpuser (desktops mount a
// drive under /media/<user>, the superuser's 0700 folder with a list that lets that user alone
// in) or for everyone, as an fstab line mounts one, its root the superuser's. Run, from the row,
// from the history, and from the history once another download location has been chosen, starts
// it where nobody but zpuser reaches the drive; where everyone does,
// every entry is everyone's to write: it is refused in words that say so and send zpuser to a
// folder of their own or to a mounting for them alone, with no command (no rm -r of a folder the
// download would make the same, no chmod, which changes nothing there), and blame nobody for what
// the drive gives the superuser. An ext4 drive is as any other folder.
TEST(InstallerDrives, APackageOnADriveThatKeepsNoModesStartsWhereNobodyElseReachesIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may mount drives and act as made-up users";
    const std::string script = kScriptFindingItsPayload;
    const std::string user = "uid=" + std::to_string(kUser) + ",gid=" + std::to_string(kUsersGroup);
    const std::vector<AclEntry> theUserAlone = {
        {kAclOwner, 7}, {kAclNamedUser, 5, kUser}, {kAclOwningGroup, 0}, {kAclMask, 5}, {kAclOthers, 0}};
    enum class Drive { kNtfs, kExt4 };
    const struct {
        const char* what;
        Drive drive;
        std::string options;
        bool mediaFolder; // the mount point in a folder only zpuser (and the superuser) may search
        std::string whom; // who the refusal says may write; empty for a start
    } cases[] = {
        {"NTFS mounted for zpuser in their media folder", Drive::kNtfs, user + ",windows_names", true, ""},
        {"NTFS mounted for zpuser in a folder everyone may search", Drive::kNtfs, user + ",windows_names", false,
         "every user"},
        {"NTFS mounted for everyone by the superuser", Drive::kNtfs, "uid=0,gid=0,umask=000", false, "every user"},
        {"ext4", Drive::kExt4, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false, false);
        const fs::path location = scratch.dir / "location";
        const std::unique_ptr<ImageDrive> drive =
            c.drive == Drive::kNtfs
                ? NtfsDrive(location, c.options)
                : std::make_unique<ImageDrive>(location, std::vector<std::string>{"mkfs.ext4", "-q", "-F"},
                                               std::vector<std::string>{}, "ext4");
        if (!drive->WhyNot().empty())
            GTEST_SKIP() << drive->WhyNot();
        WriteFileBytes(location / "pkg" / "setup.sh", script);
        WriteFileBytes(location / "pkg" / "payload", "found");
        if (c.drive == Drive::kExt4) {
            for (const fs::path& made :
                 {location, location / "pkg", location / "pkg" / "setup.sh", location / "pkg" / "payload"}) {
                ASSERT_EQ(chown(made.c_str(), kUser, kUsersGroup), 0);
                ASSERT_EQ(chmod(made.c_str(), fs::is_directory(made) ? 0755 : 0644), 0);
            }
        }
        if (c.mediaFolder) {
            ASSERT_EQ(chmod(scratch.dir.c_str(), 0750), 0);
            ASSERT_TRUE(WriteAccessList(scratch.dir, theUserAlone)) << std::strerror(errno);
        }
        const auto refused = [&](const std::string& package) {
            return "its package folder \"" + package + "\" lies on the drive \"" + location.string() + "\" that lets " +
                   c.whom +
                   " write to everything on it (the drive keeps no owners or modes of its own, and nothing changes "
                   "them there), so what it runs may be someone else's code. To make it yours alone: download the "
                   "package into a folder of yours alone, or have the drive mounted for you alone (with umask=022, "
                   "say), then press Run again";
        };
        for (const char* from : {"the row", "history", "history-moved"}) {
            SCOPED_TRACE(std::string("from ") + from);
            const bool moved = std::strcmp(from, "history-moved") == 0;
            std::string said;
            const int status = std::strcmp(from, "the row") == 0
                                   ? scratch.RunAsTheUser(true, script, said)
                                   : scratch.AsTheUser({"mend", from, "pkg", "setup.sh"}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0) << said;
            const std::string package = moved ? (fs::canonical(location) / "pkg").string() : "/proc/self/cwd/pkg";
            EXPECT_EQ(ValueOf(said, "refused"), c.whom.empty() ? "(none)" : refused(package)) << said;
            EXPECT_EQ(ValueOf(said, "ran"), "(none)") << said;
            EXPECT_EQ(ValueOf(said, "said"), c.whom.empty() ? "genuine ./setup.sh found" : "(none)") << said;
        }
    }
}

// A drive that runs no programs: one mounted "noexec", and an exFAT drive mounted (through
// exfat-fuse, as FAT's "showexec" does for names but ".exe" ones) to give files no execute bit. It
// keeps no modes of its own, so the execute bit Run sets is not kept, though the chmod seems to
// succeed. The system would refuse to start the installer: Run says why and where to download it
// instead, before anything is started, where a start that then failed was reported ("The file is
// not a program that can be started."). A document still opens.
TEST(InstallerDrives, AnInstallerOnADriveThatRunsNoProgramsIsRefusedInWords)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may mount drives";
    const std::string elsewhere = ", so it cannot run from there. To run it: download the package into a location on "
                                  "another drive (a folder in your home, say), then press Run there";
    const struct {
        const char* what;
        std::vector<std::string> make, mount; // mount(2) as ext4 "noexec" where `mount` is empty
        std::string refused;
    } cases[] = {
        {"exFAT that gives files no execute bit",
         {"mkfs.exfat"},
         {"mount.exfat-fuse", "-o", "uid=0,gid=0,fmask=0133,dmask=0022"},
         "its drive keeps no modes of its own and gives it no permission to run" + elsewhere},
        {"ext4 mounted noexec",
         {"mkfs.ext4", "-q", "-F"},
         {},
         "its drive does not let programs start from it (it is mounted \"noexec\")" + elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path location = MakeScratchDir("installer-no-programs") / "Downloads";
        fs::create_directories(location);
        const ImageDrive drive(location, c.make, c.mount, "ext4");
        if (!drive.WhyNot().empty())
            GTEST_SKIP() << drive.WhyNot();
        if (c.mount.empty()) {
            ASSERT_EQ(mount(nullptr, location.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr),
                      0)
                << std::strerror(errno);
        }
        const fs::path folder = location / "Package";
        WriteFileBytes(folder / "setup.sh", "#!/bin/sh\necho installed\n");
        WriteFileBytes(folder / "setup", ReadFileBytes("/bin/true"));
        WriteFileBytes(folder / "manual.pdf", "%PDF-1.4");
        for (const char* name : {"setup.sh", "setup", "manual.pdf"}) {
            SCOPED_TRACE(name);
            fs::permissions(folder / name, fs::perms(0644));
            const bool document = std::string(name) == "manual.pdf";
            const uint32_t crc = ZlibCrc(ReadFileBytes(folder / name));
            VFoundation::SString reason;
            InstallerRule::CheckedInstaller checked;
            const Action action = InstallerRule::Prepare((folder / name).string(), folder.string(), location.string(),
                                                         &crc, reason, checked);
            EXPECT_EQ(static_cast<int>(action), static_cast<int>(document ? Action::kOpen : Action::kRefuse));
            EXPECT_EQ(reason.Str(), document ? "" : c.refused);
            struct stat info {};
            ASSERT_EQ(stat((folder / name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0111, 0u) << "it gained an execute bit";
        }
    }
}

} // namespace
