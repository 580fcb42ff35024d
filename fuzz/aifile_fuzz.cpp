// Walks an arbitrary chunked file in bounded mode: every chunk is entered, a few typed values
// and texts are read from it and it is closed again. Whatever the bytes, the reader must stay
// inside its chunks and its 16-level stack:
//  - no read goes past the end of the chunk it is in, and the chunk's count of bytes left
//    always matches the position (so closing it lands exactly after its data and pad);
//  - a chunk header that is refused with an error leaves the position where it was.

#include "foundation/serialization/VAIFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

using namespace VFoundation;

namespace {

std::string ScratchPath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/aifile_fuzz_" + std::to_string(getpid()) + ".bin";
    }();
    return path;
}

// Aborts, so that the fuzzer reports the input, when an invariant does not hold.
void Require(bool invariant)
{
    if (!invariant)
        std::abort();
}

// Reads the chunk header at the position. A refused header is an error and leaves the position
// where it was; only a top-level header cut short by the end of the file may end the walk
// otherwise.
bool EnterChunk(VAIFile& file, bool nested, uint32_t& id, uint32_t& length)
{
    const int64_t before = file.Tell();
    if (file.BeginReadChunk(id, length))
        return true;
    if (nested || file.GetFileSize() - before >= 8) {
        Require(file.GetError() != kAIFileNoError);
        Require(file.Tell() == before);
    }
    return false;
}

void ReadSomething(VAIFile& file, uint32_t id)
{
    switch (id & 3) {
    case 0: {
        int value = 0;
        short small = 0;
        double real = 0;
        long wide = 0;
        file >> value >> small >> real >> wide;
        break;
    }
    case 1: {
        char* text = nullptr;
        file >> text;
        delete[] text;
        break;
    }
    default: {
        unsigned char bytes[32];
        file.ReadBytes(bytes, sizeof(bytes));
        break;
    }
    }
}

void Walk(VAIFile& file, bool nested, bool evenPadding, int& budget)
{
    uint32_t id = 0, length = 0;
    while (budget-- > 0 && EnterChunk(file, nested, id, length)) {
        const int64_t dataEnd = file.Tell() + length;
        const int64_t closedAt = dataEnd + (evenPadding && (length & 1) ? 1 : 0);
        // The chunk's own count and the position agree, and neither passes the chunk's end.
        const auto inside = [&] {
            Require(file.Tell() <= dataEnd);
            Require(file.Tell() + static_cast<int64_t>(file.GetChunkBytesLeft()) == dataEnd);
        };
        inside();
        if ((id & 7) == 2) {
            Walk(file, true, evenPadding, budget); // children, then whatever follows them
            inside();
        }
        ReadSomething(file, id);
        inside();
        ReadSomething(file, id >> 8);
        inside();
        file.EndChunk();
        Require(file.Tell() == closedAt);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string path = ScratchPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    // The first byte picks the mode; the rest is the file.
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);
    unsigned flags = kAIFileRead | kAIFileBoundedRead;
    if (data[0] & 1)
        flags |= kAIFileLittleEndian;
    if (data[0] & 2)
        flags |= kAIFileEvenPadding;
    VAIFile file;
    if (file.Open(path.c_str(), flags)) {
        int budget = 4096;
        Walk(file, false, (flags & kAIFileEvenPadding) != 0, budget);
        file.Close();
    }
    std::remove(path.c_str());
    return 0;
}
