// The drawing interface's own rules, seen through a context that records what reaches its
// terminal operations: how the overloads convert and align, how gradients are forwarded, and the
// life of cached primitives.

#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/text/LayoutString.h"
#include "tests/support/gui/RecordingContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace VCtrl;
using ZpTest::RecordedCall;
using ZpTest::RecordingContext;

namespace {

// The tests call the public drawing functions on a context that records the terminal calls, then
// compare the recorded name and its arguments flattened into floats. Table rows hold a lambda that
// makes the call, so each overload is run through the same check. The later tests hold weak
// references to paths, gradient maps and text layouts and watch when the context, as their owner,
// lets go of them at the end of a drawing, on release or on a flush. The last ones cover the state
// kept between drawings and the fixed answers of the plain base class.
const SColour kRed(255, 0, 0, 255);
const SColour kBlue(0, 0, 255, 255);

class DrawingInterfaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The drawing is opened before the record is cleared, so nothing recorded during set-up
        // counts towards a test's calls.
        m_context.BeginDraw(nullptr, TSize<int>(100, 100), 1.0f);
        m_context.Clear();
    }

    // The one call the action made.
    RecordedCall OnlyCall(const std::function<void(RecordingContext&)>& action)
    {
        // Clearing first lets table rows share one context while each is counted alone. Exactly
        // one call is expected, so an overload that reaches its terminal twice fails here.
        m_context.Clear();
        action(m_context);
        EXPECT_EQ(m_context.Calls().size(), 1u) << m_context.Names();
        // The call is returned by value because the record is cleared for the next row. Calling
        // front on an empty record would be undefined, so an empty call is returned and the
        // caller's comparisons fail instead.
        return m_context.Calls().empty() ? RecordedCall() : m_context.Calls().front();
    }

    RecordingContext m_context;
};

} // namespace

TEST_F(DrawingInterfaceTest, IntegerOverloadsConvertAndAlignAsTheyForward)
{
    // The values are the geometry, then the colour's four components, then the remaining
    // arguments. For a stroked rectangle the position moves by 0.5 and the size shrinks by 1: 0,
    // 0, 10, 10 becomes 0.5, 0.5, 9, 9, so a line one pixel wide covers 0 to 10 exactly and does
    // not spill over the edge. DrawImage takes the source first but records the destination first.
    const struct {
        const char* what;
        std::function<void(RecordingContext&)> call;
        const char* terminal;
        std::vector<float> values;
    } cases[] = {
        // Stroked integer rectangles go onto pixel centres, in every form.
        {"StrokeRect rect",
         [](auto& gc) { gc.StrokeRect(TRect<int>(0, 0, 10, 10), kRed, 1, 2.0f); },
         "StrokeRect",
         {0.5f, 0.5f, 9, 9, 255, 0, 0, 255, 1, 2}},
        {"StrokeRect point+size",
         [](auto& gc) { gc.StrokeRect(TPoint<int>(10, 20), TSize<int>(30, 40), kRed, 0, 1.0f); },
         "StrokeRect",
         {10.5f, 20.5f, 29, 39, 255, 0, 0, 255, 0, 1}},
        {"StrokeRect ints",
         [](auto& gc) { gc.StrokeRect(10, 20, 30, 40, kRed, 0, 1.0f); },
         "StrokeRect",
         {10.5f, 20.5f, 29, 39, 255, 0, 0, 255, 0, 1}},
        {"StrokeRoundedRect",
         [](auto& gc) { gc.StrokeRoundedRect(TRect<int>(0, 0, 10, 10), 3, kRed, 0, 1.0f); },
         "StrokeRoundedRect",
         {0.5f, 0.5f, 9, 9, 255, 0, 0, 255, 0, 3, 1}},
        {"StrokeEllipse",
         [](auto& gc) { gc.StrokeEllipse(0, 0, 10, 10, kRed, 2, 1.0f); },
         "StrokeEllipse",
         {0.5f, 0.5f, 9, 9, 255, 0, 0, 255, 2, 1}},
        {"StrokeArc",
         [](auto& gc) { gc.StrokeArc(TRect<int>(0, 0, 10, 10), false, kRed, 0, 30.0f, 90.0f, 1.0f); },
         "StrokeArc",
         {0.5f, 0.5f, 9, 9, 0, 255, 0, 0, 255, 0, 30, 90, 1}},
        // Filled integer rectangles are only converted.
        {"FillRect",
         [](auto& gc) { gc.FillRect(TRect<int>(0, 0, 10, 10), kRed); },
         "FillRect",
         {0, 0, 10, 10, 255, 0, 0, 255}},
        {"FillRoundedRect",
         [](auto& gc) { gc.FillRoundedRect(1, 2, 3, 4, 5, kRed); },
         "FillRoundedRect",
         {1, 2, 3, 4, 255, 0, 0, 255, 5}},
        {"ClipRect", [](auto& gc) { gc.ClipRect(1, 2, 3, 4); }, "ClipRect", {1, 2, 3, 4}},
        // Integer line points move to pixel centres; float arrays pass unchanged.
        {"DrawLine",
         [](auto& gc) { gc.DrawLine(TPoint<int>(0, 5), TPoint<int>(10, 5), kRed, 0, 1.0f); },
         "DrawLine",
         {0.5f, 5.5f, 10.5f, 5.5f, 255, 0, 0, 255, 0, 1}},
        {"DrawPolyline ints",
         [](auto& gc) {
             // The separate x and y arrays are recorded as a point count followed by x, y pairs,
             // each integer coordinate moved by 0.5.
             const int xs[] = {0, 4};
             const int ys[] = {1, 2};
             gc.DrawPolyline(xs, ys, 2, kRed, 0, 1.0f);
         },
         "DrawPolyline",
         {2, 0.5f, 1.5f, 4.5f, 2.5f, 255, 0, 0, 255, 0, 1}},
        {"DrawPolyline floats",
         [](auto& gc) {
             // 0.25 must arrive as 0.25: a caller passing floats has already chosen the exact
             // position.
             const float xs[] = {0.25f, 4};
             const float ys[] = {1, 2};
             gc.DrawPolyline(xs, ys, 2, kRed, 0, 1.0f);
         },
         "DrawPolyline",
         {2, 0.25f, 1, 4, 2, 255, 0, 0, 255, 0, 1}},
        {"FillPolygon ints",
         [](auto& gc) {
             // Filled polygons keep their integer corners, since a fill covers whole pixels
             // between them and has no line to centre.
             gc.FillPolygon(IntPointList{{0, 0}, {4, 0}, {0, 4}}, kRed);
         },
         "FillPolygon",
         {3, 0, 0, 4, 0, 0, 4, 255, 0, 0, 255}},
        // Images: the source in image pixels, then the destination.
        {"DrawImage ints",
         [](auto& gc) { gc.DrawImage(nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 0.5f); },
         "DrawImage",
         {5, 6, 7, 8, 1, 2, 3, 4, 0.5f}},
    };
    for (const auto& c : cases) {
        const RecordedCall call = OnlyCall(c.call);
        EXPECT_EQ(call.name, c.terminal) << c.what;
        // Exact comparison of floats works here because the whole, half and quarter values used
        // have exact binary forms.
        EXPECT_EQ(call.values, c.values) << c.what << ": " << call;
    }
}

TEST_F(DrawingInterfaceTest, TwoColourGradientsForwardTwoStopsThroughAMapThatIsNeverCached)
{
    // The layout is the number of stops, then for each stop its position and four colour
    // components: red at 0 and blue at 1.
    const std::vector<float> twoStops = {2, 0, 255, 0, 0, 255, 1, 0, 0, 255, 255};
    const struct {
        const char* what;
        std::function<void(RecordingContext&)> call;
        const char* terminal;
        std::vector<float> geometry;
    } cases[] = {
        {"rect ints",
         [](auto& gc) {
             gc.FillLinearGradient(1, 2, 3, 4, {0, 0}, {0, 4}, kRed, kBlue);
         },
         "FillLinearGradientRect",
         {1, 2, 3, 4, 0, 0, 0, 4}},
        {"rounded rect ints",
         [](auto& gc) { gc.FillLinearGradient(1, 2, 3, 4, 2, TPoint<int>(0, 0), TPoint<int>(0, 4), kRed, kBlue); },
         "FillLinearGradientRoundedRect",
         {1, 2, 3, 4, 0, 0, 0, 4}},
        {"ellipse",
         [](auto& gc) {
             gc.FillEllipseRadialGradient(TRect<float>(0, 0, 8, 8), TPoint<float>(4, 4), TPoint<float>(1, 0), kRed,
                                          kBlue, 4.0f);
         },
         "FillEllipseRadialGradient",
         {0, 0, 8, 8, 4, 4, 1, 0}},
        {"polygon ints",
         [](auto& gc) {
             // The integer points of the polygon and of the gradient line are converted without
             // the half-pixel shift.
             gc.FillLinearGradient(IntPointList{{0, 0}, {4, 0}, {0, 4}}, TPoint<int>(0, 0), TPoint<int>(4, 0), kRed,
                                   kBlue);
         },
         "FillLinearGradientPolygon",
         {3, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0}},
    };
    for (const auto& c : cases) {
        const RecordedCall call = OnlyCall(c.call);
        EXPECT_EQ(call.name, c.terminal) << c.what;
        std::vector<float> expected = c.geometry;
        expected.insert(expected.end(), twoStops.begin(), twoStops.end());
        // Just the leading values are compared, as a terminal may record more after the stops. The
        // size is asserted first because the range built below would otherwise run past the end.
        ASSERT_GE(call.values.size(), expected.size()) << c.what << ": " << call;
        EXPECT_EQ(std::vector<float>(call.values.begin(), call.values.begin() + expected.size()), expected)
            << c.what << ": " << call;
        // A map left in the cache by each two-colour fill would make the cache grow with the
        // number of fills.
        EXPECT_EQ(m_context.GetCachedPrimitiveCounts().gradientMaps, 0u) << c.what;
    }
}

TEST_F(DrawingInterfaceTest, AMarkedPathLastsUntilEndDrawAndAnUnmarkedOneUntilReleased)
{
    // A PathRef does not own its path; the context does. Expiry therefore shows when the context
    // has dropped it.
    PathRef marked;
    {
        AutoGraphicsContextPath scope(&m_context);
        marked = scope.GetPath();
        // The lock owns the path just for this statement, so the test adds no lasting owner that
        // would hide a release.
        marked.lock()->AddRect(TRect<float>(0, 0, 4, 4));
    }
    // This path is created without a scope, so the caller has to release it.
    const PathRef kept = m_context.CreatePath();
    kept.lock()->AddRect(TRect<float>(1, 1, 2, 2));

    // Still usable after its scope, until the drawing ends.
    m_context.FillPath(marked, kRed);
    EXPECT_EQ(m_context.Calls().back().values, (std::vector<float>{0, 0, 4, 4, 255, 0, 0, 255}));
    EXPECT_EQ(m_context.GetCachedPrimitiveCounts().paths, 2u);

    m_context.EndDraw();
    EXPECT_TRUE(marked.expired());
    EXPECT_FALSE(kept.expired());
    // Several empty drawings show that an unused path is not dropped merely with time.
    for (int drawing = 0; drawing < 3; ++drawing) {
        m_context.BeginDraw(nullptr, TSize<int>(100, 100), 1.0f);
        m_context.EndDraw();
    }
    EXPECT_FALSE(kept.expired());
    EXPECT_EQ(m_context.GetCachedPrimitiveCounts().paths, 1u);

    m_context.ReleasePath(kept);
    EXPECT_TRUE(kept.expired());
    m_context.ReleasePath(kept); // an expired reference changes nothing
}

TEST_F(DrawingInterfaceTest, FlushingDropsEveryCacheAndClearingKeepsTextLayouts)
{
    auto layout = std::make_shared<TextLayout>();
    LayoutString request;
    request.SetLayout(layout);
    // The derived type lets the test hand a layout to the context through AdoptTextLayout.
    struct : RecordingContext {
        void Adopt(std::shared_ptr<TextLayout> textLayout) { AdoptTextLayout(std::move(textLayout)); }
    } context;
    context.Adopt(layout);
    const PathRef path = context.CreatePath();
    const GradientRef gradient = context.CreateGradientMap();
    // With this share gone, the context is what keeps the layout alive, so GetLayout on the
    // request shows whether the context still holds it.
    layout.reset();

    context.ClearPathAndGradientCaches();
    EXPECT_TRUE(path.expired());
    EXPECT_TRUE(gradient.expired());
    EXPECT_NE(request.GetLayout(), nullptr);
    EXPECT_EQ(context.GetCachedPrimitiveCounts().textLayouts, 1u);

    // The path cache was emptied above, so a new path gives the flush something to drop besides
    // the layout.
    context.CreatePath();
    context.FlushCaches();
    EXPECT_EQ(request.GetLayout(), nullptr);
    const CachedPrimitiveCounts counts = context.GetCachedPrimitiveCounts();
    EXPECT_EQ(counts.paths + counts.gradientMaps + counts.textLayouts, 0u);
}

TEST_F(DrawingInterfaceTest, AKeptGradientMapIsReleasedOnRequest)
{
    const GradientRef kept = m_context.CreateGradientMap();
    kept.lock()->SetStops({{0.0f, kRed}, {1.0f, kBlue}});
    m_context.FillLinearGradient(TRect<float>(0, 0, 4, 4), TPoint<float>(0, 0), TPoint<float>(4, 0), kept);
    // Ending the drawing leaves the map cached, as with an unmarked path, so code that creates one
    // must release it or flush the caches.
    m_context.EndDraw();
    EXPECT_FALSE(kept.expired()); // drawn with, not let go of
    m_context.ReleaseGradientMap(kept);
    EXPECT_TRUE(kept.expired());
}

TEST_F(DrawingInterfaceTest, BeginDrawResetsOnlyTheRootOffset)
{
    // The fixture's drawing is closed first, so the values below are set between two drawings.
    m_context.EndDraw();
    m_context.SetOrigin(7, 8);
    m_context.SetRootOffset(TPoint<int>(3, 4));
    m_context.SetDirtyRect(TRect<int>(1, 2, 3, 4));
    m_context.SetLocalDirtyRect(TRect<int>(5, 6, 7, 8));
    // A root offset has to be set after BeginDraw, which returns it to 0, 0. The origin and both
    // dirty rectangles set beforehand stay in force, so stale ones carry over unless they are
    // changed.
    m_context.BeginDraw(nullptr, TSize<int>(50, 60), 2.0f);
    EXPECT_TRUE(m_context.IsDrawing());
    EXPECT_EQ(m_context.GetRootOffset(), TPoint<int>(0, 0));
    EXPECT_EQ(m_context.GetOrigin(), TPoint<int>(7, 8));
    EXPECT_EQ(m_context.GetDirtyRect(), TRect<int>(1, 2, 3, 4));
    EXPECT_EQ(m_context.GetLocalDirtyRect(), TRect<int>(5, 6, 7, 8));
    EXPECT_EQ(m_context.GetScale(), 2.0f);
    m_context.EndDraw();
    EXPECT_FALSE(m_context.IsDrawing());
}

TEST_F(DrawingInterfaceTest, TheContextKeepsItsOwnCopyOfTheShadow)
{
    ShadowMap map;
    ShadowAttributes attributes;
    attributes.distance = 4;
    map.UpdateFromStyle(attributes);
    m_context.SetShadow(map);
    attributes.distance = 40;
    // The caller's map is changed after it was handed over. If the context shared it, both main
    // offsets would now be equal.
    map.UpdateFromStyle(attributes);
    EXPECT_TRUE(m_context.IsShadowOn());
    EXPECT_NE(m_context.GetShadow().GetMainOffset(), map.GetMainOffset());
    m_context.ClearShadow();
    EXPECT_FALSE(m_context.IsShadowOn());
}

TEST(DrawingInterfaceBase, TheBaseClassDrawsNothingAndAnswersItsFixedResults)
{
    // The base class can be used directly as a context that draws nothing. Even inside a drawing
    // SaveState and ClipRect return false, while the two end calls return true.
    GraphicsContext base;
    base.BeginDraw(nullptr, TSize<int>(10, 10), 1.0f);
    EXPECT_FALSE(base.SaveState());
    EXPECT_FALSE(base.ClipRect(TRect<float>(0, 0, 1, 1)));
    EXPECT_TRUE(base.EndClipRect());
    EXPECT_TRUE(base.EndClipPath());
    EXPECT_EQ(base.MeasureString("text", nullptr), TSize<int>(0, 0));
    const PathRef path = base.CreatePath();
    // The result is an empty reference, so a caller must check it before locking and using the
    // path.
    EXPECT_TRUE(base.CreateTransformedPath(path, GraphicsTransform()).expired());
}
