// Images on gdk-pixbuf: where a path is found (own path, resource directory, resolution
// variants), the shared cache, decoding failures, and writing PNG and JPEG. Fixture files are
// written by Cairo's own PNG writer and read back by it, so neither direction checks itself.

#include "foundation/values/VData.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/FormatShortString.h"
#include "tests/support/TestEnvironment.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

namespace {

// One premultiplied ARGB32 pixel.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// The surface must hold 32-bit pixels and (x, y) must lie inside it, since nothing is checked
// here. The value is read as one native-endian word, so it compares directly with Argb().
uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    // Reading the memory directly is allowed only after a flush, which completes any drawing still
    // pending on the surface.
    cairo_surface_flush(surface);
    // The stride counts bytes and may include padding, so the row is found on the byte pointer and
    // only then read as pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// A w × h surface of one colour, written as PNG by Cairo.
void WriteSolidPng(const fs::path& path, int w, int h, uint32_t pixel)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Direct writes need the same bracket as in the picture makers below: flush before touching
    // the memory, mark dirty afterwards so that Cairo drops whatever it holds about the old
    // pixels.
    cairo_surface_flush(surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                                y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < w; ++x)
            row[x] = pixel;
    }
    cairo_surface_mark_dirty(surface);
    // Tests pass paths such as skin/a.png whose folder does not exist yet.
    fs::create_directories(path.parent_path());
    // ASSERT_EQ returns from the function it stands in, which is possible here because the helper
    // returns void.
    ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

// A 16 × 8 picture with a smooth ramp, pure primaries and translucent pixels.
cairo_surface_t* MakePicture()
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 8);
    cairo_surface_flush(surface);
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                                y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < 16; ++x) {
            // Rows 0 to 5 are opaque, row 6 is half transparent and row 7 fully transparent, so
            // one picture covers the three cases of alpha.
            const uint32_t alpha = y < 6 ? 255 : (y == 6 ? 128 : 0);
            // Channels are premultiplied and must not exceed alpha. At x = 9 in row 6 this gives 9
            // * 16 * 128 / 255 = 72; the largest value there, at x = 15, is 120, still below 128.
            // In row 7 everything becomes 0.
            const uint32_t grey = (x * 16 * alpha) / 255;
            // Pure red and pure blue rows reveal swapped channels, which a grey ramp alone would
            // hide.
            row[x] = y == 0 ? Argb(255, 255, 0, 0) : y == 1 ? Argb(255, 0, 0, 255) : Argb(alpha, grey, grey, alpha / 2);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// A 32 × 32 opaque picture without sharp edges, for the lossy format.
cairo_surface_t* MakeSmoothPicture()
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_surface_flush(surface);
    for (int y = 0; y < 32; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                                y * cairo_image_surface_get_stride(surface));
        // Red runs from 40 to 195 and green from 200 down to 76 while blue stays at 128, so no
        // channel leaves its 8 bits and neighbours differ by at most 5 levels.
        for (int x = 0; x < 32; ++x)
            row[x] = Argb(255, 40 + x * 5, 200 - y * 4, 128);
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// PNG stores its integers with the most significant byte first, whatever the machine's order:
// 20000 = 0x4E20 is appended as 00 00 4E 20.
void AppendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk is length, type, data and CRC. The type must have four characters, because exactly four
// are copied from the pointer.
void AppendChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone while the CRC covers type and data, hence the separate
    // body. An empty chunk such as IEND has length 0 and still a CRC over its type.
    AppendBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    AppendBigEndian(out, static_cast<uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The output of one raw deflate call.
std::string Deflate(z_stream& stream, const std::string& input, int flush)
{
    std::string output;
    std::string buffer(1 << 16, '\0');
    // The cast only satisfies zlib's non-const pointer type; deflate reads the input and does not
    // write to it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    // A call that fills the buffer to the last byte may have more output waiting, so the loop goes
    // on until some space is left. The stream keeps its own input position, so a repeated call
    // does not feed the data twice.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        deflate(&stream, flush);
        output.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    return output;
}

// A valid RGBA PNG of w × h transparent pixels, about a thousand times smaller than the picture
// it describes. Every row (its filter byte and pixels) is zeros: one row is compressed with a
// full flush, which makes its blocks stand alone, and repeated h times.
std::string ZeroPng(uint32_t w, uint32_t h)
{
    std::string header;
    AppendBigEndian(header, w);
    AppendBigEndian(header, h);
    // The explicit length is needed because of the zero bytes: built from the plain literal, the
    // string would end after the first two.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter set, no interlace
    z_stream stream{};
    // Negative window bits select raw deflate without zlib's header and checksum. Both are added
    // by hand below, as they must appear once around all the repeated rows and not around each.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::string row(1 + static_cast<size_t>(w) * 4, '\0');
    const std::string rowBlocks = Deflate(stream, row, Z_FULL_FLUSH);
    // The row blocks end with a flush and not with a last block, so the stream is closed here by
    // an empty final block that is appended once, after all rows.
    const std::string end = Deflate(stream, "", Z_FINISH);
    deflateEnd(&stream);
    // adler32 with a null buffer returns the checksum's starting value, from which both the row's
    // sum and the running sum begin.
    const uLong rowSum =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(row.data()), static_cast<uInt>(row.size()));
    uLong sum = adler32(0, nullptr, 0);
    // The two-byte zlib header that the raw stream lacks; the checksum after the last block
    // completes the wrapper.
    std::string data("\x78\xDA", 2);
    data.reserve(2 + rowBlocks.size() * h + end.size() + 4);
    for (uint32_t y = 0; y < h; ++y) {
        data += rowBlocks;
        // The sum must cover the uncompressed bytes. Combining the sums of equal rows gives it
        // without producing those bytes: for 20000 rows of 80001 bytes that would be 1.6 GB.
        sum = adler32_combine(sum, rowSum, static_cast<z_off_t>(row.size()));
    }
    data += end;
    AppendBigEndian(data, static_cast<uint32_t>(sum));
    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", data);
    AppendChunk(png, "IEND", "");
    return png;
}

// On Linux ru_maxrss is in kilobytes. It is the peak of the whole process so far and does not fall
// when memory is released, so a difference of two readings shows only growth past the earlier
// peak.
long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The image scale, the resource directory, the image cache and the current directory belong to the
// process and not to a test. The fixture puts them back so that the tests do not depend on their
// order.
class ImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = ZpTest::MakeScratchDir("images");
        m_savedDirectory = fs::current_path();
        // TearDown does not call SetResourceDirectory, so a directory set by an earlier test is
        // replaced here.
        VImage::SetResourceDirectory("");
        VImage::SetImageScale(1.0f);
    }
    void TearDown() override
    {
        // Tests that look up relative paths move into the scratch folder, and the next test must
        // not start from there.
        fs::current_path(m_savedDirectory);
        VImage::SetImageScale(1.0f);
        VImage::TermClass(); // a fresh cache for the next test
        VImage::InitClass();
    }

    SString Path(const char* name) const { return (m_folder / name).string(); }

    fs::path m_folder;
    fs::path m_savedDirectory;
};

} // namespace

TEST_F(ImageTest, ARelativePathFallsBackToTheResourceDirectoryAndLoadsOnce)
{
    WriteSolidPng(m_folder / "skin" / "a.png", 3, 2, Argb(255, 0, 255, 0));
    fs::current_path(m_folder); // "a.png" itself does not exist here
    VImage::SetResourceDirectory((m_folder / "skin").string());

    VObjectRef<VImage> image = VImage::Load("a.png");
    ASSERT_TRUE(image);
    // The image reports the path where it was found and not the name that was asked for.
    EXPECT_EQ(image->GetPath(), (m_folder / "skin" / "a.png").string());
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    // (2, 1) is the last pixel of the 3 × 2 picture, so a mistake in size or stride would show
    // here.
    EXPECT_EQ(PixelAt(image->GetPlatformImage(), 2, 1), Argb(255, 0, 255, 0));

    // The same pointer means that the second call decoded nothing: a short name leads to the entry
    // stored under the resolved path, which the next line looks up directly.
    EXPECT_EQ(VImage::Load("a.png").Get(), image.Get());
    EXPECT_EQ(VImage::FindCached(image->GetPath()).Get(), image.Get());
}

TEST_F(ImageTest, APathThatExistsByItselfWinsOverTheResourceDirectory)
{
    // Two files of the same name in different colours, so that the pixel tells which one was read.
    WriteSolidPng(m_folder / "own" / "a.png", 1, 1, Argb(255, 255, 0, 0));
    WriteSolidPng(m_folder / "skin" / "a.png", 1, 1, Argb(255, 0, 0, 255));
    fs::current_path(m_folder / "own");
    VImage::SetResourceDirectory((m_folder / "skin").string());

    VObjectRef<VImage> image = VImage::Load("a.png");
    ASSERT_TRUE(image);
    // A path that exists as given is kept as given and is not made absolute.
    EXPECT_EQ(image->GetPath(), "a.png");
    EXPECT_EQ(PixelAt(image->GetPlatformImage(), 0, 0), Argb(255, 255, 0, 0));
}

TEST_F(ImageTest, ScaleVariantsPreferThreeDecimalsThenWholeScalesDownToTwo)
{
    const SString plain = Path("a.png");
    WriteSolidPng(m_folder / "a.png", 1, 1, Argb(255, 0, 0, 0));
    WriteSolidPng(m_folder / "a@2x.png", 2, 2, Argb(255, 0, 0, 0));
    WriteSolidPng(m_folder / "a@2.000x.png", 2, 2, Argb(255, 0, 0, 0));
    WriteSolidPng(m_folder / "b@3x.png", 3, 3, Argb(255, 0, 0, 0));

    EXPECT_EQ(VImage::ResolveScaleVariant(plain, 2.0f), Path("a@2.000x.png"));
    EXPECT_EQ(VImage::ResolveScaleVariant(plain, 1.0f), plain);
    // The scale is compared with 1 under a small tolerance, so rounding noise does not start a
    // search for variants.
    EXPECT_EQ(VImage::ResolveScaleVariant(plain, 1.0000005f), plain);
    EXPECT_EQ(VImage::ResolveScaleVariant(plain, 0.5f), plain);
    EXPECT_EQ(VImage::ResolveScaleVariant(Path("a@2x.png"), 2.0f), Path("a@2x.png")); // "@" is never rewritten
    EXPECT_EQ(VImage::ResolveScaleVariant(Path("b.png"), 2.5f), Path("b@3x.png"));    // 3 is tried before 2
    EXPECT_EQ(VImage::ResolveScaleVariant(Path("b.png"), 2.0f), Path("b.png"));       // up to 2 tries 2 only

    fs::remove(m_folder / "a@2.000x.png");
    EXPECT_EQ(VImage::ResolveScaleVariant(plain, 2.0f), Path("a@2x.png"));
    EXPECT_EQ(VImage::ResolveScaleVariant(plain, 1.5f), Path("a@2x.png"));

    // Load looks for the variant of the image scale.
    VImage::SetImageScale(2.0f);
    VObjectRef<VImage> image = VImage::Load(plain);
    ASSERT_TRUE(image);
    // The path names the variant, and the width of 2 below confirms that its pixels were read and
    // not those of the 1 × 1 plain file.
    EXPECT_EQ(image->GetPath(), Path("a@2x.png"));
    EXPECT_EQ(image->GetWidth(), 2);

    // The image loaded from this file is still referenced, yet the variant is no longer chosen:
    // the answer depends on the files present and not on the cache.
    fs::remove(m_folder / "a@2x.png");
    EXPECT_EQ(VImage::ResolveScaleVariant(plain, 2.0f), plain);
}

TEST_F(ImageTest, WhatCannotBeFoundOrDecodedGivesNullAndIsNotCached)
{
    // This file begins with a correct PNG signature and fails only in what follows, while the next
    // has no signature at all. The two therefore fail at different depths.
    ZpTest::WriteFileBytes(m_folder / "broken.png", "\x89PNG\r\n\x1a\n but nothing after");
    ZpTest::WriteFileBytes(m_folder / "text.png", "just text");
    for (const char* name : {"broken.png", "text.png", "missing.png"}) {
        EXPECT_FALSE(VImage::Load(Path(name))) << name;
        // A failed load must leave no entry behind, or a later lookup would find an image that
        // does not exist.
        EXPECT_FALSE(VImage::FindCached(Path(name))) << name;
    }
    // The path exists, so a test for existence alone would accept it, but a folder has no bytes to
    // decode.
    fs::create_directories(m_folder / "folder.png");
    EXPECT_FALSE(VImage::Load(Path("folder.png")));

    const VFoundation::VData empty;
    EXPECT_FALSE(VImage::CreateFromData(empty, "nothing"));
}

TEST_F(ImageTest, PngRoundTripIsExactAndJpegClose)
{
    cairo_surface_t* picture = MakePicture();
    VImage source;
    source.SetImageAndPath(picture, "picture");
    ASSERT_EQ(source.GetWidth(), 16);

    // The file is written and read through VImage first; Cairo's reader below then rules out two
    // errors that cancel each other.
    ASSERT_TRUE(VImage::SaveToFile(Path("copy.png"), &source));
    VObjectRef<VImage> png = VImage::Load(Path("copy.png"));
    ASSERT_TRUE(png);
    // PNG stores colours without premultiplication, so row 6 checks the conversion both ways: 72
    // at alpha 128 is stored as 143, and 143 * 128 / 255 = 71.8 has to come back as 72.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(PixelAt(png->GetPlatformImage(), x, y), PixelAt(picture, x, y)) << x << "," << y;
    }
    // An independent reader sees the same colours (red stays red, blue stays blue).
    cairo_surface_t* byCairo = cairo_image_surface_create_from_png(Path("copy.png").c_str());
    EXPECT_EQ(PixelAt(byCairo, 3, 0), Argb(255, 255, 0, 0));
    EXPECT_EQ(PixelAt(byCairo, 3, 1), Argb(255, 0, 0, 255));
    EXPECT_EQ(PixelAt(byCairo, 9, 6), PixelAt(picture, 9, 6));
    cairo_surface_destroy(byCairo);

    // A smooth opaque picture comes back close: lossy, chroma-subsampled, without alpha.
    VImage smooth;
    smooth.SetImage(MakeSmoothPicture());
    ASSERT_TRUE(VImage::SaveToFile(Path("copy.jpg"), &smooth));
    VObjectRef<VImage> jpeg = VImage::Load(Path("copy.jpg"));
    ASSERT_TRUE(jpeg);
    int largest = 0;
    int total = 0;
    int count = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const uint32_t expected = PixelAt(smooth.GetPlatformImage(), x, y);
            const uint32_t actual = PixelAt(jpeg->GetPlatformImage(), x, y);
            // JPEG has no alpha channel, so each decoded pixel must be opaque.
            EXPECT_EQ(actual >> 24, 0xFFu);
            for (int shift : {0, 8, 16}) {
                // Both values become int before the subtraction, because an unsigned difference
                // below zero would wrap to a huge number.
                const int error =
                    std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF));
                largest = std::max(largest, error);
                total += error;
                ++count;
            }
        }
    }
    // Two limits work together: one channel may be off by up to 24 near a block edge, but the mean
    // over the 32 * 32 * 3 = 3072 values must stay low. The integer division drops the fraction,
    // so a mean just under 7 still passes.
    EXPECT_LE(largest, 24);
    EXPECT_LE(total / count, 6);
}

TEST_F(ImageTest, TheExtensionChoosesTheFormatInAnyCase)
{
    VImage image;
    image.SetImage(MakePicture());
    const struct {
        const char* name;
        bool written;
        std::string magic;
    } cases[] = {
        {"upper.PNG", true, "\x89PNG"}, {"photo.JPG", true, "\xFF\xD8\xFF"}, {"photo.jpeg", true, "\xFF\xD8\xFF"},
        {"anim.gif", false, ""},        {"noextension", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VImage::SaveToFile(Path(c.name), &image), c.written) << c.name;
        // A refused format must not leave an empty file behind either.
        EXPECT_EQ(fs::exists(m_folder / c.name), c.written) << c.name;
        if (c.written) {
            // Only the leading bytes are compared, enough to tell that the extension chose the
            // encoder and not just the file name.
            EXPECT_EQ(ZpTest::ReadFileBytes(m_folder / c.name).substr(0, c.magic.size()), c.magic) << c.name;
        }
    }
    // An image without a surface has nothing to write, even under a supported extension.
    VImage empty;
    EXPECT_FALSE(VImage::SaveToFile(Path("empty.png"), &empty));
    EXPECT_FALSE(fs::exists(m_folder / "empty.png"));
}

TEST_F(ImageTest, AnImageOverThePixelBudgetIsRefusedFromItsHeader)
{
    // 20000 × 20000 would take 1.6 GB decoded; the file is about 1.5 MB.
    const std::string bomb = ZeroPng(20000, 20000);
    // Read after the file has been built, so the memory used for building it is already part of
    // the peak.
    const long before = PeakResidentKilobytes();
    const VFoundation::VData bytes(bomb.data(), bomb.size());
    EXPECT_FALSE(VImage::CreateFromData(bytes, "bomb.png"));
    // The limit is 100 MB, far above what reading a header takes and far below the 1.6 GB of a
    // full decode.
    EXPECT_LT(PeakResidentKilobytes() - before, 100 * 1024);

    // Just inside and just outside the budget of 4096 × 4096 pixels.
    const struct {
        // 4096 × 4096 is 16777216 pixels and is still accepted. 4097 × 4096 exceeds it by 4096 and
        // 8192 × 2049 by 8192; the last shows that the product counts, although one side is only
        // about half the limit.
        uint32_t w, h;
        bool decoded;
    } cases[] = {{4096, 4096, true}, {4097, 4096, false}, {8192, 2049, false}};
    for (const auto& c : cases) {
        const std::string png = ZeroPng(c.w, c.h);
        VObjectRef<VImage> image = VImage::CreateFromData(VFoundation::VData(png.data(), png.size()), "edge.png");
        EXPECT_EQ(static_cast<bool>(image), c.decoded) << c.w << " x " << c.h;
        if (image && c.decoded) {
            // The last pixel of the last row shows that the accepted picture was decoded to its
            // end.
            EXPECT_EQ(PixelAt(image->GetPlatformImage(), static_cast<int>(c.w) - 1, static_cast<int>(c.h) - 1), 0u);
        }
    }
}

TEST_F(ImageTest, OnlyPngAndJpegAreDecoded)
{
    // A 1 × 1 BMP and a 1 × 1 GIF, both readable by gdk-pixbuf's other loaders.
    const std::string bmp("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0"
                          "\x04\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\xff\0\0\0",
                          58);
    // The lengths are given explicitly because both files contain zero bytes.
    const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff!\xf9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0"
                          "\x02\x02\x44\x01\0;",
                          43);
    for (const std::string* bytes : {&bmp, &gif}) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        const bool readable =
            gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr) && gdk_pixbuf_loader_get_pixbuf(loader);
        // A loader has to be closed before its last reference is dropped, and a failed write ends
        // the condition above before it reaches its own close.
        if (!readable)
            gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
        // The control for the next line: unless gdk-pixbuf can read these bytes, a refusal by
        // VImage would prove nothing about its choice of formats.
        ASSERT_TRUE(readable) << "gdk-pixbuf itself reads " << bytes->substr(0, 2);
        EXPECT_FALSE(VImage::CreateFromData(VFoundation::VData(bytes->data(), bytes->size()), "other")) << *bytes;
    }
}

TEST(FormatShortStringTest, KeepsAtMost32Bytes)
{
    EXPECT_EQ(FormatShortString("@%0.03fx", 1.5), "@1.500x");
    // Forty characters go in and the first 32 come out: the rest is cut off without an error.
    EXPECT_EQ(FormatShortString("%s", "0123456789012345678901234567890123456789"), "01234567890123456789012345678901");
}
