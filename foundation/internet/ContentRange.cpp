#include "foundation/internet/ContentRange.h"

#include <charconv>
#include <limits>
#include <strings.h>

namespace VInternet {

namespace {

// A decimal number at `at`, moved past it; false for none, or one too large for a file.
bool ReadNumber(const std::string& text, size_t& at, int64_t& number)
{
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    if (begin == end || *begin < '0' || *begin > '9')
        return false;
    const auto [next, error] = std::from_chars(begin, end, number);
    if (error != std::errc())
        return false;
    at += static_cast<size_t>(next - begin);
    return true;
}

bool ReadChar(const std::string& text, size_t& at, char wanted)
{
    if (at >= text.size() || text[at] != wanted)
        return false;
    ++at;
    return true;
}

void SkipBlanks(const std::string& text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
}

} // namespace

bool ParseContentRange(const std::string& value, ContentRange& range)
{
    range = ContentRange();
    size_t at = 0;
    SkipBlanks(value, at);
    if (strncasecmp(value.c_str() + at, "bytes ", 6) != 0)
        return false;
    at += 6;
    SkipBlanks(value, at);
    const bool unsatisfied = ReadChar(value, at, '*');
    // The byte after the last is where the range ends, and a file's length: it must be a number
    // too, so the largest number is never a last byte.
    if (!unsatisfied &&
        !(ReadNumber(value, at, range.first) && ReadChar(value, at, '-') && ReadNumber(value, at, range.last) &&
          range.last >= range.first && range.last < std::numeric_limits<int64_t>::max()))
        return false;
    if (!ReadChar(value, at, '/') || !(ReadChar(value, at, '*') || ReadNumber(value, at, range.length)))
        return false;
    SkipBlanks(value, at);
    if (at != value.size())
        return false;
    return unsatisfied ? range.length >= 0 : range.length < 0 || range.last < range.length;
}

} // namespace VInternet
