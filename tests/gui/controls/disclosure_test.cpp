// CtrlDisclosureButton: the arrow's angles and its 175 ms turn in a root (immediate outside one),
// the toggle that acts on the press, the edges from skins, the arrow's geometry and cache keys.

#include <gtest/gtest.h>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/buttons/CtrlDisclosureButton.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

// Drives one arrow button through value changes, clicks, clock steps, skin nodes and recorded
// drawing, and reads its angle back. The value picks an edge and the edge gives the angle; inside
// a root the arrow reaches that angle through an animation the root holds. The fixture supplies
// the root and a clock moved by hand, while tests that build a button on their own have no root,
// so there the angle jumps. Drawing and cache keys both follow that angle.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// Puts a 16 x 10 button into a root with a manual clock, so that a turn can be stopped at a chosen
// millisecond.
class DisclosureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        clock = InstallManualClock(*root);
        button = VObjectRef<CtrlDisclosureButton>(new CtrlDisclosureButton());
        button->Setup(1, TRect<int>(10, 10, 16, 10), root, nullptr);
        log.Attach(*button);
    }

    // Members are destroyed in reverse order: the log first, then the button, the root last, so
    // the fixture's root reference outlasts the one to its child.
    VObjectRef<CountingRoot> root;
    ManualClock* clock = nullptr;
    VObjectRef<CtrlDisclosureButton> button;
    EventLog log;
};

// Builds a button by loading a skin node. A null edge leaves its attribute out, which is how the
// tests reach the default edges. The button has no root, so its angle is final once the load
// returns.
VObjectRef<CtrlDisclosureButton> Loaded(const char* onEdge, const char* offEdge)
{
    SerializationNode node("CtrlDisclosureButton", "", 1);
    if (onEdge)
        node.SetAttribute("enumOnEdge", onEdge);
    if (offEdge)
        node.SetAttribute("enumOffEdge", offEdge);
    // Set in each node, so that every load meets a request to be momentary and has to ignore it.
    node.SetAttribute("optIsMomentary", "true");
    VObjectRef<CtrlDisclosureButton> button = CtrlDisclosureButton::Create();
    button->Serialize(&node, VFoundation::kSerializeLoad);
    return button;
}

} // namespace

TEST_F(DisclosureTest, TheArrowTurnsFromRightToDownOverAFewTicks)
{
    EXPECT_FLOAT_EQ(button->GetAngle(), -90.0f) << "closed: pointing right";
    button->SetValue(true);
    EXPECT_TRUE(button->IsTurning());
    // Changing the value starts the turn, but the angle moves only once the clock does.
    EXPECT_FLOAT_EQ(button->GetAngle(), -90.0f);
    // 87.5 of 175 ms is half of the 90 degrees: -90 + 45 = -45.
    Step(*root, clock, 87.5);
    EXPECT_NEAR(button->GetAngle(), -45.0f, 1e-3) << "halfway";
    Step(*root, clock, 87.5);
    EXPECT_FLOAT_EQ(button->GetAngle(), 0.0f) << "open: pointing down";
    EXPECT_FALSE(button->IsTurning());
    // A finished turn has to leave the root's list, or the root would go on holding it.
    EXPECT_EQ(root->GetAnimationCount(), 0u);
}

// After 50 ms the arrow is still on its way from -90 to 0. The new turn does not go on from there:
// it sets out from 0, the angle of the open state being left, and takes a full 175 ms to reach
// -90.
TEST_F(DisclosureTest, AChangeWhileTurningStartsANewTurnFromThePreviousStatesAngle)
{
    button->SetValue(true);
    Step(*root, clock, 50);
    button->SetValue(false);
    EXPECT_FLOAT_EQ(button->GetAngle(), 0.0f);
    // The second turn replaces the first; two at once would compete for the same angle.
    EXPECT_EQ(root->GetAnimationCount(), 1u);
    Step(*root, clock, 175);
    EXPECT_FLOAT_EQ(button->GetAngle(), -90.0f);
}

TEST(Disclosure, OutsideAWindowTheArrowTurnsAtOnce)
{
    VObjectRef<CtrlDisclosureButton> button(new CtrlDisclosureButton());
    button->SetValue(true);
    EXPECT_FLOAT_EQ(button->GetAngle(), 0.0f);
    EXPECT_FALSE(button->IsTurning());
}

TEST_F(DisclosureTest, APressActsAtOnceAndItStaysAToggle)
{
    button->SetMomentary(true);
    EXPECT_FALSE(button->IsMomentary());
    button->OnMouseLButtonDown(TPoint<int>(3, 3), 0);
    EXPECT_TRUE(button->GetBoolValue());
    EXPECT_EQ(log.Count("8000000"), 1) << "on the press";
    button->OnMouseLButtonUp(TPoint<int>(3, 3), 0);
    EXPECT_TRUE(button->GetBoolValue());
    EXPECT_EQ(log.Count("8000000"), 1);

    button->OnMouseLButtonDown(TPoint<int>(3, 3), 0);
    // x = 40 lies beyond the width of 16. The press had turned the value off and the release
    // restores it, yet the pair adds one event to the count, not two.
    button->OnMouseLButtonUp(TPoint<int>(40, 3), 0);
    EXPECT_TRUE(button->GetBoolValue()) << "released outside: turned back";
    EXPECT_EQ(log.Count("8000000"), 2);

    EXPECT_FALSE(Loaded(nullptr, nullptr)->IsMomentary()) << "a skin cannot make it momentary";
}

TEST(Disclosure, EdgesFromSkins)
{
    // offAngle belongs to offEdge, because a freshly loaded button is closed.
    struct Row {
        const char* onEdge;
        const char* offEdge;
        int on, off;
        float offAngle;
    };
    // Edges count 0 ARTop, 1 ARLeft, 2 ARBottom, 3 ARRight. A missing attribute gives 2 for on and
    // 3 for off; an unknown name gives 4, not the default.
    const Row rows[] = {
        {nullptr, nullptr, 2, 3, -90.0f},
        {"ARTop", "ARLeft", 0, 1, 90.0f},
        {"Sideways", "ARBottom", 4, 2, 0.0f},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlDisclosureButton> button = Loaded(row.onEdge, row.offEdge);
        EXPECT_EQ(button->GetOnEdge(), row.on);
        EXPECT_EQ(button->GetOffEdge(), row.off);
        EXPECT_FLOAT_EQ(button->GetAngle(), row.offAngle) << "the loaded edge, at once";
    }
    // An unknown edge points the open arrow down.
    VObjectRef<CtrlDisclosureButton> unknown = Loaded("Sideways", nullptr);
    unknown->SetValue(true);
    EXPECT_FLOAT_EQ(unknown->GetAngle(), 0.0f);
    EXPECT_FLOAT_EQ(CtrlDisclosureButton::EdgeAngle(-1), 0.0f);

    SerializationNode saved("CtrlDisclosureButton", "", 1);
    // The off edge was not in the skin, but saving writes its default out by name.
    Loaded("ARTop", nullptr)->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("enumOnEdge"), SString("ARTop"));
    EXPECT_EQ(saved.GetAttribute("enumOffEdge"), SString("ARRight"));
    // The scale is the float 0.3 widened to double and written with 15 digits, hence not "0.3".
    EXPECT_EQ(saved.GetAttribute("realScaling"), SString("0.300000011920929"));
    EXPECT_EQ(saved.GetAttribute("optIsMomentary"), SString("false"));
}

TEST(DisclosureDrawing, ASixteenByTenArrowIsTenWideScaledToThreeAboutTheCentre)
{
    // Ten wide in 16 leaves (16 - 10) / 2 = 3 on each side; the tip is at the bottom, as for angle
    // 0.
    const auto corners = CtrlDisclosureButton::ArrowTriangle(16, 10);
    EXPECT_EQ(corners[0], TPoint<float>(3, 0));
    EXPECT_EQ(corners[1], TPoint<float>(13, 0));
    EXPECT_EQ(corners[2], TPoint<float>(8, 10));

    VObjectRef<CtrlDisclosureButton> button(new CtrlDisclosureButton());
    button->SetBounds(0, 0, 16, 10);
    // Both states give the same bounds, since the 10 x 10 box around the triangle covers itself
    // after a quarter turn about its centre. Half of the scaled 3 taken off (8, 5) gives the
    // corner (6.5, 3.5).
    for (bool on : {false, true}) {
        button->SetValue(on);
        MeasuringContext gc;
        button->DrawLayer(gc, 1);
        const auto fills = gc.CallsNamed("FillPath");
        ASSERT_EQ(fills.size(), 1u);
        // Turned (right or down) and scaled by 0.3 about (8, 5): 3 x 3 around the centre.
        const TRect<float> bounds = RectOf(fills[0]);
        EXPECT_NEAR(bounds.x, 6.5f, 1e-4);
        EXPECT_NEAR(bounds.y, 3.5f, 1e-4);
        EXPECT_NEAR(bounds.w, 3.0f, 1e-4);
        EXPECT_NEAR(bounds.h, 3.0f, 1e-4);
        EXPECT_EQ(ColourText(fills[0], 4), "0,0,0,255") << "StandardControlText";
    }
}

// The body's key holds the size but no angle, so one cached picture serves both states. The
// arrow's key needs the angle, or the closed arrow's picture would be reused for the open one.
TEST(DisclosureDrawing, TheBodyKeyStaysTheArrowKeyFollowsTheAngle)
{
    VObjectRef<CtrlDisclosureButton> button(new CtrlDisclosureButton());
    button->SetBounds(0, 0, 16, 10);
    EXPECT_TRUE(button->GetCacheEntries().empty());
    button->SetDrawingCacheUID("dd");
    const TRect<int> whole(0, 0, 16, 10);
    EXPECT_EQ(button->GetCacheEntries(), (Ctrl::CacheEntries{{"dd_16x10", whole}, {"dd_16x10arrow_-90", whole}}));
    button->SetValue(true);
    EXPECT_EQ(button->GetCacheEntries(), (Ctrl::CacheEntries{{"dd_16x10", whole}, {"dd_16x10arrow_0", whole}}));
}

TEST_F(DisclosureTest, AButtonThatGoesMidTurnLeavesNothingBehind)
{
    button->SetValue(true);
    Step(*root, clock, 50);
    const float reached = button->GetAngle();
    CtrlDisclosureButton* raw = button.Get();
    // Keeps the button alive after the fixture and the root let go of it, so that its angle can
    // still be read.
    VObjectRef<CtrlDisclosureButton> kept = button;
    button.Reset();
    root->RemoveChild(raw);
    EXPECT_EQ(root->GetAnimationCount(), 0u);
    EXPECT_FLOAT_EQ(kept->GetAngle(), reached) << "the arrow keeps the angle it reached";
    // Drops the test's last reference before the clock passes the 175 ms; an animation left in the
    // root would now be turning a button that is gone.
    kept.Reset();
    Step(*root, clock, 200);
}
