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

} // namespace VFoundation
