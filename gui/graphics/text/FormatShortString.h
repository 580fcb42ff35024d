#pragma once

#include "foundation/text/SString.h"

namespace VCtrl {

// printf-style formatting of short texts (image scale suffixes, short labels): at most 32
// bytes, longer output cut. Numbers use the C locale.
VFoundation::SString FormatShortString(const char* format, ...) V_PRINTF_FORMAT(1, 2);

} // namespace VCtrl
