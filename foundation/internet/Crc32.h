#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/text/SString.h"

namespace VFoundation {
class VData;
}

namespace VInternet {

// CRC-32 of ISO-HDLC / IEEE 802.3 (reflected polynomial 0xEDB88320, pre- and post-inverted): the same
// result as zlib's crc32. Pass 0 as previous to start, or the result of the previous call to continue,
// so a large file can be checked block by block.
std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t previous = 0);

// The same result from the lookup tables alone (slicing-by-8), which is what Crc32 uses where the
// processor has no carry-less multiplication. For tests and benchmarks.
std::uint32_t Crc32WithTables(const void* data, std::size_t length, std::uint32_t previous = 0);

// CRC-32 of a whole byte buffer, starting from 0.
std::uint32_t Crc32(const VFoundation::VData& data);

// CRC-32 of a file, read block by block (a file of any size costs one block of memory).
// False when the file cannot be opened or read.
bool Crc32OfFile(const VFoundation::SString& path, std::uint32_t& crc);
// The same, also giving the number of bytes the CRC covers.
bool Crc32OfFile(const VFoundation::SString& path, std::uint32_t& crc, std::uint64_t& length);
// The same for an open file, read from its current position to its end; a set `stop` ends the
// read between two blocks, as a failure.
bool Crc32OfDescriptor(int fd, std::uint32_t& crc, std::uint64_t& length, const std::atomic<bool>* stop = nullptr);

} // namespace VInternet
