// Walks an arbitrary chunked file in bounded mode: every chunk is entered, a few typed values
// and texts are read from it and it is closed again. Whatever the bytes, the reader must stay
// inside its chunks and its 16-level stack.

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

void Walk(VAIFile& file, int depth, int& budget)
{
    uint32_t id = 0, length = 0;
    while (budget-- > 0 && file.BeginReadChunk(id, length)) {
        const uint64_t before = file.GetChunkBytesLeft();
        if (before > length)
            std::abort();
        switch (id & 3) {
        case 0: {
            int value = 0;
            short small = 0;
            double real = 0;
            file >> value >> small >> real;
            break;
        }
        case 1: {
            char* text = nullptr;
            file >> text;
            delete[] text;
            break;
        }
        case 2: Walk(file, depth + 1, budget); break;
        default: {
            unsigned char bytes[32];
            file.ReadBytes(bytes, sizeof(bytes));
            break;
        }
        }
        if (file.GetChunkBytesLeft() > before)
            std::abort();
        file.EndChunk();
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
        Walk(file, 0, budget);
        file.Close();
    }
    std::remove(path.c_str());
    return 0;
}
