#pragma once

// Who besides the user may change what Run would start, in words for the user, with the commands
// that make it the user's alone: those who may write the installer's file, and those who may put
// another file in its place in its folder (which a script, started by its name, must be safe
// from). A refusal names both where both are so; the command for the folder comes first. Write is
// taken away only from the file and from a folder the download made: in any other (the download
// location, shared with a group, say) the command is the folder's sticky bit, which leaves the
// others adding their own files there; where that bit would keep nothing (a folder of another
// user's, or one whose NFSv4 list its server applies), the package is downloaded again into a
// folder of the user's alone.

#include "app/downloads/InstallerRule.h"
#include "foundation/system/OtherWriters.h"
#include "foundation/text/SString.h"

#include <string>

namespace InstallerRule {

// Why the installer at `installer`, in the folder `folder` of that origin, is refused, from who
// else may write the file (null: nobody, or not looked at) and who else may put another file in
// its place in its folder (null: the same); empty when neither names anyone.
std::string WritersRefusal(const VFoundation::SString& installer, const VFoundation::OtherWriters* file,
                           const VFoundation::SString& folder, FolderOrigin origin,
                           const VFoundation::OtherWriters* inFolder);

// A name for the user, quoted, control characters and what is no text shown as the log shows
// them, without the carriage returns that end it.
std::string QuotedName(std::string name);

} // namespace InstallerRule
