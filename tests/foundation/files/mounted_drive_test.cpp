// Which drive a folder lies on, read from mount tables laid out as the kernel writes them, and
// the UUID of a device from a folder of links laid out as the device manager keeps them.

#include "foundation/files/MountedDrive.h"

#include "tests/app/downloads/DriveFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VFoundation;
namespace fs = std::filesystem;

namespace {

// The row that mounts drives does so in a mount namespace of the program's own.
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new ZpTest::OwnMountNamespace);

// Names with spaces are escaped; optional fields vary in number; several mounts may share a
// mount point (the last lies on top); a source may be printed empty.
const char* const kTable = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                           "30 22 8:17 / /media/usb rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
                           "31 22 8:18 / /media/usb2 rw - ext4 /dev/sdb2 rw\n"
                           "40 22 8:33 / /media/My\\040Disk rw - exfat /dev/sdc1 rw\n"
                           "41 40 8:49 /exports/a\\040b /media/My\\040Disk/bound rw - ext4 /dev/sdd1 rw\n"
                           "50 22 0:60 / /mnt/stack rw - tmpfs first rw\n"
                           "51 22 0:61 / /mnt/stack rw - tmpfs second rw\n"
                           "60 22 0:70 / /mnt/blank rw - tmpfs  rw\n"
                           "a line that is not a mount\n"
                           "70 22 0:80 / /mnt/unfinished rw shared:9\n"
                           "80 22 8:17 /photos /srv/photos rw - vfat /dev/sdb1 rw\n"
                           "81 80 8:17 / /srv/photos/usb rw - vfat /dev/sdb1 rw\n";

SMountedDrive DriveOf(const char* mountPoint, const char* root, const char* type, const char* source, const char* uuid)
{
    SMountedDrive drive;
    drive.m_mountPoint = mountPoint;
    drive.m_root = root;
    drive.m_type = type;
    drive.m_source = source;
    drive.m_uuid = uuid;
    return drive;
}

} // namespace

TEST(MountedDrive, TheTableNamesTheMountByItsNumberOrByTheDeepestMountPointAbove)
{
    const struct {
        const char* what;
        uint64_t mountId;
        const char* realPath;
        const char* mountPoint; // nullptr: none found
        const char* root;
        const char* type;
        const char* source;
    } cases[] = {
        {"by number, names unescaped", 41, "", "/media/My Disk/bound", "/exports/a b", "ext4", "/dev/sdd1"},
        {"a number the table lacks", 99, "/media/usb", nullptr, "", "", ""},
        {"a number on a line without its type", 70, "", nullptr, "", "", ""},
        {"a mount point's own folder", 0, "/media/usb", "/media/usb", "/", "vfat", "/dev/sdb1"},
        {"not a neighbour that starts alike", 0, "/media/usb2/Downloads", "/media/usb2", "/", "ext4", "/dev/sdb2"},
        {"a name longer than a mount point", 0, "/media/usbx", "/", "/", "ext4", "/dev/sda1"},
        {"through an escaped name", 0, "/media/My Disk/bound/d", "/media/My Disk/bound", "/exports/a b", "ext4",
         "/dev/sdd1"},
        {"the top of a stack", 0, "/mnt/stack/d", "/mnt/stack", "/", "tmpfs", "second"},
        {"a source printed empty", 0, "/mnt/blank", "/mnt/blank", "/", "tmpfs", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream table(kTable);
        SMountedDrive drive;
        ASSERT_EQ(FindMountInTable(table, c.mountId, c.realPath, drive), c.mountPoint != nullptr);
        if (!c.mountPoint)
            continue;
        EXPECT_EQ(drive.m_mountPoint, c.mountPoint);
        EXPECT_EQ(drive.m_root, c.root);
        EXPECT_EQ(drive.m_type, c.type);
        EXPECT_EQ(drive.m_source, c.source);
    }
}

// A drive bound at other places, whole or a folder of it, shows its device numbers on each line.
TEST(MountedDrive, TheMountingsOfADriveAreTheLinesOfItsDevice)
{
    const struct {
        const char* what;
        uint64_t mountId;
        std::vector<std::string> mountings; // "id mount-point root"
    } cases[] = {
        {"bound twice", 81, {"30 /media/usb / vfat", "80 /srv/photos /photos vfat", "81 /srv/photos/usb / vfat"}},
        {"mounted once", 31, {"31 /media/usb2 / ext4"}},
        {"tmpfs drives of their own", 50, {"50 /mnt/stack / tmpfs"}},
        {"a number the table lacks", 99, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream table(kTable);
        std::vector<std::string> found;
        for (const SMounting& mounting : FindMountingsInTable(table, c.mountId))
            found.push_back(std::to_string(mounting.m_id) + " " + mounting.m_mountPoint + " " + mounting.m_root + " " +
                            mounting.m_type);
        EXPECT_EQ(found, c.mountings);
    }
}

// A drive's device may be named anew; its UUID says whether it is the same file system.
TEST(MountedDrive, TheSameFileSystemIsKnownByItsUuidElseByItsSource)
{
    const auto drive = [](const char* type, const char* source, const char* uuid) {
        return DriveOf("/media/usb", "/", type, source, uuid);
    };
    const struct {
        const char* what;
        SMountedDrive other;
        bool same;
    } cases[] = {
        {"another device, the same UUID", drive("vfat", "/dev/sdc1", "1234-ABCD"), true},
        {"the same device, another UUID", drive("vfat", "/dev/sdb1", "5678-EF01"), false},
        {"no UUID now, the same source", drive("vfat", "/dev/sdb1", ""), true},
        {"no UUID now, another source", drive("vfat", "/dev/sdc1", ""), false},
        {"another type", drive("exfat", "/dev/sdb1", "1234-ABCD"), false},
    };
    const SMountedDrive first = drive("vfat", "/dev/sdb1", "1234-ABCD");
    for (const auto& c : cases) {
        EXPECT_EQ(first.IsSameFileSystemAs(c.other), c.same) << c.what;
        EXPECT_EQ(c.other.IsSameFileSystemAs(first), c.same) << c.what << ", asked the other way";
    }
}

// The same drive is the same file system mounted at the same place from the same folder of it:
// another folder of it bound there (a subvolume, a bind mount) is another drive.
TEST(MountedDrive, TheSameDriveIsItsFileSystemMountedAtTheSamePlaceFromTheSameFolder)
{
    const auto drive = DriveOf;
    const struct {
        const char* what;
        SMountedDrive other;
        bool same;
    } cases[] = {
        {"as it was", drive("/media/usb", "/", "vfat", "/dev/sdb1", "1234-ABCD"), true},
        {"plugged in again under another device", drive("/media/usb", "/", "vfat", "/dev/sdc1", "1234-ABCD"), true},
        {"another folder of it mounted there", drive("/media/usb", "/photos", "vfat", "/dev/sdb1", "1234-ABCD"), false},
        {"mounted at another place", drive("/media/usb2", "/", "vfat", "/dev/sdb1", "1234-ABCD"), false},
        {"another type", drive("/media/usb", "/", "exfat", "/dev/sdb1", "1234-ABCD"), false},
        {"another UUID", drive("/media/usb", "/", "vfat", "/dev/sdb1", "5678-EF01"), false},
        {"no UUID now, the same source", drive("/media/usb", "/", "vfat", "/dev/sdb1", ""), true},
        {"no UUID now, another source", drive("/media/usb", "/", "vfat", "/dev/sdc1", ""), false},
    };
    const SMountedDrive first = drive("/media/usb", "/", "vfat", "/dev/sdb1", "1234-ABCD");
    for (const auto& c : cases) {
        EXPECT_EQ(first.IsSameDriveAs(c.other), c.same) << c.what;
        EXPECT_EQ(c.other.IsSameDriveAs(first), c.same) << c.what << ", asked the other way";
    }
}

// The kernel gives a mount the lowest number free: a drive unmounted and another mounted at its
// place usually gets the same one. The drive of a folder on it is the one mounted now, not the
// one remembered for that number. Mounts elsewhere on the machine may take the number first, so
// drives are mounted there one after another until two in a row share it.
TEST(MountedDrive, ADriveMountedWhereAnotherWasUnderItsNumberIsFoundAnew)
{
    ASSERT_EQ(ZpTest::EnterPrivateMountNamespace(), "");
    const fs::path place = ZpTest::MakeScratchDir("remounted");
    uint64_t previous = 0;
    bool numberReused = false;
    for (int attempt = 0; attempt < 50 && !numberReused; ++attempt) {
        const std::string source = "zp-drive-" + std::to_string(attempt);
        SCOPED_TRACE(source);
        const ZpTest::ScopedMount mount(source, place, "tmpfs");
        ASSERT_TRUE(mount.IsMounted()) << mount.WhyNot();
        const int folder = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        struct statx info {};
        ASSERT_EQ(::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &info), 0);
        ASSERT_TRUE(info.stx_mask & STATX_MNT_ID) << "the kernel numbers no mounts";
        SMountedDrive drive;
        EXPECT_TRUE(FindMountedDriveOfFolder(folder, drive));
        ::close(folder);
        EXPECT_EQ(drive.m_source, source);
        EXPECT_EQ(drive.m_type, "tmpfs");
        numberReused = info.stx_mnt_id == previous;
        previous = info.stx_mnt_id;
    }
    EXPECT_TRUE(numberReused) << "no mount got the number of the one before: nothing was checked";
}

// The links lead to the devices relative to their own folder, as the device manager writes them.
TEST(MountedDrive, ADevicesUuidIsTheNameOfTheLinkThatLeadsToIt)
{
    std::string device;
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev")) {
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
            device = entry.path().string();
            break;
        }
    }
    if (device.empty())
        GTEST_SKIP() << "no block device here to lead a link to";
    const fs::path links = ZpTest::MakeScratchDir("by-uuid");
    fs::create_symlink("/dev/null", links / "0000-NULL");
    fs::create_symlink("nowhere", links / "0000-GONE");
    fs::create_symlink(fs::relative(device, links), links / "1234-ABCD");

    EXPECT_EQ(FindUuidByLinks(device, links.string()), "1234-ABCD");
    EXPECT_EQ(FindUuidByLinks("/dev/null", links.string()), "") << "not a block device";
    EXPECT_EQ(FindUuidByLinks(device, (links / "missing").string()), "");
}
