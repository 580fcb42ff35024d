// Cached primitives and soft shadows as values: path outlines and bounds, gradient maps that
// rebuild only on a real change, transforms, and the scatter, colour and reach of shadows.

#include "gui/graphics/drawing/GradientMap.h"
#include "gui/graphics/drawing/GraphicsContextPath.h"
#include "gui/graphics/drawing/GraphicsTransform.h"
#include "gui/graphics/drawing/ShadowMap.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VCtrl;
using Type = GraphicsContextPath::Command::Type;

namespace {

constexpr float kPi = 3.14159265f;

std::vector<Type> TypesOf(const GraphicsContextPath& path)
{
    std::vector<Type> types;
    for (const auto& command : path.GetCommands())
        types.push_back(command.type);
    return types;
}

// The end point of each command that has one.
std::vector<TPoint<float>> EndPointsOf(const GraphicsContextPath& path)
{
    std::vector<TPoint<float>> points;
    for (const auto& command : path.GetCommands()) {
        // A curve holds two control points before its end point, so the end is at index 2; a move
        // or a line has its only point at index 0. Close has none and is left out, which makes
        // this list shorter than the one from TypesOf.
        if (command.type == Type::CurveTo)
            points.push_back(command.points[2]);
        else if (command.type != Type::Close)
            points.push_back(command.points[0]);
    }
    return points;
}

// The tolerance absorbs the float rounding of sines and cosines, where an exact comparison would
// fail.
void ExpectNear(const TPoint<float>& actual, const TPoint<float>& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

ShadowAttributes Attributes(float angle, float distance, float size, float blur, int style = 0, float opacity = 1.0f)
{
    ShadowAttributes attributes;
    // Needed for any visible effect: with it off, the bounds test below gets the plain rectangle
    // back.
    attributes.drawShadow = true;
    attributes.angle = angle;
    attributes.distance = distance;
    attributes.size = size;
    attributes.blur = blur;
    attributes.style = style;
    attributes.opacity = opacity;
    return attributes;
}

} // namespace

// --- Paths ---

TEST(PathTest, NoRadiusOrNoCornerFlagGivesThePlainRectangle)
{
    const TRect<float> rect(10, 20, 30, 40);
    GraphicsContextPath plain;
    plain.AddRect(rect);
    const std::vector<Type> rectangle = {Type::MoveTo, Type::LineTo, Type::LineTo, Type::LineTo, Type::Close};
    ASSERT_EQ(TypesOf(plain), rectangle);
    // Clockwise on screen from the top left. Close leads back to the start, so the first corner is
    // not repeated.
    const std::vector<TPoint<float>> corners = {{10, 20}, {40, 20}, {40, 60}, {10, 60}};
    EXPECT_EQ(EndPointsOf(plain), corners);

    // Radii are compared with zero under a tolerance, on both sides of it: 1e-6 and -1e-7 count as
    // none. Without a flag even a radius of 5 changes nothing.
    const struct {
        const char* what;
        float radius;
        bool flags[4];
    } cases[] = {
        {"radius 0, all flags", 0.0f, {true, true, true, true}},
        {"radius 1e-6", 1e-6f, {true, false, false, false}},
        {"radius -1e-7", -1e-7f, {true, true, true, true}},
        {"no flag", 5.0f, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        // A new path for each case, because adding a shape appends to the commands already there.
        GraphicsContextPath path;
        path.AddRoundedRectCornerFlags(rect, c.flags, c.radius);
        EXPECT_EQ(TypesOf(path), rectangle) << c.what;
        EXPECT_EQ(EndPointsOf(path), corners) << c.what;
    }
    GraphicsContextPath rounded;
    rounded.AddRoundedRect(rect, 0.0f);
    EXPECT_EQ(TypesOf(rounded), rectangle);
}

TEST(PathTest, OnlyTheTopLeftCornerRounded)
{
    GraphicsContextPath path;
    // The flag that is set stands for the top-left corner, the other three stay square. The
    // outline starts below that corner, at (10, 25), and ends there again with a line before the
    // Close.
    path.AddRoundedRectCorners(TRect<float>(10, 20, 30, 40), true, false, false, false, 5.0f);
    const std::vector<Type> types = {Type::MoveTo, Type::CurveTo, Type::LineTo, Type::LineTo,
                                     Type::LineTo, Type::LineTo,  Type::Close};
    ASSERT_EQ(TypesOf(path), types);
    const std::vector<TPoint<float>> points = EndPointsOf(path);
    ExpectNear(points[0], {10, 25}, "starts at (x, y + r)");
    ExpectNear(points[1], {15, 20}, "arcs to (x + r, y)");
    ExpectNear(points[2], {40, 20}, "square top-right");
    ExpectNear(points[3], {40, 60}, "square bottom-right");
    ExpectNear(points[4], {10, 60}, "square bottom-left");
    ExpectNear(points[5], {10, 25}, "back to the start");
    // The arc bulges towards the corner: its middle lies on the circle around (15, 25).
    const auto& curve = path.GetCommands()[1].points;
    // Only labels the failure message. The weights below are those of a cubic curve at this
    // parameter: 1/8, 3/8, 3/8 and 1/8.
    const float t = 0.5f;
    // The 10 here and the 25 in the next line are the point of the MoveTo, since a curve command
    // does not hold its own start.
    const float midX = 0.125f * 10 + 0.375f * curve[0].x + 0.375f * curve[1].x + 0.125f * curve[2].x;
    const float midY = 0.125f * 25 + 0.375f * curve[0].y + 0.375f * curve[1].y + 0.125f * curve[2].y;
    // The end points alone would also fit a straight line or an arc bent inwards; the distance of
    // 5 from the centre rules out both.
    EXPECT_NEAR(std::hypot(midX - 15, midY - 25), 5.0f, 0.01f) << t;
}

TEST(PathTest, BoundsAreExactForArcsAndTransforms)
{
    GraphicsContextPath circle;
    // A full turn around (50, 50) with radius 10 must be bounded by (40, 40, 20, 20). The
    // tolerance leaves room for curves that only approximate a circle.
    circle.AddArc(TPoint<float>(50, 50), true, 10, 0, 2 * kPi);
    const TRect<float> bounds = circle.GetBounds();
    EXPECT_NEAR(bounds.x, 40, 0.01f);
    EXPECT_NEAR(bounds.y, 40, 0.01f);
    EXPECT_NEAR(bounds.w, 20, 0.02f);
    EXPECT_NEAR(bounds.h, 20, 0.02f);

    // A quarter arc increasing from 3π/2 to 0 runs through the top-right quarter.
    GraphicsContextPath quarter;
    // With y pointing down, 3π/2 is the top point (0, -10) and 0 is (10, 0). The end angle is the
    // smaller number, so an increasing arc has to pass through 2π to reach it.
    quarter.AddArc(TPoint<float>(0, 0), true, 10, 1.5f * kPi, 0);
    const TRect<float> q = quarter.GetBounds();
    EXPECT_NEAR(q.x, 0, 1e-3f);
    EXPECT_NEAR(q.y, -10, 1e-3f);
    EXPECT_NEAR(q.w, 10, 1e-3f);
    EXPECT_NEAR(q.h, 10, 1e-3f);
    // Decreasing between the same angles runs the other three quarters.
    GraphicsContextPath rest;
    // This way the arc passes (-10, 0) and (0, 10) before it reaches (10, 0), so it spans the full
    // width of 20 instead of 10.
    rest.AddArc(TPoint<float>(0, 0), false, 10, 1.5f * kPi, 0);
    EXPECT_NEAR(rest.GetBounds().w, 20, 0.02f);

    // A path without commands has default bounds and not some inverted or infinite rectangle.
    GraphicsContextPath empty;
    EXPECT_EQ(empty.GetBounds(), TRect<float>());
}

TEST(TransformTest, OperationsKeepTheirOrderAndApplyOneAfterTheOther)
{
    GraphicsTransform transform;
    // Both calls return the transform, so they can be chained. Traced for (12, 15): half a turn
    // about (10, 10) gives (8, 5), and the mirror in x about the same centre gives (12, 5).
    transform.AddRotation(TPoint<float>(10, 10), kPi).AddScale(TPoint<float>(-1, 1), TPoint<float>(10, 10));
    const auto& operations = transform.GetOperations();
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_EQ(operations[0].GetType(), GraphicsAffineTransform::kRotation);
    EXPECT_EQ(operations[0].GetAngle(), kPi);
    EXPECT_EQ(operations[0].GetCentre(), TPoint<float>(10, 10));
    EXPECT_EQ(operations[1].GetType(), GraphicsAffineTransform::kScaling);
    EXPECT_EQ(operations[1].GetScale(), TPoint<float>(-1, 1));

    // A rotation by π about (10, 10) then a mirror about it: the vertical mirror.
    ExpectNear(transform.GetMatrix().Apply(TPoint<float>(12, 15)), {12, 5}, "rotate then mirror");
    // Order matters for a rotation by a quarter turn.
    GraphicsTransform turnThenStretch;
    // In the opposite order (1, 0) would first be stretched to (2, 0) and then turned to (0, 2),
    // so the expected points below hold only for turning first.
    turnThenStretch.AddRotation(TPoint<float>(0, 0), kPi / 2).AddScale(TPoint<float>(2, 1), TPoint<float>(0, 0));
    ExpectNear(turnThenStretch.GetMatrix().Apply(TPoint<float>(1, 0)), {0, 1}, "(1, 0) turns to (0, 1), then stays");
    ExpectNear(turnThenStretch.GetMatrix().Apply(TPoint<float>(0, 1)), {-2, 0}, "(0, 1) turns to (-1, 0), then x2");
}

// --- Gradient maps ---

TEST(GradientMapTest, UnchangedStopsKeepTheBuiltGradient)
{
    GradientMap map;
    // A new map has no gradient yet and therefore starts dirty.
    EXPECT_TRUE(map.IsDirty());
    const std::vector<GradientStop> stops = {{0.0f, SColour(255, 0, 0, 255)}, {1.0f, SColour(0, 0, 255, 255)}};
    // Setting stops does not clear the flag; only handing over a built gradient does.
    map.SetStops(stops);
    EXPECT_TRUE(map.IsDirty());
    map.SetGradient(cairo_pattern_create_linear(0, 0, 1, 0));
    EXPECT_FALSE(map.IsDirty());

    // Equal stops must not mark the map dirty, or a style that is applied again with the same
    // values would rebuild its gradient each time.
    map.SetStops(stops);
    EXPECT_FALSE(map.IsDirty());

    std::vector<GradientStop> fainter = stops;
    // A change of a single level in one alpha is already a real change.
    fainter[1].colour.SetAlpha(254);
    map.SetStops(fainter);
    EXPECT_TRUE(map.IsDirty());
    map.SetGradient(cairo_pattern_create_linear(0, 0, 1, 0));

    std::vector<GradientStop> notANumber = fainter;
    // The stops are compared by value, and NaN differs even from itself. Such a map therefore asks
    // for a rebuild whenever its stops are set, rather than keeping a stale gradient.
    notANumber[0].position = std::nanf("");
    map.SetStops(notANumber);
    map.SetGradient(cairo_pattern_create_linear(0, 0, 1, 0));
    map.SetStops(notANumber); // a position that is not a number never equals
    EXPECT_TRUE(map.IsDirty());

    // A clean flag without a built gradient still reports dirty.
    GradientMap unbuilt;
    // The flag is not the only condition: IsDirty also looks whether there is a gradient to use.
    unbuilt.SetDirty(false);
    EXPECT_TRUE(unbuilt.IsDirty());
}

// --- Shadows ---

TEST(ShadowTest, EqualAttributesScatterAlike)
{
    ShadowMap first;
    ShadowMap second;
    // True means that the shadow was rebuilt. Two separate maps are used, so the equality below
    // shows that the scatter follows from the attributes and not from state shared between them.
    EXPECT_TRUE(first.UpdateFromStyle(Attributes(135, 3, 3, 0.25f)));
    EXPECT_TRUE(second.UpdateFromStyle(Attributes(135, 3, 3, 0.25f)));
    ASSERT_FALSE(first.GetOffsets().empty());
    EXPECT_EQ(first.GetOffsets(), second.GetOffsets());
    // Sorted by x, then y, without repeats.
    const auto& offsets = first.GetOffsets();
    // A strict order between neighbours proves both properties at once: equal neighbours would
    // fail it, and in a sorted list duplicates could only be neighbours.
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_TRUE(offsets[i - 1].x < offsets[i].x ||
                    (offsets[i - 1].x == offsets[i].x && offsets[i - 1].y < offsets[i].y));
}

TEST(ShadowTest, TheBlurSetsTheRingsAndTheirSpread)
{
    // Each ring adds up to four copies, and the number of rings is floor(10 × blur) but at least
    // one: 0.25 gives 2 rings and 8 copies, 1.0 gives 10 and 40. These are upper limits, as copies
    // that coincide are merged.
    const struct {
        float blur;
        size_t mostOffsets;
        float reach; // how far an offset may lie from the main offset
    } cases[] = {
        {0.0f, 4, 1.0f + 1e-5f}, // one ring, clamped to ±1 around it
        {0.25f, 8, 6.0f},        // floor(2.5) = 2 rings
        {1.0f, 40, 25.0f},       // ten rings
        {-0.5f, 4, 12.0f},       // a negative blur: one ring
    };
    for (const auto& c : cases) {
        ShadowMap map;
        map.UpdateFromStyle(Attributes(90, 4, 3, c.blur));
        EXPECT_GE(map.GetOffsets().size(), 1u) << c.blur;
        EXPECT_LE(map.GetOffsets().size(), c.mostOffsets) << c.blur;
        // At 90 degrees and distance 4 the main offset is (4, 0), so the reach is measured from
        // there and not from the origin.
        for (const TPoint<float>& offset : map.GetOffsets())
            EXPECT_LE(std::hypot(offset.x - 4.0f, offset.y), c.reach) << c.blur;
    }
    ShadowMap wide;
    wide.UpdateFromStyle(Attributes(90, 4, 3, 1.0f));
    // The limits above would also pass with a single copy. More than 8 proves that a wide blur
    // really adds rings beyond the two of blur 0.25.
    EXPECT_GT(wide.GetOffsets().size(), 8u);
}

// Exposes the scatter with a stand-in for the random numbers.
class ScatterProbe : public ShadowMap {
public:
    using ShadowMap::ScatterOffsets;
};

TEST(ShadowTest, TheScatterTurnsItsRingsByAShrinkingStepAndClampsTheJitter)
{
    // The stand-in repeats 9, -9, 0.25, 2, -1, 30, -30: angle jitters of 9 and 30 are clamped to
    // 5 degrees, radii of 30 to the spread (19 x blur + 1); every copy sits around the main
    // offset of a distance of 3 at 135 degrees. The offsets below were worked out apart from
    // this code, to four decimals.
    const struct {
        // The lists hold four copies per ring: 12 for the three rings of 0.3, 20 for the five of
        // 0.5 and 40 for the ten of 1.0. They are sorted by x like the result, so the comparison
        // can go index by index.
        float blur;
        std::vector<TPoint<float>> offsets;
    } cases[] = {
        {0.3f,
         {{-6.0737f, 2.1388f},
          {-4.1602f, 3.2462f},
          {0.3817f, 2.6874f},
          {1.0180f, -5.8920f},
          {1.1419f, 9.9937f},
          {1.7383f, 5.4638f},
          {2.1440f, -1.3786f},
          {2.1649f, -3.0589f},
          {3.4619f, -1.2212f},
          {4.8025f, -3.1495f},
          {10.2147f, 2.2017f},
          {10.2901f, 2.2738f}}},
        {0.5f,
         {{-9.3717f, 2.1737f}, {-9.3520f, 3.4144f}, {-8.9297f, 2.5363f},  {-7.8373f, 3.8890f}, {-2.2705f, 5.8826f},
          {-0.6123f, 2.9923f}, {0.6522f, 14.7849f}, {0.7422f, -10.5827f}, {0.8621f, 13.1619f}, {0.9723f, 6.2994f},
          {1.1969f, 7.2401f},  {2.1562f, -2.3786f}, {2.2521f, -4.3539f},  {4.0990f, -2.2390f}, {4.2279f, -3.0210f},
          {5.5685f, -5.2707f}, {6.0929f, -3.2859f}, {13.4718f, 2.3624f},  {14.9590f, 1.6882f}, {15.0719f, 2.3610f}}},
        {1.0f, {{-19.9428f, 4.5898f}, {-19.7384f, -0.4261f}, {-17.0298f, 5.4960f}, {-11.8702f, 2.2609f},
                {-11.3321f, 3.2281f}, {-9.9986f, 0.1191f},   {-6.1133f, 7.9722f},  {-5.7799f, -3.8288f},
                {-4.3212f, -3.3535f}, {-3.0975f, 3.7543f},   {-3.0573f, 11.5408f}, {-2.0318f, 11.2973f},
                {-0.9429f, 4.6925f},  {-0.6430f, -15.9484f}, {-0.3439f, 5.2713f},  {0.1625f, 15.5620f},
                {1.2173f, 26.4744f},  {1.2201f, -1.7758f},   {1.2726f, -22.3095f}, {1.3439f, -12.7133f},
                {2.1868f, -4.8786f},  {2.4699f, -1.8635f},   {3.3041f, 16.7357f},  {3.4254f, 5.9028f},
                {4.3020f, 23.0795f},  {4.9161f, -1.7982f},   {5.2856f, -0.3256f},  {5.8295f, -4.6614f},
                {5.9936f, -4.1446f},  {6.1431f, -7.5205f},   {6.7976f, -4.6970f},  {7.4836f, -6.8777f},
                {8.1690f, 8.5272f},   {8.2993f, -4.4614f},   {8.7590f, 6.5671f},   {15.0994f, 3.6215f},
                {15.9393f, 2.7643f},  {25.1305f, 4.1744f},   {26.8092f, 1.2944f},  {27.0262f, 2.5789f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blur);
        ScatterProbe map;
        ShadowAttributes attributes;
        attributes.drawShadow = true;
        attributes.blur = c.blur;
        // Stores the blur that the scatter works from and fills the offsets once with the map's
        // own random numbers. The call to ScatterOffsets below then has to replace them and not
        // add to them, or the size check would fail.
        map.UpdateFromStyle(attributes);
        const float sequence[] = {9.0f, -9.0f, 0.25f, 2.0f, -1.0f, 30.0f, -30.0f};
        // Starts again for each blur and is captured by reference, so each case reads the sequence
        // from its first number and wraps after the seventh.
        size_t next = 0;
        map.ScatterOffsets([&] { return sequence[next++ % std::size(sequence)]; });
        // Asserted rather than expected, because the loop below would otherwise index past the end
        // of a shorter list.
        ASSERT_EQ(map.GetOffsets().size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            // The tolerance is wider than the rounding of the four-decimal table, so float noise
            // over ten rings does not matter.
            EXPECT_NEAR(map.GetOffsets()[i].x, c.offsets[i].x, 1e-3) << i;
            EXPECT_NEAR(map.GetOffsets()[i].y, c.offsets[i].y, 1e-3) << i;
        }
    }
}

TEST(ShadowTest, TheAngleSetsTheDirectionOfTheMainOffset)
{
    // Angles run clockwise from straight up, with y pointing down: x = distance × sin(angle) and y
    // = -distance × cos(angle). For distance 4 and 90 degrees that is (4, 0).
    const struct {
        float angle;
        TPoint<float> mainOffset;
    } cases[] = {{0, {0, -4}}, {90, {4, 0}}, {180, {0, 4}}, {270, {-4, 0}}};
    for (const auto& c : cases) {
        ShadowMap map;
        // Blur 0 still scatters copies within 1 of this point; the main offset itself carries no
        // jitter.
        map.UpdateFromStyle(Attributes(c.angle, 4, 3, 0));
        ExpectNear(map.GetMainOffset(), c.mainOffset, "main offset");
    }
}

TEST(ShadowTest, CopyAlphaDependsOnOpacityAndStyle)
{
    ShadowMap soft;
    // The product 9.56 is cut off and not rounded, as is the 127.5 of the other style. The soft
    // style needs so faint a colour because its many copies are painted over each other.
    soft.UpdateFromStyle(Attributes(135, 3, 3, 0.25f, 0, 1.0f));
    EXPECT_EQ(soft.GetColour().GetAlpha(), 9); // 0.0375 × 255
    ShadowMap single;
    single.UpdateFromStyle(Attributes(135, 3, 3, 0.25f, 1, 1.0f));
    EXPECT_EQ(single.GetColour().GetAlpha(), 127); // 0.5 × 255
    EXPECT_EQ(single.GetColour().GetRed(), 0);

    // Installing a copy re-derives the colour from the copy's own values.
    ShadowMap installed;
    // Declared first and assigned afterwards, so that it is the assignment that runs and not a
    // copy construction.
    installed = single;
    EXPECT_EQ(installed.GetColour().GetAlpha(), 127);
}

TEST(ShadowTest, AStyleOnlyChangeRebuildsNothing)
{
    ShadowMap map;
    ASSERT_TRUE(map.UpdateFromStyle(Attributes(135, 3, 3, 0.25f, 0)));
    const std::vector<TPoint<float>> offsets = map.GetOffsets();
    // The style is not among the values that trigger a rebuild. The return value tells only
    // whether offsets and colour were derived again, not whether anything was stored.
    EXPECT_FALSE(map.UpdateFromStyle(Attributes(135, 3, 3, 0.25f, 1)));
    EXPECT_EQ(map.GetStyle(), 1); // stored all the same
    EXPECT_EQ(map.GetOffsets(), offsets);
    EXPECT_EQ(map.GetColour().GetAlpha(), 9); // the colour waits for the next build
    // A blur that differs by 5e-7 counts as unchanged, while a distance that differs by 0.01 in
    // the next line does not.
    EXPECT_FALSE(map.UpdateFromStyle(Attributes(135, 3, 3, 0.2500005f, 1)));
    EXPECT_TRUE(map.UpdateFromStyle(Attributes(135, 3.01f, 3, 0.25f, 1)));
}

TEST(ShadowTest, BoundsReachTheGrownOffsetCopyAndItsScatterOnEverySide)
{
    const TRect<int> rect(0, 0, 100, 20);
    // Null attributes mean no shadow, and the rectangle comes back untouched, just as with
    // drawShadow off.
    EXPECT_EQ(ShadowMap::GetShadowBounds(nullptr, rect), rect);
    ShadowAttributes off = Attributes(90, 4, 10, 0);
    off.drawShadow = false;
    EXPECT_EQ(ShadowMap::GetShadowBounds(&off, rect), rect);

    // Blur 0: the copy (3, -1, 102, 22) and the rectangle.
    const ShadowAttributes sharp = Attributes(90, 4, 10, 0);
    // The copy spans 3 to 105 across and -1 to 21 down. Joined with the rectangle, which starts at
    // x = 0, this gives (0, -1, 105, 22).
    EXPECT_EQ(ShadowMap::GetShadowBounds(&sharp, rect), TRect<int>(0, -1, 105, 22));

    // Blur 1 spreads the copies by 5 around the main offset: up and to the left as much as down
    // and to the right (copies above or left of the rectangle are painted too).
    const ShadowAttributes blurred = Attributes(90, 4, 10, 1);
    // The grown copy (3, -1, 102, 22) is widened by 5 on each side to (-2, -6, 112, 32). That
    // already contains the rectangle, so the union adds nothing.
    EXPECT_EQ(ShadowMap::GetShadowBounds(&blurred, rect), TRect<int>(-2, -6, 112, 32));
    ShadowMap map;
    map.UpdateFromStyle(blurred);
    // Ties the bounds to the real scatter: at least one copy has to lie more than 1 left of the
    // main offset's x of 4, otherwise the room on the left would be wasted.
    bool copyLeftOfTheMainOffset = false;
    for (const TPoint<float>& offset : map.GetOffsets())
        copyLeftOfTheMainOffset |= offset.x < 4.0f - 1.0f;
    EXPECT_TRUE(copyLeftOfTheMainOffset);
}

TEST(ShadowTest, AnInnerShadowRunsFromTheSideItFallsTowards)
{
    InnerShadowMap inner;
    inner.UpdateFromStyle(Attributes(180, 3, 3, 1.0f, 0, 1.0f));
    // The points depend on the rectangle and not only on the style, so they are set in a separate
    // step after the update.
    inner.UpdateGradientPoints(TRect<int>(0, 0, 100, 20));
    // At 180 degrees the shadow falls downwards, so the gradient starts at the middle of the
    // bottom edge and runs up to the middle of the top edge.
    ExpectNear(inner.GetGradientStart(), {50, 20}, "start");
    ExpectNear(inner.GetGradientEnd(), {50, 0}, "end");
    const auto& stops = inner.GetGradientStops();
    // Asserted because the three stops are indexed below. The middle one lies halfway in position,
    // 0.15 of 0.3, and in strength: 76.5 is cut to 76 and 38.25 to 38.
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].colour.GetAlpha(), 76); // 0.3 × 255
    EXPECT_FLOAT_EQ(stops[1].position, 0.15f);
    EXPECT_EQ(stops[1].colour.GetAlpha(), 38);
    EXPECT_FLOAT_EQ(stops[2].position, 0.3f);
    EXPECT_EQ(stops[2].colour.GetAlpha(), 0);
    // An inner shadow is painted as a gradient, so no scattered copies are made for it.
    EXPECT_TRUE(inner.GetOffsets().empty());
}
