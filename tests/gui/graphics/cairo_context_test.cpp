// The drawing interface on Cairo, drawn into image surfaces: a reference scene of every kind of
// primitive at scales 1 and 2 (compared with its reference image and probed at positions computed
// from the geometry), and pixel probes of the rules and fault cases.

#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/images/VImage.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/gui/VisualTest.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

using namespace VCtrl;
using ZpTest::PixelNear;
using ZpTest::PixelNotNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

constexpr float kPi = 3.14159265f;

// A shape at the bounds (a shadow, a rounding or an arc of millions of turns) draws at once when
// nothing is wrong; its own limit makes a draw that would run for minutes fail at once.
constexpr std::chrono::seconds kDrawAtTheBoundsLimit(10);

const SColour kBlack(0, 0, 0, 255);
const SColour kRed(255, 0, 0, 255);
const SColour kGreen(0, 160, 0, 255);
const SColour kBlue(0, 0, 255, 255);
const SColour kYellow(255, 255, 0, 255);
const Rgba kWhitePixel{255, 255, 255, 255};

// A picture of width × height pixels in four coloured quarters: red, green / blue, yellow.
cairo_surface_t* QuarteredPicture(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const SColour quarters[4] = {kRed, kGreen, kBlue, kYellow};
    for (int i = 0; i < 4; ++i) {
        cairo_set_source_rgb(cr, quarters[i].GetRedF(), quarters[i].GetGreenF(), quarters[i].GetBlueF());
        cairo_rectangle(cr, (i % 2) * width / 2.0, (i / 2) * height / 2.0, width / 2.0, height / 2.0);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return surface;
}

cairo_surface_t* SolidPicture(int width, int height, const SColour& colour)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, colour.GetRedF(), colour.GetGreenF(), colour.GetBlueF());
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

// A shadow with chosen copies (the scatter of a real map would hide how many there are).
class PlacedShadow : public ShadowMap {
public:
    PlacedShadow(std::vector<TPoint<float>> offsets, int style)
    {
        m_offsets = std::move(offsets);
        m_style = style;
        m_opacity = 1.0f;
        m_size = 0.0f;
        Finish();
    }
};

ShadowAttributes SingleCopyShadow()
{
    ShadowAttributes attributes;
    attributes.drawShadow = true;
    attributes.angle = 135;
    attributes.distance = 4;
    attributes.size = 0;
    attributes.blur = 0;
    attributes.style = 1;
    return attributes;
}

// The scene: every primitive once, laid out on a 240 × 200 grid of drawing units.
void DrawPrimitivesScene(GraphicsContextCairo& gc, VImage& quartered)
{
    // Row 1: strokes and rounded rectangles.
    gc.StrokeRect(TRect<int>(10, 10, 30, 30), kBlack, GraphicsContext::kDashSolid, 1.0f);
    gc.StrokeRect(TRect<int>(50, 10, 30, 30), kRed, GraphicsContext::kDashDashed, 1.0f);
    gc.StrokeRect(TRect<int>(90, 10, 30, 30), kBlue, GraphicsContext::kDashDotted, 1.0f);
    gc.StrokeRect(TRect<int>(130, 10, 30, 30), kGreen, 3, 1.0f);                      // keeps the dotted dash
    gc.StrokeRoundedRect(TRect<float>(170.5f, 10.5f, 29, 29), kBlack, 0, 1.0f, 1.0f); // radius 1: a rectangle
    gc.FillRoundedRect(TRect<float>(210, 10, 20, 20), kBlack, 0.5f);                  // radius 0.5: rounded

    // Row 2: partial corners, ellipse, arcs both ways, polygon.
    {
        AutoGraphicsContextPath corners(&gc);
        corners.GetPath().lock()->AddRoundedRectCorners(TRect<float>(10, 50, 40, 40), true, false, false, true, 10);
        gc.FillPath(corners.GetPath(), kBlue);
    }
    gc.FillEllipse(TRect<int>(60, 50, 40, 30), kGreen);
    gc.StrokeEllipse(TRect<int>(60, 50, 40, 30), kBlack, 0, 1.0f);
    gc.StrokeArc(TRect<float>(110, 50, 40, 40), true, kRed, 0, 0, 90, 3.0f);
    gc.StrokeArc(TRect<float>(160, 50, 40, 40), false, kBlue, 0, 30, 90, 3.0f); // ends at 300°
    gc.FillPolygon(PointList{{205, 90}, {220, 50}, {235, 90}}, kBlack);

    // Row 3: gradients, a rotated path, a quarter of an image scaled by 2.
    gc.FillLinearGradient(TRect<float>(10, 100, 60, 40), TPoint<float>(10, 0), TPoint<float>(70, 0), kRed, kBlue);
    gc.FillRadialGradient(TRect<float>(80, 100, 60, 40), TPoint<float>(110, 120), TPoint<float>(0, 0), kRed, kBlue,
                          15.0f);
    {
        AutoGraphicsContextPath bar(&gc);
        bar.GetPath().lock()->AddRect(TRect<float>(150, 105, 30, 10));
        GraphicsTransform turn;
        turn.AddRotation(TPoint<float>(165, 110), kPi / 2);
        AutoGraphicsContextPath turned(&gc, bar, turn);
        gc.FillPath(turned.GetPath(), kGreen);
    }
    gc.DrawImage(&quartered, TPoint<int>(190, 100), TSize<int>(20, 20), TPoint<int>(0, 0), TSize<int>(10, 10));

    // Row 4: a layer at 0.5, a clip, a single-copy shadow.
    {
        GraphicsLayerContext layer(&gc, 0.5f);
        gc.FillRect(TRect<int>(10, 160, 40, 30), kBlack);
        gc.FillRect(TRect<int>(30, 170, 40, 20), kBlack); // overlapping: still 0.5 in the layer
    }
    {
        ClipRectContext clip(&gc, TRect<int>(80, 160, 30, 30));
        gc.FillRect(TRect<int>(70, 150, 60, 50), kRed);
    }
    ShadowMap shadow;
    shadow.UpdateFromStyle(SingleCopyShadow());
    gc.SetShadow(shadow);
    gc.FillRect(TRect<int>(130, 160, 30, 20), kBlue);
    gc.ClearShadow();
}

// Probes in drawing units: the device pixel at the centre of the unit pixel, or at its top-left
// corner (for a pixel that the geometry only partly covers).
struct Probe {
    const TestCanvas& canvas;
    int scale;

    testing::AssertionResult Is(float x, float y, const Rgba& expected, int tolerance = 3) const
    {
        return PixelNear(canvas, Device(x), Device(y), expected, tolerance);
    }
    testing::AssertionResult IsNot(float x, float y, const Rgba& unexpected, int tolerance = 3) const
    {
        return PixelNotNear(canvas, Device(x), Device(y), unexpected, tolerance);
    }
    testing::AssertionResult CornerIsNot(int x, int y, const Rgba& unexpected) const
    {
        return PixelNotNear(canvas, x * scale, y * scale, unexpected, 3);
    }
    int Device(float unit) const { return static_cast<int>(std::floor((unit + 0.5f) * scale)); }
};

Rgba Colour(const SColour& colour) { return ZpTest::ToRgba(colour); }

// A point on the circle of a StrokeArc rectangle at the angle.
TPoint<float> OnCircle(float cx, float cy, float radius, float degrees)
{
    return TPoint<float>(cx + radius * std::cos(degrees * kPi / 180), cy + radius * std::sin(degrees * kPi / 180));
}

class PrimitivesScene : public testing::TestWithParam<int> {};

} // namespace

TEST_P(PrimitivesScene, MatchesItsReferenceAndTheGeometry)
{
    const int scale = GetParam();
    TestCanvas canvas(240 * scale, 200 * scale);
    VImage quartered;
    quartered.SetImage(QuarteredPicture(20, 20));
    GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(240 * scale, 200 * scale), static_cast<float>(scale));
    ASSERT_TRUE(gc.IsDrawing());
    DrawPrimitivesScene(gc, quartered);
    gc.EndDraw();

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(),
                                         "tests/gui/graphics/golden/primitives-scale" + std::to_string(scale) + ".png",
                                         ZpTest::ImageTolerance{6, 0.0}));

    const Probe at{canvas, scale};
    // Outline pixels: a stroked integer rectangle covers its edge pixels and nothing inside.
    EXPECT_TRUE(at.Is(10, 10, Colour(kBlack)));
    EXPECT_TRUE(at.Is(39, 25, Colour(kBlack)));
    EXPECT_TRUE(at.Is(11, 11, kWhitePixel));
    EXPECT_TRUE(at.Is(40, 25, kWhitePixel));
    // Dashed: 4 on, 2 off from the corner; dotted: 2 on, 2 off; kind 3 keeps the dots.
    EXPECT_TRUE(at.Is(52, 10, Colour(kRed)));
    EXPECT_TRUE(at.Is(55, 10, kWhitePixel));
    EXPECT_TRUE(at.Is(91, 10, Colour(kBlue)));
    EXPECT_TRUE(at.Is(93, 10, kWhitePixel));
    EXPECT_TRUE(at.Is(131, 10, Colour(kGreen)));
    EXPECT_TRUE(at.Is(133, 10, kWhitePixel));
    // Radius 1 strokes the square corner; radius 0.5 fills a rounded one.
    EXPECT_TRUE(at.Is(170, 10, Colour(kBlack)));
    EXPECT_TRUE(at.CornerIsNot(210, 10, Colour(kBlack)));
    EXPECT_TRUE(at.Is(211, 11, Colour(kBlack)));
    // Partial corners: top-left and bottom-right rounded, the other two square.
    EXPECT_TRUE(at.Is(11, 51, kWhitePixel));
    EXPECT_TRUE(at.Is(48, 51, Colour(kBlue)));
    EXPECT_TRUE(at.Is(48, 88, kWhitePixel));
    EXPECT_TRUE(at.Is(11, 88, Colour(kBlue)));
    // Ellipse.
    EXPECT_TRUE(at.Is(80, 65, Colour(kGreen)));
    EXPECT_TRUE(at.Is(62, 52, kWhitePixel));
    // Forward arc from 0° over 90°: through 45°, not through -45°.
    TPoint<float> p = OnCircle(130, 70, 20, 45);
    EXPECT_TRUE(at.Is(p.x, p.y, Colour(kRed), 60));
    p = OnCircle(130, 70, 20, -45);
    EXPECT_TRUE(at.Is(p.x, p.y, kWhitePixel));
    // Backward arc from 30° by 90° ends at 300°: through 0° and -50°, not past -60° nor at 90°.
    p = OnCircle(180, 70, 20, 0);
    EXPECT_TRUE(at.Is(p.x - 1, p.y, Colour(kBlue), 60));
    p = OnCircle(180, 70, 20, -50);
    EXPECT_TRUE(at.Is(p.x, p.y, Colour(kBlue), 60));
    p = OnCircle(180, 70, 20, -72);
    EXPECT_TRUE(at.Is(p.x, p.y, kWhitePixel));
    p = OnCircle(180, 70, 20, 90);
    EXPECT_TRUE(at.Is(p.x, p.y, kWhitePixel));
    // Polygon.
    EXPECT_TRUE(at.Is(220, 80, Colour(kBlack)));
    EXPECT_TRUE(at.Is(207, 55, kWhitePixel));
    // Linear gradient: red at its start, blue at its end.
    EXPECT_TRUE(at.Is(10, 120, Colour(kRed), 12));
    EXPECT_TRUE(at.Is(69, 120, Colour(kBlue), 12));
    // Radial gradient: red at the focus, blue at and past the circle.
    EXPECT_TRUE(at.Is(110, 120, Colour(kRed), 20));
    EXPECT_TRUE(at.Is(137, 103, Colour(kBlue)));
    // The bar turned by a quarter about its centre stands upright.
    EXPECT_TRUE(at.Is(165, 97, Colour(kGreen)));
    EXPECT_TRUE(at.Is(152, 110, kWhitePixel));
    // The top-left quarter of the image fills the destination, scaled by 2.
    EXPECT_TRUE(at.Is(191, 101, Colour(kRed)));
    EXPECT_TRUE(at.Is(208, 118, Colour(kRed)));
    EXPECT_TRUE(at.Is(211, 110, kWhitePixel));
    // The layer: half black where one or both rectangles are.
    EXPECT_TRUE(at.Is(15, 165, Rgba{128, 128, 128, 255}, 2));
    EXPECT_TRUE(at.Is(35, 175, Rgba{128, 128, 128, 255}, 2));
    // Clip edges.
    EXPECT_TRUE(at.Is(80, 160, Colour(kRed)));
    EXPECT_TRUE(at.Is(109, 189, Colour(kRed)));
    EXPECT_TRUE(at.Is(79, 160, kWhitePixel));
    EXPECT_TRUE(at.Is(110, 189, kWhitePixel));
    // The single shadow copy at half opacity, down and to the right.
    EXPECT_TRUE(at.Is(160, 180, Rgba{128, 128, 128, 255}, 3));
    EXPECT_TRUE(at.Is(145, 170, Colour(kBlue)));
}

INSTANTIATE_TEST_SUITE_P(Scales, PrimitivesScene, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

// --- Probes of the rules ---

class CairoContextTest : public testing::Test {
protected:
    void Begin(float scale = 1.0f)
    {
        m_gc.BeginDraw(m_canvas.GetCairo(), TSize<int>(m_canvas.Width(), m_canvas.Height()), scale);
        ASSERT_TRUE(m_gc.IsDrawing());
    }

    TestCanvas m_canvas{60, 60};
    GraphicsContextCairo m_gc;
};

TEST_F(CairoContextTest, AClipOfWidthZeroClipsNothing)
{
    Begin();
    EXPECT_TRUE(m_gc.ClipRect(TRect<float>(10, 10, 0, 5)));
    m_gc.FillRect(TRect<int>(0, 0, 60, 60), kRed);
    m_gc.EndDraw();
    EXPECT_TRUE(ZpTest::AllPixels(m_canvas, Colour(kRed)));
}

TEST_F(CairoContextTest, AtAScaleThatIsNotWholeAClipGrowsByOneUnit)
{
    Begin(1.5f);
    m_gc.ClipRect(TRect<int>(10, 10, 20, 20)); // becomes (9, 9, 22, 22): device 13.5 to 46.5
    m_gc.FillRect(TRect<int>(0, 0, 40, 40), kRed);
    m_gc.EndDraw();
    EXPECT_TRUE(PixelNear(m_canvas, 14, 14, Colour(kRed)));
    EXPECT_TRUE(PixelNear(m_canvas, 45, 45, Colour(kRed)));
    EXPECT_TRUE(PixelNear(m_canvas, 12, 12, kWhitePixel));
    EXPECT_TRUE(PixelNear(m_canvas, 47, 47, kWhitePixel));
}

TEST_F(CairoContextTest, AtAWholeScaleAClipStaysAsItIs)
{
    Begin(2.0f);
    m_gc.SetOrigin(1, 1);
    m_gc.ClipRect(TRect<int>(9, 9, 10, 10)); // (10, 10, 10, 10) with the origin: device 20 to 40
    m_gc.FillRect(TRect<int>(-1, -1, 30, 30), kRed);
    m_gc.EndDraw();
    EXPECT_TRUE(PixelNear(m_canvas, 20, 20, Colour(kRed)));
    EXPECT_TRUE(PixelNear(m_canvas, 39, 39, Colour(kRed)));
    EXPECT_TRUE(PixelNear(m_canvas, 19, 19, kWhitePixel));
    EXPECT_TRUE(PixelNear(m_canvas, 40, 40, kWhitePixel));
}

TEST_F(CairoContextTest, AFullyTransparentColourDrawsNothingNotEvenItsShadowExceptAPathStroke)
{
    Begin();
    m_gc.SetShadow(PlacedShadow({{5, 5}}, 1));
    const SColour clear(255, 0, 0, 0);
    m_gc.FillRect(TRect<int>(5, 5, 20, 20), clear);
    m_gc.StrokeRect(TRect<int>(5, 5, 20, 20), clear, 0, 3.0f);
    m_gc.FillEllipse(TRect<int>(5, 5, 20, 20), clear);
    m_gc.DrawLine(TPoint<int>(0, 30), TPoint<int>(60, 30), clear, 0, 3.0f);
    m_gc.FillPolygon(PointList{{0, 0}, {30, 0}, {0, 30}}, clear);
    const PathRef path = m_gc.CreatePath();
    path.lock()->AddRect(TRect<float>(30, 30, 20, 20));
    m_gc.FillPath(path, clear);
    EXPECT_TRUE(ZpTest::AllPixels(m_canvas, kWhitePixel));

    // A path stroke has no such test: its shadow shows, the stroke itself does not.
    m_gc.StrokePath(path, clear, 0, 2.0f);
    m_gc.EndDraw();
    EXPECT_TRUE(PixelNear(m_canvas, 55, 45, Rgba{128, 128, 128, 255}, 2)); // the right edge's shadow copy
    EXPECT_TRUE(PixelNear(m_canvas, 30, 40, kWhitePixel));                 // the stroke's own left edge
}

// A shadow and a rounding beyond any screen, up to the largest float: each shape's grown copy and
// its corners stay within the geometry bound, so Cairo outlines it in a few segments and the draw
// ends at once, with the copy grown over the whole canvas and the shape inside it.
TEST_F(CairoContextTest, AShadowAndARoundingOfAnySizeDrawAtOnceCoveringTheCanvas)
{
    const ZpTest::RowDeadline deadline(kDrawAtTheBoundsLimit);
    const Rgba shadowGrey{128, 128, 128, 255};
    for (const float size : {1e15f, FLT_MAX}) {
        SCOPED_TRACE(size);
        TestCanvas canvas(60, 60);
        GraphicsContextCairo gc;
        gc.BeginDraw(canvas.GetCairo(), TSize<int>(60, 60), 1.0f);
        ShadowAttributes attributes = SingleCopyShadow();
        attributes.size = size;
        ShadowMap shadow;
        shadow.UpdateFromStyle(attributes);
        gc.SetShadow(shadow);
        gc.FillRoundedRect(TRect<float>(20, 20, 20, 20), kBlue, size);
        gc.StrokeRoundedRect(TRect<float>(20, 20, 20, 20), kBlue, 0, size, 2.0f);
        gc.StrokeArc(TRect<float>(20, 20, 20, 20), true, kBlue, 0, 0, 90, 2.0f); // its copy's circle grows too
        gc.EndDraw();
        EXPECT_TRUE(PixelNear(canvas, 30, 30, Colour(kBlue)));
        EXPECT_TRUE(PixelNear(canvas, 1, 1, shadowGrey, 2));
        EXPECT_TRUE(PixelNear(canvas, 58, 58, shadowGrey, 2));
    }
}

// A shadow of size -200 scales the copies of a polygon or a path by 0: they shrink to nothing and
// are not drawn, where Cairo, refusing the scale, would stop the whole drawing, the shapes
// themselves and all after them too.
TEST_F(CairoContextTest, AShadowThatScalesItsCopiesToNothingLeavesTheDrawingGoing)
{
    const ZpTest::RowDeadline deadline(kDrawAtTheBoundsLimit);
    Begin();
    ShadowAttributes attributes = SingleCopyShadow();
    attributes.size = -200.0f;
    ShadowMap shadow;
    shadow.UpdateFromStyle(attributes);
    m_gc.SetShadow(shadow);
    m_gc.FillPolygon(PointList{{5, 5}, {25, 5}, {5, 25}}, kBlue);
    const PathRef path = m_gc.CreatePath();
    path.lock()->AddRect(TRect<float>(30, 5, 20, 20));
    m_gc.FillPath(path, kGreen);
    m_gc.ClearShadow();
    m_gc.FillRect(TRect<int>(40, 40, 10, 10), kRed);
    m_gc.EndDraw();
    EXPECT_TRUE(PixelNear(m_canvas, 8, 8, Colour(kBlue)));
    EXPECT_TRUE(PixelNear(m_canvas, 40, 15, Colour(kGreen)));
    EXPECT_TRUE(PixelNear(m_canvas, 45, 45, Colour(kRed)));
}

// An arc sweeping many turns (a meter's sweep of four million degrees) is stroked as one turn,
// dashes and all, as a full turn's sweep is: Cairo would stroke every turn, up to 65536 of them,
// each with the dashes moved on.
TEST_F(CairoContextTest, AnArcOfManyTurnsIsStrokedAsOneTurn)
{
    const ZpTest::RowDeadline deadline(kDrawAtTheBoundsLimit);
    const auto stroke = [](float sweep) {
        auto canvas = std::make_unique<TestCanvas>(60, 60);
        GraphicsContextCairo gc;
        gc.BeginDraw(canvas->GetCairo(), TSize<int>(60, 60), 1.0f);
        gc.StrokeArc(TRect<float>(10, 10, 40, 40), true, kBlue, GraphicsContext::kDashDashed, 30, sweep, 2.0f);
        gc.EndDraw();
        return canvas;
    };
    const std::unique_ptr<TestCanvas> oneTurn = stroke(360);
    for (const float sweep : {4194304.0f, 361.0f * 360.0f}) {
        const std::unique_ptr<TestCanvas> manyTurns = stroke(sweep);
        int differing = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x)
                differing += !PixelNear(*manyTurns, x, y, oneTurn->PixelAt(x, y), 8);
        }
        EXPECT_EQ(differing, 0) << "a sweep of " << sweep << " degrees";
    }
}

TEST_F(CairoContextTest, ASingleCopyShadowCastsOneCopyAndASoftOneACopyPerOffset)
{
    const std::vector<TPoint<float>> offsets = {{0, 30}, {30, 0}, {30, 30}};
    for (int style : {1, 0}) {
        TestCanvas canvas(60, 60);
        GraphicsContextCairo gc;
        gc.BeginDraw(canvas.GetCairo(), TSize<int>(60, 60), 1.0f);
        gc.SetShadow(PlacedShadow(offsets, style));
        gc.FillRect(TRect<int>(5, 5, 20, 20), kBlack);
        gc.EndDraw();
        SCOPED_TRACE(style);
        EXPECT_TRUE(PixelNear(canvas, 15, 15, Colour(kBlack)));
        EXPECT_TRUE(PixelNotNear(canvas, 15, 45, kWhitePixel)); // the first offset: always
        EXPECT_EQ(canvas.PixelAt(45, 15) != kWhitePixel, style == 0);
        EXPECT_EQ(canvas.PixelAt(45, 45) != kWhitePixel, style == 0);
    }
}

TEST_F(CairoContextTest, AReleasedOrDroppedPathDrawsNothing)
{
    Begin();
    const PathRef released = m_gc.CreatePath();
    released.lock()->AddRect(TRect<float>(0, 0, 60, 60));
    m_gc.ReleasePath(released);
    m_gc.FillPath(released, kRed);
    m_gc.StrokePath(released, kRed, 0, 4.0f);
    m_gc.FillLinearGradient(released, TPoint<float>(0, 0), TPoint<float>(60, 0), kRed, kBlue);
    EXPECT_FALSE(m_gc.ClipPath(released));

    PathRef dropped;
    {
        AutoGraphicsContextPath scope(&m_gc);
        dropped = scope.GetPath();
        dropped.lock()->AddRect(TRect<float>(0, 0, 60, 60));
    }
    m_gc.EndDraw();
    Begin();
    m_gc.FillPath(dropped, kRed);
    m_gc.EndDraw();
    EXPECT_TRUE(ZpTest::AllPixels(m_canvas, kWhitePixel));
}

TEST_F(CairoContextTest, AnImageThatReplacesItsPictureLeavesNoContextDrawingTheOldOne)
{
    VImage image;
    image.SetImage(SolidPicture(10, 10, kRed));
    GraphicsContextCairo other;
    TestCanvas otherCanvas(20, 20);
    other.BeginDraw(otherCanvas.GetCairo(), TSize<int>(20, 20), 1.0f);
    other.DrawImage(&image, 0, 0);
    Begin();
    m_gc.DrawImage(&image, 0, 0);
    EXPECT_EQ(m_gc.GetImageLayerCount(), 1u);
    EXPECT_EQ(other.GetImageLayerCount(), 1u);

    image.SetImage(SolidPicture(10, 10, kBlue));
    EXPECT_EQ(m_gc.GetImageLayerCount(), 0u);
    EXPECT_EQ(other.GetImageLayerCount(), 0u);
    m_gc.DrawImage(&image, 20, 0);
    m_gc.EndDraw();
    other.EndDraw();
    EXPECT_TRUE(PixelNear(m_canvas, 5, 5, Colour(kRed)));
    EXPECT_TRUE(PixelNear(m_canvas, 25, 5, Colour(kBlue)));

    // A whole image placed elsewhere draws whole, whatever the source's position says.
    TestCanvas placed(30, 30);
    GraphicsContextCairo gc;
    gc.BeginDraw(placed.GetCairo(), TSize<int>(30, 30), 1.0f);
    VImage quartered;
    quartered.SetImage(QuarteredPicture(10, 10));
    gc.DrawImage(&quartered, TRect<float>(3, 3, 10, 10), TRect<float>(10, 10, 10, 10), 1.0f);
    gc.EndDraw();
    EXPECT_TRUE(PixelNear(placed, 11, 11, Colour(kRed)));
    EXPECT_TRUE(PixelNear(placed, 18, 18, Colour(kYellow)));
    EXPECT_TRUE(PixelNear(placed, 9, 9, kWhitePixel));
}

TEST_F(CairoContextTest, ATransformedImageTurnsAboutAPointInTheCallersOwnCoordinates)
{
    VImage quartered;
    quartered.SetImage(QuarteredPicture(10, 10));
    Begin();
    m_gc.SetOrigin(20, 20);
    GraphicsTransform halfTurn;
    halfTurn.AddRotation(TPoint<float>(5, 5), kPi);
    m_gc.DrawImage(&quartered, TRect<float>(0, 0, 10, 10), halfTurn, 1.0f);
    m_gc.EndDraw();
    // Turned by half a turn in place: the yellow quarter is now top-left.
    EXPECT_TRUE(PixelNear(m_canvas, 21, 21, Colour(kYellow)));
    EXPECT_TRUE(PixelNear(m_canvas, 28, 28, Colour(kRed)));
    EXPECT_TRUE(PixelNear(m_canvas, 15, 15, kWhitePixel));
}

TEST_F(CairoContextTest, FaultCasesDrawNothing)
{
    // Outside a drawing: nothing, and no crash.
    m_gc.FillRect(TRect<int>(0, 0, 60, 60), kRed);
    m_gc.StrokePath(m_gc.CreatePath(), kRed, 0, 1.0f);
    EXPECT_FALSE(m_gc.SaveState());
    EXPECT_FALSE(m_gc.ClipRect(TRect<float>(0, 0, 5, 5)));
    m_gc.BeginDraw(nullptr, TSize<int>(60, 60), 1.0f);
    EXPECT_FALSE(m_gc.IsDrawing());
    m_gc.FillRect(TRect<int>(0, 0, 60, 60), kRed);

    // Empty point lists.
    Begin();
    ShadowMap shadow;
    shadow.UpdateFromStyle(SingleCopyShadow());
    m_gc.SetShadow(shadow);
    m_gc.DrawPolyline(PointList(), kRed, 0, 1.0f);
    m_gc.DrawPolyline(IntPointList(), kRed, 0, 1.0f);
    m_gc.FillPolygon(PointList(), kRed);
    m_gc.FillLinearGradient(PointList(), TPoint<float>(0, 0), TPoint<float>(9, 0), kRed, kBlue);
    m_gc.FillRadialGradient(PointList(), TPoint<float>(0, 0), TPoint<float>(0, 0), kRed, kBlue, 5.0f);
    const float* none = nullptr;
    m_gc.FillPolygon(none, none, 3, kRed);
    // Arcs whose angles are not numbers, or become infinite in radians (Cairo would abort).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [start, sweep] :
         {std::pair{nan, 90.0f}, std::pair{0.0f, nan}, std::pair{-FLT_MAX, FLT_MAX}, std::pair{FLT_MAX, 0.0f}}) {
        m_gc.StrokeArc(TRect<float>(10, 10, 40, 40), true, kRed, 0, start, sweep, 3.0f);
        m_gc.StrokeArc(TRect<float>(10, 10, 40, 40), false, kRed, 0, start, sweep, 3.0f);
    }
    EXPECT_TRUE(ZpTest::AllPixels(m_canvas, kWhitePixel));

    // A single-copy shadow whose map was never built has no copy to draw.
    m_gc.SetShadow(ShadowMap());
    m_gc.FillRect(TRect<int>(10, 10, 10, 10), kBlack);
    m_gc.EndDraw();
    EXPECT_TRUE(PixelNear(m_canvas, 15, 15, Colour(kBlack)));
    EXPECT_TRUE(PixelNear(m_canvas, 25, 25, kWhitePixel));
    EXPECT_TRUE(PixelNear(m_canvas, 5, 5, kWhitePixel));
}

TEST_F(CairoContextTest, ADrawingLeavesTheTargetAsItFoundItEvenWithStatesLeftOpen)
{
    cairo_t* cr = m_canvas.GetCairo();
    cairo_set_line_width(cr, 7);
    Begin(2.0f);
    m_gc.SetOrigin(5, 5);
    m_gc.SaveState(); // never restored
    m_gc.Rotate(TPoint<float>(10, 10), 45);
    m_gc.BeginTransparencyLayer(0.5f); // never ended
    m_gc.StrokeRect(TRect<int>(0, 0, 10, 10), kBlack, 1, 3.0f);
    m_gc.EndDraw();
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    EXPECT_EQ(matrix.xx, 1.0);
    EXPECT_EQ(matrix.x0, 0.0);
    EXPECT_EQ(cairo_get_line_width(cr), 7.0);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);

    // A restore without its save is ignored, so the target never falls into an error state.
    m_gc.SetOrigin(0, 0);
    Begin();
    EXPECT_FALSE(m_gc.RestoreState());
    m_gc.EndTransparencyLayer(1.0f);
    m_gc.FillRect(TRect<int>(0, 0, 5, 5), kRed);
    m_gc.EndDraw();
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    EXPECT_TRUE(PixelNear(m_canvas, 2, 2, Colour(kRed)));
}

TEST_F(CairoContextTest, AGradientMapIsBuiltOnceAndRebuiltOnlyWhenItsStopsChange)
{
    Begin();
    const GradientRef gradient = m_gc.CreateGradientMap();
    gradient.lock()->SetStops({{0.0f, kRed}, {1.0f, kBlue}});
    m_gc.FillLinearGradient(TRect<float>(0, 0, 30, 10), TPoint<float>(0, 0), TPoint<float>(30, 0), gradient);
    cairo_pattern_t* built = gradient.lock()->GetGradient();
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(gradient.lock()->IsDirty());
    m_gc.FillLinearGradient(TRect<float>(0, 20, 30, 10), TPoint<float>(0, 20), TPoint<float>(0, 30), gradient);
    EXPECT_EQ(gradient.lock()->GetGradient(), built); // another axis, the same ramp
    gradient.lock()->SetStops({{0.0f, kRed}, {1.0f, kBlue}});
    m_gc.FillLinearGradient(TRect<float>(0, 40, 30, 10), TPoint<float>(0, 0), TPoint<float>(30, 0), gradient);
    EXPECT_EQ(gradient.lock()->GetGradient(), built);
    gradient.lock()->SetStops({{0.0f, kGreen}, {1.0f, kBlue}});
    m_gc.FillLinearGradient(TRect<float>(0, 40, 30, 10), TPoint<float>(0, 0), TPoint<float>(30, 0), gradient);
    EXPECT_NE(gradient.lock()->GetGradient(), built);
    m_gc.EndDraw();
    EXPECT_TRUE(PixelNear(m_canvas, 15, 20, Colour(kRed), 16));  // the vertical axis: red at its top
    EXPECT_TRUE(PixelNear(m_canvas, 15, 29, Colour(kBlue), 16)); // and blue at its bottom
}

// A path's rounding and a soft shadow's scaled copies at the bounds: a radius beyond half the
// shorter side rounds as half of it, and a copy scaled past the geometry bound is held there, so
// each of the shadow's thousand copies is outlined in a few segments and the draw ends at once,
// with the shape itself drawn.
TEST_F(CairoContextTest, APathRoundedAndShadowedAtTheBoundsDrawsAtOnce)
{
    const ZpTest::RowDeadline deadline(kDrawAtTheBoundsLimit);
    constexpr auto kFar = static_cast<float>(kMaxGeometry);
    ShadowAttributes attributes;
    attributes.drawShadow = true;
    attributes.size = kFar;
    attributes.blur = kFar;
    attributes.distance = kFar;
    attributes.style = 0;
    ShadowMap shadow;
    shadow.UpdateFromStyle(attributes);
    ASSERT_GT(shadow.GetOffsets().size(), 1000u);
    const bool corners[4] = {false, true, true, false}; // the top left square, where the probe is
    for (const float radius : {1000.0f, kFar}) {
        for (const float side : {56.0f, kFar}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << ", side " << side);
            TestCanvas canvas(56, 40);
            GraphicsContextCairo gc;
            gc.BeginDraw(canvas.GetCairo(), TSize<int>(56, 40), 1.0f);
            gc.SetShadow(shadow);
            AutoGraphicsContextPath outline(&gc);
            if (auto path = outline.GetPath().lock())
                path->AddRoundedRectCornerFlags(TRect<float>(0, 0, side, side), corners, radius);
            gc.FillPath(outline.GetPath(), kBlue);
            gc.StrokePath(outline.GetPath(), kBlue, 0, 2.0f);
            gc.EndDraw();
            EXPECT_TRUE(PixelNear(canvas, 10, 10, Colour(kBlue)));
        }
    }
}

// A thin control with a large rounding (a 200 × 10 bar, radius 50): its path rounds by half the
// shorter side, so it fills as a capsule within its rectangle, round at both ends, where a radius
// taken from the longer side would outline arcs far outside the bar.
TEST_F(CairoContextTest, AThinPathWithALargeRadiusFillsAsACapsuleWithinItsRectangle)
{
    TestCanvas canvas(240, 80);
    GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(240, 80), 1.0f);
    const TRect<int> bar(20, 35, 200, 10);
    {
        AutoGraphicsContextPath capsule(&gc);
        capsule.GetPath().lock()->AddRoundedRect(TRect<float>(bar.x, bar.y, bar.w, bar.h), 50.0f);
        gc.FillPath(capsule.GetPath(), kBlue);
    }
    gc.EndDraw();

    int outside = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (!bar.Contains(TPoint<int>(x, y)) && canvas.PixelAt(x, y) != kWhitePixel)
                ++outside;
    EXPECT_EQ(outside, 0) << "pixels drawn outside the bar";
    const int right = bar.x + bar.w - 1, bottom = bar.y + bar.h - 1, middle = bar.y + bar.h / 2;
    for (const auto& [x, y] : {std::pair{bar.x, bar.y}, {right, bar.y}, {bar.x, bottom}, {right, bottom}})
        EXPECT_TRUE(PixelNear(canvas, x, y, kWhitePixel)) << "corner " << x << ", " << y << " is not round";
    for (const int x : {bar.x + 1, right - 1, bar.x + bar.w / 2})
        EXPECT_TRUE(PixelNear(canvas, x, middle, Colour(kBlue))) << "the bar at " << x << " is not filled";
}
