#pragma once

// The folders of one download (a package, a single file) as the one rule of who else may change
// what a path leads to (VFoundation::PathWriters) judges them, read as the download reads it. The
// download never refuses what it made itself: data downloads and resumes wherever the user chose,
// and Run is the gate for code. So:
// - On a drive that keeps no modes (FAT, exFAT, NTFS), every entry shows the owner and mode of the
//   drive's mounting: they say nothing of who made it, and chmod changes nothing there. No folder
//   is refused for them, and no file in place or partial file is taken as someone else's, however
//   others reach the drive (through a second mounting of it too). A FUSE drive that keeps modes
//   (bindfs, sshfs) is as any other.
// - Elsewhere a folder below the trusted one (the location) is refused where another user owns it
//   (made first, under the package's name), or where others reach it and may write it, unless a
//   walk of the download made it: nothing is written into it, and nothing in it taken as the
//   download's.
//   A file in place or a partial file others may write is not the download's either.
// Below a folder only the user may search, nobody else reaches anything, whatever its modes,
// unless its drive is mounted at another place too, where they may.
//
// A package's files go into few folders, on several threads: each folder is judged once for the
// download, from the root down, and judged again only where it may have changed: another folder
// under its name (a new one made, one put in its place: its device, inode, owner or mode differ),
// or, for any folder that is, the mount table changed meanwhile (a drive went and came back).
// Where nobody else may add a name beside a folder taken, nor change a name on the way to it, only
// the user can put another folder there: it is not looked at again, and a file of the package
// costs no system call more than an unjudged one (a package keeps to its location's drive: it
// waits for that drive where another is mounted in its place). A folder refused is judged again
// at every open, so that the user's mend is seen at once. Any thread; the downloads of one package
// share one.
//
//   DownloadFolders folders;
//   folder.Open(location, "Pack/sub", true, folders.Judge(location, [](auto& path, auto& writers) { ... }));
//   const FolderStanding at = folders.StandingOf(folder.GetDescriptor(), location + "/Pack/sub");
//   if (!at.IsUsersAlone(partialFd)) ... start afresh

#include "foundation/files/ConfinedFolder.h"
#include "foundation/files/MountedDrive.h"
#include "foundation/system/PathWriters.h"
#include "foundation/text/SString.h"

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace VInternet {

// Where one folder of a download stands: who else may write what lies in it.
class FolderStanding {
public:
    FolderStanding(std::shared_ptr<VFoundation::PathWriters> writers, VFoundation::Standing standing)
        : m_writers(std::move(writers)),
          m_standing(std::move(standing))
    {}

    // Who else may write the entry open as `fd` that lies in the folder.
    VFoundation::OtherWriters WhoElseMayWrite(int fd) const { return m_writers->MayWrite(m_standing, fd); }
    // Whether the download takes that entry as the user's alone (CountsAgainstTheUser).
    bool IsUsersAlone(int fd) const;
    // The same for the entry `name` of the folder open as `folderFd`, described by its lstat `info`,
    // without opening it.
    bool IsUsersAlone(int folderFd, const char* name, const struct stat& info) const;
    const VFoundation::Standing& Get() const { return m_standing; }

private:
    std::shared_ptr<VFoundation::PathWriters> m_writers;
    VFoundation::Standing m_standing;
};

// Whether who else may write an entry counts against the user for the download: never where its
// drive keeps no modes.
bool CountsAgainstTheUser(const VFoundation::OtherWriters& writers);

class DownloadFolders {
public:
    DownloadFolders() = default;
    DownloadFolders(const DownloadFolders&) = delete;
    DownloadFolders& operator=(const DownloadFolders&) = delete;

    // A folder refused: its path, and who else may write it.
    using Refused = std::function<void(const VFoundation::SString& folder, const VFoundation::OtherWriters& writers)>;
    // The judge for ConfinedFolder::Open below `base`, the folder trusted as it stands (never judged
    // itself): a folder refused ends the walk (EPERM), and is told to `refused` where given.
    VFoundation::ConfinedFolder::FolderJudge Judge(const VFoundation::SString& base, Refused refused = nullptr);
    // Where the folder open as `folderFd` stands, `path` being its path as the judge names it
    // (base, or base + "/" + its path below): as its last judgement left it, or judged now.
    FolderStanding StandingOf(int folderFd, const VFoundation::SString& path);

private:
    // A folder's standing, told apart from any other put under its name since: a folder below
    // the base judged and taken, or one whose standing alone was asked for (the base).
    struct Judged {
        dev_t device = 0;
        ino_t inode = 0;
        uid_t owner = 0;
        mode_t mode = 0;
        VFoundation::Standing standing;
        bool taken = false;
        // Judged and taken where only the user may put another folder under its name: not
        // looked at again.
        bool settled = false;
        bool IsOf(const struct stat& info) const;
    };

    int JudgeStep(const std::string& base, const VFoundation::ConfinedFolder::FolderStep& step, const Refused& refused);
    // With m_lock held: the rule's walk, afresh (every judgement dropped) where the mount table
    // changed since the last look.
    std::shared_ptr<VFoundation::PathWriters> WritersLocked();
    // With m_lock held: the standing inside the folder open as `fd` (`info` its fstat) at `path`,
    // as judged before, else walked to from the root and kept.
    VFoundation::Standing StandingLocked(VFoundation::PathWriters& writers, int fd, const struct stat& info,
                                         const std::string& path);

    std::mutex m_lock;
    std::unique_ptr<VFoundation::MountTableChanges> m_mounts; // from the first judgement
    std::shared_ptr<VFoundation::PathWriters> m_writers;
    std::unordered_map<std::string, Judged> m_judged; // by path
    using FolderId = std::pair<dev_t, ino_t>;
    std::set<FolderId> m_made; // the folders the download's walks made
};

} // namespace VInternet
