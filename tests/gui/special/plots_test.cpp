// The plots: curves cut into pieces of 256 points, their colours, margins and ranges, the cursor
// line, the poly-plot's flat and gradient fills and its scrolling tiles, through a recording
// context; and one scene made from a skin by class name, drawn, compared and probed.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/values/VFloatVector.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/special/plots/CtrlPlot.h"
#include "gui/special/plots/CtrlPlotStyle.h"
#include "gui/special/plots/CtrlPolyPlot.h"
#include "tests/gui/special/SpecialTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using ControlsTest::ColourText;
using ControlsTest::MeasuringContext;
using VFoundation::VFloatVector;
using ZpTest::PixelNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;
using ZpTest::ToRgba;

namespace {

// Registered while statics are initialised, so the framework is up before any test runs.
// GoogleTest owns the object and deletes it.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new SpecialTest::Framework);

// Copies the values into a counted vector sized up front, so the caller's std::vector may go away
// or change afterwards.
VObjectRef<VFloatVector> Vector(const std::vector<float>& values)
{
    VObjectRef<VFloatVector> vector(new VFloatVector(static_cast<uint32_t>(values.size())));
    for (size_t i = 0; i < values.size(); ++i)
        vector->GetData()[i] = values[i];
    return vector;
}

// x = 0 .. n - 1 over the range, one curve y = x / (n - 1).
void FeedRamp(CtrlPlot& plot, int n)
{
    std::vector<float> xs(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        xs[static_cast<size_t>(k)] = static_cast<float>(k);
    plot.SetXValues(Vector(xs));
    VObjectRef<CtrlPlot::Curves> curves(new CtrlPlot::Curves());
    // Starting from a copy of xs, each value is divided by n - 1, so 11 points give 0, 0.1 and so
    // on up to 1. The max keeps a single point from dividing by zero.
    std::vector<float> ys(xs);
    for (float& y : ys)
        y /= static_cast<float>(std::max(1, n - 1));
    curves->Append(Vector(ys));
    plot.SetCurves(curves);
    // For one point this gives 0..1, so the range is not empty and the point count alone decides
    // what is drawn. The y range is left as the plot has it.
    plot.SetXRange(0.0f, static_cast<float>(std::max(1, n - 1)));
}

// The points of a recorded polyline.
std::vector<TPoint<float>> PointsOf(const ZpTest::RecordedCall& call)
{
    std::vector<TPoint<float>> points;
    // A recorded polyline holds its point count first and then x, y pairs, so point i is at 1 + 2i
    // and 2 + 2i. The colour follows at 1 + 2 x count and the line width is the last value. Other
    // tests rely on the same layout.
    const auto count = static_cast<size_t>(call.values.at(0));
    for (size_t i = 0; i < count; ++i)
        points.emplace_back(call.values.at(1 + 2 * i), call.values.at(2 + 2 * i));
    return points;
}

// The base lies at y = 70 and the tip at y = 10 half way along: left 10 and width 60 give (10,
// 70), (40, 10) and (70, 70). The path is left open, so only the fill closes it.
CtrlPolyPlot::PolyLine Triangle(float left, float width, const SColour& top, const SColour& bottom)
{
    CtrlPolyPlot::PolyLine line;
    line.points = {{left, 70.0f}, {left + width / 2, 10.0f}, {left + width, 70.0f}};
    line.lineColour = VColour::DarkGrey();
    line.fillTopColour = top;
    line.fillBottomColour = bottom;
    line.filled = true;
    return line;
}

} // namespace

TEST(Plot, CurvesAreDrawnInPiecesOf256SharingTheirEnds)
{
    struct Row {
        int points;
        std::vector<size_t> pieces;
    };
    // Each piece starts with the last point of the one before, or the curve would show gaps. With
    // 257 points the pieces cover 0..255 and 255..256; with 600 they cover 0..255, 255..510 and
    // 510..599, the last being 90 points. One point makes no line.
    const Row rows[] = {{1, {}}, {2, {2}}, {256, {256}}, {257, {256, 2}}, {600, {256, 256, 90}}};
    for (const Row& row : rows) {
        VObjectRef<CtrlPlot> plot(new CtrlPlot());
        // The default margin of 2 px on each side leaves a curve area of 600 x 100.
        plot->SetBounds(0, 0, 604, 104);
        FeedRamp(*plot, row.points);
        MeasuringContext gc;
        SpecialTest::Record(*plot, gc);
        const auto lines = gc.CallsNamed("DrawPolyline");
        ASSERT_EQ(lines.size(), row.pieces.size()) << row.points;
        size_t start = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto points = PointsOf(lines[i]);
            EXPECT_EQ(points.size(), row.pieces[i]) << row.points;
            // Point k lies at x = k x 600 / (n - 1) + 2.
            const float x = static_cast<float>(start) * 600.0f / static_cast<float>(row.points - 1) + 2.0f;
            EXPECT_NEAR(points.front().x, x, 1e-3f) << row.points << " piece " << i;
            // Moves on by one less than the piece's size because its last point is drawn again.
            // After the first 256 points start is 255, and for 600 points the next piece begins at
            // x = 255 x 600 / 599 + 2, about 257.4.
            start += points.size() - 1;
        }
    }
}

TEST(Plot, ColourWidthAndMarginComeFromTheStyleInForce)
{
    struct Row {
        const char* what;
        VObjectRef<CtrlStyle> style;
        std::string colour;
        float width;
        float inset;
    };
    // A created style with nothing set is not the class's default style: the curve falls back to
    // blue and the margin to 0, where the default style gives red and 2.
    VObjectRef<CtrlPlotStyle> bare = CtrlPlotStyle::Create();
    const Row rows[] = {
        {"the class's default style", nullptr, ColourText(VColour::Red()), 1.0f, 2.0f},
        {"a skin style setting neither", bare, ColourText(VColour::Blue()), 1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlPlot> plot(new CtrlPlot(row.style));
        plot->SetBounds(0, 0, 100, 50);
        FeedRamp(*plot, 11);
        MeasuringContext gc;
        SpecialTest::Record(*plot, gc);
        const auto lines = gc.CallsNamed("DrawPolyline");
        ASSERT_EQ(lines.size(), 1u) << row.what;
        const auto points = PointsOf(lines[0]);
        // With 11 points the colour starts at value 1 + 22 = 23, right after the coordinates.
        EXPECT_EQ(ColourText(lines[0], 1 + 2 * points.size()), row.colour) << row.what;
        EXPECT_FLOAT_EQ(lines[0].values.back(), row.width) << row.what;
        // x = xMin at the left edge of the curve area, y = yMin at its bottom edge.
        EXPECT_FLOAT_EQ(points.front().x, row.inset) << row.what;
        EXPECT_FLOAT_EQ(points.front().y, 50.0f - row.inset) << row.what;
        EXPECT_FLOAT_EQ(points.back().x, 100.0f - row.inset) << row.what;
        EXPECT_FLOAT_EQ(points.back().y, row.inset) << row.what;
    }
}

TEST(Plot, OwnCurveColoursAnEmptyRangeAndTheCursor)
{
    VObjectRef<CtrlPlotStyle> style = CtrlPlotStyle::Create();
    // The cursor line is an option of the style, and the plot here has a style of its own in which
    // to turn it on.
    style->SetBool(CtrlPlotStyle::kOptShowXCursorPos, true);
    VObjectRef<CtrlPlot> plot(new CtrlPlot(style));
    plot->SetBounds(0, 0, 100, 50);
    FeedRamp(*plot, 11);
    // A colour list set on the plot takes precedence over the style. Without it this style would
    // draw the curve blue, as the test above shows.
    VObjectRef<CtrlPlot::CurveColours> colours(new CtrlPlot::CurveColours());
    colours->Append(VObjectRef<VColour>(new VColour(0x00FF00)));
    plot->SetCurveColours(colours);
    plot->SetCursorX(2.5);
    MeasuringContext gc;
    SpecialTest::Record(*plot, gc);
    const auto lines = gc.CallsNamed("DrawPolyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(ColourText(lines[0], 1 + 2 * 11), "0,255,0,255");
    // The cursor at 2.5 of 0..10 over 100 px, ignoring the inset, in Blue.
    const auto cursor = gc.CallsNamed("DrawLine");
    // 2.5 of 10 over 100 px is 25, and the expected 25.5 adds half a pixel, which centres a
    // one-pixel line on column 25.
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_FLOAT_EQ(cursor[0].values.at(0), 25.5f);
    EXPECT_EQ(ColourText(cursor[0], 4), ColourText(VColour::Blue()));

    // The first pair is an ordinary range and the curve is drawn. The second, 3..3, has no length,
    // so a position in it cannot be worked out and the plot must draw nothing.
    for (const auto& range : {std::pair<float, float>{0.0f, 1.0f}, std::pair<float, float>{3.0f, 3.0f}}) {
        VObjectRef<CtrlPlot> flat(new CtrlPlot());
        flat->SetBounds(0, 0, 100, 50);
        FeedRamp(*flat, 11);
        // In the empty case x gets the range 3..3 as well as y; otherwise x keeps 0..10, so the
        // curve is in view.
        flat->SetXRange(range.first, range.first == range.second ? range.second : 10.0f);
        flat->SetYRange(range.first, range.second);
        MeasuringContext flatGc;
        SpecialTest::Record(*flat, flatGc);
        EXPECT_EQ(flatGc.CallsNamed("DrawPolyline").size(), range.first == range.second ? 0u : 1u)
            << "y range " << range.first << ".." << range.second;
    }
}

TEST(PolyPlot, EqualFillColoursFillFlatOtherwiseAGradientOverTheWholeHeight)
{
    VObjectRef<CtrlPolyPlot> plot(new CtrlPolyPlot());
    plot->SetBounds(0, 0, 200, 80);
    // Equal top and bottom colours select the flat fill, and the next triangle's two different
    // colours select the gradient. Each call is therefore expected once.
    plot->AddPolyLine(Triangle(10, 60, VColour::Green(), VColour::Green()));
    plot->AddPolyLine(Triangle(110, 60, VColour::Orange(), VColour::Purple()));
    CtrlPolyPlot::PolyLine hidden = Triangle(0, 10, VColour::Red(), VColour::Red());
    hidden.hidden = true;
    plot->AddPolyLine(hidden);
    // A default polyline has no points, which must lead to neither a fill nor a stroke.
    plot->AddPolyLine(CtrlPolyPlot::PolyLine());
    MeasuringContext gc;
    SpecialTest::Record(*plot, gc);
    const auto flat = gc.CallsNamed("FillPolygon");
    const auto gradient = gc.CallsNamed("FillLinearGradientPolygon");
    ASSERT_EQ(flat.size(), 1u);
    ASSERT_EQ(gradient.size(), 1u);
    // The colour follows the count and three points, 1 + 2 x 3 = 7 values. In the gradient call
    // the same place holds the four coordinates of its two ends.
    EXPECT_EQ(ColourText(flat[0], 7), ColourText(VColour::Green()));
    // From (w / 2, 0) to (w / 2, h), whatever the triangle's own extent (10 .. 70).
    const std::vector<float> ends(gradient[0].values.begin() + 7, gradient[0].values.begin() + 11);
    EXPECT_EQ(ends, (std::vector<float>{100.0f, 0.0f, 100.0f, 80.0f}));
    // Filled lines are stroked as well, so both visible triangles count here.
    EXPECT_EQ(gc.CallsNamed("DrawPolyline").size(), 2u) << "the hidden and the empty one are skipped";
}

TEST(PolyPlot, ScrollingKeepsARowOfTilesAndRendersOneForNewData)
{
    VObjectRef<CtrlPolyPlot> plot(new CtrlPolyPlot());
    // The width is not a multiple of the 10 px tile step, so the last tile, at x = 90, reaches
    // over the right edge at 95.
    plot->SetBounds(0, 0, 95, 80);
    CtrlPolyPlot::PolyLine wave;
    // The wave runs to x = 119, past the plot's right edge, so the tiles that reach over the edge
    // still have curve to show.
    for (int k = 0; k < 120; ++k)
        wave.points.emplace_back(static_cast<float>(k), 40.0f + 30.0f * std::sin(static_cast<float>(k) / 8.0f));
    wave.lineColour = VColour::Blue();
    plot->AddPolyLine(wave);
    plot->SetScrolling(true);

    MeasuringContext gc;
    SpecialTest::Record(*plot, gc);
    // This is a copy, because drawing with new data changes the plot's own row and the checks
    // below compare against the old one.
    const CtrlPolyPlot::Tiles first = plot->GetTiles();
    ASSERT_EQ(first.size(), 10u) << "x = 0, 10, ... 90";
    for (const auto& tile : first) {
        // Tiles are 12 px wide but stand 10 px apart, so neighbours overlap by 2 px.
        EXPECT_EQ(tile->GetWidth(), 12);
        EXPECT_EQ(tile->GetHeight(), 80);
    }
    const auto images = gc.CallsNamed("DrawImage");
    ASSERT_EQ(images.size(), 10u);
    EXPECT_FLOAT_EQ(images[3].values.at(4), 30.0f) << "tiles placed every 10 px";

    // A tile is rendered once and used again: with no new data, drawing must keep the very same
    // objects, not equal ones.
    SpecialTest::Record(*plot, gc);
    EXPECT_EQ(plot->GetTiles(), first) << "no new data: the same tiles";
    // The notice only sets a flag. The next draw acts on it by dropping the first tile, adding one
    // at the end and clearing the flag, so the row keeps its length of ten.
    plot->NotifyNewData();
    plot->SetScrollOffset(3);
    // Without this the first DrawImage found below would still be the one from the first drawing.
    gc.Clear();
    SpecialTest::Record(*plot, gc);
    const CtrlPolyPlot::Tiles& next = plot->GetTiles();
    ASSERT_EQ(next.size(), 10u);
    EXPECT_EQ(next.front(), first[1]) << "the oldest tile went";
    EXPECT_NE(next.back(), first.back()) << "a new tile at the right";
    EXPECT_FALSE(plot->HasNewData());
    // A scroll offset of 3 shifts the row to the left, so the first tile starts at x = -3.
    EXPECT_FLOAT_EQ(gc.CallsNamed("DrawImage").front().values.at(4), -3.0f);
}

namespace {

// A slow wave with a wobble of its own too fast for any pixel column: n points from x = 0 to
// width (pixel coordinates), and the band under it down to the bottom edge when closed.
CtrlPolyPlot::PolyLine Wobble(int n, float width, float height, bool closed)
{
    CtrlPolyPlot::PolyLine line;
    // Room for the curve and the two corners that close a band.
    line.points.reserve(static_cast<size_t>(n) + 2);
    for (int k = 0; k < n; ++k) {
        // The wobble swings through a full turn in fewer than three points. Scaled by 0.2 it adds
        // at most 0.1 of the height to the slow wave's 0.3, so y stays between 0.1 and 0.9 of the
        // height.
        const float wobble = 0.5f * std::sin(2.3f * static_cast<float>(k));
        // Spreads the points evenly so that the last lies exactly at width; n must be at least 2,
        // or this divides by zero.
        const float x = width * static_cast<float>(k) / static_cast<float>(n - 1);
        line.points.emplace_back(x, height * (0.5f + 0.3f * std::sin(x / 17.0f) + 0.2f * wobble));
    }
    if (closed) {
        // The order matters: from the curve's right end down to the bottom right corner, then to
        // the bottom left, from where the fill closes up to the first point. Swapped corners would
        // make the outline cross itself.
        line.points.emplace_back(width, height);
        line.points.emplace_back(0.0f, height);
    }
    line.lineColour = VColour::Blue();
    // Both fill colours are the same, so the plot takes the flat FillPolygon path, whose calls the
    // tests below count.
    line.fillTopColour = VColour::Green();
    line.fillBottomColour = VColour::Green();
    line.filled = closed;
    return line;
}

// The total of points the recorded polylines hand on, and of the filled polygons.
size_t PointsHandedOn(const MeasuringContext& gc, const std::string& name)
{
    // Counts on the first value being the number of points, for filled polygons as for polylines.
    size_t total = 0;
    for (const auto& call : gc.CallsNamed(name))
        total += static_cast<size_t>(call.values.at(0));
    return total;
}

} // namespace

TEST(Plot, AMillionPointsCostNoMoreThanSixAPixelColumn)
{
    // The bound does not grow with the points; bench_meters draws ten million.
    const int n = 1000000;
    VObjectRef<CtrlPlot> plot(new CtrlPlot());
    plot->SetBounds(0, 0, 600, 100);
    // Width and height of 1 turn the helper's pixel coordinates into data values from 0 to 1. That
    // suits the plot's own ranges, which this test leaves unset.
    const CtrlPolyPlot::PolyLine wobble = Wobble(n, 1.0f, 1.0f, false);
    std::vector<float> xs(static_cast<size_t>(n));
    std::vector<float> ys(static_cast<size_t>(n));
    for (size_t k = 0; k < xs.size(); ++k) {
        xs[k] = wobble.points[k].x;
        ys[k] = wobble.points[k].y;
    }
    plot->SetXValues(Vector(xs));
    VObjectRef<CtrlPlot::Curves> curves(new CtrlPlot::Curves());
    curves->Append(Vector(ys));
    plot->SetCurves(curves);
    MeasuringContext gc;
    SpecialTest::Record(*plot, gc);
    const auto pieces = gc.CallsNamed("DrawPolyline");
    // Guards the front and back calls below. The bound after it uses 597 columns, one more than
    // the area's 596 so that both edges count: 6 x 597 = 3582 points, plus one for each piece, out
    // of a million.
    ASSERT_FALSE(pieces.empty());
    for (const auto& piece : pieces)
        EXPECT_LE(piece.values.at(0), 256.0f);
    // Six a column over the 596 columns of the curve area, and the points the pieces share.
    EXPECT_LE(PointsHandedOn(gc, "DrawPolyline"), 6u * 597u + pieces.size());
    const auto first = PointsOf(pieces.front());
    // Thinning must keep both ends, or the curve would stop short of the 2 px margins at x = 2 and
    // 598.
    EXPECT_FLOAT_EQ(first.front().x, 2.0f) << "the first point where it is";
    EXPECT_FLOAT_EQ(PointsOf(pieces.back()).back().x, 598.0f) << "and the last";
}

TEST(PolyPlot, ThinnedLinesShowWhatAllTheirPointsShow)
{
    // 100 points a pixel column, stroked alone and filled down to the bottom: drawn by the plot
    // and, every point of them, straight through the context over the plot's empty background.
    for (const bool filled : {false, true}) {
        const CtrlPolyPlot::PolyLine line = Wobble(20000, 200.0f, 80.0f, filled);
        VObjectRef<CtrlPolyPlot> plot(new CtrlPolyPlot());
        plot->SetBounds(0, 0, 200, 80);
        TestCanvas whole(200, 80);
        // The plot is still empty here, so this puts down only its background. It has to happen
        // before the line is added, or the reference would already contain the thinned drawing.
        CtrlTest::DrawOnCanvas(*plot, whole);
        {
            GraphicsContextCairo gc;
            gc.BeginDraw(whole.GetCairo(), TSize<int>(200, 80), 1.0f);
            // Fill first and stroke second, so that the outline lies on top of the fill; the other
            // order would cover half of its width.
            if (filled)
                gc.FillPolygon(line.points, line.fillTopColour);
            gc.DrawPolyline(line.points, line.lineColour, GraphicsContext::kDashSolid, line.lineWidth);
            gc.EndDraw();
        }
        // From here on the plot holds the same line, and the second canvas gets its thinned
        // version.
        plot->AddPolyLine(line);
        TestCanvas thinned(200, 80);
        CtrlTest::DrawOnCanvas(*plot, thinned);
        MeasuringContext calls;
        SpecialTest::Record(*plot, calls);
        // 6 x 201 + 2 = 1208 points at most, in place of 20000. The 2 leaves room for the corners
        // of the closed band.
        EXPECT_LE(PointsHandedOn(calls, "DrawPolyline"), 6u * 201u + 2u) << "filled " << filled;
        // Only a few pixels at the antialiased edges differ, by a fraction of their shade.
        EXPECT_TRUE(SpecialTest::SamePicture(thinned, whole, ZpTest::ImageTolerance{24, 0.01})) << "filled " << filled;
    }
}

TEST(PolyPlot, AMillionFilledPointsFillWithAFewAPixelColumn)
{
    VObjectRef<CtrlPolyPlot> plot(new CtrlPolyPlot());
    plot->SetBounds(0, 0, 300, 100);
    plot->AddPolyLine(Wobble(1000000, 300.0f, 100.0f, true));
    MeasuringContext calls;
    SpecialTest::Record(*plot, calls);
    // At most 6 x 301 + 2 = 1808 points may reach the fill, out of a million and the two corners.
    EXPECT_LE(PointsHandedOn(calls, "FillPolygon"), 6u * 301u + 2u);
    TestCanvas canvas(300, 100);
    CtrlTest::DrawOnCanvas(*plot, canvas);
    // The curve never goes below y = 90 in this plot, 0.9 of its height, so row 97 is inside the
    // band whatever points were dropped. Losing the bottom corners would leave it unfilled.
    EXPECT_TRUE(PixelNear(canvas, 150, 97, ToRgba(VColour::Green()))) << "filled down to the bottom";
}

TEST(PolyPlot, TileWidthsAndOffsetsAtTheEndsOfInt)
{
    // These values break plain int arithmetic: either huge width plus the 2 px overlap passes
    // INT_MAX, and INT_MIN has no positive counterpart when an offset is negated.
    for (const auto& [tileWidth, offset] : {std::pair{INT_MAX, 0}, std::pair{10, INT_MIN}, std::pair{INT_MAX, INT_MIN},
                                            std::pair{INT_MAX - 1, INT_MAX}}) {
        VObjectRef<CtrlPolyPlot> plot(new CtrlPolyPlot());
        plot->SetBounds(0, 0, 95, 80);
        plot->AddPolyLine(Wobble(120, 120.0f, 80.0f, false));
        plot->SetScrolling(true);
        plot->SetTileWidth(tileWidth);
        plot->SetScrollOffset(offset);
        // The first frame starts from an empty row and the second has new data waiting, so both
        // ways of making tiles meet the extreme values.
        for (int frame = 0; frame < 2; ++frame) {
            MeasuringContext gc;
            SpecialTest::Record(*plot, gc);
            plot->NotifyNewData();
        }
        // A 10 px tile still gives the full row of ten, even at offset INT_MIN, while the huge
        // widths give no tiles at all.
        EXPECT_EQ(plot->GetTiles().size(), tileWidth == 10 ? 10u : 0u) << tileWidth << " " << offset;
    }
}

TEST(PlotsScene, FromASkinDrawnAndProbed)
{
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 430, 190)));
    const auto skin = ZpTest::SourceDir() / "tests/gui/special/fixtures/plots.skin";
    ASSERT_TRUE(root->LoadSkinFile(VString(skin.c_str()), Ctrl::kRestore, Ctrl::kRestore, Ctrl::kRestore,
                                   Ctrl::kCreateAsChildren));
    auto* plain = SpecialTest::FindNamed<CtrlPlot>(*root, "plain");
    auto* cursor = SpecialTest::FindNamed<CtrlPlot>(*root, "cursor");
    auto* filled = SpecialTest::FindNamed<CtrlPolyPlot>(*root, "filled");
    auto* scrolling = SpecialTest::FindNamed<CtrlPolyPlot>(*root, "scrolling");
    // All four lookups are checked before any pointer is used, so a missing or renamed control in
    // the skin ends the test here.
    ASSERT_TRUE(plain && cursor && filled && scrolling);

    // A sine over one period on both curve plots; a flat line at y = 0.25 on the plain one.
    std::vector<float> xs(101);
    // 101 points put x at 0, 0.01 and so on up to 1, and the sine stays between 0.1 and 0.9.
    std::vector<float> sine(101);
    for (size_t k = 0; k < xs.size(); ++k) {
        xs[k] = static_cast<float>(k) / 100.0f;
        sine[k] = 0.5f + 0.4f * std::sin(2.0f * std::numbers::pi_v<float> * xs[k]);
    }
    for (CtrlPlot* plot : {plain, cursor}) {
        plot->SetXValues(Vector(xs));
        VObjectRef<CtrlPlot::Curves> curves(new CtrlPlot::Curves());
        curves->Append(Vector(sine));
        // Only the plain plot gets the flat second curve, whose known height makes the pixel probe
        // below possible.
        if (plot == plain)
            curves->Append(Vector(std::vector<float>(101, 0.25f)));
        plot->SetCurves(curves);
    }
    cursor->SetCursorX(0.75);
    filled->AddPolyLine(Triangle(10, 80, VColour::Green(), VColour::Green()));
    filled->AddPolyLine(Triangle(110, 80, VColour::Orange(), VColour::Purple()));
    CtrlPolyPlot::PolyLine wave;
    for (int k = 0; k < 100; ++k)
        wave.points.emplace_back(static_cast<float>(k), 40.0f + 25.0f * std::sin(static_cast<float>(k) / 6.0f));
    wave.lineColour = VColour::Blue();
    wave.lineWidth = 2.0f;
    scrolling->AddPolyLine(wave);
    // This plot has no probe of its own; the reference picture at the end is what checks its
    // tiles.
    scrolling->SetScrolling(true);

    TestCanvas canvas(430, 190);
    const TRect<int> whole(0, 0, 430, 190);
    // The whole scene is drawn through the root in one pass, so the probes below add each plot's
    // place in the root to a position inside the plot.
    root->BeginDraw(canvas.GetCairo(), root->GetSize(), whole);
    root->Draw(*root->GetGraphicsContext());
    root->EndDraw();

    // The flat curve at y = 0.25 of the default style: y = 76 - 0.25 x 76 + 2 = 59, red.
    // A one-pixel line on a pixel edge covers two rows by half: red over the light fill.
    for (int y : {58, 59}) {
        // Half way across the plot the sine is at 0.5, which is y = 76 - 38 + 2 = 40, well clear
        // of the flat line's rows 58 and 59.
        const Rgba line = canvas.PixelAt(10 + 100, 10 + y);
        // The line is blended half and half with the background, so the test asks for a clear lead
        // of red over green, not for an exact colour.
        EXPECT_GT(line.r - line.g, 80) << line;
    }
    // The cursor line at 0.75 of 200 px, in Blue, over the whole height.
    EXPECT_TRUE(PixelNear(canvas, 220 + 150, 10 + 5, ToRgba(VColour::Blue()), 6));
    // The flat fill in the middle of the first triangle; the gradient's top near orange.
    EXPECT_TRUE(PixelNear(canvas, 10 + 50, 100 + 55, ToRgba(VColour::Green())));
    // Both probes are in the column of the second triangle's tip, 110 + 80 / 2 = 150, and between
    // its tip at y = 10 and its base at 70. Orange has more green in it than purple, so the green
    // value must fall on the way down.
    const Rgba upper = canvas.PixelAt(10 + 150, 100 + 25);
    const Rgba lower = canvas.PixelAt(10 + 150, 100 + 65);
    EXPECT_GT(upper.g, lower.g + 40) << upper << " over " << lower << ": orange fading into purple";

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/special/golden/plots-scene.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}
