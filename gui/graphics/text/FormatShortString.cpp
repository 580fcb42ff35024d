/*
 * Formats into a fixed buffer on the stack and returns the result as a text.
 */
#include "gui/graphics/text/FormatShortString.h"

#include <cstdarg>

namespace VCtrl {

namespace {

constexpr size_t kShortTextBuffer = 33; // 32 bytes and the terminator

} // namespace

VFoundation::SString FormatShortString(const char* format, ...)
{
    char buffer[kShortTextBuffer] = {};
    va_list args;
    va_start(args, format);
    const int written = VFoundation::FormatIntoBuffer(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative count means that formatting failed; the text is then empty.
    return written < 0 ? VFoundation::SString() : VFoundation::SString(buffer);
}

} // namespace VCtrl
