// The scope objects: what each changes on a context, that each undoes it exactly once, and the
// child drawing scope's decisions (skip, origin, dirty rectangles, clip, layer).

#include "gui/graphics/drawing/ChildDrawContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/drawing/IDrawnControl.h"
#include "tests/support/gui/RecordingContext.h"

#include <gtest/gtest.h>

using namespace VCtrl;
using ZpTest::RecordingContext;

namespace {

// Stands in for a real control with plain settable fields. The defaults describe an opaque control
// that neither clips its children nor, as the shadow test relies on, draws a shadow, so a test
// sets only what it is about.
struct FakeControl : IDrawnControl {
    TRect<int> bounds;
    TRect<int> paintRect;
    float alpha = 1.0f;
    bool clipsChildren = false;
    ShadowAttributes shadow;

    TRect<int> GetDrawnBounds() const override { return bounds; }
    TRect<int> GetDrawnPaintRect() const override { return paintRect; }
    float GetDrawnAlpha() const override { return alpha; }
    bool GetDrawnClipsChildren() const override { return clipsChildren; }
    ShadowAttributes GetDrawnShadow() const override { return shadow; }
};

// The paint rectangle starts equal to the bounds, as for a control without a shadow; a test that
// needs the two to differ overwrites paintRect afterwards.
FakeControl Control(const TRect<int>& bounds)
{
    FakeControl control;
    control.bounds = bounds;
    control.paintRect = bounds;
    return control;
}

class ScopeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // There is no real target: the tests read the recorded calls and the context's state.
        // Clearing afterwards makes the record start empty, which the fixed indexes such as
        // Calls()[1] depend on.
        m_context.BeginDraw(nullptr, TSize<int>(400, 400), 1.0f);
        m_context.Clear();
    }

    RecordingContext m_context;
};

} // namespace

TEST_F(ScopeTest, AChildDrawsInItsOwnCoordinatesInsideItsShadowedPaintRectangle)
{
    FakeControl parent = Control(TRect<int>(100, 100, 200, 200));
    FakeControl child = Control(TRect<int>(10, 10, 20, 20));
    child.paintRect = TRect<int>(5, 5, 35, 35); // grown by its style shadow
    m_context.SetRootOffset(TPoint<int>(100, 100));
    m_context.SetOrigin(100, 100);
    m_context.SetDirtyRect(TRect<int>(0, 0, 400, 400));
    m_context.SetLocalDirtyRect(TRect<int>(0, 0, 200, 200));
    {
        ChildDrawContext scope(&m_context, &child, &parent);
        ASSERT_TRUE(scope.Begin(false));
        // The root offset follows the paint rectangle, 100 + 5, while the origin below follows the
        // bounds, 100 + 10. The local dirty rectangle is measured from the paint rectangle's
        // corner, hence (0, 0, 35, 35).
        EXPECT_EQ(m_context.GetRootOffset(), TPoint<int>(105, 105));
        EXPECT_EQ(m_context.GetLocalDirtyRect(), TRect<int>(0, 0, 35, 35));
        EXPECT_EQ(m_context.GetOrigin(), TPoint<int>(110, 110));
        EXPECT_EQ(m_context.Names(), "SaveState ClipRect"); // no layer for an opaque child
        EXPECT_EQ(m_context.Calls()[1].values, (std::vector<float>{0, 0, 35, 35}));
        // The refused second call must also record nothing, or the list of names after the block
        // would hold a second SaveState.
        EXPECT_FALSE(scope.Begin(false)); // active already
    }
    EXPECT_EQ(m_context.GetRootOffset(), TPoint<int>(100, 100));
    EXPECT_EQ(m_context.GetLocalDirtyRect(), TRect<int>(0, 0, 200, 200));
    EXPECT_EQ(m_context.GetOrigin(), TPoint<int>(100, 100));
    EXPECT_EQ(m_context.Names(), "SaveState ClipRect RestoreState");
}

TEST_F(ScopeTest, TheParentAndTheDirtyRectangleLimitWhatTheChildRedraws)
{
    FakeControl parent = Control(TRect<int>(0, 0, 100, 100));
    parent.clipsChildren = true;
    FakeControl child = Control(TRect<int>(80, 80, 40, 40)); // reaches past the parent
    // This spans x 90 to 190 and y 0 to 95, so it sets the left and bottom edges of the visible
    // part. The right edge, 100, comes from the clipping parent and the top, 80, from the child.
    m_context.SetDirtyRect(TRect<int>(90, 0, 100, 95));
    ChildDrawContext scope(&m_context, &child, &parent);
    ASSERT_TRUE(scope.Begin(false));
    // Visible: (90, 80)-(100, 95) in root coordinates, relative to the child's corner.
    EXPECT_EQ(m_context.GetLocalDirtyRect(), TRect<int>(10, 0, 10, 15));
    EXPECT_EQ(m_context.Calls().back().values, (std::vector<float>{10, 0, 10, 15}));
}

TEST_F(ScopeTest, AChildOutsideTheDirtyRectangleIsSkippedUnlessEverythingIsDrawn)
{
    FakeControl parent = Control(TRect<int>(0, 0, 300, 300));
    FakeControl child = Control(TRect<int>(200, 200, 20, 20));
    m_context.SetDirtyRect(TRect<int>(0, 0, 50, 50));
    // An origin other than zero tells one left alone or restored from one merely reset to (0, 0).
    m_context.SetOrigin(3, 4);
    {
        ChildDrawContext skipped(&m_context, &child, &parent);
        EXPECT_FALSE(skipped.Begin(false));
        EXPECT_EQ(m_context.GetOrigin(), TPoint<int>(3, 4));
    }
    EXPECT_EQ(m_context.Names(), ""); // nothing touched, nothing undone
    {
        ChildDrawContext drawn(&m_context, &child, &parent);
        // True overrides the dirty rectangle test, so the child is entered although none of it is
        // visible. The empty rectangle (0, 0, 0, 0) less the child's corner (200, 200) gives the
        // clip below, and the origin becomes 3 + 200, 4 + 200.
        EXPECT_TRUE(drawn.Begin(true));
        // The empty visible part gives a zero-size clip, which clips nothing.
        EXPECT_EQ(m_context.Calls().back().values, (std::vector<float>{-200, -200, 0, 0}));
        EXPECT_EQ(m_context.GetOrigin(), TPoint<int>(203, 204));
    }
    EXPECT_EQ(m_context.GetOrigin(), TPoint<int>(3, 4));

    // A missing parent is refused even when everything is to be drawn.
    ChildDrawContext orphan(&m_context, &child, nullptr);
    EXPECT_FALSE(orphan.Begin(true));
}

TEST_F(ScopeTest, OnlyATranslucentChildOpensALayer)
{
    FakeControl parent = Control(TRect<int>(0, 0, 100, 100));
    m_context.SetDirtyRect(TRect<int>(0, 0, 100, 100));
    const struct {
        // 1.0000005f is a few float steps above 1, so an exact comparison with 1 would tell them
        // apart; it must still count as opaque.
        float alpha;
        const char* calls;
    } cases[] = {
        {0.5f, "SaveState BeginTransparencyLayer ClipRect EndTransparencyLayer RestoreState"},
        {1.0000005f, "SaveState ClipRect RestoreState"},
        {1.0f, "SaveState ClipRect RestoreState"},
    };
    for (const auto& c : cases) {
        FakeControl child = Control(TRect<int>(10, 10, 20, 20));
        child.alpha = c.alpha;
        // The context is shared by all the cases, so each starts with an empty record.
        m_context.Clear();
        {
            ChildDrawContext scope(&m_context, &child, &parent);
            ASSERT_TRUE(scope.Begin(false));
        }
        // Read after the scope has closed, so the undoing calls are included: the layer ends
        // before the state saved ahead of it is restored.
        EXPECT_EQ(m_context.Names(), c.calls) << c.alpha;
        if (c.alpha == 0.5f) {
            EXPECT_EQ(m_context.Calls()[1].values, std::vector<float>{0.5f});
        }
    }
}

TEST_F(ScopeTest, EachScopeUndoesOnceAndRestoresWhatItSaved)
{
    m_context.SetOrigin(1, 2);
    m_context.SetLocalDirtyRect(TRect<int>(1, 2, 3, 4));
    {
        // One saved state covers both the origin and the local dirty rectangle, which are changed
        // inside the block and must come back together.
        GraphicsContextState state(&m_context);
        m_context.SetOrigin(50, 60);
        m_context.SetLocalDirtyRect(TRect<int>(9, 9, 9, 9));
    }
    EXPECT_EQ(m_context.GetOrigin(), TPoint<int>(1, 2));
    EXPECT_EQ(m_context.GetLocalDirtyRect(), TRect<int>(1, 2, 3, 4));
    EXPECT_EQ(m_context.Names(), "SaveState RestoreState");

    m_context.Clear();
    {
        ClipRectContext clip(&m_context, TRect<int>(1, 2, 3, 4));
        clip.End();
        // With the destructor this makes three chances to undo, yet only one RestoreState may be
        // recorded.
        clip.End();
    }
    EXPECT_EQ(m_context.Names(), "SaveState ClipRect RestoreState");

    m_context.Clear();
    {
        // Nearly 1 counts as opaque here too: this scope adds no calls, so the names checked below
        // all come from the 0.25 layer.
        GraphicsLayerContext opaque(&m_context, 1.0000005f);
    }
    {
        GraphicsLayerContext layer(&m_context, 0.25f);
    }
    EXPECT_EQ(m_context.Names(), "SaveState BeginTransparencyLayer EndTransparencyLayer RestoreState");

    m_context.Clear();
    FakeControl control = Control(TRect<int>(30, 40, 15, 25));
    {
        ControlClipContext clip(&m_context, &control);
    }
    // The clip has the control's size but starts at (0, 0), not at its position (30, 40).
    EXPECT_EQ(m_context.Calls()[1].values, (std::vector<float>{0, 0, 15, 25}));
}

TEST_F(ScopeTest, AShadowScopeOnlyActsForAStyleThatDrawsAShadow)
{
    FakeControl plain = Control(TRect<int>(0, 0, 10, 10));
    FakeControl shadowed = plain;
    shadowed.shadow.drawShadow = true;
    shadowed.shadow.distance = 4;
    shadowed.shadow.angle = 180;
    ShadowMap map;
    {
        ShadowContext none(&m_context, &plain, &map);
        EXPECT_FALSE(m_context.IsShadowOn());
        // The style asks for a shadow this time, but without a map there is nothing to set, so the
        // context stays as it was.
        ShadowContext withoutMap(&m_context, &shadowed, nullptr);
        EXPECT_FALSE(m_context.IsShadowOn());
    }
    {
        ShadowContext scope(&m_context, &shadowed, &map);
        EXPECT_TRUE(m_context.IsShadowOn());
        // The test never fills the map itself. Distance 4 at angle 180 puts the main offset at y =
        // 4.
        EXPECT_NEAR(m_context.GetShadow().GetMainOffset().y, 4.0f, 1e-5f); // the map was brought up to date
        scope.End();
        EXPECT_FALSE(m_context.IsShadowOn());
        // The destructor still runs at the end of this block; if it cleared the shadow a second
        // time, the last check would fail.
        m_context.SetShadow(map); // set again by someone else: the ended scope leaves it alone
    }
    EXPECT_TRUE(m_context.IsShadowOn());
}

TEST_F(ScopeTest, ATransformedPathScopeHoldsACopyOfTheOtherPath)
{
    AutoGraphicsContextPath source(&m_context);
    source.GetPath().lock()->AddRect(TRect<float>(0, 0, 10, 4));
    GraphicsTransform mirror;
    // Scaling x by -1 about x = 10 maps x to 20 - x, so the rectangle from 0 to 10 lands on 10 to
    // 20 and keeps its width of 10 and height of 4.
    mirror.AddScale(TPoint<float>(-1, 1), TPoint<float>(10, 0));
    AutoGraphicsContextPath mirrored(&m_context, source, mirror);
    // Asserted rather than expected, because the next line dereferences the locked path.
    ASSERT_FALSE(mirrored.GetPath().expired());
    EXPECT_EQ(mirrored.GetPath().lock()->GetBounds(), TRect<float>(10, 0, 10, 4));

    // From a path that has gone: the copy is gone too.
    const PathRef gone = m_context.CreatePath();
    // The reference is still held but its path has been released, so the scope below has nothing
    // to copy and must end up with an expired path.
    m_context.ReleasePath(gone);
    AutoGraphicsContextPath fromNothing(&m_context, gone, mirror);
    EXPECT_TRUE(fromNothing.GetPath().expired());
}
