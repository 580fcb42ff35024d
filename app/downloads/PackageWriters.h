#pragma once

#include "app/downloads/InstallerWriters.h"
#include "foundation/system/PathWriters.h"
#include "foundation/text/SString.h"

#include <atomic>
#include <optional>
#include <string>

#include <sys/stat.h>

// The mount point of the drive holding the open entry `fd`, for words that name it; empty where it
// cannot be told.
VFoundation::SString DriveMountPoint(int fd);

// Whether the open entry `fd` lies on a drive that shows every entry with the owner and mode of its
// mounting, which the rule takes as keeping modes: an image file that ntfs-3g serves straight,
// without a loop device, shows in the mount table as plain "fuse", its source that file (a
// desktop's drive, a block device, shows as "fuseblk"). A FUSE drive serving a folder (bindfs) or a
// server (sshfs) keeps modes. The rule's judgement stays as it is (the download takes nothing
// there as the user's alone, as on any drive that keeps modes): only the words are the drive's.
bool ShowsItsMountingsModes(int fd);

// Where what others may write (`writers`) lies, at the open entry `fd`, on a drive that keeps no
// modes or shows none (ShowsItsMountingsModes), the drive's mount point, for words that name it,
// and `writers` marked as the drive's; else empty.
VFoundation::SString DriveWithoutModes(int fd, VFoundation::OtherWriters& writers);

// Run's judgement of a package as a whole, by the one rule of who else may change what a path leads
// to (VFoundation::PathWriters), each entry judged where the walk stands from the root: the folders
// from the location down to its package folder, the package folder, whose name and the names above
// it nobody else may replace either, and everything below it, each reached from the folder holding
// it without following a link. A package the history keeps outside today's location is judged so
// from the folder holding it, in the place of the location. An installer reads the files beside it:
// whoever may write any of them, or put another in its place, may change what it does, whatever its
// own file holds. The walk judges each entry once, by what its folder's listing and one lstat tell,
// opening only the folders it goes into: the rule reads an access list only where the mode lets one
// matter, and asks the user database once per group. Any thread (a Run judges beside the window);
// `stop` ends a walk at its next entry.
//
//   VFoundation::PathWriters writers;
//   PackageWriters package(writers, "/data/Downloads", "Pack", true);
//   if (!package.JudgeFolder(...) || !package.JudgeContents(packageFd, standing, installer)) ... package.Refusal()
class PackageWriters {
public:
    // `location` is the download location, or the folder holding a package folder the history
    // keeps elsewhere. `madeByTheDownload` where the package folder is known to be one the download
    // made below the location (a row of the downloads page): only then may the words ask to remove
    // it. A history line cannot vouch for that, wherever its folder lies: a single file's line
    // names the location of its day as its folder, which may hold the user's other files. Nor do
    // the words ask to keep a name of a folder elsewhere by its sticky bit: it is no location of
    // today's, and they send the user to a folder of their own alone.
    PackageWriters(VFoundation::PathWriters& writers, const VFoundation::SString& location, const std::string& below,
                   bool madeByTheDownload, const std::atomic<bool>* stop = nullptr);

    // Judges the folder open as `folderFd`, at `path`, found inside a folder of standing `parent`:
    // a folder on the way from the location to the package folder, or the package folder itself.
    // False when someone else may put files in it.
    bool JudgeFolder(InstallerRule::PackagePart part, const VFoundation::Standing& parent, int folderFd,
                     const VFoundation::SString& path);
    // Judges where the package folder stands: false where others may put another folder under its
    // name or a name above it (`package.renamable`). `heldByLocation` when the first such name is
    // one of the location's own; `driveFd` a folder of the drive that holds it.
    bool JudgeNames(const VFoundation::Standing& package, bool heldByLocation, int driveFd);
    // Judges the installer open as `installerFd` in a folder of standing `folder`: false when
    // someone else may write it.
    bool JudgeInstaller(const VFoundation::Standing& folder, int installerFd);
    // Judges everything below the package folder open as `packageFd`, of standing `standing`, the
    // installer (`installer` describes it) among it; false when something is not the user's alone,
    // the installer was not met there (it was moved meanwhile), folders nest too deep to be judged,
    // a folder the user may not open could let others in, or the walk was stopped. A folder only
    // the superuser may change or search into (a drive's "lost+found") is not walked: it gives
    // nobody else a way in, nor the installer.
    bool JudgeContents(int packageFd, const VFoundation::Standing& standing, const struct stat& installer);

    // Why the installer is refused, in words for the user, once a judgement returned false: that
    // what it runs, or what opens (a `document`), may be someone else's.
    std::string Refusal(bool document = false) const;

    // Whether the user's "rm -r" would remove all of the folder `below` the download location:
    // every folder in it that holds anything lets the user change it (and, with its sticky bit, is
    // the user's or holds only the user's), however another user made it. A remedy removes a
    // folder only so.
    static bool UserMayRemoveWhole(const VFoundation::SString& location, const std::string& below);
    // Whether the user may remove an entry of `owner` from the open folder `folderFd` (`folder`
    // describes it): the user may change the folder, and its sticky bit does not keep the entry.
    static bool UserMayRemoveFrom(int folderFd, const struct stat& folder, uid_t owner);

private:
    // What was found not to be the user's alone, the first of it.
    struct Found {
        InstallerRule::PackagePart part = InstallerRule::PackagePart::kPackageFolder;
        VFoundation::SString path;
        VFoundation::OtherWriters writers;
        VFoundation::SString drive; // its mount point, where its drive keeps no modes
    };

    // Judges the entry `name` of the open folder `parent` (of standing `at`, found at `path`),
    // described by `info`; false when it is not the user's alone.
    bool JudgeEntry(const VFoundation::Standing& at, int parent, const char* name, const VFoundation::SString& path,
                    const struct stat& info);
    // Whether the folder `name` of the open folder `parent` (of standing `at`), described by
    // `info`, which the user may not open, may be left unwalked: only the superuser may change it
    // or let anyone into it.
    bool BlocksNothing(const VFoundation::Standing& at, int parent, const char* name, const struct stat& info);
    // Takes a folder at `path` that the user may not open, and that is not left unwalked, for the
    // refusal: what it is and whose, never "changed". Always false.
    bool Unopenable(const VFoundation::SString& path, const struct stat& info);
    // Takes the first refusal; `fd` is an entry of its drive. Always false.
    bool Refuse(InstallerRule::PackagePart part, const VFoundation::SString& path,
                const VFoundation::OtherWriters& writers, int fd);
    bool Stopping();

    VFoundation::PathWriters& m_writers;
    const std::atomic<bool>* m_stop;
    VFoundation::SString m_location;
    std::string m_below;
    bool m_madeByTheDownload;
    VFoundation::SString m_path;
    bool m_installerMet = false;
    bool m_tooDeep = false;
    bool m_changed = false;
    bool m_stopped = false;
    std::optional<Found> m_found;
    // A folder the user may not open, which blocks the walk.
    struct Unopened {
        VFoundation::SString path;
        uid_t owner = 0;
    };
    std::optional<Unopened> m_unopenable;
    // Where others may replace a name on the way.
    std::optional<VFoundation::RenamableName> m_renamable;
    bool m_heldByLocation = false;
    VFoundation::SString m_renamableDrive;
};
