// CRC-32 against the values everyone agrees on and against zlib's crc32 itself.

#include "foundation/internet/Crc32.h"
#include "foundation/values/VData.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

using VInternet::Crc32;

TEST(Crc32, KnownValues)
{
    const struct {
        std::string text;
        std::uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Crc32(c.text.data(), c.text.size(), 0), c.crc) << '"' << c.text << '"';
}

// Every length around the 8-byte step of the tables, the 16- and 64-byte folds of carry-less
// multiplication and the blocks that the tables split over parallel lanes (32 KiB), at every
// alignment and from a running value, equals zlib: both the computation Crc32 picks and the
// tables alone.
TEST(Crc32, EqualsZlibForEveryLengthAndAlignment)
{
    const std::string bytes = ZpTest::RandomBytes(200000 + 64, 7);
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t length : {0,     1,  7,   8,   9,   15,   16,   17,    63,    64,    65,    79,
                                   80,    81, 127, 128, 129, 1000, 4096, 16384, 32767, 32768, 32769, 65536 + 8 + 3,
                                   200000}) {
            const auto* p = reinterpret_cast<const Bytef*>(bytes.data() + offset);
            for (const std::uint32_t previous : {0u, 0x9E3779B9u}) {
                const auto zlib = static_cast<std::uint32_t>(crc32(previous, p, static_cast<uInt>(length)));
                EXPECT_EQ(Crc32(p, length, previous), zlib) << "offset " << offset << " length " << length;
                EXPECT_EQ(VInternet::Crc32WithTables(p, length, previous), zlib)
                    << "tables, offset " << offset << " length " << length;
            }
        }
}

// Continuing from a previous result equals one computation, wherever the cut falls.
TEST(Crc32, ContinuesAcrossCalls)
{
    const std::string bytes = ZpTest::RandomBytes(100000, 11);
    const std::uint32_t whole = Crc32(bytes.data(), bytes.size(), 0);
    for (std::size_t cut : {0, 1, 5, 8, 333, 999, 32768, 40000, 99999, 100000}) {
        const std::uint32_t first = Crc32(bytes.data(), cut, 0);
        EXPECT_EQ(Crc32(bytes.data() + cut, bytes.size() - cut, first), whole) << "cut " << cut;
    }
}

// Files are read block by block (1 MiB): a size that is not a whole number of blocks, an empty
// file, and a missing one.
TEST(Crc32, OfFilesAndByteBuffers)
{
    const auto dir = ZpTest::MakeScratchDir("crc");
    const std::string bytes = ZpTest::RandomBytes(3 * 1024 * 1024 + 5, 13);
    const auto expected = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    ZpTest::WriteFileBytes(dir / "big.bin", bytes);
    ZpTest::WriteFileBytes(dir / "empty.bin", "");
    std::uint32_t crc = 1;
    ASSERT_TRUE(VInternet::Crc32OfFile((dir / "big.bin").string(), crc));
    EXPECT_EQ(crc, expected);
    ASSERT_TRUE(VInternet::Crc32OfFile((dir / "empty.bin").string(), crc));
    EXPECT_EQ(crc, 0u);
    crc = 7;
    EXPECT_FALSE(VInternet::Crc32OfFile((dir / "missing.bin").string(), crc));
    EXPECT_EQ(crc, 7u);

    const VFoundation::VData data(bytes.data(), bytes.size());
    EXPECT_EQ(Crc32(data), expected);
}

} // namespace
