#pragma once

#include "foundation/text/SString.h"

#include <cstdint>

// What "Run" does with a finished package's installer, the same from the downloads row and from
// the history. Only an installer inside its package folder, a regular file with no other name (not
// a link, not a hard link, never a FIFO or device) and, when its CRC is known, with that CRC, is
// used at all; the check never blocks. It is started as a program, without a shell,
// when it is an ELF executable, an ".AppImage" or a script beginning with "#!" (and only then is
// its execute bit set, for the user alone); any other file is opened with its default application.
// Without an installer, or with the package folder named as one, the folder is shown.
namespace InstallerRule {

enum class Action { kStart, kOpen, kShowFolder, kRefuse };

// Decides, and for kStart sets the user's execute bit. `expectedCrc` may be null. For kRefuse,
// `reason` says why, for the log.
Action Prepare(const VFoundation::SString& installer, const VFoundation::SString& packageFolder,
               const uint32_t* expectedCrc, VFoundation::SString& reason);

} // namespace InstallerRule
