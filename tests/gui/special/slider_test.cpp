// CtrlSlider: the skin attributes and their load defaults, the jump of a press on the track and
// the drag (exact, fine with Shift alone, re-anchored when a modifier changes), a slider without
// travel, the handle and track geometry, and the per-value cache keys; the linear drag the
// sliders share with the modulation knob (each control's divisor, the change, the re-anchoring).

#include <gtest/gtest.h>

#include <optional>

#include "gui/core/KeyFlags.h"
#include "gui/special/LinearDrag.h"
#include "gui/special/sliders/CtrlSlider.h"
#include "tests/gui/special/SpecialTestSupport.h"

using namespace VCtrl;
using namespace SpecialTest;
using VFoundation::SerializationNode;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        slider = VObjectRef<CtrlSlider>(new CtrlSlider());
        slider->SetBounds(0, 0, 20, 100);
        slider->SetParent(root);
        log.Attach(*slider);
        slider->SetEventHandler(CtrlEvent::eAction,
                                [this](const CtrlEvent& e) { actionModifiers.push_back(e.GetModifiers()); });
    }

    VObjectRef<CountingRoot> root;
    VObjectRef<CtrlSlider> slider;
    EventLog log;
    std::vector<int> actionModifiers;
};

} // namespace

TEST_F(SliderTest, SkinAttributesRoundTripAndMissingOnesTakeTheirDefaults)
{
    EXPECT_FLOAT_EQ(slider->GetTrackInset(), 0.3f) << "made in code";
    struct Row {
        const char* portion;
        const char* inset;
        const char* wheel;
        float expectPortion, expectInset, expectWheel;
    };
    const Row rows[] = {
        {"0.5", "0.25", "0.1", 0.5f, 0.25f, 0.1f},
        // Nothing given: the load defaults, an inset of 0 rather than the constructor's 0.3.
        {nullptr, nullptr, nullptr, 1.0f, 0.0f, 0.05f},
    };
    for (const Row& row : rows) {
        SerializationNode node("CtrlSlider", "", 1);
        node.SetAttribute("rect", "0, 0, 20, 100");
        if (row.portion) {
            node.SetAttribute("realSliderPortion", row.portion);
            node.SetAttribute("realTrackInset", row.inset);
            node.SetAttribute("realWheelDelta", row.wheel);
        }
        VObjectRef<CtrlSlider> loaded(new CtrlSlider());
        loaded->Serialize(&node, VFoundation::kSerializeLoad);
        EXPECT_FLOAT_EQ(loaded->GetSliderPortion(), row.expectPortion);
        EXPECT_FLOAT_EQ(loaded->GetTrackInset(), row.expectInset);
        EXPECT_FLOAT_EQ(loaded->GetWheelDelta(), row.expectWheel);
        const int length = static_cast<int>(20 * row.expectPortion);
        EXPECT_EQ(loaded->GetHandleRect(), TRect<int>(0, 100 - length, 20, length)) << "laid out after the load";

        VObjectRef<CtrlSlider> again(new CtrlSlider());
        again->Serialize(Save(*loaded).get(), VFoundation::kSerializeLoad);
        EXPECT_FLOAT_EQ(again->GetSliderPortion(), row.expectPortion);
        EXPECT_FLOAT_EQ(again->GetTrackInset(), row.expectInset);
        EXPECT_FLOAT_EQ(again->GetWheelDelta(), row.expectWheel);
    }
}

TEST_F(SliderTest, APressOnTheTrackJumpsThereAndAPressOnTheHandleDoesNot)
{
    // 20 x 100 is vertical: y = 25 is a quarter down, so 0.75, raised with modifiers 0 before
    // the press event.
    slider->OnMouseLButtonDown(TPoint<int>(10, 25), 8);
    EXPECT_FLOAT_EQ(slider->GetFloatValue(), 0.75f);
    EXPECT_EQ(log.Joined(), "8000000 2");
    EXPECT_EQ(actionModifiers, std::vector<int>{0});
    EXPECT_TRUE(slider->HasMouseCapture());
    slider->OnMouseLButtonUp(TPoint<int>(10, 25), 0);
    // The handle is 20 high at trunc(0.25 x 80) = 20: a press inside it keeps the value.
    EXPECT_EQ(slider->GetHandleRect(), TRect<int>(0, 20, 20, 20));
    log.Clear();
    slider->OnMouseLButtonDown(TPoint<int>(10, 39), 0);
    EXPECT_FLOAT_EQ(slider->GetFloatValue(), 0.75f);
    EXPECT_EQ(log.Joined(), "2");
    slider->OnMouseLButtonUp(TPoint<int>(10, 39), 0);

    // 100 x 20 is horizontal: x = 30 gives 0.3.
    slider->SetBounds(0, 0, 100, 20);
    slider->OnMouseLButtonDown(TPoint<int>(30, 5), 0);
    EXPECT_FLOAT_EQ(slider->GetFloatValue(), 0.3f);
    EXPECT_FALSE(slider->OnMouseWheel(TPoint<int>(30, 5), 0, 1.0f)) << "the wheel goes on to the parent";
    // A square slider is horizontal too: its handle (as long as it is high) covers it all.
    slider->SetBounds(0, 0, 100, 100);
    EXPECT_EQ(slider->GetHandleRect(), TRect<int>(0, 0, 100, 100));
}

TEST_F(SliderTest, TheDragFollowsThePointerAndShiftAloneIsTwentyTimesFiner)
{
    slider->SetValue(0.5f); // handle at y 40
    slider->OnMouseLButtonDown(TPoint<int>(10, 50), 0);
    // The travel is 100 - 20 = 80 pixels: 8 up is 0.1.
    slider->OnMouseMove(TPoint<int>(10, 42), 0);
    EXPECT_NEAR(slider->GetFloatValue(), 0.6f, 1e-6);
    // Shift pressed mid-drag re-anchors at the current point: no jump.
    slider->OnMouseMove(TPoint<int>(10, 42), 1);
    EXPECT_NEAR(slider->GetFloatValue(), 0.6f, 1e-6);
    // With Shift alone 160 pixels make the same 0.1 as 8 did (200 x 0.1 = 20 times finer).
    slider->OnMouseMove(TPoint<int>(10, 42 - 160), 1);
    EXPECT_NEAR(slider->GetFloatValue(), 0.7f, 1e-5);
    // Shift with Ctrl is not the fine drag: re-anchored, then exact again.
    slider->OnMouseMove(TPoint<int>(10, -118), 9);
    slider->OnMouseMove(TPoint<int>(10, -126), 9);
    EXPECT_NEAR(slider->GetFloatValue(), 0.8f, 1e-5);
    EXPECT_EQ(actionModifiers, (std::vector<int>{0, 1, 1, 9, 9})) << "each move raises with its flags";
    // Far past the end: clamped.
    slider->OnMouseMove(TPoint<int>(10, -1000), 9);
    EXPECT_FLOAT_EQ(slider->GetFloatValue(), 1.0f);
}

// The drag the sliders and the modulation knob share: each control's divisor, fine only with
// Shift alone (held mouse buttons aside), and 200 and 2000 without a style.
TEST(LinearDrag, EachControlKeepsItsDivisorAndShiftAloneIsTheFineDrag)
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetReal(CtrlStyle::kRealMacroValueScalar, 300.0f);
    style->SetReal(CtrlStyle::kRealMicroValueScaler, 3000.0f);
    enum Rule { kSlider, kKnob };
    const struct {
        Rule rule;
        const CtrlStyle* style;
        int modifiers;
        float expected;
    } cases[] = {
        {kSlider, nullptr, 0, 1.0f},
        {kSlider, nullptr, kKeyFlagShift, 20.0f},
        {kSlider, style.Get(), kKeyFlagShift, 30.0f},
        {kSlider, style.Get(), kKeyFlagShift | kKeyFlagLeftButton, 30.0f},
        {kSlider, style.Get(), kKeyFlagShift | kKeyFlagCommand, 1.0f},
        {kSlider, style.Get(), kKeyFlagShift | kKeyFlagOption, 1.0f},
        {kSlider, style.Get(), kKeyFlagShift | kKeyFlagControl, 1.0f},
        {kSlider, style.Get(), kKeyFlagOption, 1.0f},
        {kKnob, nullptr, 0, 200.0f},
        {kKnob, nullptr, kKeyFlagShift, 2000.0f},
        {kKnob, style.Get(), 0, 300.0f},
        {kKnob, style.Get(), kKeyFlagShift, 3000.0f},
        {kKnob, style.Get(), kKeyFlagShift | kKeyFlagMiddleButton, 3000.0f},
        {kKnob, style.Get(), kKeyFlagShift | kKeyFlagCommand, 300.0f},
        {kKnob, style.Get(), kKeyFlagCommand, 300.0f},
    };
    for (const auto& c : cases) {
        const float divisor = c.rule == kSlider ? LinearDrag::SliderFineFactor(c.style, c.modifiers)
                                                : LinearDrag::KnobDivisor(c.style, c.modifiers);
        EXPECT_EQ(divisor, c.expected) << (c.rule == kSlider ? "slider" : "knob") << (c.style ? " styled" : "")
                                       << " modifiers " << c.modifiers;
    }
}

TEST(LinearDrag, TheValueRunsUpAndRightFromTheAnchorWhichAModifierChangeMoves)
{
    LinearDrag drag;
    drag.Anchor(TPoint<int>(10, 50), 0);
    const struct {
        TPoint<int> point;
        LinearDrag::eAxis axis;
        float factor, travel;
        std::optional<float> change;
    } cases[] = {
        {{10, 42}, LinearDrag::kVertical, 1.0f, 80.0f, 0.1f},  {{10, 58}, LinearDrag::kVertical, 1.0f, 80.0f, -0.1f},
        {{18, 0}, LinearDrag::kHorizontal, 1.0f, 80.0f, 0.1f}, {{10, 30}, LinearDrag::kVertical, 20.0f, 10.0f, 0.1f},
        {{10, 30}, LinearDrag::kVertical, 200.0f, 1.0f, 0.1f}, {{10, 30}, LinearDrag::kVertical, 0.0f, 80.0f, {}},
        {{10, 30}, LinearDrag::kVertical, 1.0f, 0.0f, {}},     {{10, 30}, LinearDrag::kVertical, 1.0f, -5.0f, {}},
    };
    for (const auto& c : cases) {
        const std::optional<float> change = drag.Change(c.point, c.axis, c.factor, c.travel);
        ASSERT_EQ(change.has_value(), c.change.has_value()) << c.point.x << ", " << c.point.y;
        if (change) {
            EXPECT_FLOAT_EQ(*change, *c.change) << c.point.x << ", " << c.point.y;
        }
    }
    EXPECT_FALSE(drag.FollowModifiers(TPoint<int>(10, 30), 0)) << "the same modifiers keep the anchor";
    EXPECT_EQ(drag.GetAnchor(), TPoint<int>(10, 50));
    EXPECT_TRUE(drag.FollowModifiers(TPoint<int>(10, 30), kKeyFlagShift));
    EXPECT_EQ(drag.GetAnchor(), TPoint<int>(10, 30));
    EXPECT_EQ(*drag.Change(TPoint<int>(10, 30), LinearDrag::kVertical, 1.0f, 80.0f), 0.0f) << "no jump";
    drag.ForgetModifiers();
    EXPECT_TRUE(drag.FollowModifiers(TPoint<int>(0, 0), kKeyFlagShift)) << "after a drag, Shift anchors anew";
}

TEST_F(SliderTest, ASliderWithoutTravelKeepsItsValue)
{
    // The handle as long as the slider leaves no travel to divide by.
    slider->SetSliderPortion(5.0f);
    slider->SetValue(0.4f);
    slider->OnMouseLButtonDown(TPoint<int>(10, 10), 0);
    const float pressed = slider->GetFloatValue();
    slider->OnMouseMove(TPoint<int>(10, 0), 0);
    EXPECT_FLOAT_EQ(slider->GetFloatValue(), pressed);
}

TEST_F(SliderTest, ValuesOutsideTheRangeAreKeptAndLaidOutBeyondTheEnd)
{
    slider->SetValue(1.5f);
    EXPECT_FLOAT_EQ(slider->GetFloatValue(), 1.5f);
    EXPECT_EQ(slider->GetHandleRect(), TRect<int>(0, -40, 20, 20));
    EXPECT_EQ(log.Joined(), "") << "SetValue raises nothing";
}

TEST_F(SliderTest, TheTrackIsSplitAtTheHandleCentre)
{
    slider->SetTrackInset(0.25f); // 5 of 20 on each side
    slider->SetValue(0.75f);      // handle at y 20, centre 30
    // A style of its own with only the fill set: the value part falls back to it, darker.
    slider->SetStyle(CtrlStyle::Create());
    slider->SetStyleColour(CtrlStyle::kColFill, SColour(10, 20, 30, 255));
    ZpTest::RecordingContext gc;
    slider->Draw(gc);
    const auto fills = CallsNamed(gc, "FillRoundedRect");
    ASSERT_EQ(fills.size(), 2u) << gc.Names();
    EXPECT_EQ(RectOf(fills[0]), TRect<float>(5, 0, 10, 30)) << "the track above the handle's centre";
    EXPECT_EQ(RectOf(fills[1]), TRect<float>(5, 30, 10, 70)) << "the value part below it";
    // The value part falls back to the fill made darker by 0.7.
    const SColour darker = SColour(10, 20, 30, 255).Darker(0.7f);
    EXPECT_EQ(fills[1].values.at(4), darker.GetRed());
    EXPECT_EQ(fills[1].values.at(6), darker.GetBlue());
    const auto discs = CallsNamed(gc, "FillEllipse");
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_EQ(RectOf(discs[0]), TRect<float>(0, 20, 20, 20));
    // ceil(20 x 0.125) = 3 inside.
    EXPECT_EQ(RectOf(discs[1]), TRect<float>(3, 23, 14, 14));
}

TEST_F(SliderTest, TheTrackIsCachedPerValueToThreeDecimals)
{
    EXPECT_TRUE(slider->GetCacheEntries().empty()) << "no UID, no cache";
    slider->SetDrawingCacheUID("sl");
    auto trackKey = [&](float value) {
        slider->SetValue(value);
        return std::string(slider->GetCacheEntries().at(0).key.c_str());
    };
    EXPECT_EQ(trackKey(0.1231f), "sl_20x1000.123");
    EXPECT_EQ(trackKey(0.1234f), "sl_20x1000.123");
    EXPECT_EQ(trackKey(0.1236f), "sl_20x1000.124");
    const Ctrl::CacheEntries entries = slider->GetCacheEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rect, TRect<int>(0, 0, 20, 100));
    EXPECT_EQ(std::string(entries[1].key.c_str()), "sl_20x100handle");
    EXPECT_EQ(entries[1].rect, slider->GetHandleRect());
}
