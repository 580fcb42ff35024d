/*
 * Gives drawing tests an in-memory Cairo canvas and checks on what was drawn. Single-pixel probes
 * undo Cairo's alpha premultiplication and compare plain colours, while the comparison with a
 * reference PNG works on the raw premultiplied words. Pixel memory is read directly, so a surface
 * is flushed before its pixels are looked at. When an image comparison fails, the pictures that
 * explain the failure are written to disk before the result is returned.
 */
#include "tests/support/gui/VisualTest.h"

#include "tests/support/TestEnvironment.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace ZpTest {

namespace {

namespace fs = std::filesystem;

// Only the exact value 1 turns rewriting on; an unset or empty variable, or a word such as "true",
// leaves the references alone. The null test comes first because a std::string must not be built
// from a null pointer.
bool UpdatingReferences()
{
    const char* flag = std::getenv("ZP_UPDATE_GOLDEN");
    return flag && std::string(flag) == "1";
}

// The stride counts bytes and may exceed width × 4, so the row is found in bytes before the cast
// to 32-bit pixels. Nothing is checked here: the caller flushes the surface and keeps x and y
// inside it.
uint32_t RawPixel(cairo_surface_t* surface, int x, int y)
{
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// Cairo stores each colour channel multiplied by alpha; this divides it out again, with a / 2
// added to round to the nearest value. With alpha 128 a stored 64 becomes (64 * 255 + 64) / 128 =
// 128. Alpha 0 gives 0 and avoids a division by zero. Low alpha magnifies rounding: at alpha 10 a
// stored 1 already reads as 26.
Rgba Unpremultiplied(uint32_t pixel)
{
    const int a = static_cast<int>(pixel >> 24);
    auto channel = [a](uint32_t value) { return a == 0 ? 0 : static_cast<int>((value * 255 + a / 2) / a); };
    return Rgba{channel((pixel >> 16) & 0xFF), channel((pixel >> 8) & 0xFF), channel(pixel & 0xFF), a};
}

// Alpha counts as a channel like the others. The casts to int come before the subtraction because
// an unsigned difference would wrap around. For example, 0xFF102030 against 0xFF142030 gives 20 -
// 16 = 4.
int LargestChannelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest =
            std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return largest;
}

// The reference faded to grey, with every differing pixel in red (brighter for larger differences).
cairo_surface_t* MakeDiffImage(cairo_surface_t* actual, cairo_surface_t* reference, int tolerance)
{
    // The size comes from the actual image alone, so the reference must have the same size;
    // MatchesReference checks that before it calls. The caller destroys the returned surface.
    const int width = cairo_image_surface_get_width(actual);
    const int height = cairo_image_surface_get_height(actual);
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(diff);
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(diff) + y * cairo_image_surface_get_stride(diff));
        for (int x = 0; x < width; ++x) {
            const uint32_t want = RawPixel(reference, x, y);
            const int difference = LargestChannelDifference(RawPixel(actual, x, y), want);
            if (difference > tolerance) {
                // Starts at half brightness so that small differences remain visible: a difference
                // of 5 gives 133, and from 127 upwards the red stays at 255.
                const uint32_t red = static_cast<uint32_t>(std::min(255, 128 + difference));
                row[x] = 0xFF000000u | red << 16;
            } else {
                const Rgba pixel = Unpremultiplied(want);
                // The channel sum runs from 0 to 765, so a twelfth of it adds 0 to 63 and the grey
                // stays between 192 and 255. Even a black reference turns pale, and the red stands
                // out.
                const uint32_t grey = static_cast<uint32_t>(192 + (pixel.r + pixel.g + pixel.b) / 12);
                row[x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
            }
        }
    }
    // Cairo has to be told that the pixels were written behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(diff);
    return diff;
}

// Safe to call repeatedly: an existing folder is left as it is.
fs::path FailureFolder()
{
    const fs::path folder = fs::current_path() / "visual-failures";
    fs::create_directories(folder);
    return folder;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Rgba& pixel)
{
    return out << "(" << pixel.r << ", " << pixel.g << ", " << pixel.b << ", " << pixel.a << ")";
}

Rgba ToRgba(const VCtrl::SColour& colour)
{
    return Rgba{colour.GetRed(), colour.GetGreen(), colour.GetBlue(), colour.GetAlpha()};
}

// The context is created from m_surface, which works because the class declares m_surface before
// m_cr; members are initialised in declaration order, not in the order of this list.
TestCanvas::TestCanvas(int width, int height, const VCtrl::SColour& background)
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      m_cr(cairo_create(m_surface)),
      m_width(width),
      m_height(height)
{
    cairo_save(m_cr);
    // SOURCE stores the background with its own alpha instead of blending it. The save and restore
    // around it give the test a context with its default operator and source.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(m_cr, background.GetRedF(), background.GetGreenF(), background.GetBlueF(),
                          background.GetAlphaF());
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

TestCanvas::~TestCanvas()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

Rgba TestCanvas::PixelAt(int x, int y) const
{
    // RawPixel does no bounds check, so a position outside has to be caught before memory is read.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return Rgba();
    cairo_surface_flush(m_surface);
    return Unpremultiplied(RawPixel(m_surface, x, y));
}

// Both ends of the range count as near: with tolerance 2 an expected 100 accepts 98 to 102. The
// colours compared have alpha divided out, so translucent pixels may need a wider tolerance.
testing::AssertionResult PixelNear(const TestCanvas& canvas, int x, int y, const Rgba& expected, int tolerance)
{
    const Rgba actual = canvas.PixelAt(x, y);
    const bool near = std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
                      std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance;
    if (near)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual << ", expected " << expected
                                       << " within " << tolerance;
}

// A position outside the canvas reads as transparent black and so passes against an opaque colour
// at the default tolerance; keep probes inside the canvas.
testing::AssertionResult PixelNotNear(const TestCanvas& canvas, int x, int y, const Rgba& unexpected, int tolerance)
{
    if (PixelNear(canvas, x, y, unexpected, tolerance))
        return testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << canvas.PixelAt(x, y) << ", which it should not be";
    return testing::AssertionSuccess();
}

// Exact, without a tolerance, and stops at the first mismatch, going row by row. A translucent
// colour must be given as PixelAt returns it, after rounding.
testing::AssertionResult AllPixels(const TestCanvas& canvas, const Rgba& expected)
{
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (canvas.PixelAt(x, y) != expected)
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << canvas.PixelAt(x, y)
                                                   << ", expected " << expected << " everywhere";
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult MatchesReference(cairo_surface_t* surface, const std::string& referencePath,
                                          ImageTolerance tolerance)
{
    cairo_surface_flush(surface);
    const fs::path reference = SourceDir() / referencePath;
    // Failure images carry only the file's stem, without its folder, so tests sharing a working
    // folder need distinct reference names.
    const std::string name = reference.stem().string();
    if (UpdatingReferences()) {
        fs::create_directories(reference.parent_path());
        cairo_surface_write_to_png(surface, reference.c_str());
        return testing::AssertionFailure() << "reference rewritten: " << reference.string()
                                           << "; look at it, then run again without ZP_UPDATE_GOLDEN";
    }
    // Worked out before any comparison, so the folder appears even when the images match.
    const fs::path actualPath = FailureFolder() / (name + "-actual.png");
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    // Cairo reports a failed load through the status of the returned surface, not through null,
    // and that surface still has to be destroyed. A missing file and an unreadable one both end
    // here.
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(expected);
        cairo_surface_write_to_png(surface, actualPath.c_str());
        return testing::AssertionFailure() << "no reference image " << reference.string() << "; the actual image is "
                                           << actualPath.string() << " (ZP_UPDATE_GOLDEN=1 makes it the reference)";
    }
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (cairo_image_surface_get_width(expected) != width || cairo_image_surface_get_height(expected) != height) {
        cairo_surface_write_to_png(surface, actualPath.c_str());
        // The text is put together first because it still reads the size of the expected surface,
        // which is destroyed before the return.
        std::ostringstream message;
        message << "size " << width << " x " << height << " differs from the reference's "
                << cairo_image_surface_get_width(expected) << " x " << cairo_image_surface_get_height(expected)
                << "; actual: " << actualPath.string();
        cairo_surface_destroy(expected);
        return testing::AssertionFailure() << message.str();
    }
    long differing = 0;
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int difference = LargestChannelDifference(RawPixel(surface, x, y), RawPixel(expected, x, y));
            // Tracks differences within the tolerance too, so the failure text gives the true
            // maximum.
            largest = std::max(largest, difference);
            if (difference > tolerance.channel)
                ++differing;
        }
    }
    // Rounds down: a fraction of 0.01 on 64 × 32 pixels is 20.48 and allows 20. The default
    // fraction of 0 allows none.
    const long allowed = static_cast<long>(tolerance.differingFraction * width * height);
    if (differing <= allowed) {
        cairo_surface_destroy(expected);
        return testing::AssertionSuccess();
    }
    const fs::path diffPath = FailureFolder() / (name + "-diff.png");
    cairo_surface_write_to_png(surface, actualPath.c_str());
    cairo_surface_t* diff = MakeDiffImage(surface, expected, tolerance.channel);
    cairo_surface_write_to_png(diff, diffPath.c_str());
    cairo_surface_destroy(diff);
    cairo_surface_destroy(expected);
    return testing::AssertionFailure() << differing << " pixels differ from " << reference.string() << " by more than "
                                       << tolerance.channel << " (largest " << largest << ", allowed " << allowed
                                       << " pixels); actual: " << actualPath.string()
                                       << ", diff: " << diffPath.string();
}

} // namespace ZpTest
