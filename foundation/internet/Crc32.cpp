#include "foundation/internet/Crc32.h"

#include "foundation/files/VFileSystem.h"
#include "foundation/text/SString.h"
#include "foundation/values/VData.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZP_CRC32_CLMUL 1
#endif

namespace VInternet {

namespace {

using Table = std::array<std::uint32_t, 256>;

// Eight tables for slicing-by-8: table 0 is the byte-wise CRC table; table k advances table k-1's
// entry by one more zero byte, so eight bytes fold into eight independent look-ups.
constexpr std::array<Table, 8> MakeTables()
{
    std::array<Table, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

alignas(64) constexpr std::array<Table, 8> kTables = MakeTables();

inline std::uint32_t LoadLittle32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// One slicing-by-8 step: eight bytes folded into the (uninverted) CRC register.
inline std::uint32_t Step8(std::uint32_t crc, const unsigned char* p)
{
    const auto& t = kTables;
    const std::uint32_t one = LoadLittle32(p) ^ crc;
    const std::uint32_t two = LoadLittle32(p + 4);
    return t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^ t[3][two & 0xFF] ^
           t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
}

// Product of two polynomials modulo the CRC polynomial (reflected bit order).
constexpr std::uint32_t MultiplyModPoly(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t m = 1u << 31, product = 0;
    for (;;) {
        if (a & m) {
            product ^= b;
            if ((a & (m - 1)) == 0)
                break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// x^(8 * bytes) modulo the CRC polynomial: what running the register over that many zero bytes
// multiplies it by.
constexpr std::uint32_t ZeroBytesOperator(std::size_t bytes)
{
    std::uint32_t p = 1u << 31; // x^0
    for (std::size_t i = 0; i < 8 * bytes; ++i)
        p = (p & 1) ? (p >> 1) ^ 0xEDB88320u : p >> 1;
    return p;
}

// A single slicing-by-8 chain waits on each table look-up in turn. Four lanes run side by side
// over consecutive stretches of a block and are joined afterwards: the register is linear, so
// crc(A then B) = crc(A) shifted over |B| zero bytes, xor crc of B from a zero register.
constexpr int kLanes = 4;
constexpr std::size_t kLaneBytes = 8192;
constexpr std::uint32_t kLaneShift = ZeroBytesOperator(kLaneBytes);

std::uint32_t LaneBlock(std::uint32_t crc, const unsigned char* p)
{
    std::uint32_t r[kLanes] = {crc};
    for (std::size_t k = 0; k < kLaneBytes; k += 8)
        for (int lane = 0; lane < kLanes; ++lane)
            r[lane] = Step8(r[lane], p + lane * kLaneBytes + k);
    crc = r[0];
    for (int lane = 1; lane < kLanes; ++lane)
        crc = MultiplyModPoly(kLaneShift, crc) ^ r[lane];
    return crc;
}

// Runs the (uninverted) register over the bytes with the tables.
std::uint32_t TableRegister(std::uint32_t crc, const unsigned char* p, std::size_t length)
{
    for (; length >= kLanes * kLaneBytes; length -= kLanes * kLaneBytes, p += kLanes * kLaneBytes)
        crc = LaneBlock(crc, p);
    for (; length >= 8; length -= 8, p += 8)
        crc = Step8(crc, p);
    while (length--)
        crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#if ZP_CRC32_CLMUL
// Carry-less multiplication folds the data 64 bytes a step in four independent 128-bit chains,
// then reduces them to the 32-bit register (Intel's "Fast CRC Computation for Generic Polynomials
// Using PCLMULQDQ Instruction", for the bit-reflected polynomial). Several times faster than the
// tables even on the 16 KiB blocks a download delivers, which is what lets a download compute
// its CRC as it writes. The constants are x^n mod P, bit-reflected, for the folding distances:
// 4 x 128 + 32 and 4 x 128 - 32 bits, 128 + 32 and 128 - 32 bits, 64 bits; and for the Barrett
// reduction P itself and floor(x^64 / P).
#define ZP_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

ZP_CLMUL_TARGET inline __m128i Load128(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 128 bits advanced over the folding distance whose constants k holds.
ZP_CLMUL_TARGET inline __m128i Fold128(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The register run over `length` bytes: at least 64, a multiple of 16.
ZP_CLMUL_TARGET std::uint32_t FoldRegister(std::uint32_t crc, const unsigned char* p, std::size_t length)
{
    const __m128i byFour = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i byOne = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i to32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load128(p + 16), x2 = Load128(p + 32), x3 = Load128(p + 48);
    for (p += 64, length -= 64; length >= 64; p += 64, length -= 64) {
        x0 = _mm_xor_si128(Fold128(x0, byFour), Load128(p));
        x1 = _mm_xor_si128(Fold128(x1, byFour), Load128(p + 16));
        x2 = _mm_xor_si128(Fold128(x2, byFour), Load128(p + 32));
        x3 = _mm_xor_si128(Fold128(x3, byFour), Load128(p + 48));
    }
    x0 = _mm_xor_si128(Fold128(x0, byOne), x1);
    x0 = _mm_xor_si128(Fold128(x0, byOne), x2);
    x0 = _mm_xor_si128(Fold128(x0, byOne), x3);
    for (; length >= 16; p += 16, length -= 16)
        x0 = _mm_xor_si128(Fold128(x0, byOne), Load128(p));

    // 128 bits to 64, 64 to 32, then the Barrett reduction to the register.
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, byOne, 0x10), _mm_srli_si128(x0, 8));
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 4), _mm_clmulepi64_si128(_mm_and_si128(x0, low32), to32, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x0, t), 1));
}

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

} // namespace

std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t previous)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t crc = ~previous;
#if ZP_CRC32_CLMUL
    if (length >= 64 && HasCarrylessMultiply()) {
        const std::size_t folded = length & ~std::size_t(15);
        crc = FoldRegister(crc, p, folded);
        p += folded;
        length -= folded;
    }
#endif
    return ~TableRegister(crc, p, length);
}

std::uint32_t Crc32WithTables(const void* data, std::size_t length, std::uint32_t previous)
{
    return ~TableRegister(~previous, static_cast<const unsigned char*>(data), length);
}

std::uint32_t Crc32(const VFoundation::VData& data) { return Crc32(data.GetData(), data.GetLength(), 0); }

bool Crc32OfFile(const VFoundation::SString& path, std::uint32_t& crc)
{
    std::uint64_t length = 0;
    return Crc32OfFile(path, crc, length);
}

bool Crc32OfFile(const VFoundation::SString& path, std::uint32_t& crc, std::uint64_t& length)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = Crc32OfDescriptor(fd, crc, length);
    close(fd);
    return read;
}

bool Crc32OfDescriptor(int fd, std::uint32_t& crc, std::uint64_t& length, const std::atomic<bool>* stop)
{
    constexpr std::size_t kBlock = 1 << 20;
    std::unique_ptr<unsigned char[]> block(new unsigned char[kBlock]);
    std::uint32_t value = 0;
    std::uint64_t total = 0;
    for (;;) {
        if (stop && stop->load())
            return false;
        const ssize_t got = ::read(fd, block.get(), kBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        value = Crc32(block.get(), static_cast<std::size_t>(got), value);
        total += static_cast<std::uint64_t>(got);
    }
    crc = value;
    length = total;
    return true;
}

} // namespace VInternet
