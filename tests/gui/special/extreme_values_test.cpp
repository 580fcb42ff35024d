// Values at the edges of float: every specialised value control makes what it is given finite
// before it stores it (not-a-number as the start of its range, the infinities as its ends, finite
// values as the control's Part keeps them), and what it draws stays finite and within reach of
// Cairo's fixed-point coordinates, so no value, and no skin range at the float limits, can abort
// or hang a draw. Each control is drawn twice: into a recording context, whose every number is
// checked, and through Cairo onto a canvas, where a non-finite angle would abort the process.

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/special/knobs/CtrlKnob.h"
#include "gui/special/knobs/CtrlQuellanKnob.h"
#include "gui/special/meters/CtrlLevelStrip.h"
#include "gui/special/meters/CtrlMeter.h"
#include "gui/special/meters/CtrlMultiChannelDBMeter.h"
#include "gui/special/plots/CtrlHistogram.h"
#include "gui/special/sliders/CtrlQuellanSlider.h"
#include "gui/special/sliders/CtrlSlider.h"
#include "gui/special/sliders/CtrlSplitFader.h"
#include "gui/special/sliders/CtrlTempoBox.h"
#include "tests/gui/core/CanvasDrawing.h"
#include "tests/gui/special/SpecialTestSupport.h"
#include "tests/support/RowDeadline.h"

using namespace VCtrl;
using ControlsTest::CountingRoot;
using ControlsTest::MeasuringContext;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kExtremes[] = {kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX};

// Cairo keeps coordinates as 24.8 fixed-point numbers: beyond this they wrap around.
constexpr float kCairoReach = 8.0e6f;

std::string Name(float value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+inf" : "-inf";
    return value > 0 ? "+FLT_MAX" : "-FLT_MAX";
}

// What a control stores for value: NaN as low, the infinities as the ends, finite values as
// they are, or clamped to low..high where the control clamps.
float Stored(float value, float low, float high, bool clamps)
{
    if (std::isnan(value))
        return low;
    if (std::isinf(value))
        return value < 0 ? low : high;
    return clamps ? std::clamp(value, low, high) : value;
}

struct ControlCase {
    const char* name;
    TRect<int> bounds;
    std::function<VObjectRef<Ctrl>()> make;
    // Gives the control the value through every setter it has.
    std::function<void(Ctrl&, float)> feed;
    // The values it answers, each with the value expected for what was fed.
    std::function<std::vector<std::pair<float, float>>(Ctrl&, float)> read;
};

template <class T>
T& As(Ctrl& control)
{
    return static_cast<T&>(control);
}

// The modulated knob and slider take the value through their value, depth and modulation position.
template <class Modulated>
void FeedModulated(Ctrl& c, float v)
{
    auto& control = As<Modulated>(c);
    control.SetModulationMode(1);
    control.SetValue(v);
    control.SetParameterValue(QuellanBase::kDepthParameter, v);
    control.SetModulationPosition(v);
}

template <class Modulated>
std::vector<std::pair<float, float>> ReadModulated(Ctrl& c, float v)
{
    auto& control = As<Modulated>(c);
    const float depth = control.GetParameterValue(QuellanBase::kDepthParameter);
    const float depthEnd = control.GetDepthEnd();
    return {{control.GetFloatValue(), Stored(v, 0, 1, true)},
            {control.GetModulationPosition(), Stored(v, 0, 1, true)},
            {depth, depth},
            {depthEnd, depthEnd}};
}

const ControlCase kControls[] = {
    {"CtrlKnob",
     {10, 10, 48, 48},
     [] { return VObjectRef<Ctrl>(new CtrlKnob()); },
     [](Ctrl& c, float v) { c.SetValue(v); },
     [](Ctrl& c, float v) {
         return std::vector<std::pair<float, float>>{{c.GetFloatValue(), Stored(v, 0, 1, false)}};
     }},
    {"CtrlQuellanKnob",
     {10, 10, 60, 60},
     [] { return VObjectRef<Ctrl>(new CtrlQuellanKnob()); },
     FeedModulated<CtrlQuellanKnob>,
     ReadModulated<CtrlQuellanKnob>},
    {"CtrlQuellanSlider",
     {10, 10, 40, 200},
     [] { return VObjectRef<Ctrl>(new CtrlQuellanSlider()); },
     FeedModulated<CtrlQuellanSlider>,
     ReadModulated<CtrlQuellanSlider>},
    {"CtrlSlider",
     {10, 10, 20, 100},
     [] { return VObjectRef<Ctrl>(new CtrlSlider()); },
     [](Ctrl& c, float v) { c.SetValue(v); },
     [](Ctrl& c, float v) {
         return std::vector<std::pair<float, float>>{{c.GetFloatValue(), Stored(v, 0, 1, false)}};
     }},
    {"CtrlSplitFader",
     {10, 10, 200, 40},
     [] { return VObjectRef<Ctrl>(new CtrlSplitFader()); },
     [](Ctrl& c, float v) { As<CtrlSplitFader>(c).SetValues(v, -v); },
     [](Ctrl& c, float v) {
         auto& fader = As<CtrlSplitFader>(c);
         return std::vector<std::pair<float, float>>{{fader.GetValueA(), Stored(v, 0, 1, false)},
                                                     {fader.GetValueB(), Stored(-v, 0, 1, false)}};
     }},
    {"CtrlHistogram",
     {10, 10, 30, 100},
     [] { return VObjectRef<Ctrl>(new CtrlHistogram()); },
     [](Ctrl& c, float v) { c.SetValue(v); },
     [](Ctrl& c, float v) {
         return std::vector<std::pair<float, float>>{{c.GetFloatValue(), Stored(v, 0, 1, false)}};
     }},
    {"CtrlLevelStrip",
     {10, 10, 20, 120},
     [] { return VObjectRef<Ctrl>(new CtrlLevelStrip()); },
     [](Ctrl& c, float v) {
         auto& strip = As<CtrlLevelStrip>(c);
         strip.SetPeak(v);
         strip.SetLevel(v);
         // The fall of the peak towards the level.
         strip.m_peakHoldWatch.Stop();
         strip.m_decayWatch.Start();
         strip.OnTimer();
     },
     [](Ctrl& c, float v) {
         auto& strip = As<CtrlLevelStrip>(c);
         return std::vector<std::pair<float, float>>{{strip.GetLevel(), Stored(v, -48, 3, false)},
                                                     {strip.GetPeak(), strip.GetPeak()}};
     }},
    {"CtrlMeter",
     {10, 10, 120, 80},
     [] { return VObjectRef<Ctrl>(new CtrlMeter()); },
     [](Ctrl& c, float v) {
         c.SetValue(v);
         As<CtrlMeter>(c).OnTimer();
     },
     [](Ctrl& c, float v) {
         // From rest at 0 the needle takes every value upwards and one tick decays it by 0.025.
         const float taken = Stored(v, 0, 1, true);
         return std::vector<std::pair<float, float>>{{As<CtrlMeter>(c).GetCurrent(), std::max(0.0f, taken - 0.025f)}};
     }},
    {"CtrlMultiChannelDBMeter",
     {10, 10, 300, 40},
     [] { return VObjectRef<Ctrl>(new CtrlMultiChannelDBMeter()); },
     [](Ctrl& c, float v) {
         CtrlMultiChannelDBMeter::Channel channel;
         channel.level = v;
         channel.reserved = v;
         channel.peak = v;
         channel.clipped = true;
         As<CtrlMultiChannelDBMeter>(c).SetChannel(0, channel);
     },
     [](Ctrl& c, float v) {
         const auto& channel = As<CtrlMultiChannelDBMeter>(c).GetChannel(0);
         const float stored = Stored(v, -90, 0, false);
         return std::vector<std::pair<float, float>>{
             {channel.level, stored}, {channel.reserved, stored}, {channel.peak, stored}};
     }},
    {"CtrlTempoBox",
     {10, 10, 80, 24},
     [] { return VObjectRef<Ctrl>(new CtrlTempoBox()); },
     [](Ctrl& c, float v) { As<CtrlTempoBox>(c).SetTempo(v); },
     [](Ctrl& c, float v) {
         return std::vector<std::pair<float, float>>{{As<CtrlTempoBox>(c).GetTempo(), Stored(v, 20, 250, true)}};
     }},
};

// Every number the control hands the drawing is finite, and every one but an arc's angles within
// Cairo's reach.
testing::AssertionResult DrawsWithinReach(Ctrl& control)
{
    constexpr size_t kArcStart = 10;
    constexpr size_t kArcSweep = 11;
    MeasuringContext gc;
    SpecialTest::Record(control, gc);
    for (const ZpTest::RecordedCall& call : gc.Calls()) {
        for (size_t i = 0; i < call.values.size(); ++i) {
            const bool angle = call.name == "StrokeArc" && (i == kArcStart || i == kArcSweep);
            if (!std::isfinite(call.values[i]) || (!angle && std::fabs(call.values[i]) > kCairoReach))
                return testing::AssertionFailure() << call;
        }
    }
    return testing::AssertionSuccess();
}

// Draws the control through Cairo, as a window does, within a limit of its own: numbers at the
// limits (an arc of millions of turns) that Cairo would follow for minutes fail at once.
void DrawThroughCairo(Ctrl& control)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
    ZpTest::TestCanvas canvas(control.GetWidth(), control.GetHeight());
    CtrlTest::DrawOnCanvas(control, canvas);
}

} // namespace

TEST(ExtremeValues, EveryControlStoresAFiniteValueAndDrawsIt)
{
    for (const ControlCase& row : kControls) {
        for (const float value : kExtremes) {
            const std::string what = std::string(row.name) + " given " + Name(value);
            VObjectRef<CountingRoot> root(new CountingRoot());
            VObjectRef<Ctrl> control = row.make();
            control->SetBounds(row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
            control->SetParent(root);
            row.feed(*control, value);
            for (const auto& [answer, expected] : row.read(*control, value)) {
                EXPECT_TRUE(std::isfinite(answer)) << what << ": " << answer;
                EXPECT_EQ(answer, expected) << what;
            }
            EXPECT_TRUE(DrawsWithinReach(*control)) << what;
            DrawThroughCairo(*control);

            // A user's drag from the middle after it keeps every answer finite.
            const TPoint<int> middle(row.bounds.w / 2, row.bounds.h / 2);
            control->OnMouseLButtonDown(middle, 0);
            control->OnMouseMove(TPoint<int>(middle.x + 3, middle.y - 3), 0);
            control->OnMouseLButtonUp(TPoint<int>(middle.x + 3, middle.y - 3), 0);
            for (const auto& answer : row.read(*control, value))
                EXPECT_TRUE(std::isfinite(answer.first)) << what << " after a drag: " << answer.first;
            EXPECT_TRUE(DrawsWithinReach(*control)) << what << " after a drag";
        }
    }
}

TEST(ExtremeValues, SkinNumbersAtTheLimitsDrawWithinReach)
{
    // A skin's numbers reach at most the float's limits (beyond them they read as the limits).
    struct Row {
        const char* what;
        std::function<VObjectRef<Ctrl>()> make;
        TRect<int> bounds;
        const char* attributes;
    };
    const Row rows[] = {
        {"a knob's ring wider than any float",
         [] { return VObjectRef<Ctrl>(new CtrlKnob()); },
         {10, 10, 48, 48},
         R"(realDialThickness="1e39")"},
        {"a knob's ring of minus that",
         [] { return VObjectRef<Ctrl>(new CtrlKnob()); },
         {10, 10, 48, 48},
         R"(realDialThickness="-1e39")"},
        {"a modulation knob's ring and dial",
         [] { return VObjectRef<Ctrl>(new CtrlQuellanKnob()); },
         {10, 10, 60, 60},
         R"(realModDim="1e39" realDialThickness="-1e39")"},
        {"a slider's handle and track",
         [] { return VObjectRef<Ctrl>(new CtrlSlider()); },
         {10, 10, 20, 100},
         R"(realSliderPortion="1e39" realTrackInset="-1e39")"},
        {"a modulation slider's band, handle and track",
         [] { return VObjectRef<Ctrl>(new CtrlQuellanSlider()); },
         {10, 10, 40, 200},
         R"(realModDim="-1e39" realSliderPortion="1e39" realTrackInset="1e39")"},
        {"a fader's widest click zone",
         [] { return VObjectRef<Ctrl>(new CtrlSplitFader()); },
         {10, 10, 200, 40},
         R"(intClickZone="2147483647")"},
        {"a fader's lowest click zone",
         [] { return VObjectRef<Ctrl>(new CtrlSplitFader()); },
         {10, 10, 200, 40},
         R"(intClickZone="-2147483648")"},
        {"a histogram's wheel step",
         [] { return VObjectRef<Ctrl>(new CtrlHistogram()); },
         {10, 10, 30, 100},
         R"(WheelDelta="1e39")"},
        {"a needle meter's every number",
         [] { return VObjectRef<Ctrl>(new CtrlMeter()); },
         {10, 10, 120, 80},
         R"(realPivotX="1e39" realPivotY="-1e39" realAngleStart="1e39" realAngleSize="-1e39" realPeakStart="1e39"
            realPeakSize="1e39" realRadius="1e39" realRadiusStart="-1e39" realMin="-1e39" realMax="1e39"
            realDecayScale="1e39" realDecayTarget="1e39" textUnits="dB" textLeftRange="-" textRightRange="+")"},
        {"a level strip's range",
         [] { return VObjectRef<Ctrl>(new CtrlLevelStrip()); },
         {10, 10, 20, 120},
         R"(realMaxLevelDB="1e39" realMinLevelDB="-1e39")"},
        {"a dB meter's range",
         [] { return VObjectRef<Ctrl>(new CtrlMultiChannelDBMeter()); },
         {10, 10, 300, 40},
         R"(realMinLevel="-1e39" realMaxLevel="1e39")"},
    };
    for (const Row& row : rows) {
        VObjectRef<CountingRoot> root(new CountingRoot());
        VObjectRef<Ctrl> control = row.make();
        VFoundation::SerializationNode node("control", "", 1);
        ASSERT_TRUE(VFoundation::LoadXMLString((std::string("<control ") + row.attributes + "/>").c_str(), &node))
            << row.what;
        control->Serialize(&node, VFoundation::kSerializeLoad);
        control->SetBounds(row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
        control->SetParent(root);
        control->SetValue(0.5f);
        if (auto* strip = dynamic_cast<CtrlLevelStrip*>(control.Get())) {
            strip->SetLevel(-6.0f);
            strip->OnTimer();
        }
        if (auto* meter = dynamic_cast<CtrlMeter*>(control.Get()))
            meter->OnTimer();
        EXPECT_TRUE(DrawsWithinReach(*control)) << row.what;
        DrawThroughCairo(*control);

        const TPoint<int> middle(row.bounds.w / 2, row.bounds.h / 2);
        control->OnMouseLButtonDown(middle, 0);
        control->OnMouseMove(TPoint<int>(middle.x + 3, middle.y - 3), 0);
        control->OnMouseLButtonUp(TPoint<int>(middle.x + 3, middle.y - 3), 0);
        control->OnMouseWheel(middle, 0, 1.0f);
        EXPECT_TRUE(std::isfinite(control->GetFloatValue())) << row.what;
        EXPECT_TRUE(DrawsWithinReach(*control)) << row.what << " after a drag";
    }
}
