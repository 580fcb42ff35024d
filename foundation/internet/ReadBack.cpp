/*
 * Reads an open file to its end in chunks and can be stopped between two of them. Crc32Of runs on
 * ReadThrough and folds each chunk into a running checksum; the only shared state is the
 * process-wide hook, atomic because it may be set while another thread reads.
 */
#include "foundation/internet/ReadBack.h"

#include "foundation/internet/Crc32.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace VInternet::ReadBack {

namespace {

std::atomic<Hook> g_hook{nullptr};

} // namespace

void SetHook(Hook hook) { g_hook.store(hook); }

bool StopBefore(uint64_t at, const Stop& stop)
{
    if (const Hook hook = g_hook.load())
        hook(at);
    return stop && stop();
}

Ending ReadThrough(int fd, const Stop& stop, const Take& take)
{
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunkBytes]);
    for (uint64_t read = 0;;) {
        // The read that finds the end is asked about too, so a stop there gives kStopped although
        // every byte was already taken.
        if (StopBefore(read, stop))
            return Ending::kStopped;
        const ssize_t got = ::read(fd, chunk.get(), kChunkBytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Ending::kFailed;
        if (got == 0)
            return Ending::kThrough;
        take(chunk.get(), static_cast<size_t>(got));
        read += static_cast<uint64_t>(got);
    }
}

Ending Crc32Of(int fd, uint32_t& crc, uint64_t& length, const Stop& stop)
{
    uint32_t value = 0;
    uint64_t read = 0;
    const Ending ending = ReadThrough(fd, stop, [&](const unsigned char* data, size_t size) {
        value = Crc32(data, size, value);
        read += size;
    });
    if (ending == Ending::kThrough) {
        crc = value;
        length = read;
    }
    return ending;
}

} // namespace VInternet::ReadBack
