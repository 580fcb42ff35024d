#include "foundation/files/WriteFailure.h"

#include <cerrno>

namespace VFoundation {

bool IsActionableWriteError(int error) { return !DescribeWriteError(error, SString()).IsEmpty(); }

SString DescribeWriteError(int error, const SString& folder)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "The disk holding " + folder + " is full";
    case EROFS: return folder + " cannot be written: read-only";
    case EACCES:
    case EPERM: return folder + " cannot be written: permission denied";
    default: return SString();
    }
}

} // namespace VFoundation
