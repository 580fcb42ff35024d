#pragma once

// Who besides the user may change what a path leads to: the one rule asked by whatever writes into,
// resumes, keeps or starts what lies at a path. It is judged as the kernel would, from the root
// down:
// - Only someone who may search every folder from the root down to an entry reaches it. Below a
//   folder that nobody but the user and the superuser may search (a desktop mounts drives under
//   /media/<user>: root's, with a list that lets the user alone in), nobody else writes anything,
//   whatever its own modes say.
// - Whoever reaches an entry may write it as its mode and its access list let them (OtherWriters.h
//   reads them). An entry of another user's is theirs wherever it lies.
// - Whoever may rename in a folder may put another entry of theirs under any name it holds, unless
//   its sticky bit keeps that entry from them: the name of every folder from the root down to an
//   entry is as much part of what its path leads to as the entry itself.
// - A drive the mount table shows more than once (an administrator's bind mount of it, or of a
//   folder of it, at another place) is reached through each of its mountings: a folder on it is
//   reached by others who may search their way to it through any of them, however private the
//   folder above the one the walk came through. A mounting's own way is the path to its mount
//   point alone: a mount is found only there, whatever else shows the folders above it.
// The superuser may do anything anywhere, and is nobody else. A group is somebody else where
// someone besides the user is in it (GroupMembers).
//
// A drive that keeps no modes (FAT, exFAT, NTFS) gives every entry the owner and mode of its
// mounting: chmod changes nothing there, and no mode tells who made an entry. What others may do
// there is marked as the drive's (OtherWriters::drivesModes).
//
// One PathWriters serves one walk (Run's judgement of a package, a package's download): it asks the
// user database once per group, the mount table once per drive and the way through each other
// mounting once, whatever the number of entries, and reads an entry's access list only where its
// mode or its drive lets one matter. Any thread; the threads of one walk may share one.
//
//   VFoundation::PathWriters writers;
//   const VFoundation::Standing location = writers.Inside(locationFd);
//   const VFoundation::Standing package = writers.InsideChild(location, locationFd, "Pack", packageFd);
//   if (package.renamable || writers.MayWrite(package, installerFd).Any()) ... refuse

#include "foundation/files/MountedDrive.h"
#include "foundation/system/GroupMembers.h"
#include "foundation/system/OtherWriters.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VFoundation {

// A name on the way from the root that others may point at another entry of theirs.
struct RenamableName {
    std::string path;           // the folder the name leads to now
    std::string holder;         // the folder that holds the name
    OtherWriters renamers;      // who else may rename in the holder
    bool holderIsUsers = false; // the holder is the user's own (the user may set its sticky bit)
};

// What a folder's place in the tree says of everything inside it.
struct Standing {
    std::string path;        // the folder's path from the root, as the kernel names it now
    bool othersReach = true; // somebody else may search every folder into it, by any way there is
    // Somebody else may search every folder of `path` into it, through the mountings the path
    // passes: the one way to whatever is mounted below it.
    bool othersReachPath = true;
    bool drivesModes = false; // its drive keeps no modes
    dev_t device = 0;         // the device of the folder itself, 0 where it is not known
    // Where its drive is mounted more than once: the number of the mounting the walk came through,
    // and the folder's path in the drive's file system. 0 and empty elsewhere.
    uint64_t mounting = 0;
    std::string onDrive;
    // The first name, from the root down to this folder's own, that others may replace; none
    // where nobody else may.
    std::optional<RenamableName> renamable;
};

class PathWriters {
public:
    PathWriters() = default;
    PathWriters(const PathWriters&) = delete;
    PathWriters& operator=(const PathWriters&) = delete;

    // The standing inside the open folder `folderFd` (an O_PATH descriptor will do), judged by
    // each folder from the root down to it, as the kernel names its path now. A folder whose path
    // cannot be walked to it again (moved or removed meanwhile, outside this process's root) counts
    // as reached by others, its name theirs to replace.
    Standing Inside(int folderFd);
    // The standing inside the folder `name` of the folder standing `parent`, open as `parentFd`;
    // the child open as `childFd`.
    Standing InsideChild(const Standing& parent, int parentFd, const char* name, int childFd);

    // Who else may write the entry open as `fd` (a file's bytes, a folder's names) found inside a
    // folder of standing `at`: its owner, and, where others reach it, its mode and access list.
    OtherWriters MayWrite(const Standing& at, int fd);
    // The same for the entry `name` of the open folder `folderFd`, described by `info` (its lstat),
    // without opening it.
    OtherWriters MayWrite(const Standing& at, int folderFd, const char* name, const struct stat& info);
    // Who else may put another entry in the place of the one described by `entry` in the open
    // folder `folderFd`, whose inside stands as `at`: whoever else may change the folder's names,
    // but nobody where its sticky bit keeps the entry from them (the user's entry, in a folder of
    // the user's or the superuser's, and no NFSv4 list, whose server need not heed that bit).
    OtherWriters MayReplace(const Standing& at, int folderFd, const struct stat& entry);

    // Whether `user` is somebody besides the user and the superuser.
    bool IsOther(uid_t user) const { return m_groups.IsOther(user); }
    uid_t User() const { return m_groups.User(); }

private:
    struct Drive {
        bool keepsNoModes = false;
        bool nfs = false; // entries may carry NFSv4 lists
        // Every mounting of it, where the mount table shows it more than once; else none.
        std::vector<SMounting> mountings;
    };

    // An entry's access list as its drive may hold one; kind kNone where it holds none, else its
    // bytes, or the error that kept them from being read.
    struct AccessList {
        AccessListKind kind = AccessListKind::kNone;
        int error = ENODATA;
        std::string bytes;
    };

    // `info` describes the entry; `read` reads one of its attributes. `groupBit` is the group's
    // bit for the access asked about: a POSIX list's mask.
    template <typename Read>
    AccessList ReadList(const struct stat& info, const Drive& drive, mode_t groupBit, Read read);
    ListedWriter ListedIn(const AccessList& list, const struct stat& info, Access access);
    template <typename Read>
    OtherWriters Judge(const Standing& at, const struct stat& info, const Drive& drive, Read read);
    template <typename Read>
    bool OthersMaySearch(const struct stat& info, const Drive& drive, Read read);
    ListReading Reading(Access access);
    // What the drive of the open entry `fd` (described by `info`) keeps, asked once per drive.
    Drive DriveOf(int fd, const struct stat& info);
    // Where the folder of `standing` (its path set; open as `fd`) lies on `drive`, where that is
    // mounted more than once: its mounting and its place on the drive, filled in. False where they
    // cannot be told.
    bool PlaceOnDrive(Standing& standing, int fd, const Drive& drive);
    // Whether others reach the folder of `standing` (placed; described by `info`) through another
    // mounting of its drive than the one the walk came through (from `parent`, null at the root):
    // one whose root is the folder itself, or, where the walk came into its mounting here, one whose
    // root lies above it.
    bool ReachedThroughAnother(const Standing& standing, const Standing* parent, const struct stat& info,
                               const Drive& drive);
    // Whether others may search every folder of `path` from the root, as the way to the folder
    // described by `folder` through the mounting `mounting`; asked once per way.
    bool OthersReachByPath(const std::string& path, uint64_t mounting, const struct stat& folder);
    // The same, walked: as far as the user may follow it, further counted as reached; not reached
    // where another drive mounted over the way's end hides the folder there.
    bool WalkOthersReach(const std::string& path, uint64_t mounting, const struct stat& folder);
    Standing Unwalkable(int folderFd, std::string path);

    GroupMembers m_groups;
    std::mutex m_lock;
    std::map<dev_t, Drive> m_drives;
    std::map<std::string, bool> m_pathsReached; // by path through another mounting
};

} // namespace VFoundation
