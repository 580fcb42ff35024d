// Animations on a root with a clock the test steps: eased values, the one finished call, the
// root's list (removal when finished, early removal, animations added while stepping), bounds
// and alpha animations, and Ctrl::SetBoundsAnimated.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/CtrlRoot.h"
#include "gui/core/animation/CtrlAlphaAnimation.h"
#include "gui/core/animation/CtrlBoundsAnimation.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/gui/core/RootStage.h"

using namespace VCtrl;
using CtrlTest::RootStage;

namespace {

// A parent that notes every rectangle invalidated on it.
class DirtNotingCtrl : public Ctrl {
public:
    // Filled in call order and not emptied here, so a test clears it just before the step whose
    // repaints it wants to see.
    std::vector<TRect<int>> dirt;
    void InvalidateRect(int x, int y, int w, int h, Ctrl* source) override
    {
        dirt.emplace_back(x, y, w, h);
        // The base call keeps the invalidation on its usual way; noting alone would swallow it.
        Ctrl::InvalidateRect(x, y, w, h, source);
    }
    using Ctrl::InvalidateRect;
};

// An animation that notes its values and its finish.
struct Noted {
    std::vector<float> values;
    int finished = 0;
    // Both callbacks hold this, so the Noted must stay in place and alive as long as the animation
    // is stepped. The tests keep it on the stack of the same test and do not copy it.
    void Watch(Animation& animation)
    {
        animation.SetValueCallback([this](const Animation*, float value) { values.push_back(value); });
        animation.SetFinishedCallback([this](const Animation*) { ++finished; });
    }
};

} // namespace

// Three ticks of 100 ms over a 300 ms duration give 1/3, 2/3 and 1. The count is checked before
// each tick, so the animation must still be listed going into the third one.
TEST(Animations, LinearThirdsFinishOnceAndLeaveTheList)
{
    RootStage stage;
    auto animation = std::make_shared<Animation>(EaseLinear, 300.0f);
    Noted noted;
    noted.Watch(*animation);
    stage.root->AddAnimation(animation);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(stage.root->GetAnimationCount(), 1u) << tick;
        stage.Tick(100.0);
    }
    // An assert, because the lines below index the values.
    ASSERT_EQ(noted.values.size(), 3u);
    EXPECT_NEAR(noted.values[0], 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(noted.values[1], 2.0f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(noted.values[2], 1.0f);
    EXPECT_EQ(noted.finished, 1);
    EXPECT_EQ(stage.root->GetAnimationCount(), 0u) << "removed on the tick that finished it";
    // One tick beyond the end: neither the values nor the finish count may grow, which shows that
    // the root has let go of the animation.
    stage.Tick(100.0);
    EXPECT_EQ(noted.values.size(), 3u);
    EXPECT_EQ(noted.finished, 1);
    EXPECT_TRUE(animation->HasStarted());
}

// Each row gets its own root and exactly one tick, so the value and the finish checked come from a
// single step.
TEST(Animations, ProgressClampsAndEasesAndZeroDurationsFinishAtOnce)
{
    struct Case {
        const char* what;
        EasingFunction easing;
        float duration;
        double stepMs;
        float value;
        bool finished;
    };
    // Worked values: 1000 ms of 300 clamps to 1; half the duration under power 10 is 0.5 to the
    // tenth, 1/1024; 50 of 200 ms is 0.25. The last row is far past its duration yet still runs,
    // because the end is judged by the eased value reaching 1 and not by the time spent.
    const Case cases[] = {
        {"a late tick clamps to the end", EaseLinear, 300.0f, 1000.0, 1.0f, true},
        {"power 10 at half the duration", EasePower10, 300.0f, 150.0, 1.0f / 1024.0f, false},
        {"no easing: the progress itself", nullptr, 200.0f, 50.0, 0.25f, false},
        {"a zero duration finishes on the first step", EaseLinear, 0.0f, 0.0, 1.0f, true},
        {"a negative duration too", EaseLinear, -5.0f, 10.0, 1.0f, true},
        {"an easing that never reaches 1 keeps running", [](float) { return 0.5f; }, 100.0f, 500.0, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RootStage stage;
        auto animation = std::make_shared<Animation>(c.easing, c.duration);
        Noted noted;
        noted.Watch(*animation);
        stage.root->AddAnimation(animation);
        stage.Tick(c.stepMs);
        ASSERT_EQ(noted.values.size(), 1u);
        // The tolerance is far below the smallest expected value, about 0.00098, so a plain 0
        // would not pass for it.
        EXPECT_NEAR(noted.values[0], c.value, 1e-7f);
        EXPECT_EQ(noted.finished, c.finished ? 1 : 0);
        EXPECT_EQ(stage.root->GetAnimationCount(), c.finished ? 0u : 1u);
    }
}

// On the first tick starter adds late from its own callback while removed gets one value. Then
// removed is taken out, and the second tick of 1000 ms ends the other two.
TEST(Animations, EarlyRemovalAndAnimationsAddedWhileStepping)
{
    RootStage stage;
    auto removed = std::make_shared<Animation>(EaseLinear, 300.0f);
    Noted removedNotes;
    removedNotes.Watch(*removed);
    auto late = std::make_shared<Animation>(EaseLinear, 300.0f);
    Noted lateNotes;
    lateNotes.Watch(*late);
    auto starter = std::make_shared<Animation>(EaseLinear, 300.0f);
    // The callback runs on both ticks; the flag keeps the second one from adding late again.
    bool added = false;
    starter->SetValueCallback([&](const Animation*, float) {
        if (!added)
            stage.root->AddAnimation(late);
        added = true;
    });
    stage.root->AddAnimation(starter);
    stage.root->AddAnimation(removed);
    stage.Tick(100.0);
    EXPECT_TRUE(lateNotes.values.empty()) << "added during a step: first stepped on the next tick";
    stage.root->RemoveAnimation(removed);
    stage.Tick(1000.0);
    EXPECT_EQ(removedNotes.values.size(), 1u);
    EXPECT_EQ(removedNotes.finished, 0) << "taken out early: never told it finished";
    // Its first step covers the whole 1000 ms, beyond its 300 ms, so its only value is the clamped
    // 1.
    EXPECT_EQ(lateNotes.values, std::vector<float>{1.0f});
    EXPECT_EQ(stage.root->GetAnimationCount(), 0u);
}

TEST(Animations, BoundsAnimationMovesAndRepaintsBothPlaces)
{
    RootStage stage;
    VObjectRef<DirtNotingCtrl> parent(new DirtNotingCtrl());
    parent->SetBounds(TRect<int>(0, 0, 300, 300));
    stage.root->AddChild(parent);
    VObjectRef<Ctrl> child = Ctrl::New();
    child->SetBounds(TRect<int>(0, 0, 100, 100));
    parent->AddChild(child);
    auto animation = std::make_shared<CtrlBoundsAnimation>(child, TRect<int>(0, 0, 100, 200), EaseLinear, 300.0f);
    stage.root->AddAnimation(animation);
    // Drops what the set-up invalidated, leaving only the rectangles of the step below.
    parent->dirt.clear();
    stage.Tick(150.0);
    // Half the duration: the height goes from 100 towards 200 and stands at 150.
    EXPECT_EQ(child->GetRect(), TRect<int>(0, 0, 100, 150));
    // The old rectangle must be repainted to erase the child there, the new one to show it.
    // Searching the list leaves the order and further invalidations open.
    EXPECT_NE(std::find(parent->dirt.begin(), parent->dirt.end(), TRect<int>(0, 0, 100, 100)), parent->dirt.end());
    EXPECT_NE(std::find(parent->dirt.begin(), parent->dirt.end(), TRect<int>(0, 0, 100, 150)), parent->dirt.end());
    stage.Tick(150.0);
    EXPECT_EQ(child->GetRect(), TRect<int>(0, 0, 100, 200));
    EXPECT_EQ(stage.root->GetAnimationCount(), 0u);

    // Shrinking moves by whole units towards the target: floor of the eased difference.
    auto back = std::make_shared<CtrlBoundsAnimation>(child, TRect<int>(10, 0, 100, 100), EaseLinear, 300.0f);
    stage.root->AddAnimation(back);
    stage.Tick(100.0);
    // A third of the way, x is floor(3.3) = 3. The height tells the two roundings apart:
    // truncating -33.3 would give 167.
    EXPECT_EQ(child->GetRect(), TRect<int>(3, 0, 100, 166)) << "floor, not truncation: 200 + floor(-33.3) = 166";

    // Ticks of a thirtieth of a second add up to a hair under the duration: the finishing step
    // still lands exactly on the target.
    auto fold = std::make_shared<CtrlBoundsAnimation>(child, TRect<int>(0, 0, 24, 300), EasePower10, 375.0f);
    // The previous animation has run 100 of its 300 ms and is still listed, so for a while both
    // move the child. It ends first, during the ticks below, and the target of this longer one is
    // what stands at the end.
    stage.root->AddAnimation(fold);
    for (int tick = 0; tick < 11; ++tick)
        stage.Tick(1000.0 / 30);
    // Eleven ticks make about 366.7 ms; this one brings the missing 8.3 ms.
    stage.Tick(375.0 - 11 * (1000.0 / 30));
    EXPECT_EQ(stage.root->GetAnimationCount(), 0u);
    EXPECT_EQ(child->GetRect(), TRect<int>(0, 0, 24, 300));

    auto still = std::make_shared<CtrlBoundsAnimation>(child, child->GetRect(), EaseLinear, 300.0f);
    Noted noted;
    noted.Watch(*still);
    // Stepped by hand and not added to the root, so only the animation's own state and its
    // callback are looked at.
    still->Step(1.0f);
    EXPECT_TRUE(still->IsFinished()) << "already at its target: finished on the first step";
    EXPECT_EQ(noted.finished, 1);
}

TEST(Animations, AlphaFadesFromWhereItStandsAtTheFirstStep)
{
    RootStage stage;
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetBounds(TRect<int>(0, 0, 50, 50));
    stage.root->AddChild(control);
    auto fade = std::make_shared<CtrlAlphaAnimation>(control, EaseLinear, 0.0f, 100.0f);
    stage.root->AddAnimation(fade);
    control->SetAlpha(0.4f); // after the animation was made, before it runs
    stage.Tick(50.0);
    // The start is taken at the first step, not in the constructor, so the 0.4 set in between
    // counts. Halfway to 0 that leaves 0.2.
    EXPECT_FLOAT_EQ(fade->GetStartAlpha(), 0.4f);
    EXPECT_FLOAT_EQ(control->GetAlpha(), 0.2f);
    EXPECT_FALSE(stage.root->GetDirtyRects().empty()) << "the control is repainted";
    stage.Tick(50.0);
    EXPECT_FLOAT_EQ(control->GetAlpha(), 0.0f);
    EXPECT_EQ(stage.root->GetAnimationCount(), 0u);
}

TEST(Animations, SetBoundsAnimatedRunsOnTheRootOrAtOnce)
{
    VObjectRef<Ctrl> loose = Ctrl::New();
    // Counts for both halves of the test: it must still be 0 after the first, so the final 1
    // belongs to the animated move alone.
    int completions = 0;
    loose->SetBoundsAnimated(
        TRect<int>(1, 2, 3, 4), EaseLinear, [&](const Animation*) { ++completions; }, 300.0f);
    EXPECT_EQ(loose->GetRect(), TRect<int>(1, 2, 3, 4)) << "outside a root: at once";
    EXPECT_EQ(completions, 0) << "and without completion";

    RootStage stage;
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetBounds(TRect<int>(0, 0, 10, 10));
    stage.root->AddChild(control);
    control->SetBoundsAnimated(
        TRect<int>(100, 0, 10, 10), EasePower10, [&](const Animation*) { ++completions; }, 300.0f);
    EXPECT_EQ(stage.root->GetAnimationCount(), 1u);
    // The global timer drives the root: its tick is the root's flush.
    for (int tick = 0; tick < 4; ++tick) {
        // The clock moves first, so that the timer's tick finds 100 ms gone by. Four rounds reach
        // past the 300 ms duration, and the completion must still come only once.
        stage.clock->Advance(100.0);
        CStaticTimer::GetInstance()->Tick();
    }
    EXPECT_EQ(control->GetRect(), TRect<int>(100, 0, 10, 10));
    EXPECT_EQ(completions, 1);
}
