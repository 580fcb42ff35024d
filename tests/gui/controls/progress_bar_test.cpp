// CtrlProgressBar: the value rules, the bar's geometry for bars and arcs, the cache keys, and the
// sweep: its start on arrival in a root, its steps, its restarts (one animation in the root at a
// time, the previous one silenced) and a bar that goes while it sweeps (run under ASan).

#include <gtest/gtest.h>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        clock = InstallManualClock(*root);
        bar = VObjectRef<CtrlProgressBar>(new CtrlProgressBar());
        bar->SetBounds(10, 10, 100, 20);
    }

    VObjectRef<CountingRoot> root;
    ManualClock* clock = nullptr;
    VObjectRef<CtrlProgressBar> bar;
};

} // namespace

TEST_F(ProgressBarTest, TheValueIsClampedAndOnlyARealChangeRepaints)
{
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.5f) << "a new bar shows half";
    bar->SetParent(root);
    bar->SetValue(1.7f);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 1.0f);
    bar->SetValue(-3.0f);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.0f);
    bar->SetValue(0.25f);
    const int repaints = root->repaints;
    bar->SetValue(0.2500005f);
    EXPECT_EQ(root->repaints, repaints);
    bar->SetValue(0.26f);
    EXPECT_EQ(root->repaints, repaints + 1);
}

TEST(ProgressBarGeometry, BarsAndSegments)
{
    struct Row {
        int w, h;
        float value;
        bool indeterminate;
        TRect<float> rect;
        TRect<int> clip;
    };
    const Row rows[] = {
        {100, 20, 0.5f, false, TRect<float>(2, 2, 46, 16), TRect<int>(2, 2, 96, 16)},
        {100, 20, 0.5f, true, TRect<float>(32, 2, 36, 16), TRect<int>(2, 2, 96, 16)},
        // 0.4 of the width enters at the left edge and leaves at the right.
        {100, 20, 0.0f, true, TRect<float>(-38, 2, 36, 16), TRect<int>(2, 2, 96, 16)},
        {100, 20, 1.0f, true, TRect<float>(102, 2, 36, 16), TRect<int>(2, 2, 96, 16)},
        // Below 7 high: no inset.
        {100, 6, 0.5f, false, TRect<float>(0, 0, 50, 6), TRect<int>(0, 0, 100, 6)},
        {100, 7, 0.5f, false, TRect<float>(2, 2, 46, 3), TRect<int>(2, 2, 96, 3)},
        // Rounded half away from zero: 100 x 0.125 = 12.5 gives 13.
        {100, 6, 0.125f, false, TRect<float>(0, 0, 13, 6), TRect<int>(0, 0, 100, 6)},
    };
    for (const Row& row : rows) {
        const auto bar = CtrlProgressBar::ComputeBar(row.w, row.h, row.value, row.indeterminate);
        EXPECT_EQ(bar.rect, row.rect) << row.w << "x" << row.h << " at " << row.value << " " << row.indeterminate;
        EXPECT_EQ(bar.clip, row.clip) << row.w << "x" << row.h;
    }
}

TEST_F(ProgressBarTest, TheBarIsDrawnSnappedInsideTheTrackAndNothingForAnEmptyOne)
{
    // A style of its own with nothing set (not even under ApplicationStyle): the defaults.
    bar->SetStyle(CtrlStyle::Create());
    MeasuringContext gc;
    bar->DrawLayer(gc, 1);
    EXPECT_EQ(gc.Names(), "SaveState ClipRect FillRect StrokeRect RestoreState");
    const auto fill = gc.CallsNamed("FillRect").at(0);
    EXPECT_EQ(RectOf(fill), TRect<float>(2.5f, 2.5f, 45, 15)) << "(2, 2, 46, 16) on half pixels";
    // The default fill, outlined a little darker.
    EXPECT_EQ(ColourText(fill, 4), "255,255,255,255");
    EXPECT_EQ(ColourText(gc.CallsNamed("StrokeRect").at(0), 4), "182,182,182,255");
    EXPECT_EQ(RectOf(gc.CallsNamed("ClipRect").at(0)), TRect<float>(2, 2, 96, 16));

    bar->SetStyleColour(CtrlStyle::kColAltFill, SColour(200, 100, 50, 255));
    MeasuringContext coloured;
    bar->DrawLayer(coloured, 1);
    EXPECT_EQ(ColourText(coloured.CallsNamed("StrokeRect").at(0), 4), "142,71,35,255") << "the fill, darker";

    bar->SetValue(0.0f);
    MeasuringContext empty;
    bar->DrawLayer(empty, 1);
    EXPECT_TRUE(empty.CallsNamed("FillRect").empty());
}

TEST_F(ProgressBarTest, ASquareBarDrawsACircleWithAnArc)
{
    bar->SetBounds(0, 0, 40, 40);
    bar->SetStyle(CtrlStyle::Create());
    MeasuringContext gc;
    bar->Draw(gc);
    EXPECT_EQ(gc.Names(), "FillEllipse StrokeArc") << "no border unless the style asks for one";
    // Inset by half the border width (1) from the half-pixel rectangle (0.5, 0.5, 39, 39).
    EXPECT_EQ(RectOf(gc.CallsNamed("FillEllipse").at(0)), TRect<float>(1, 1, 38, 38));
    const auto arc = gc.CallsNamed("StrokeArc").at(0);
    // Bounds, forward, colour, dash, start, sweep, width.
    EXPECT_EQ(std::vector<float>(arc.values.begin() + 4, arc.values.end()),
              (std::vector<float>{1, 255, 255, 255, 255, 0, 270, 180, 1}));

    bar->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    SerializationNode node("CtrlProgressBar", "", 1);
    node.SetAttribute("optIsIndeterminate", "true");
    bar->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_FALSE(bar->IsSweeping() || bar->IsStartPending()) << "loading the mode starts nothing";
    bar->SetValue(0.25f);
    MeasuringContext sweeping;
    bar->Draw(sweeping);
    EXPECT_EQ(sweeping.Names(), "FillEllipse StrokeEllipse StrokeArc");
    const auto segment = sweeping.CallsNamed("StrokeArc").at(0);
    EXPECT_EQ(segment.values.at(10), 90.0f) << "starts at value x 360";
    EXPECT_EQ(segment.values.at(11), 30.0f) << "30 degrees long";
}

TEST_F(ProgressBarTest, CacheKeysNameTheValueExceptWhileSweeping)
{
    EXPECT_TRUE(bar->GetCacheEntries().empty());
    bar->SetDrawingCacheUID("pb");
    const TRect<int> whole(0, 0, 100, 20);
    EXPECT_EQ(bar->GetCacheEntries(), (Ctrl::CacheEntries{{"pb_100x20", whole}, {"pb_100x20bar_0.500", whole}}));
    bar->SetIndeterminate(true);
    EXPECT_EQ(bar->GetCacheEntries(), (Ctrl::CacheEntries{{"pb_100x20", whole}, {"", whole}}));
}

TEST_F(ProgressBarTest, APendingSweepStartsWhenTheBarArrivesInARoot)
{
    bar->SetIndeterminate(true);
    EXPECT_TRUE(bar->IsStartPending());
    EXPECT_FALSE(bar->IsSweeping());
    bar->SetParent(root);
    EXPECT_FALSE(bar->IsStartPending());
    EXPECT_TRUE(bar->IsSweeping());
    EXPECT_EQ(root->GetAnimationCount(), 1u);

    // 2.5 seconds a sweep, the value following linearly.
    Step(*root, clock, 1000);
    EXPECT_NEAR(bar->GetFloatValue(), 0.4f, 1e-4);
    const int repaints = root->repaints;
    Step(*root, clock, 250);
    EXPECT_NEAR(bar->GetFloatValue(), 0.5f, 1e-4);
    EXPECT_GT(root->repaints, repaints);
}

TEST_F(ProgressBarTest, ARestartLeavesExactlyOneAnimationAndSilencesThePreviousOne)
{
    bar->SetParent(root);
    bar->SetIndeterminate(true);
    Step(*root, clock, 1000);
    bar->StartAnimation(2.5f);
    EXPECT_EQ(root->GetAnimationCount(), 1u);
    Step(*root, clock, 500);
    EXPECT_NEAR(bar->GetFloatValue(), 0.2f, 1e-4) << "only the new sweep drives the bar";

    // The end of a sweep starts the next from inside the root's step.
    Step(*root, clock, 2000);
    EXPECT_EQ(root->GetAnimationCount(), 1u);
    EXPECT_NEAR(bar->GetFloatValue(), 0.0f, 1e-4);
    Step(*root, clock, 1250);
    EXPECT_NEAR(bar->GetFloatValue(), 0.5f, 1e-4);
    EXPECT_EQ(root->GetAnimationCount(), 1u);
}

TEST_F(ProgressBarTest, LeavingTheRootStopsTheSweepUntilItIsStartedAgain)
{
    bar->SetParent(root);
    bar->SetIndeterminate(true);
    bar->SetParent(nullptr);
    EXPECT_FALSE(bar->IsSweeping());
    EXPECT_EQ(root->GetAnimationCount(), 0u);
    bar->SetParent(root);
    EXPECT_FALSE(bar->IsSweeping()) << "shown again, it waits for StartAnimation";
    bar->StartAnimation(2.5f);
    EXPECT_TRUE(bar->IsSweeping());
}

TEST_F(ProgressBarTest, ClearingTheModeLetsTheSweepEndAtZero)
{
    bar->SetParent(root);
    bar->SetIndeterminate(true);
    bar->SetIndeterminate(false);
    Step(*root, clock, 2500);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.0f);
    EXPECT_EQ(root->GetAnimationCount(), 0u);
    Step(*root, clock, 1000);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.0f);
}

TEST_F(ProgressBarTest, ABarDestroyedMidSweepLeavesNothingBehind)
{
    // The root's array holds the only reference; under ASan a callback that reached the bar
    // afterwards would be caught.
    bar->SetParent(root);
    bar->SetIndeterminate(true);
    Step(*root, clock, 500);
    CtrlProgressBar* raw = bar.Get();
    bar.Reset();
    root->RemoveChild(raw);
    EXPECT_EQ(root->GetAnimationCount(), 0u);
    Step(*root, clock, 3000);
}
