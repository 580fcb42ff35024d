#pragma once

// Who besides the user may change what Run would start or what it reads, in words for the user,
// with what makes it the user's alone. Nothing written by others can be told from the download's
// own bytes (whoever may write a file may make its CRC the expected one), so taking their write
// away later proves nothing: where others may write, or could have written, the installer or
// anything of its package, the remedy is to download the package again. A package folder of the
// user's that the user may remove whole goes first (its command is given), so that the download
// makes it anew, the user's alone; a package folder of another user's, one holding what the user
// may not remove (a folder another user made there), or a file of another user's, is left where it
// is, and the package is downloaded into a folder of the user's alone. What a folder the download did not make
// lets others do stays (the download location, shared with a group, say): where others may put
// another file in the place of one reached by its name, the command is that folder's sticky bit,
// which leaves the others adding their own files there; where that bit would keep nothing (a
// folder of another user's, or one whose NFSv4 list its server applies), the package is downloaded
// again into a folder of the user's alone.

#include "app/downloads/InstallerRule.h"
#include "foundation/system/OtherWriters.h"
#include "foundation/text/SString.h"

#include <string>

namespace InstallerRule {

// Why an installer is refused outside a package folder of the download location (a single file,
// whose folder is the location, or a package the history keeps elsewhere): from who else may write
// the file (null: nobody, or not looked at) and who else may put another file in its place in its
// folder `folder` of that origin (null: the same); empty when neither names anyone.
std::string WritersRefusal(const VFoundation::OtherWriters* file, const VFoundation::SString& folder,
                           FolderOrigin origin, const VFoundation::OtherWriters* inFolder);

// What of a package of the download location is not the user's alone, as PackageRefusal names it:
// a folder from the location down to the package folder, the package folder, or what lies in it.
enum class PackagePart { kFolderOnTheWay, kPackageFolder, kFolder, kFile, kOther, kInstaller };

// Why the installer of the package folder `packageFolder` is refused, where the part at `path` is
// not the user's alone (`writers` says who else may write it); `packageFolderIsUsers` when the
// package folder belongs to the user, who may remove all of it.
std::string PackageRefusal(PackagePart part, const VFoundation::SString& path, const VFoundation::OtherWriters& writers,
                           const VFoundation::SString& packageFolder, bool packageFolderIsUsers);

// What the download says of a folder below its location that it writes nothing into, as it is not
// the user's alone; a sentence without its final stop. It asks the user to remove the folder only
// where the user may remove all of it (`userMayRemove`): a folder another user made may hold that
// member's own download, and is theirs to keep.
std::string FolderNotUsersAlone(const VFoundation::SString& folder, const VFoundation::OtherWriters& writers,
                                bool userMayRemove);

// Why the download refuses a ticket whose package folder (`packageFolder`), or a folder on the way
// to it from the location, has been replaced by a link, which `owner` made: a sentence without its
// final stop. `remedy` gets what lets the package download: the link removed, where the user may
// remove it (`userMayRemove`), or another location.
std::string FolderReplacedByLink(const VFoundation::SString& folder, bool packageFolder, uid_t owner,
                                 bool userMayRemove, std::string& remedy);

// A name for the user, quoted, control characters and what is no text shown as the log shows
// them, without the carriage returns that end it.
std::string QuotedName(std::string name);

} // namespace InstallerRule
