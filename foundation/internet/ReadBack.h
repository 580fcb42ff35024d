#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace VInternet {

// A file read whole on a transfer's thread (a resume's partial file against its record, a file in
// the download's place or a partial file for its CRC) takes minutes on a slow drive: about 32 s a
// GiB on a USB 2 stick. A quit, a pause or a removal must not wait for it, so every such read asks
// before each chunk whether to stop, and one that stops judges nothing: the file stays as it was
// for a later read to judge.
//
//   const ReadBack::Ending ending = ReadBack::Crc32Of(fd, crc, length, [this] { return IsCancelled(); });
//   if (ending == ReadBack::Ending::kStopped)
//       return ...; // neither a match nor a mismatch: the file is judged again later
namespace ReadBack {

// What is read between two asks: a few milliseconds even on a slow stick.
constexpr uint32_t kChunkBytes = 64u << 10;

// Whether a read is to stop: from flags other threads set, read without a lock.
using Stop = std::function<bool()>;

// Asked before the chunk that starts at byte `at`; a null `stop` never stops.
bool StopBefore(uint64_t at, const Stop& stop);

enum class Ending {
    kThrough, // read to its end
    kStopped, // `stop` ended it: nothing is judged
    kFailed,  // the file could not be read
};

// Reads the open file `fd` from where it stands to its end, a chunk at a time, asking `stop`
// before each, and hands each chunk read to `take`.
using Take = std::function<void(const unsigned char* data, size_t size)>;
Ending ReadThrough(int fd, const Stop& stop, const Take& take);

// The CRC-32 of the open file `fd` from where it stands to its end, and how many bytes that is
// (both set only when it is read through).
Ending Crc32Of(int fd, uint32_t& crc, uint64_t& length, const Stop& stop);

// For tests, process-wide: called before each chunk a read-back reads, with where the chunk
// starts; null ends it.
using Hook = void (*)(uint64_t at);
void SetHook(Hook hook);

} // namespace ReadBack

} // namespace VInternet
