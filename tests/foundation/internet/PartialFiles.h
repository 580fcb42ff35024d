#pragma once

// A partial file as an earlier run of the download leaves it: its bytes, and the record of them
// beside it (ResumeRecord), made as the transfer that stopped at its end would have made it, so
// that a resume goes on from its end.

#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/ReadBack.h"
#include "foundation/internet/ResumeRecord.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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

// Slows every chunk a read-back reads (a resume's partial file, a file in place for its CRC) to a
// USB 2 stick's pace while it is in scope (40 ms a chunk of 64 KiB: 1.6 MB/s, a slow stick's, kept
// to seconds by a test's file), and tells when the first is read, or how many were begun.
class StickPacedReadBack {
public:
    StickPacedReadBack()
    {
        s_chunks.store(0);
        VInternet::ReadBack::SetHook(&AtAChunk);
    }
    ~StickPacedReadBack() { VInternet::ReadBack::SetHook(nullptr); }
    StickPacedReadBack(const StickPacedReadBack&) = delete;
    StickPacedReadBack& operator=(const StickPacedReadBack&) = delete;

    bool WaitForTheFirstChunk(std::chrono::seconds limit = std::chrono::seconds(20)) const
    {
        return WaitForChunks(1, limit);
    }
    // Until the read has come to its `count`th chunk: those before it are read.
    bool WaitForChunks(int count, std::chrono::seconds limit = std::chrono::seconds(20)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Chunks() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Chunks() >= count;
    }
    bool Begun() const { return s_chunks.load() > 0; }
    int Chunks() const { return s_chunks.load(); }

private:
    static void AtAChunk(uint64_t)
    {
        s_chunks.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    static inline std::atomic<int> s_chunks{0};
};

} // namespace ZpTest
