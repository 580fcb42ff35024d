// The Content-Range parser on its own: what a range answer's header says, and every header it
// must refuse, so that a slip in it is caught here rather than only by a whole download.

#include "foundation/internet/ContentRange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using VInternet::ContentRange;
using VInternet::ParseContentRange;

constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

TEST(ContentRangeTest, ReadsSoundHeadersAndRefusesTheRest)
{
    const struct {
        const char* header;
        bool sound;
        int64_t first, last, length; // when sound
    } cases[] = {
        {"bytes 0-99/100", true, 0, 99, 100},
        {"bytes 50000-99999/100000", true, 50000, 99999, 100000},
        {"bytes 0-99/*", true, 0, 99, -1},
        {"bytes */100", true, -1, -1, 100},
        {"bytes */0", true, -1, -1, 0},
        {"BYTES 0-0/1", true, 0, 0, 1},
        {"  bytes  \t5-9/10 \t", true, 5, 9, 10},
        {"bytes 007-009/010", true, 7, 9, 10},
        // The largest numbers a file's length and its last byte can be.
        {"bytes 0-9223372036854775806/9223372036854775807", true, 0, kLargest - 1, kLargest},
        {"bytes 9223372036854775806-9223372036854775806/*", true, kLargest - 1, kLargest - 1, -1},
        {"bytes */9223372036854775807", true, -1, -1, kLargest},
        // A last byte no file can have: its length would be one past the largest number.
        {"bytes 0-9223372036854775807/*", false, 0, 0, 0},
        {"bytes 50000-9223372036854775807/*", false, 0, 0, 0},
        {"bytes 9223372036854775807-9223372036854775807/*", false, 0, 0, 0},
        {"bytes 0-9223372036854775808/*", false, 0, 0, 0},
        {"bytes 0-99/9223372036854775808", false, 0, 0, 0},
        {"bytes 99999999999999999999-1/*", false, 0, 0, 0},
        // Spaces inside the range, or none after "bytes".
        {"bytes 0 -99/100", false, 0, 0, 0},
        {"bytes 0- 99/100", false, 0, 0, 0},
        {"bytes 0-99 /100", false, 0, 0, 0},
        {"bytes 0-99/ 100", false, 0, 0, 0},
        {"bytes0-99/100", false, 0, 0, 0},
        // Stars where none may stand.
        {"bytes */*", false, 0, 0, 0},
        {"bytes *-99/100", false, 0, 0, 0},
        {"bytes 0-*/100", false, 0, 0, 0},
        {"bytes * /100", false, 0, 0, 0},
        // Missing pieces.
        {"bytes 099/100", false, 0, 0, 0},
        {"bytes 0-/100", false, 0, 0, 0},
        {"bytes -99/100", false, 0, 0, 0},
        {"bytes 0-99", false, 0, 0, 0},
        {"bytes 0-99/", false, 0, 0, 0},
        {"bytes */", false, 0, 0, 0},
        {"bytes ", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        // Ranges that cannot be.
        {"bytes 10-9/100", false, 0, 0, 0},
        {"bytes 0-100/100", false, 0, 0, 0},
        {"bytes 0-0/0", false, 0, 0, 0},
        // Other units, signs and trailing text.
        {"items 0-99/100", false, 0, 0, 0},
        {"bytes=0-99/100", false, 0, 0, 0},
        {"bytes +0-99/100", false, 0, 0, 0},
        {"bytes 0-+99/100", false, 0, 0, 0},
        {"bytes 0-99/-99", false, 0, 0, 0},
        {"bytes -0-99/100", false, 0, 0, 0},
        {"bytes */-0", false, 0, 0, 0},
        {"bytes */+100", false, 0, 0, 0},
        {"bytes 0x10-0x20/0x30", false, 0, 0, 0},
        {"bytes 0-99/100 x", false, 0, 0, 0},
        {"bytes 0-99/100/100", false, 0, 0, 0},
        {"bytes 0-99/100, 0-99/100", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.header + "\"");
        ContentRange range;
        const bool parsed = ParseContentRange(c.header, range);
        EXPECT_EQ(parsed, c.sound);
        if (!parsed || !c.sound)
            continue;
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
        EXPECT_EQ(range.length, c.length);
    }
}

} // namespace
