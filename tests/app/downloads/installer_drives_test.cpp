// Run on the drives users keep packages on: NTFS and exFAT drives as a desktop mounts them (through
// ntfs-3g and exfat-fuse, every entry the user's and 0777, which no chmod changes), mounted for the
// user alone, for everyone, or for the user alone and bound by the superuser at a second place; an
// NTFS image file mounted straight through ntfs-3g; an ext4 drive; a folder served again through
// FUSE with its modes kept (as bindfs serves one); and a FAT drive that gives programs no execute
// bit. The drives are image files on loop devices, mounted in the program's own mount namespace;
// Run is pressed by a made-up user (installer_rule_probe), from the downloads row and from the
// history.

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
// the row ends. `mount` is given the image file itself in place of a loop device where asked
// (`straight`). Where this machine cannot have one, why not.
class ImageDrive {
public:
    ImageDrive(const fs::path& mountPoint, std::vector<std::string> make, std::vector<std::string> mount,
               const char* type = "", const std::string& options = "", bool straight = false)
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
        if (straight) {
            mount.insert(mount.end(), {image.string(), mountPoint.string()});
            m_mounted = RunToolQuietly(mount) == 0;
            if (!m_mounted)
                m_whyNot = mount[0] + " could not mount the image file here";
            return;
        }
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

enum class Drive { kNtfs, kNtfsImageFile, kExfat, kExt4, kMirror };

// The drive of a row mounted on `mountPoint` with `options`; the folder `served` served again for
// the mirror.
struct RowDrive {
    RowDrive(Drive kind, const fs::path& mountPoint, const std::string& options, const fs::path& served)
    {
        const std::vector<std::string> ntfs = {"mkntfs", "-F", "-Q", "-q"};
        switch (kind) {
        case Drive::kNtfs:
        case Drive::kNtfsImageFile:
            image = std::make_unique<ImageDrive>(mountPoint, ntfs, std::vector<std::string>{"ntfs-3g", "-o", options},
                                                 "", "", kind == Drive::kNtfsImageFile);
            break;
        case Drive::kExfat:
            image = std::make_unique<ImageDrive>(mountPoint, std::vector<std::string>{"mkfs.exfat"},
                                                 std::vector<std::string>{"mount.exfat-fuse", "-o", options});
            break;
        case Drive::kExt4:
            image = std::make_unique<ImageDrive>(mountPoint, std::vector<std::string>{"mkfs.ext4", "-q", "-F"},
                                                 std::vector<std::string>{}, "ext4");
            break;
        case Drive::kMirror: mirror = std::make_unique<MirrorDrive>(ZP_MIRROR_DRIVE, served, mountPoint); break;
        }
    }
    const std::string& WhyNot() const { return image ? image->WhyNot() : mirror->WhyNot(); }

    std::unique_ptr<ImageDrive> image;
    std::unique_ptr<MirrorDrive> mirror;
};

// What the probe said doing `what` as zpother of the group zpshare in `folder`; its exit status.
int AsTheOtherIn(const MadeUpUsersScratch& scratch, const fs::path& folder, const std::vector<std::string>& what,
                 std::string& said)
{
    std::vector<std::string> arguments = {"as",
                                          std::to_string(kOther),
                                          std::to_string(kSharedGroup),
                                          folder.string(),
                                          (scratch.dir / "passwd").string(),
                                          (scratch.dir / "group").string()};
    arguments.insert(arguments.end(), what.begin(), what.end());
    return MadeUpUsersScratch::Probe(arguments, &said);
}

// A package folder "pkg" on a drive mounted on the made-up users' location, with a script that
// finds its payload beside it; and where the drive mounted on it for zpuser (desktops mount a drive
// under /media/<user>, the superuser's 0700 folder with a list that lets that user alone in) or for
// everyone, as an fstab line mounts one, its root the superuser's. Run, from the row, from the
// history, and from the history once another download location has been chosen, starts it where
// nobody but zpuser reaches the drive; where everyone does, every entry is everyone's to write: it
// is refused in words that say so and send zpuser to a folder of their own or to a mounting for
// them alone, with no command (no rm -r of a folder the download would make the same, no chmod,
// which changes nothing there), and blame nobody for what the drive gives the superuser. So too for
// an NTFS image file that ntfs-3g mounts straight, which the mount table shows as plain "fuse", its
// source that file (where rm -r was offered, and for a single file chmod +t and a download again
// into the same place), and for a drive mounted in zpuser's media folder that the superuser also
// binds at a folder everyone may search, through which zpother writes the installer (where it
// started from the history, zpother's code running as zpuser). An ext4 drive is as any other
// folder, and so is a folder served again through FUSE that keeps modes, as bindfs serves one: a
// package folder anyone may put files in there is removed and downloaded again from the row; from
// the history, whose line cannot vouch that the download made that folder, it is downloaded again
// into a folder of the user's alone.
TEST(InstallerDrives, APackageOnADriveThatKeepsNoModesStartsWhereNobodyElseReachesIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may mount drives and act as made-up users";
    const std::string script = kScriptFindingItsPayload;
    const std::string user = "uid=" + std::to_string(kUser) + ",gid=" + std::to_string(kUsersGroup);
    const std::vector<AclEntry> theUserAlone = {
        {kAclOwner, 7}, {kAclNamedUser, 5, kUser}, {kAclOwningGroup, 0}, {kAclMask, 5}, {kAclOthers, 0}};
    const auto onTheDrive = [](const std::string& what, const fs::path& drive) {
        return what + " lies on the drive \"" + drive.string() +
               "\" that lets every user write to everything on it (the drive keeps no owners or modes of its own, "
               "and nothing changes them there), so what it runs may be someone else's code. To make it yours "
               "alone: download the " +
               (what == "it" ? "file" : "package") +
               " into a folder of yours alone, or have the drive mounted for you alone (with umask=022, say), then "
               "press Run again";
    };
    const std::string removeIt =
        "its package folder \"/proc/self/cwd/pkg\" lets anyone put files in it, so what it runs may be someone "
        "else's code. To make it yours alone: remove its package folder (rm -r \"/proc/self/cwd/pkg\") and download "
        "the package again, then press Run again";
    // From the history: no line vouches that the download made the folder it names, which is
    // removed by no command; the user is sent to a folder of their own.
    const auto elsewhere = [](const std::string& named) {
        return "its package folder \"" + named +
               "\" lets anyone put files in it, so what it runs may be someone else's code. To make it yours alone: "
               "download the package again into a folder of yours alone, then press Run again";
    };
    enum class Refused { kNo, kDrivesWords, kRemoveIt };
    // From the history once another location has been chosen, the line names the folder by the
    // path the kernel gives it, and the folder holding the package is no location of today's: no
    // command is given, the user is sent to a folder of their own.
    const auto movedWords = [&](Refused refused, const std::string& package, const fs::path& location) -> std::string {
        const std::string folder = (fs::canonical(location) / package).lexically_normal().string();
        const std::string named =
            fs::path(folder).filename().empty() ? fs::path(folder).parent_path().string() : folder;
        switch (refused) {
        case Refused::kNo: return "(none)";
        case Refused::kDrivesWords: return onTheDrive("its package folder \"" + named + "\"", location);
        case Refused::kRemoveIt: return elsewhere(named);
        }
        return {};
    };
    const struct {
        const char* what;
        Drive drive;
        std::string options;
        bool mediaFolder; // the mount point in a folder only zpuser (and the superuser) may search
        bool bound;       // the drive bound by the superuser in a folder everyone may search too
        Refused refused;
        std::string package = "pkg"; // "." for a single file
    } cases[] = {
        {"NTFS mounted for zpuser in their media folder", Drive::kNtfs, user + ",windows_names", true, false,
         Refused::kNo},
        {"NTFS mounted for zpuser in a folder everyone may search", Drive::kNtfs, user + ",windows_names", false, false,
         Refused::kDrivesWords},
        {"exFAT mounted for zpuser in a folder everyone may search", Drive::kExfat, user, false, false,
         Refused::kDrivesWords},
        {"an NTFS image file mounted straight for zpuser in a folder everyone may search", Drive::kNtfsImageFile,
         user + ",windows_names", false, false, Refused::kDrivesWords},
        {"the same, a single file", Drive::kNtfsImageFile, user + ",windows_names", false, false, Refused::kDrivesWords,
         "."},
        {"NTFS mounted for zpuser in their media folder, bound where everyone may search", Drive::kNtfs,
         user + ",windows_names", true, true, Refused::kDrivesWords},
        {"NTFS mounted for everyone by the superuser", Drive::kNtfs, "uid=0,gid=0,umask=000", false, false,
         Refused::kDrivesWords},
        {"ext4", Drive::kExt4, "", false, false, Refused::kNo},
        {"a folder served again through FUSE, its modes kept, the package folder 0777", Drive::kMirror, "", false,
         false, Refused::kRemoveIt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MadeUpUsersScratch scratch(false, false);
        const fs::path location = scratch.dir / "location";
        const RowDrive drive(c.drive, location, c.options, scratch.dir / "mirrored");
        if (!drive.WhyNot().empty())
            GTEST_SKIP() << drive.WhyNot();
        std::unique_ptr<ScopedMount> bound;
        const fs::path boundAt = c.bound ? MakeScratchDir("installer-drives-bound") / "drive" : fs::path();
        if (c.bound) {
            fs::create_directories(boundAt);
            bound = std::make_unique<ScopedMount>(location.string(), boundAt, "bind", MS_BIND);
            ASSERT_TRUE(bound->IsMounted()) << bound->WhyNot();
        }
        if (c.mediaFolder) {
            ASSERT_EQ(chmod(scratch.dir.c_str(), 0750), 0);
            ASSERT_TRUE(WriteAccessList(scratch.dir, theUserAlone)) << std::strerror(errno);
        }
        std::string refused = c.refused == Refused::kRemoveIt ? removeIt : std::string();
        if (c.refused == Refused::kDrivesWords)
            refused = onTheDrive(c.package == "." ? "it" : "its package folder \"/proc/self/cwd/pkg\"", location);
        const fs::path folder = location / c.package;
        // After a change of location, a single file's line is one an older version's single-file
        // download wrote.
        const char* const afterAMove = c.package == "." ? "history-moved:old-file" : "history-moved";
        for (const char* from : {"the row", "history", afterAMove}) {
            SCOPED_TRACE(std::string("from ") + from);
            const bool fromTheRow = std::strcmp(from, "the row") == 0;
            const bool moved = std::strncmp(from, "history-moved", 13) == 0;
            // Laid out afresh for each press: the mend of the one before may have removed it.
            WriteFileBytes(folder / "setup.sh", script);
            WriteFileBytes(folder / "payload", "found");
            if (c.drive == Drive::kExt4 || c.drive == Drive::kMirror) {
                for (const fs::path& made : {location, folder, folder / "setup.sh", folder / "payload"}) {
                    ASSERT_EQ(chown(made.c_str(), kUser, kUsersGroup), 0);
                    ASSERT_EQ(chmod(made.c_str(), fs::is_directory(made) ? 0755 : 0644), 0);
                }
                if (c.refused == Refused::kRemoveIt) {
                    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
                }
            }
            if (c.bound) {
                std::string wrote;
                ASSERT_EQ(AsTheOtherIn(scratch, boundAt, {"tamper", "pkg/setup.sh"}, wrote), 0) << wrote;
                ASSERT_EQ(ValueOf(wrote, "wrote"), "pkg/setup.sh") << "zpother cannot write through the bound drive";
            }
            std::string said;
            const int status = fromTheRow ? scratch.RunAsTheUser(true, script, said, c.package)
                                          : scratch.AsTheUser({"mend", from, c.package, "setup.sh"}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0) << said;
            const bool removable = c.refused == Refused::kRemoveIt && fromTheRow;
            std::string expected = refused.empty() ? "(none)" : refused;
            // A single file is judged as a single file from every press.
            if (moved && c.package != ".")
                expected = movedWords(c.refused, c.package, location);
            else if (c.refused == Refused::kRemoveIt && !removable)
                expected = elsewhere("/proc/self/cwd/pkg");
            EXPECT_EQ(ValueOf(said, "refused"), expected) << said;
            EXPECT_EQ(ValueOf(said, "said"), refused.empty() ? "genuine ./setup.sh found" : "(none)") << said;
            // A command is given only where it makes the package the user's alone.
            EXPECT_EQ(ValueOf(said, "ran"), removable ? "rm -r \"/proc/self/cwd/pkg\"" : "(none)") << said;
        }
    }
}

// A drive that runs no programs: one mounted "noexec", and an exFAT drive mounted (through
// exfat-fuse, as FAT's "showexec" does for names but ".exe" ones) to give files no execute bit, or
// an NTFS image file that ntfs-3g mounts straight so (where Run said only that the installer could
// not be made executable). It keeps no modes of its own, so the execute bit Run sets is not kept,
// though the chmod seems to succeed. The system would refuse to start the installer: Run says why
// and where to download it instead, before anything is started, where a start that then failed was
// reported ("The file is not a program that can be started."). A document still opens.
TEST(InstallerDrives, AnInstallerOnADriveThatRunsNoProgramsIsRefusedInWords)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may mount drives";
    const std::string elsewhere = ", so it cannot run from there. To run it: download the package into a location on "
                                  "another drive (a folder in your home, say), then press Run there";
    const std::string noModes = "its drive keeps no modes of its own and gives it no permission to run" + elsewhere;
    const struct {
        const char* what;
        std::vector<std::string> make, mount; // mount(2) as ext4 "noexec" where `mount` is empty
        bool straight;                        // `mount` given the image file, without a loop device
        std::string refused;
    } cases[] = {
        {"exFAT that gives files no execute bit",
         {"mkfs.exfat"},
         {"mount.exfat-fuse", "-o", "uid=0,gid=0,fmask=0133,dmask=0022"},
         false,
         noModes},
        {"an NTFS image file mounted straight to give files no execute bit",
         {"mkntfs", "-F", "-Q", "-q"},
         {"ntfs-3g", "-o", "uid=0,gid=0,fmask=0133,dmask=0022"},
         true,
         noModes},
        {"ext4 mounted noexec",
         {"mkfs.ext4", "-q", "-F"},
         {},
         false,
         "its drive does not let programs start from it (it is mounted \"noexec\")" + elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path location = MakeScratchDir("installer-no-programs") / "Downloads";
        fs::create_directories(location);
        const ImageDrive drive(location, c.make, c.mount, "ext4", "", c.straight);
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
