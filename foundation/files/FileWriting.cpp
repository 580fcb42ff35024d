#include "foundation/files/FileWriting.h"

#include <cerrno>
#include <cstdint>
#include <random>

namespace VFoundation {

bool WriteAll(int fd, const void* bytes, size_t size, WriteFunction write)
{
    const auto* next = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        next += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

int CreateUniquelyNamed(const std::string& prefix, std::string& name, const std::function<int(const char*)>& create)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (size_t i = 0; i < kUniqueNameLetters; ++i)
            name += kLetters[pick(draw)];
        const int fd = create(name.c_str());
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace VFoundation
