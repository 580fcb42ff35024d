#pragma once

// Drawing tests without a display: a Cairo ARGB32 canvas to draw into, pixel probes, and
// comparison with reference PNGs kept beside the tests (under their layer's golden/ folder).
//
// A failing comparison writes the actual image and a diff image into "visual-failures/" in the
// test's working folder (the build folder of the test) and names them in the failure. Running
// with ZP_UPDATE_GOLDEN=1 rewrites the references instead, and the comparison still fails, so a
// rewrite never passes by itself: look at the new image, then run again without the switch.

#include "gui/graphics/SColour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ZpTest {

// One pixel, not premultiplied.
struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;

    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& pixel);
Rgba ToRgba(const VCtrl::SColour& colour);

// A width × height ARGB32 image surface in pixels, filled with the background, and a Cairo
// context on it.
class TestCanvas {
public:
    TestCanvas(int width, int height, const VCtrl::SColour& background = VCtrl::SColour(255, 255, 255, 255));
    TestCanvas(const TestCanvas&) = delete;
    TestCanvas& operator=(const TestCanvas&) = delete;
    ~TestCanvas();

    cairo_t* GetCairo() const { return m_cr; }
    cairo_surface_t* GetSurface() const { return m_surface; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The pixel at (x, y); transparent black outside the canvas.
    Rgba PixelAt(int x, int y) const;

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    int m_width;
    int m_height;
};

// The pixel lies within the tolerance of the colour in each channel.
testing::AssertionResult PixelNear(const TestCanvas& canvas, int x, int y, const Rgba& expected, int tolerance = 2);
// The pixel differs from the colour by more than the tolerance in some channel.
testing::AssertionResult PixelNotNear(const TestCanvas& canvas, int x, int y, const Rgba& unexpected,
                                      int tolerance = 2);
// Every pixel of the canvas is the colour.
testing::AssertionResult AllPixels(const TestCanvas& canvas, const Rgba& expected);

struct ImageTolerance {
    int channel = 4;                // largest difference in one channel that still counts as equal
    double differingFraction = 0.0; // share of pixels allowed to differ by more
};

// Compares the surface with the reference PNG at referencePath (relative to the source tree).
testing::AssertionResult MatchesReference(cairo_surface_t* surface, const std::string& referencePath,
                                          ImageTolerance tolerance = ImageTolerance());

} // namespace ZpTest
