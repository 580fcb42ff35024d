#pragma once

#include "foundation/text/SString.h"

namespace VFoundation {

// The causes of a failed write, open or folder creation that the user can put right, told apart
// from the rest by the errno the system gave: a full disk or quota (ENOSPC, EDQUOT), a read-only
// file system (EROFS), a folder the user may not write into (EACCES, EPERM).
bool IsActionableWriteError(int error);

// The cause named for the user, with the folder it concerns: "The disk holding <folder> is full",
// "<folder> cannot be written: read-only" or "<folder> cannot be written: permission denied".
// Empty for any other error.
SString DescribeWriteError(int error, const SString& folder);

// Whether the errno says the drive itself refused: it failed or went while still mounted (EIO, and
// ENXIO or ENODEV once its device has gone, as a USB drive pulled out without being ejected does),
// or it was made read-only (EROFS, as a file system with errors is remounted). Every later write
// there fails the same way until the drive is put right or plugged in again.
bool IsDriveFailure(int error);

// Whether a file can be made in the folder now: 0 when it can (the file goes at once), else the
// errno that refused it. Made without a name where the file system allows it, so nothing shows in
// the folder; elsewhere under a hidden name of its own, removed at once.
int WhyFolderRefusesWrites(const SString& folder);

} // namespace VFoundation
