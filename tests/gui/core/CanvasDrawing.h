#pragma once

// Draws a control tree onto a test canvas through the Cairo context, as a window root would draw
// it whole, and probes the result in framework units.

#include <cmath>

#include "gui/core/Ctrl.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/support/gui/VisualTest.h"

namespace CtrlTest {

// The whole of top (its own coordinates) onto canvas at the scale.
inline void DrawOnCanvas(VCtrl::Ctrl& top, ZpTest::TestCanvas& canvas, int scale = 1)
{
    VCtrl::GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), VCtrl::TSize<int>(canvas.Width(), canvas.Height()), static_cast<float>(scale));
    const VCtrl::TRect<int> whole(0, 0, canvas.Width() / scale, canvas.Height() / scale);
    gc.SetDirtyRect(whole);
    gc.SetLocalDirtyRect(whole);
    top.Draw(gc);
    gc.EndDraw();
}

// The pixel at the centre of the unit pixel (x, y).
inline testing::AssertionResult UnitPixelNear(const ZpTest::TestCanvas& canvas, float x, float y,
                                              const VCtrl::SColour& expected, int tolerance = 3, int scale = 1)
{
    auto device = [scale](float unit) { return static_cast<int>(std::floor((unit + 0.5f) * scale)); };
    return ZpTest::PixelNear(canvas, device(x), device(y), ZpTest::ToRgba(expected), tolerance);
}

// How many pixels of the rectangle are darker than mid grey.
inline int DarkPixelsIn(const ZpTest::TestCanvas& canvas, const VCtrl::TRect<int>& rect)
{
    int count = 0;
    for (int y = rect.y; y < rect.Bottom(); ++y) {
        for (int x = rect.x; x < rect.Right(); ++x) {
            const ZpTest::Rgba pixel = canvas.PixelAt(x, y);
            if (pixel.r + pixel.g + pixel.b < 3 * 128)
                ++count;
        }
    }
    return count;
}

} // namespace CtrlTest
