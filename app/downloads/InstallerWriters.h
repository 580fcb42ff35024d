#pragma once

// Who besides the user may change what Run would start or what it reads, in words for the user,
// with what makes it the user's alone. Nothing written by others can be told from the download's
// own bytes (whoever may write a file may make its CRC the expected one), so taking their write
// away later proves nothing: where others may write, or could have written, the installer or
// anything of its package, the remedy is to download the package again. A package folder of the
// user's that the download made (a row's: no history line can vouch for that) and that the user
// may remove whole goes first (its command is given), so that the download makes it anew, the
// user's alone; a package folder of another user's, one holding what the user may not remove (a
// folder another user made there), or a file of another user's, is left where it is, and the
// package is downloaded into a folder of the user's alone. What a folder the download did not make
// lets others do stays (the download location, shared with a group, say): where others may put
// another file (or folder) in the place of one reached by its name, the command is that folder's
// sticky bit, which leaves the others adding their own files there; where the user may not set it
// (a folder of another user's or of the superuser's) or it would keep nothing (one whose NFSv4 list
// its server applies), the package is downloaded again into a folder of the user's alone.

#include "app/downloads/FolderOrigin.h"
#include "foundation/internet/FileDownloader.h"
#include "foundation/system/PathWriters.h"
#include "foundation/text/SString.h"

#include <string>

#include <sys/stat.h>

namespace InstallerRule {

// Where what others may write lies on a drive that keeps no modes (OtherWriters::drivesModes),
// the words name that drive (`drive`, its mount point) and send the user to a folder of their own
// alone, or to have the drive mounted for them alone: no rm -r (the download would make the same
// folder again) and no chmod (which changes nothing there).

// Why an installer is refused outside a package folder (a single file, whose folder is the
// location): from who else may write the file (null: nobody, or not looked at) and who else may
// put another file in its place in its folder `folder` of that origin (null: the same), the user's
// own folder or not (`folderIsUsers`: only then may the user set its sticky bit); empty when
// neither names anyone. A `document` is said to open, anything else to run.
std::string WritersRefusal(const VFoundation::OtherWriters* file, const VFoundation::SString& folder,
                           FolderOrigin origin, bool folderIsUsers, const VFoundation::OtherWriters* inFolder,
                           const VFoundation::SString& drive = VFoundation::SString(), bool document = false);

// What of a package of the download location is not the user's alone, as PackageRefusal names it:
// a folder from the location down to the package folder, the package folder, or what lies in it.
enum class PackagePart { kFolderOnTheWay, kPackageFolder, kFolder, kFile, kOther, kInstaller };

// Why the installer of the package folder `packageFolder` is refused, where the part at `path` is
// not the user's alone (`writers` says who else may write it); `packageFolderIsUsers` when the
// package folder is one the download made, belonging to the user, who may remove all of it.
std::string PackageRefusal(PackagePart part, const VFoundation::SString& path, const VFoundation::OtherWriters& writers,
                           const VFoundation::SString& packageFolder, bool packageFolderIsUsers,
                           const VFoundation::SString& drive = VFoundation::SString(), bool document = false);

// Why the installer of a package folder is refused where others may put another folder under the
// name of the package folder, or of a folder above it (`name`, the first such from the root): its
// installer reaches the files of its package by their path, which would lead into that folder then.
// Where the name is held by the download location `location` (`heldByLocation`) and the location is
// the user's, its sticky bit keeps the package folder from them, and still lets them add their own
// files there; elsewhere the package (a `singleFile`, the file) goes into a folder of the user's
// alone outside the folder that holds the name.
std::string RenamableRefusal(const VFoundation::RenamableName& name, const VFoundation::SString& location,
                             bool heldByLocation, const VFoundation::SString& drive = VFoundation::SString(),
                             bool document = false, bool singleFile = false);

// Why a folder on the way to an installer is not walked into: `info` (its lstat) shows that the
// entry at `path` is no folder (a link, a file), and whose it is.
std::string NotAFolderOnTheWay(const VFoundation::SString& path, const struct stat& info);

// Why a package is refused where a folder of it at `path`, of `owner`, may not be opened by the
// user to be checked, and may let others in.
std::string UnopenableFolder(const VFoundation::SString& path, uid_t owner);

// The same for the package folder a history line names, or a folder on the way to it from the
// location, with what lets the package run. No line vouches that the download made that folder
// (a single file's names the location of its day, which the user may have reached through a link
// of theirs): nothing there is to be removed, and the package goes into a folder of the user's
// alone.
std::string NotARecordedFolder(const VFoundation::SString& path, const struct stat& info);

// A refusal as the history's box says it: a remedy that downloads again makes a new download, whose
// row (or line) is the one to press then: the line pressed keeps naming the file it recorded.
std::string ForAHistoryLine(std::string refusal);

// What the download says of a folder below its location that it writes nothing into, as it is not
// the user's alone; a sentence without its final stop. It asks the user to remove the folder only
// where the user may remove all of it (`userMayRemove`): a folder another user made may hold that
// member's own download, and is theirs to keep. Else, or besides, it asks for another download
// location, which the package's retry takes it to.
std::string FolderNotUsersAlone(const VFoundation::SString& folder, const VFoundation::OtherWriters& writers,
                                bool userMayRemove);

// What the download says of what stands where its file goes and no attempt of its own clears
// (FileDownloader::GetEntryInTheWay): a folder, the user's or another user's, or a file or a link
// of another user's in a folder where only they may move it (a shared folder's sticky bit); whose
// it is, and a sentence without its final stop. A retry moves in once it has been moved.
std::string EntryInTheWay(const VInternet::FileDownloader::EntryInTheWay& entry);

// The steps a download's refusal (FolderNotUsersAlone, EntryInTheWay) asks of the user, as its
// words end on them after what they are about: empty for other words.
std::string WhatToDo(const std::string& words);

// Why the download refuses a ticket, and Run its installer, where the package folder
// (`packageFolder`), or a folder on the way to it from the location, has been replaced by a link,
// which `owner` made: a sentence without its final stop. `remedy` gets what lets the package
// download: the link removed, where the user may remove it (`userMayRemove`), or another location.
std::string FolderReplacedByLink(const VFoundation::SString& folder, bool packageFolder, uid_t owner,
                                 bool userMayRemove, std::string& remedy);

// A name for the user, quoted, control characters and what is no text shown as the log shows
// them, without the carriage returns that end it.
std::string QuotedName(std::string name);

} // namespace InstallerRule
