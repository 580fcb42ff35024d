#pragma once

#include "foundation/text/SString.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace VFoundation {

// The drive (a mounted file system) a path lies on, named by what stays when the system numbers
// its devices anew: a USB drive plugged in again may come back as "/dev/sdc1" with another device
// number where it was "/dev/sdb1", but it is mounted at the same place and its file system keeps
// its UUID. A drive unmounted leaves the folder it was mounted on, which then lies on the drive
// above: another mount point.
//
//   SMountedDrive drive;
//   if (FindMountedDrive("/media/usb/Downloads", drive)) // drive.m_mountPoint == "/media/usb"
struct SMountedDrive {
    std::string m_mountPoint; // where it is mounted, as this process sees the tree
    std::string m_device;     // the device's numbers as "major:minor", as the table gives them
    std::string m_root;       // the folder of its file system mounted there: "/" but for bind mounts and subvolumes
    std::string m_type;       // "ext4", "vfat", "nfs4", "tmpfs"
    std::string m_source;     // "/dev/sdb1", "server:/export", or whatever name a memory file system was given
    std::string m_uuid;       // its file system's UUID where it has one and it can be found, else empty

    // The same file system of the same type: by its UUID where both looks found one (its device
    // may have another name now), else by its source.
    bool IsSameFileSystemAs(const SMountedDrive& other) const;
    // The same file system mounted at the same place, from the same folder of it: the drive as it
    // was, or plugged in again under another device number.
    bool IsSameDriveAs(const SMountedDrive& other) const;
};

// One mounting of a drive: the table's number for it, where it is mounted, the folder of its file
// system shown there, and its type, as SMountedDrive names them.
struct SMounting {
    uint64_t m_id = 0;
    std::string m_mountPoint;
    std::string m_root;
    std::string m_type;
};

// The drive holding `path`, links followed, from the process's mount table; false when the path
// or the table cannot be read.
bool FindMountedDrive(const SString& path, SMountedDrive& drive);

// The drive holding the folder open as `folderFd`. Asked for each file of a package, it reads the
// mount table and the device once per mounting, again only when the table changed. Any thread.
bool FindMountedDriveOfFolder(int folderFd, SMountedDrive& drive);

// Every mounting of the drive mounted as `mountId`, from a table laid out as /proc/self/mountinfo:
// the lines showing the same device numbers (the drive bound at other places, whole or a folder
// of it), that one among them; empty where the table lacks it.
std::vector<SMounting> FindMountingsInTable(std::istream& table, uint64_t mountId);

// Every mounting of the drive holding the folder open as `folderFd`, from the process's mount
// table, read once; `mountId` gets the number of the one it was reached through. False where the
// kernel numbers no mounts or the table cannot be read.
bool FindMountingsOfFolder(int folderFd, uint64_t& mountId, std::vector<SMounting>& mountings);

// Whether the process's mount table changed, asked cheaply before it is read again: a drive
// mounted or unmounted anywhere says so once.
//
//   static MountTableChanges changes;
//   if (changes.SinceLastAsked()) ... read the table again
class MountTableChanges {
public:
    MountTableChanges();
    ~MountTableChanges();
    MountTableChanges(const MountTableChanges&) = delete;
    MountTableChanges& operator=(const MountTableChanges&) = delete;

    // True when a drive was mounted or unmounted since the last call (the first: since this was
    // made), and always where the system cannot tell.
    bool SinceLastAsked();

private:
    int m_fd = -1;
};

// The mount that the kernel numbers `mountId` in a table laid out as /proc/self/mountinfo, or,
// where the kernel gives no number (0), the one holding `realPath` (a path without links): the
// deepest mount point above it, the last mounted where several share one. The UUID is left empty.
bool FindMountInTable(std::istream& table, uint64_t mountId, const std::string& realPath, SMountedDrive& drive);

// The UUID named by a link in `linksFolder` (laid out as /dev/disk/by-uuid) that leads to the
// block device `device`; empty when none does.
std::string FindUuidByLinks(const std::string& device, const std::string& linksFolder);

} // namespace VFoundation
