/*
 * Repeats the table's `write` until the whole buffer is taken or a call fails.
 */
#include "app/downloads/DiskWriteCalls.h"

#include <cerrno>
#include <cstdint>

bool DiskWriteCalls::WriteWhole(int fd, const void* bytes, size_t count) const
{
    const auto* next = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t wrote = this->write(fd, next, count);
        if (wrote < 0 && errno == EINTR)
            continue;
        // Zero fails too: without progress the loop might never end.
        if (wrote <= 0)
            return false;
        next += wrote;
        count -= static_cast<size_t>(wrote);
    }
    return true;
}
