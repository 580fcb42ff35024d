#pragma once

// The one rule for a download location, wherever the folder comes from: the preferences dialog,
// the folder chosen when the disk is short, the preference stored in the file. Packages create
// folders named by their tickets inside the location, so a location among the user's settings,
// above the home or in a folder of the system would let a ticket put programs where they run.

#include "foundation/files/MountedDrive.h"
#include "foundation/text/SString.h"

#include <cstdint>
#include <mutex>

// The message that refuses a chosen folder: this title, the reason, then this sentence.
inline constexpr const char* kUnusableDownloadFolderTitle = "This folder cannot hold your downloads";
inline constexpr const char* kChooseAnotherDownloadFolder = " Please choose another download location.";

// Whether downloads may be written under the folder; otherwise why not, in a sentence that
// names the folder in displayable text.
bool IsUsableDownloadFolder(const VFoundation::SString& folder, VFoundation::SString& problem);

// --- The drive a location lies on ---
// A location lies on the drive it was chosen on: a drive unmounted leaves the folder it was
// mounted on, on the disk beneath, and downloads written there would be hidden when the drive
// comes back. The drive is told apart by what stays when it is plugged in again (where it is
// mounted, its file system), not by its device number.

// A count of the changes of the process's mount table seen so far by any caller, from any
// thread: while it stays, no drive was mounted or unmounted, and a verdict on a drive stands.
uint64_t MountTableGeneration();

// The drive holding `folder`, or where it does not exist (a mount point removed as its drive
// went), the nearest folder above it; false when the mount table cannot be read.
bool FindDriveAtOrAbove(const VFoundation::SString& folder, VFoundation::SMountedDrive& drive);

// Empty when the folder `location`, found now on `now`, still lies on `then`, mounted where it
// was; else why not, in a sentence for the user.
VFoundation::SString WhyNoLongerOnItsDrive(const VFoundation::SString& location, const VFoundation::SMountedDrive& then,
                                           const VFoundation::SMountedDrive& now);

// A folder with the drive it lies on, as one line of text that is kept where the two must be
// known again at a later start (the download location's preference, an unfinished package's
// record): tab-separated fields, the folder first, with tabs, line ends and backslashes escaped.
// A drive that could not be found is kept with empty fields.
VFoundation::SString DriveRecord(const VFoundation::SString& folder, const VFoundation::SMountedDrive& drive);
// False when the text is not such a line, or names no folder. The drive is known when its mount
// point is not empty.
bool ReadDriveRecord(const VFoundation::SString& record, VFoundation::SString& folder,
                     VFoundation::SMountedDrive& drive);

// The drive a folder was on when this was made, and whether it still is, judged again only
// when the mount table changed. Any thread.
class FolderDriveWatch {
public:
    explicit FolderDriveWatch(const VFoundation::SString& folder);
    // The folder kept with the drive it was on at an earlier start: judged against that drive
    // from the first look, so that a drive absent now is not taken for the disk beneath.
    FolderDriveWatch(const VFoundation::SString& folder, const VFoundation::SMountedDrive& drive);
    FolderDriveWatch(const FolderDriveWatch&) = delete;
    FolderDriveWatch& operator=(const FolderDriveWatch&) = delete;

    // True while the folder lies on its drive, or where the mount table cannot tell; else false
    // with why not.
    bool IsOnItsDrive(VFoundation::SString& problem);
    // The drive the folder belongs to; false when it could not be found.
    bool GetDrive(VFoundation::SMountedDrive& drive) const;
    // Which mounting of a drive the folder lies on, as the kernel numbers mounts (0 where it does
    // not). Its drive unmounted and mounted again (pulled out and plugged in again) is the same
    // drive mounted anew: what was written to it before may not have reached it. Before Linux 6.8
    // the kernel may give the new mounting the old one's number, and the two are not told apart.
    uint64_t GetMounting();

private:
    // Under m_lock: judges the folder again when the mount table changed since the last time.
    void JudgeAfresh();

    VFoundation::SString m_folder;
    VFoundation::SMountedDrive m_drive;
    bool m_driveKnown = false;
    std::mutex m_lock;
    uint64_t m_generation = 0;      // under m_lock: of the last verdict
    VFoundation::SString m_problem; // under m_lock: the last verdict, empty while on its drive
    uint64_t m_mounting = 0;        // under m_lock: of the last verdict
};
