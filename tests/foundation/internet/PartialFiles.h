#pragma once

// A partial file as an earlier run of the download leaves it: its bytes, and the record of them
// beside it (ResumeRecord), made as the transfer that stopped at its end would have made it, so
// that a resume goes on from its end.

#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/ResumeRecord.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ZpTest {

inline void WritePartialFile(const std::filesystem::path& partial, const std::string& bytes)
{
    WriteFileBytes(partial, bytes);
    const std::string name = partial.filename().string();
    const size_t marker = name.rfind(".partdownload.");
    ASSERT_NE(marker, std::string::npos) << name << " is not named as a partial file is";
    VFoundation::ConfinedFolder folder;
    ASSERT_TRUE(folder.Open(VFoundation::SString(partial.parent_path().string()), VFoundation::SString(), false));
    ASSERT_TRUE(VInternet::ResumeRecord::MakeFor(
        folder, VFoundation::SString(name.substr(0, marker) + VInternet::ResumeRecord::kSuffix),
        VFoundation::SString(name)));
}

// Where a resume may ask from after a transfer was cut off at `kept` bytes of its partial file: the
// last chunk end before them, which its record holds, or the one before that, where the cut came
// between a chunk's last bytes and its entry in the record.
inline bool IsAResumePointFor(uintmax_t from, uintmax_t kept)
{
    constexpr uintmax_t kChunk = VInternet::ResumeRecord::kChunkBytes;
    const uintmax_t last = kept / kChunk * kChunk;
    return from == last || (last >= kChunk && from == last - kChunk);
}

// The same for a Range header ("bytes=<from>-"); `from` gets where it asks from.
inline bool IsAResumeRangeFor(const std::string& range, uintmax_t kept, uintmax_t& from)
{
    const std::string prefix = "bytes=";
    if (range.rfind(prefix, 0) != 0 || range.back() != '-')
        return false;
    from = std::stoull(range.substr(prefix.size(), range.size() - prefix.size() - 1));
    return IsAResumePointFor(from, kept);
}

} // namespace ZpTest
