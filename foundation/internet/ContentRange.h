#pragma once

#include <cstdint>
#include <string>

namespace VInternet {

// What an answer's Content-Range says: "bytes <first>-<last>/<length>", or "bytes */<length>"
// (of a 416: no range), where the length may be "*". -1 stands for what it leaves out.
struct ContentRange {
    int64_t first = -1;
    int64_t last = -1;
    int64_t length = -1;
};

// False for anything but "bytes <first>-<last>/<length>" or "bytes */<length>" (the length "*"
// in the first), for a range that ends before it starts, past the length or past any length a
// file can have, and for the second without a length. Blanks may surround the value and follow "bytes"; none may stand inside the
// range. `range` holds what was read only when true.
bool ParseContentRange(const std::string& value, ContentRange& range);

} // namespace VInternet
