// Offscreen drawing: the bitmaps Begin makes, the images End produces, and that an offscreen
// image drawn back onto a context gives the pixels of drawing directly, at scales 1 and 2 and
// for a part of a scene moved to the bitmap's corner.

#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/cairo/OffscreenGraphicsContext.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

using namespace VCtrl;
using VFoundation::VObjectRef;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

const SColour kRed(255, 0, 0, 255);
const SColour kBlue(0, 0, 255, 255);
const SColour kGreen(0, 160, 0, 255);
// The same red as kRed, in the type that the pixel helpers compare.
const Rgba kRedPixel{255, 0, 0, 255};
const Rgba kClearPixel{0, 0, 0, 0};
// Translucent paint gathered in a transparent bitmap first is rounded to 8 bits at other steps
// than paint put straight onto white; the many faint copies of a soft shadow add that up to a
// few levels.
constexpr int kRounding = 6;

// A pixel of the image, not premultiplied.
Rgba ImagePixel(const VImage& image, int x, int y)
{
    // Like the canvas pixels it is compared with, the result is not premultiplied. The position
    // must lie inside the image; nothing checks it.
    cairo_surface_t* surface = image.GetPlatformImage();
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    const int a = static_cast<int>(pixel >> 24);
    // Adding a / 2 makes the division round to nearest: 64 at alpha 128 gives (64 * 255 + 64) /
    // 128 = 128. Alpha 0 is answered first, because it has no colour to recover and would divide
    // by zero.
    auto channel = [a](uint32_t value) { return a == 0 ? 0 : static_cast<int>((value * 255 + a / 2) / a); };
    return Rgba{channel((pixel >> 16) & 0xFF), channel((pixel >> 8) & 0xFF), channel(pixel & 0xFF), a};
}

// The distance between rows in memory, including padding, which can be more than width × 4.
int RowBytes(const VImage& image) { return cairo_image_surface_get_stride(image.GetPlatformImage()); }

// A scene of antialiased shapes, a gradient, shadowed text and a translucent fill, in a 120 × 60
// area of drawing units.
void DrawScene(GraphicsContext& gc)
{
    // Made on the first call and kept for later ones, so the test fonts must be installed before
    // any scene is drawn. SetUpTestSuite sees to that.
    static const VObjectRef<VFont> font = VFont::MakeFont("Tahoma", 13);
    // The fractional coordinates put edges between pixels, so that partly covered pixels take part
    // in the comparison.
    gc.FillRoundedRect(TRect<float>(4.5f, 4.5f, 50, 30), kBlue, 6.0f);
    gc.FillEllipse(TRect<float>(40.3f, 12.7f, 36, 36), kGreen);
    gc.FillLinearGradient(TRect<float>(80, 4, 36, 24), TPoint<float>(80, 0), TPoint<float>(116, 0), kRed, kBlue);
    gc.StrokeRect(TRect<int>(2, 2, 116, 56), SColour(0, 0, 0, 255), GraphicsContext::kDashDotted, 1.0f);
    // This fill lies over the right end of the ellipse and the lower end of the gradient as well
    // as over empty ground, so blending is tested on both.
    gc.FillRect(TRect<float>(60, 30, 50, 20), SColour(255, 200, 0, 128));
    ShadowAttributes attributes;
    attributes.drawShadow = true;
    ShadowMap shadow;
    // The offsets and the colour of the shadow are derived here, so this has to come before the
    // map is handed to the context.
    shadow.UpdateFromStyle(attributes);
    gc.SetShadow(shadow);
    gc.DrawText(TRect<int>(8, 36, 100, 20), "Offscreen", SColour(20, 20, 20, 255), font, 0, 1);
    // The shadow is state of the context and would otherwise apply to whatever is drawn next.
    gc.ClearShadow();
}

// Every pixel of the two canvases within the tolerance, in the area.
testing::AssertionResult SamePixels(const TestCanvas& a, const TestCanvas& b, const TRect<int>& area, int tolerance)
{
    // The area is half open, from x up to but not including x + w, and must lie within both
    // canvases.
    int differing = 0;
    std::string first;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (ZpTest::PixelNear(b, x, y, a.PixelAt(x, y), tolerance))
                continue;
            // Only the first difference is put into words, while the rest are merely counted, so a
            // failure stays readable when a whole area is off.
            if (differing++ == 0) {
                std::ostringstream text;
                text << "(" << x << ", " << y << ") " << a.PixelAt(x, y) << " against " << b.PixelAt(x, y);
                first = text.str();
            }
        }
    }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ, the first " << first;
}

class OffscreenTest : public testing::Test {
protected:
    // Runs once before the first test of the suite, and so before the static font in DrawScene is
    // made.
    static void SetUpTestSuite() { ZpTest::UseTestFonts(); }
};

} // namespace

TEST_F(OffscreenTest, BeginMakesAZeroedBitmapOfThePixelSizeWithRowsOfSixteenBytes)
{
    // The expected rows have 4 bytes per pixel, rounded up to a multiple of 16. At scale 1.5, 10
    // units become 15 pixels, that is 60 bytes and a row of 64; 20 pixels take exactly 80 and need
    // no padding.
    const struct {
        unsigned width;
        unsigned height;
        float scale;
        bool begins;
        int pixelWidth;
        int pixelHeight;
        int rowBytes;
    } cases[] = {
        {0, 10, 1.0f, false, 0, 0, 0},    {10, 0, 1.0f, false, 0, 0, 0},
        {10, 10, 0.0f, false, 0, 0, 0},   // no pixels at scale 0
        {40000, 1, 1.0f, false, 0, 0, 0}, // beyond the largest bitmap side
        {10, 10, 1.5f, true, 15, 15, 64}, // 60 bytes rounded up
        {3, 1, 1.0f, true, 3, 1, 16},     // 12 bytes rounded up
        {4, 2, 1.0f, true, 4, 2, 16},     // exactly 16
        {10, 5, 2.0f, true, 20, 10, 80},
    };
    for (const auto& c : cases) {
        OffscreenGraphicsContext offscreen;
        const std::string what =
            std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.scale);
        ASSERT_EQ(offscreen.Begin(c.width, c.height, 7, 9, c.scale), c.begins) << what;
        if (!c.begins) {
            // A refused Begin hands out no context, so callers have to look at its result before
            // drawing.
            EXPECT_EQ(offscreen.GetContext(), nullptr) << what;
            continue;
        }
        GraphicsContextCairo* gc = offscreen.GetContext();
        ASSERT_NE(gc, nullptr);
        EXPECT_TRUE(gc->IsDrawing());
        // The size is in pixels but the origin stays as passed: at scale 1.5 the rectangle is (7,
        // 9, 15, 15), without scaling 7 and 9. The local rectangle has the same size and starts at
        // zero.
        EXPECT_EQ(gc->GetDirtyRect(), TRect<int>(7, 9, c.pixelWidth, c.pixelHeight)) << what;
        EXPECT_EQ(gc->GetLocalDirtyRect(), TRect<int>(0, 0, c.pixelWidth, c.pixelHeight)) << what;
        EXPECT_FLOAT_EQ(gc->GetScale(), c.scale);

        ASSERT_TRUE(offscreen.End());
        // The context is gone after End, so a pointer taken from GetContext must not be used past
        // this call.
        EXPECT_EQ(offscreen.GetContext(), nullptr);
        const VObjectRef<VImage> image = offscreen.GetImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), c.pixelWidth) << what;
        EXPECT_EQ(image->GetHeight(), c.pixelHeight) << what;
        EXPECT_EQ(RowBytes(*image), c.rowBytes) << what;
        // The name an image carries until SetPath gives it another.
        EXPECT_EQ(image->GetPath(), "OFFSCREEN");
        // Nothing was drawn, so each pixel must be the zero the bitmap started with.
        for (int y = 0; y < c.pixelHeight; ++y) {
            for (int x = 0; x < c.pixelWidth; ++x)
                ASSERT_EQ(ImagePixel(*image, x, y), kClearPixel) << what << " at " << x << ", " << y;
        }
    }
}

TEST_F(OffscreenTest, EndWithoutADrawingKeepsTheResult)
{
    OffscreenGraphicsContext offscreen;
    // Ending when nothing is open counts as success, but there is no image before a first drawing.
    EXPECT_TRUE(offscreen.End());
    EXPECT_FALSE(offscreen.GetImage());

    ASSERT_TRUE(offscreen.Begin(2, 2, 0, 0, 1.0f));
    ASSERT_TRUE(offscreen.End());
    const VObjectRef<VImage> first = offscreen.GetImage();
    // A second End neither fails nor makes a new image: the pointer below is still the first one.
    EXPECT_TRUE(offscreen.End());
    EXPECT_EQ(offscreen.GetImage().Get(), first.Get());

    // A failed Begin leaves the last result too.
    EXPECT_FALSE(offscreen.Begin(0, 2, 0, 0, 1.0f));
    EXPECT_EQ(offscreen.GetImage().Get(), first.Get());
}

TEST_F(OffscreenTest, WhatIsDrawnIsInTheImageAtThePixelScale)
{
    OffscreenGraphicsContext offscreen;
    ASSERT_TRUE(offscreen.Begin(20, 10, 0, 0, 2.0f));
    // The rectangle is in drawing units. Scale 2 turns (2, 1, 5, 3) into pixels 4 to 13 across and
    // 2 to 7 down, which is the area tested below. Its edges fall on whole pixels, so there is no
    // antialiasing and the comparison can be exact.
    offscreen.GetContext()->FillRect(TRect<int>(2, 1, 5, 3), kRed);
    ASSERT_TRUE(offscreen.End());
    const VObjectRef<VImage> image = offscreen.GetImage();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), 40);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 4 && x < 14 && y >= 2 && y < 8;
            ASSERT_EQ(ImagePixel(*image, x, y), inside ? kRedPixel : kClearPixel) << x << ", " << y;
        }
    }
}

TEST_F(OffscreenTest, ABeginDuringAnOpenDrawingEndsItFirst)
{
    OffscreenGraphicsContext offscreen;
    ASSERT_TRUE(offscreen.Begin(5, 5, 0, 0, 1.0f));
    offscreen.GetContext()->FillRect(TRect<int>(0, 0, 5, 5), kRed);
    // Begin does not discard the open 5 × 5 drawing but finishes it first, so its image is
    // available while the 7 × 7 one is still open.
    ASSERT_TRUE(offscreen.Begin(7, 7, 0, 0, 1.0f));
    const VObjectRef<VImage> first = offscreen.GetImage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 5);
    EXPECT_EQ(ImagePixel(*first, 2, 2), kRedPixel);
    ASSERT_TRUE(offscreen.End());
    EXPECT_EQ(offscreen.GetImage()->GetWidth(), 7);
    // The second bitmap starts clear: the red of the first must not show through.
    EXPECT_EQ(ImagePixel(*offscreen.GetImage(), 2, 2), kClearPixel);
}

TEST_F(OffscreenTest, TheImageOutlivesItsOffscreenContext)
{
    // Declared outside the block so that the reference is still held when the offscreen context is
    // destroyed.
    VObjectRef<VImage> image;
    {
        OffscreenGraphicsContext offscreen;
        ASSERT_TRUE(offscreen.Begin(4, 4, 0, 0, 1.0f));
        offscreen.GetContext()->FillRect(TRect<int>(1, 1, 2, 2), kRed);
        ASSERT_TRUE(offscreen.End());
        image = offscreen.GetImage();
        ASSERT_TRUE(offscreen.Begin(3, 3, 0, 0, 1.0f)); // left open: the destructor ends it
    }
    // Neither the later Begin nor the destruction of the context may have changed or released
    // these pixels.
    EXPECT_EQ(ImagePixel(*image, 1, 1), kRedPixel);
    EXPECT_EQ(ImagePixel(*image, 0, 0), kClearPixel);
    image->SetPath("layer-key");
    EXPECT_EQ(image->GetPath(), "layer-key");
}

TEST_F(OffscreenTest, AnOffscreenImageDrawnBackGivesThePixelsOfDrawingDirectly)
{
    // Scale 1 compares pixel for pixel. Scale 2 also shows that the bitmap was made at full pixel
    // density and not enlarged when drawn back.
    for (float scale : {1.0f, 2.0f}) {
        const int width = static_cast<int>(120 * scale);
        const int height = static_cast<int>(60 * scale);
        TestCanvas direct(width, height);
        {
            GraphicsContextCairo gc;
            // The canvas size is given in pixels and the scale apart from it, so that the scene
            // can keep its 120 × 60 units at both scales.
            gc.BeginDraw(direct.GetCairo(), TSize<int>(width, height), scale);
            DrawScene(gc);
            gc.EndDraw();
        }

        OffscreenGraphicsContext offscreen;
        ASSERT_TRUE(offscreen.Begin(120, 60, 0, 0, scale));
        DrawScene(*offscreen.GetContext());
        ASSERT_TRUE(offscreen.End());
        TestCanvas throughImage(width, height);
        {
            GraphicsContextCairo gc;
            gc.BeginDraw(throughImage.GetCairo(), TSize<int>(width, height), scale);
            const VObjectRef<VImage> image = offscreen.GetImage();
            // The target is given in units and the source in pixels. At scale 2 the 240 × 120
            // pixels of the image fill 120 × 60 units, again 240 × 120 pixels, so no resampling
            // should blur the result.
            gc.DrawImage(image.Get(), TPoint<int>(0, 0), TSize<int>(120, 60), TPoint<int>(0, 0),
                         TSize<int>(image->GetWidth(), image->GetHeight()));
            gc.EndDraw();
        }
        EXPECT_TRUE(SamePixels(direct, throughImage, TRect<int>(0, 0, width, height), kRounding)) << "scale " << scale;

        // A part of the scene moved to the bitmap's corner and drawn back at its place.
        const TRect<int> part(30, 20, 50, 30);
        ASSERT_TRUE(offscreen.Begin(part.w, part.h, 0, 0, scale));
        // The negative origin moves the scene's point (30, 20) to the bitmap's corner. What falls
        // outside the 50 × 30 units is cut off by the bitmap.
        offscreen.GetContext()->SetOrigin(-part.x, -part.y);
        DrawScene(*offscreen.GetContext());
        ASSERT_TRUE(offscreen.End());
        TestCanvas partCanvas(width, height);
        {
            GraphicsContextCairo gc;
            gc.BeginDraw(partCanvas.GetCairo(), TSize<int>(width, height), scale);
            const VObjectRef<VImage> image = offscreen.GetImage();
            gc.DrawImage(image.Get(), TPoint<int>(part.x, part.y), TSize<int>(part.w, part.h), TPoint<int>(0, 0),
                         TSize<int>(image->GetWidth(), image->GetHeight()));
            gc.EndDraw();
        }
        // The same part in pixels, for the comparison: at scale 2 it is (60, 40, 100, 60). Beyond
        // it the two canvases differ by design, as the second holds only this part.
        const TRect<int> pixels(static_cast<int>(part.x * scale), static_cast<int>(part.y * scale),
                                static_cast<int>(part.w * scale), static_cast<int>(part.h * scale));
        EXPECT_TRUE(SamePixels(direct, partCanvas, pixels, kRounding)) << "part at scale " << scale;
        // The pixel just left of the part must still be plain white, with tolerance 0: the image
        // may not spill over its place.
        EXPECT_TRUE(ZpTest::PixelNear(partCanvas, pixels.x - 1, pixels.y + 5, Rgba{255, 255, 255, 255}, 0));
    }
}
