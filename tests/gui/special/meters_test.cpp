// The needle meter, the level strip and the multi-channel dB meter: ballistics and watches with
// the timer's ticks called directly (real time where the watches measure it, with generous
// margins), what reaches a recording context, and one scene made from a skin by class name,
// drawn into an ARGB32 image, compared with its reference and probed where the geometry says.

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/graphics/VColour.h"
#include "gui/special/meters/CtrlLevelStrip.h"
#include "gui/special/meters/CtrlLevelStripStyle.h"
#include "gui/special/meters/CtrlMeter.h"
#include "gui/special/meters/CtrlMultiChannelDBMeter.h"
#include "gui/special/meters/CtrlMultiChannelDBMeterStyle.h"
#include "tests/gui/special/SpecialTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using ControlsTest::CountingRoot;
using ControlsTest::EventLog;
using ControlsTest::MeasuringContext;
using ControlsTest::RectOf;
using VFoundation::SString;
using ZpTest::PixelNear;
using ZpTest::PixelNotNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;
using ZpTest::ToRgba;
using Clock = std::chrono::steady_clock;

namespace {

// gtest runs the environment's set-up before the first test and deletes the object itself, so
// nothing here may delete it. The constant exists only so that the registration happens during
// static initialisation, before RUN_ALL_TESTS.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new SpecialTest::Framework);

// Parses the XML into a fresh node and has the control read itself from it in load mode, the way a
// skin would. An attribute left out of the XML keeps its default, which many rows below rely on.
// The ASSERT leaves only this function: after a parse failure the calling test goes on with an
// unloaded control.
void Load(Ctrl& control, const char* xml)
{
    VFoundation::SerializationNode node("control", "", 1);
    ASSERT_TRUE(VFoundation::LoadXMLString(xml, &node));
    control.Serialize(&node, VFoundation::kSerializeLoad);
}

// The steady clock keeps the elapsed time from jumping if the system time is changed during a
// test.
double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A colour that is clearly red (the peak zone), against the meter's greys.
testing::AssertionResult Reddish(const TestCanvas& canvas, int x, int y)
{
    const Rgba p = canvas.PixelAt(x, y);
    // Red must lead both other channels by more than 60, so a tick blended with its background by
    // anti-aliasing still passes, while white or grey, with differences near 0, fails.
    if (p.r - p.g > 60 && p.r - p.b > 60)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << x << ", " << y << ") is " << p;
}

testing::AssertionResult Greyish(const TestCanvas& canvas, int x, int y)
{
    const Rgba p = canvas.PixelAt(x, y);
    // Near-equal channels make a neutral colour, and the limit of 215 on red keeps out a white
    // background: (230, 230, 230) is neutral but fails.
    if (std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12 && p.r < 215)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << x << ", " << y << ") is " << p;
}

} // namespace

// --- Needle meter ---

TEST(NeedleMeter, JumpsOneWayAndDecaysOnTicks)
{
    // With the defaults the needle decays towards 0 by 0.025 a tick, so values above it are jumps
    // and values below it are ignored. One tick takes 0.8 to 0.775.
    VObjectRef<CtrlMeter> meter(new CtrlMeter());
    meter->SetBounds(0, 0, 160, 100);
    meter->SetValue(0.8f);
    EXPECT_FLOAT_EQ(meter->GetCurrent(), 0.8f) << "a jump is taken at once";
    meter->OnTimer();
    EXPECT_NEAR(meter->GetCurrent(), 0.775f, 1e-6f);
    meter->SetValue(0.3f);
    EXPECT_NEAR(meter->GetCurrent(), 0.775f, 1e-6f) << "a value in the decay direction is left to the decay";
    // Starts at 1 because a tick has already been made above. The limit of 100 ends the loop if
    // the needle never comes to rest.
    int ticks = 1;
    while (std::fabs(meter->GetCurrent()) >= 1e-6f && ticks < 100) {
        meter->OnTimer();
        ++ticks;
    }
    EXPECT_EQ(ticks, 32) << "0.8 at 0.025 a tick";

    // Decay target 1: the needle jumps down and rises back.
    VObjectRef<CtrlMeter> rising(new CtrlMeter());
    Load(*rising, R"(<control realDecayTarget="1"/>)");
    // Loading leaves the needle at 0, away from its target of 1, so two ticks raise it to 2 x
    // 0.025 = 0.05.
    rising->OnTimer();
    rising->OnTimer();
    EXPECT_NEAR(rising->GetCurrent(), 0.05f, 1e-6f);
    rising->SetValue(0.9f);
    EXPECT_NEAR(rising->GetCurrent(), 0.05f, 1e-6f) << "not taken: only values below the needle are";
    rising->SetValue(0.01f);
    EXPECT_FLOAT_EQ(rising->GetCurrent(), 0.01f);
}

// A step longer than the distance left must land on the target itself. Otherwise the needle would
// swing about the target for good instead of resting.
TEST(NeedleMeter, TheDecayStopsAtItsTargetRatherThanPassingIt)
{
    struct Row {
        const char* skin;
        float value;
        int ticks;
        float current;
    };
    // In the second row the needle goes 0.3, 0.6, 0.9 and then 1.0 instead of 1.2. In the third it
    // falls from 1.0 to 0.75, 0.5 and then 0.4 instead of 0.25.
    const Row rows[] = {
        {R"(<control/>)", 0.81f, 33, 0.0f}, // the 33rd step of 0.025 would pass 0
        {R"(<control realDecayTarget="1" realDecayScale="0.3"/>)", 0.0f, 4, 1.0f},
        {R"(<control realDecayTarget="0.4" realDecayScale="0.25"/>)", 1.0f, 3, 0.4f},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlMeter> meter(new CtrlMeter());
        Load(*meter, row.skin);
        meter->SetValue(row.value);
        for (int i = 0; i < row.ticks; ++i)
            meter->OnTimer();
        EXPECT_NEAR(meter->GetCurrent(), row.current, 1e-6f) << row.skin;
        // One tick more than needed shows that the target is a resting place and not just a value
        // passed on the way.
        meter->OnTimer();
        EXPECT_NEAR(meter->GetCurrent(), row.current, 1e-6f) << row.skin << ": at rest";
    }
}

// A skin's decay scale and target, or the members set afterwards, as the needle takes them: the
// scale at most the whole range and never against the target, the target on the scale. Driven
// by 200 ticks with a value taken before and after.
TEST(NeedleMeter, TheDecayKeepsTheNeedleOnItsScaleAndFollowingNewValues)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* attributes;
        std::optional<float> scaleSet; // on the member after loading
        std::optional<float> targetSet;
        float value; // in the jump direction from the target
        // The scale and target expected to take effect, after correction, whatever the skin or the
        // member held.
        float scale;
        float target;
    };
    // On the default range 0 to 1 a negative or NaN scale counts as 0, which stops the decay, and
    // one above 1 counts as 1. A target off the range moves to its nearer end. The values of 1e39
    // are beyond the largest float, about 3.4e38, so they also test the reading of numbers that do
    // not fit.
    const Row rows[] = {
        {R"(realDecayScale="-0.025")", {}, {}, 0.5f, 0.0f, 0.0f},
        {R"(realDecayScale="0")", {}, {}, 0.5f, 0.0f, 0.0f},
        {R"(realDecayScale="1")", {}, {}, 0.5f, 1.0f, 0.0f},
        {R"(realDecayScale="1.5")", {}, {}, 0.5f, 1.0f, 0.0f},
        {R"(realDecayScale="1e39")", {}, {}, 0.5f, 1.0f, 0.0f},
        {R"(realDecayScale="-1e39")", {}, {}, 0.5f, 0.0f, 0.0f},
        {"", kNaN, {}, 0.5f, 0.0f, 0.0f},
        {"", 1e30f, {}, 0.5f, 1.0f, 0.0f},
        // A wider range keeps a step of more than 1.
        {R"(realMin="-60" realMax="0" realDecayTarget="-60" realDecayScale="2")", {}, {}, -30.0f, 2.0f, -60.0f},
        {R"(realDecayTarget="-1e39")", {}, {}, 0.5f, 0.025f, 0.0f},
        {R"(realDecayTarget="1e39")", {}, {}, 0.5f, 0.025f, 1.0f},
        {R"(realDecayTarget="2" realDecayScale="0.3")", {}, {}, 0.5f, 0.3f, 1.0f},
        {R"(realMin="-1" realDecayTarget="-2")", {}, {}, 0.5f, 0.025f, -1.0f},
        {"", {}, kNaN, 0.5f, 0.025f, 0.0f},
        {"", {}, -1e30f, 0.5f, 0.025f, 0.0f},
    };
    for (const Row& row : rows) {
        const std::string what =
            std::string(row.attributes) + (row.scaleSet ? " scale set" : "") + (row.targetSet ? " target set" : "");
        VObjectRef<CtrlMeter> meter(new CtrlMeter());
        Load(*meter, (std::string("<control ") + row.attributes + "/>").c_str());
        // Loading must already leave corrected values in the members. Rows that write a member
        // afterwards skip this check, since the member then holds the raw value and the correction
        // has to show in how the needle moves.
        if (!row.scaleSet && !row.targetSet) {
            EXPECT_EQ(meter->m_decayScale, row.scale) << what << ": loaded";
            EXPECT_EQ(meter->m_decayTarget, row.target) << what << ": loaded";
        }
        if (row.scaleSet)
            meter->m_decayScale = *row.scaleSet;
        if (row.targetSet)
            meter->m_decayTarget = *row.targetSet;
        meter->SetValue(row.value);
        int offScale = -1;
        for (int tick = 0; tick < 200 && offScale < 0; ++tick) {
            meter->OnTimer();
            // Written as a negated "inside the range" so that NaN counts as off the scale:
            // comparisons with NaN are false, and a plain test for below or above would let it
            // through.
            if (!(meter->GetCurrent() >= meter->m_min && meter->GetCurrent() <= meter->m_max))
                offScale = tick;
        }
        EXPECT_EQ(offScale, -1) << what << ": the needle left its scale at " << meter->GetCurrent();
        // A scale of 0 never brings the needle to its target. For the others 200 ticks are plenty:
        // the longest way, from 0.5 to -1 at 0.025 a tick, takes 60.
        if (row.scale > 0.0f) {
            EXPECT_NEAR(meter->GetCurrent(), row.target, 1e-6f) << what << ": at rest";
        }
        // The value lies on the jump side of the resting needle, so it must be taken exactly. A
        // needle that had become NaN or stuck during the ticks would fail here.
        meter->SetValue(row.value);
        EXPECT_EQ(meter->GetCurrent(), row.value) << what << ": follows a new value";
        meter->OnTimer();
        // One tick moves by the scale or by the distance left, whichever is smaller. With scale 1,
        // value 0.5 and target 0 the step is 0.5; with scale 0.3 and target 1 the needle goes from
        // 0.5 to 0.8.
        const float step = std::min(row.scale, std::fabs(row.value - row.target));
        EXPECT_NEAR(meter->GetCurrent(), row.value + (row.value > row.target ? -step : step), 1e-6f) << what;
    }
}

TEST(NeedleMeter, AngleOfTheRangeAndItsEnds)
{
    struct Row {
        const char* skin;
        float value;
        float angle;
    };
    // The angle runs down from the start as the value rises. By default it starts at 135 and spans
    // 90, so 0.5 gives 135 - 45 = 90 and full scale gives 135 - 90 = 45. In the last row 0 is
    // halfway from -1 to 1: 180 - 90 = 90. An empty range has no fraction to compute, as the
    // division would be by zero.
    const Row rows[] = {
        {R"(<control/>)", 0.5f, 90.0f},
        {R"(<control/>)", 5.0f, 45.0f},                             // clamped to max: full scale
        {R"(<control realMin="0.4" realMax="0.4"/>)", 0.4f, 90.0f}, // an empty range: the middle
        {R"(<control realMin="-1" realMax="1" realAngleStart="180" realAngleSize="180"/>)", 0.0f, 90.0f},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlMeter> meter(new CtrlMeter());
        Load(*meter, row.skin);
        meter->SetValue(row.value);
        EXPECT_NEAR(meter->GetNeedleAngle(), row.angle, 1e-4f) << row.skin << " " << row.value;
    }
}

TEST(NeedleMeter, AHiddenMeterPausesAndResumesWhereItWas)
{
    VObjectRef<Ctrl> parent = Ctrl::New();
    VObjectRef<CtrlMeter> meter(new CtrlMeter());
    meter->Setup(0, TRect<int>(0, 0, 100, 60), parent, nullptr);
    meter->SetValue(0.5f);
    // Only the parent is hidden, so the meter has to look at its ancestors and not just at its own
    // flag. Ten ticks that counted would have brought the needle down to 0.25.
    parent->SetVisible(false);
    for (int i = 0; i < 10; ++i)
        meter->OnTimer();
    EXPECT_FLOAT_EQ(meter->GetCurrent(), 0.5f) << "an ancestor hidden";
    parent->SetVisible(true);
    // The first tick after showing takes a single step, from 0.5 to 0.475, without catching up on
    // the ten that were skipped.
    meter->OnTimer();
    EXPECT_NEAR(meter->GetCurrent(), 0.475f, 1e-6f);
}

TEST(NeedleMeter, OnlyTheLastTickLiesInThePeakZone)
{
    VObjectRef<CtrlMeter> meter(new CtrlMeter());
    meter->SetBounds(0, 0, 160, 100);
    Load(*meter, R"(<control realPeakStart="60" realPeakSize="15"/>)");
    MeasuringContext gc;
    SpecialTest::Record(*meter, gc);
    // The scale's arc is recorded before the peak zone's. The ASSERT on the count protects the
    // indexing below.
    const auto arcs = gc.CallsNamed("StrokeArc");
    ASSERT_EQ(arcs.size(), 2u);
    // The scale from 360 - 135 over 90, the zone from 360 - 60 over 15 (60 down to 45 degrees).
    EXPECT_FLOAT_EQ(arcs[0].values.at(10), 225.0f);
    EXPECT_FLOAT_EQ(arcs[0].values.at(11), 90.0f);
    EXPECT_FLOAT_EQ(arcs[1].values.at(10), 300.0f);
    EXPECT_FLOAT_EQ(arcs[1].values.at(11), 15.0f);
    const auto lines = gc.CallsNamed("DrawLine");
    // Five ticks spread over 135 down to 45 degrees stand 22.5 apart, so the fourth is at 67.5,
    // still outside a zone that begins at 60, and only the fifth, at 45, is inside.
    ASSERT_EQ(lines.size(), 6u) << "five ticks and the needle";
    const std::string red = ControlsTest::ColourText(VColour::Red());
    const std::string grey = ControlsTest::ColourText(VColour::DarkGrey());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ControlsTest::ColourText(lines[static_cast<size_t>(i)], 4), i == 4 ? red : grey) << "tick " << i;
}

// --- Level strip ---

TEST(LevelStrip, FallRateComesFromTheLoadedAttributes)
{
    struct Row {
        const char* skin;
        float rate;
    };
    // The rate is the range in dB divided by the fall time, worked out on loading. The default
    // range from -48 to 3 is 51 dB over 300 ms, or 0.17 dB a millisecond; 60 dB in 100 ms gives
    // 0.6. A time of 0 gives a rate of 0 instead of a division by zero. The first row is never
    // loaded and shows the value a new strip starts with.
    const Row rows[] = {
        {nullptr, 50.0f / 9.0f},
        {R"(<control/>)", 51.0f / 300.0f},
        {R"(<control intDecayInMsec="100" realMinLevelDB="-60" realMaxLevelDB="0"/>)", 0.6f},
        {R"(<control intDecayInMsec="0"/>)", 0.0f},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlLevelStrip> strip(new CtrlLevelStrip());
        if (row.skin)
            Load(*strip, row.skin);
        EXPECT_NEAR(strip->GetDecayPerMsec(), row.rate, 1e-5f) << (row.skin ? row.skin : "(not loaded)");
    }
}

TEST(LevelStrip, ClipColourIsHeldForItsTimeThenOneRedraw)
{
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlLevelStrip> strip(new CtrlLevelStrip());
    strip->Setup(0, TRect<int>(10, 10, 200, 20), root, nullptr);
    // Both peak watches are stopped so that neither the end of the peak's hold nor its fall can
    // add a redraw: the clip is the only thing left to change.
    strip->m_peakHoldWatch.Stop();
    strip->m_decayWatch.Stop();
    strip->SetClipped(true);
    // Setting the clip may redraw too, so the count is cleared after it and before the first tick.
    root->repaints = 0;

    const auto start = Clock::now();
    std::vector<double> redraws;
    double clearedAt = -1.0;
    // The window runs well past the two seconds of the hold, so a second, unwanted redraw after
    // the clip goes out would be seen as well.
    while (MsSince(start) < 3500.0) {
        strip->OnTimer();
        if (root->repaints > 0) {
            redraws.push_back(MsSince(start));
            // Clearing the count after a hit makes one entry stand for one tick that redrew,
            // however many repaints that tick asked for.
            root->repaints = 0;
        }
        if (clearedAt < 0 && !strip->IsClipped())
            clearedAt = MsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(redraws.size(), 1u) << "nothing moves but the clip";
    EXPECT_GE(clearedAt, 2000.0);
    EXPECT_LT(clearedAt, 3000.0) << "generous: a busy machine delays ticks";
    // The redraw must come from the tick that clears the flag, or the clip colour would stay on
    // the screen after the flag has gone.
    EXPECT_NEAR(redraws[0], clearedAt, 50.0);
}

TEST(LevelStrip, APeakFallsThroughTheRangeInTheFallTimeAndNeverBelowTheLevel)
{
    struct Row {
        float level;
        float restsAt;
    };
    // The first level lies below the range, so the peak falls all the way to the bottom at -48.
    // The second stops it on the way, after 23 dB or about 135 ms at 0.17 dB a millisecond.
    for (const Row row : {Row{-100.0f, -48.0f}, Row{-20.0f, -20.0f}}) {
        VObjectRef<CtrlLevelStrip> strip(new CtrlLevelStrip());
        // Without a hold the fall can start at once, and the time measured is that of the fall
        // alone.
        Load(*strip, R"(<control intPeakHoldMsec="0"/>)");
        strip->SetLevel(row.level);
        strip->SetPeak(3.0f);
        const auto start = Clock::now();
        double restedAt = -1.0;
        while (MsSince(start) < 1500.0 && restedAt < 0) {
            strip->OnTimer();
            // Both watches must be stopped. The decay watch alone says too little, since it may
            // also be stopped while the peak is still held.
            if (!strip->m_decayWatch.IsRunning() && !strip->m_peakHoldWatch.IsRunning())
                restedAt = MsSince(start);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_LE(strip->GetPeak(), row.restsAt + 1e-3f) << row.level;
        // Only the fall through the whole range is timed. The lower bound sits a little under the
        // nominal 300 ms, and the upper one leaves room for late ticks.
        if (row.level < -48.0f) {
            // The last step may pass the bottom of the range: nothing is drawn there.
            EXPECT_GE(restedAt, 280.0) << "the whole range takes 300 ms";
            EXPECT_LT(restedAt, 1000.0);
        } else {
            EXPECT_FLOAT_EQ(strip->GetPeak(), row.level) << "never below the level";
        }
    }
}

TEST(LevelStrip, ANewStripRedrawsOnItsFirstTickThenOnlyWhenTheHoldEnds)
{
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlLevelStrip> strip(new CtrlLevelStrip());
    strip->Setup(0, TRect<int>(10, 10, 200, 20), root, nullptr);
    // A clip hold of 100 seconds keeps that timer's end out of the 900 ms observed here.
    Load(*strip, R"(<control intClipHoldMsec="100000"/>)");
    root->repaints = 0;
    const auto start = Clock::now();
    std::vector<double> redraws;
    while (MsSince(start) < 900.0) {
        strip->OnTimer();
        if (root->repaints > 0) {
            redraws.push_back(MsSince(start));
            root->repaints = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(redraws.size(), 2u);
    EXPECT_LT(redraws[0], 200.0) << "the first tick";
    // The hold counts from the strip's construction, while the clock here starts after setup and
    // loading. The bound of 450 allows for that difference.
    EXPECT_GE(redraws[1], 450.0) << "the hold's end, 500 ms after the strip was made";
}

TEST(LevelStrip, AZeroFallTimeHoldsThePeakAndAnEmptyRangeDrawsAnEmptyBar)
{
    VObjectRef<CtrlLevelStrip> still(new CtrlLevelStrip());
    // With no hold and no fall time, a fall rate of 0 is the only thing that keeps the peak where
    // it is.
    Load(*still, R"(<control intDecayInMsec="0" intPeakHoldMsec="0"/>)");
    still->SetPeak(0.0f);
    for (int i = 0; i < 5; ++i) {
        still->OnTimer();
        // The pauses matter because the fall is measured in real time. At the default 0.17 dB a
        // millisecond, the four pauses between five ticks would cost at least 3.4 dB.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FLOAT_EQ(still->GetPeak(), 0.0f);
    EXPECT_FALSE(still->m_decayWatch.IsRunning()) << "no fall to wait for";

    VObjectRef<CtrlLevelStrip> empty(new CtrlLevelStrip());
    empty->SetBounds(0, 0, 100, 20);
    // Top and bottom are equal and the level lies on both, so its place in the range would be 0 /
    // 0. The bar is drawn as a gradient fill, and no such call means no bar.
    Load(*empty, R"(<control realMinLevelDB="0" realMaxLevelDB="0"/>)");
    empty->SetLevel(0.0f);
    MeasuringContext gc;
    SpecialTest::Record(*empty, gc);
    EXPECT_TRUE(gc.CallsNamed("FillLinearGradientRect").empty()) << gc.Names();
}

TEST(LevelStrip, ALevelAtTheBottomShowsOnlyTheFrameAndTheBackground)
{
    VObjectRef<CtrlLevelStrip> strip(new CtrlLevelStrip());
    strip->SetBounds(0, 0, 100, 20);
    strip->SetLevel(-48.0f);
    // The canvas starts out black, so a pixel the strip leaves unpainted fails the comparison with
    // white instead of passing by chance.
    TestCanvas canvas(100, 20, SColour(0, 0, 0, 255));
    CtrlTest::DrawOnCanvas(*strip, canvas);
    // Inside the frame, every pixel is the background: no bar and, at the bottom, no peak marker.
    for (int y = 2; y < 18; ++y) {
        // ASSERT ends the test at the first wrong pixel; EXPECT could report up to 16 x 96 of
        // them.
        for (int x = 2; x < 98; ++x)
            ASSERT_TRUE(PixelNear(canvas, x, y, Rgba{255, 255, 255, 255}));
    }
    EXPECT_TRUE(PixelNear(canvas, 0, 10, ToRgba(VColour::StandardControlBorder()))) << "the frame";
}

TEST(LevelStrip, MarksAtTheCubicPositionsOnlyWithAStyleThatAsksForThem)
{
    VObjectRef<CtrlLevelStrip> plain(new CtrlLevelStrip());
    plain->SetBounds(0, 0, 200, 24);
    MeasuringContext plainGc;
    SpecialTest::Record(*plain, plainGc);
    EXPECT_TRUE(SpecialTest::TextsOf(plainGc).empty()) << "the class's default style draws no marks";

    VObjectRef<CtrlLevelStripStyle> style = CtrlLevelStripStyle::Create();
    // The option is set on a style made for this strip and handed over at construction, so the
    // default style of the plain strip above is not touched.
    style->SetBool(CtrlLevelStripStyle::kOptDrawInsetMarkings, true);
    VObjectRef<CtrlLevelStrip> marked(new CtrlLevelStrip(style));
    marked->SetBounds(0, 0, 200, 24);
    MeasuringContext gc;
    SpecialTest::Record(*marked, gc);
    EXPECT_EQ(SpecialTest::TextsOf(gc), (std::vector<std::string>{"0", "-3", "-6", "-12", "-24", "-48"}));
    // Inner area: the frame (0.5 .. 199.5) inset by the table default 2; length 195.
    const auto texts = gc.CallsNamed("DrawLayoutString");
    const int marks[] = {0, -3, -6, -12, -24, -48};
    for (size_t i = 0; i < 6; ++i) {
        // The position is the cube of the level's fraction of the 51 dB range, which gives the
        // loud end most of the length. For -12 the fraction is 36 / 51 = 0.706, its cube 0.352,
        // and x = 2.5 + 68.6, cut to 71. For -48 it is 0, so x is 2.
        const float f = (static_cast<float>(marks[i]) + 48.0f) / 51.0f;
        const int x = static_cast<int>(2.5f + f * f * f * 195.0f);
        EXPECT_FLOAT_EQ(texts[i].values.at(0), static_cast<float>(x)) << marks[i];
    }
}

TEST(LevelStrip, ASquareStripIsVertical)
{
    VObjectRef<CtrlLevelStrip> strip(new CtrlLevelStrip());
    strip->SetBounds(0, 0, 40, 40);
    // Equal sides count as vertical. The bar's rectangle below depends on that choice.
    EXPECT_FALSE(strip->IsHorizontal());
    // 3 dB is the top of the default range, so the fraction is 1 and the bar fills the inner area:
    // 40 less the half-pixel frame on both sides is 39, less 2 x 2 of inset is 35.
    strip->SetLevel(3.0f);
    MeasuringContext gc;
    SpecialTest::Record(*strip, gc);
    // The full bar covers the inner area from its bottom up: (2.5, 2.5, 35, 35).
    const auto clips = gc.CallsNamed("ClipRect");
    ASSERT_FALSE(clips.empty()) << gc.Names();
    EXPECT_EQ(RectOf(clips.back()), TRect<float>(2.5f, 2.5f, 35.0f, 35.0f));
}

// --- Multi-channel meter ---

TEST(MultiChannelMeter, ScaleStepAndChannelsFollowTheSize)
{
    struct Row {
        int w;
        int h;
        int step;
        std::vector<std::string> firstNumbers;
        size_t numbers;
        size_t lines;
        TRect<float> firstChannel;
    };
    // The numbers run from 3 by the step and stay below 90, the depth of the default scale: 3 to
    // 87 by 3 makes 29, and 3 to 84 by 9 makes 10. In the last row the channels are (20 - 6) / 2 =
    // 7 px, the 6 being three gaps of 2: before, between and after them.
    const Row rows[] = {
        // 40 - 12 = 28 px of channels: two of (28 - 6) / 2 = 11, 2 px below the band.
        {300, 40, 3, {"3", "6", "9"}, 29, 29, TRect<float>(0, 14, 300, 11)},
        // Vertical: the band on the left, step 9 by the height.
        {40, 150, 9, {"3", "12", "21"}, 10, 10, TRect<float>(14, 0, 11, 150)},
        // 2 x 12 > 20: no band, the whole height for channels, the lines still drawn.
        {300, 20, 3, {}, 0, 29, TRect<float>(0, 2, 300, 7)},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlMultiChannelDBMeter> meter(new CtrlMultiChannelDBMeter());
        meter->SetBounds(0, 0, row.w, row.h);
        const auto layout = meter->ComputeLayout();
        // The step depends on the length along which the levels run, which is the width of a
        // horizontal meter and the height of a vertical one.
        EXPECT_EQ(CtrlMultiChannelDBMeter::ScaleStep(layout.horizontal ? layout.channelArea.w : layout.channelArea.h),
                  row.step);
        EXPECT_EQ(CtrlMultiChannelDBMeter::ChannelRect(layout, 0), row.firstChannel) << row.w << "x" << row.h;
        MeasuringContext gc;
        SpecialTest::Record(*meter, gc);
        const auto texts = SpecialTest::TextsOf(gc);
        ASSERT_EQ(texts.size(), row.numbers) << row.w << "x" << row.h;
        for (size_t i = 0; i < row.firstNumbers.size(); ++i)
            EXPECT_EQ(texts[i], row.firstNumbers[i]);
        if (row.numbers == 29) {
            EXPECT_EQ(texts.back(), "87");
        }
        // Scale lines are recorded as filled rectangles one pixel thick, so they are told from
        // bars and boxes by their width on a horizontal meter and by their height on a vertical
        // one.
        size_t lines = 0;
        for (const auto& fill : gc.CallsNamed("FillRect"))
            lines += (layout.horizontal ? fill.values.at(2) : fill.values.at(3)) == 1.0f ? 1 : 0;
        EXPECT_EQ(lines, row.lines) << row.w << "x" << row.h;
    }
}

TEST(MultiChannelMeter, LinearHalfFillsHalfTheWidthBeforeTheClipBoxAndAZeroPeakDrawsNoMarker)
{
    VObjectRef<CtrlMultiChannelDBMeter> meter(new CtrlMultiChannelDBMeter());
    meter->SetBounds(0, 0, 300, 40);
    Load(*meter, R"(<control optIsLinear="true"/>)");
    // On a linear meter the values are fractions from 0 to 1. The first channel has a level and no
    // peak, the second a peak and no level, so a bar and a marker can be checked apart.
    meter->SetChannel(0, {0.5f, 0.0f, 0.0f, false, 0});
    meter->SetChannel(1, {0.0f, 0.0f, 0.75f, false, 0});
    MeasuringContext gc;
    gc.BeginDraw(nullptr, meter->GetSize(), 1.0f);
    // Layer 1 holds the bars alone. Drawing it directly keeps the scale's lines out of the
    // recorded fills that are sorted below.
    meter->DrawLayer(gc, 1);
    gc.EndDraw();
    const std::string peak = ControlsTest::ColourText(VColour::Green());
    std::vector<TRect<float>> bars;
    std::vector<TRect<float>> markers;
    for (const auto& fill : gc.CallsNamed("FillRect")) {
        (fill.values.at(2) == 2.0f ? markers : bars).push_back(RectOf(fill));
    }
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars[0], TRect<float>(0, 16, 145, 7)) << "(300 - 10) / 2, inside the channel by 2";
    ASSERT_EQ(markers.size(), 1u) << "only the second channel's peak";
    // 290 px remain beside the clip box, so the marker starts at 217.5, rounded down to 217.
    EXPECT_FLOAT_EQ(markers[0].x, std::floor(0.75f * 290.0f));
}

TEST(MultiChannelMeter, ALeftClickClearsEveryClipFlag)
{
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlMultiChannelDBMeter> meter(new CtrlMultiChannelDBMeter());
    meter->Setup(0, TRect<int>(10, 10, 300, 40), root, nullptr);
    EventLog log;
    log.Attach(*meter);
    CtrlMultiChannelDBMeter::Channel clipped;
    clipped.clipped = true;
    meter->SetChannel(0, clipped);
    meter->SetChannel(1, clipped);
    // Setting the channels may redraw, so the count restarts here. The click must then ask for one
    // redraw for both flags together, not one for each.
    root->repaints = 0;
    meter->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    EXPECT_FALSE(meter->GetChannel(0).clipped);
    EXPECT_FALSE(meter->GetChannel(1).clipped);
    EXPECT_EQ(root->repaints, 1);
    meter->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    EXPECT_EQ(root->repaints, 1) << "nothing to clear: no redraw";
    // Both clicks are reported, including the second, which had nothing to clear: the event does
    // not depend on a change.
    EXPECT_EQ(log.Joined(), "2 2");
}

TEST(MultiChannelMeter, TheCachedScaleIsKeyedWithTheChannelCount)
{
    VObjectRef<CtrlMultiChannelDBMeter> meter(new CtrlMultiChannelDBMeter());
    meter->SetBounds(0, 0, 300, 40);
    // Without an ID the meter offers nothing to the cache. With one, the key also carries the size
    // and the channel count, because the scale's picture depends on both.
    EXPECT_TRUE(meter->GetCacheEntries().empty());
    meter->SetDrawingCacheUID("dbm");
    EXPECT_EQ(meter->GetDrawingCacheKey(), "dbm_300x40_m2");
    // A new count must change the key, or the picture cached for two channels would be reused for
    // three.
    meter->SetChannelCount(3);
    const auto entries = meter->GetCacheEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "dbm_300x40_m3");
    EXPECT_TRUE(entries[1].key.IsEmpty()) << "the bars are drawn live";

    // No channels is a valid state: the layout must not divide by the count, and the frame is
    // still drawn.
    meter->SetChannelCount(0);
    MeasuringContext gc;
    SpecialTest::Record(*meter, gc);
    EXPECT_EQ(gc.CallsNamed("StrokeRect").size(), 1u) << "the frame, and no channel";
}

TEST(MultiChannelMeter, AMillionChannelsDrawOnlyWhatFitsOnTheMeter)
{
    // With the default spacing a channel beyond the 14th lies past the meter's end: a million
    // channels show what 14 show, at the cost of 14.
    for (const TSize<int> size : {TSize<int>(300, 40), TSize<int>(40, 300)}) {
        // Both meters get the same first 14 channels, with levels from -60 to -8, peaks from -40
        // to -1 and a clip on every third. The rest of the million stay as the meter creates them.
        auto make = [&](int count) {
            VObjectRef<CtrlMultiChannelDBMeter> meter(new CtrlMultiChannelDBMeter());
            meter->SetBounds(0, 0, size.w, size.h);
            meter->SetChannelCount(count);
            for (int i = 0; i < 14; ++i)
                meter->SetChannel(i, {-60.0f + 4.0f * i, -90.0f, -40.0f + 3.0f * i, i % 3 == 0, 0});
            return meter;
        };
        const VObjectRef<CtrlMultiChannelDBMeter> few = make(14);
        const VObjectRef<CtrlMultiChannelDBMeter> million = make(1000000);
        MeasuringContext fewCalls;
        MeasuringContext millionCalls;
        SpecialTest::Record(*few, fewCalls);
        SpecialTest::Record(*million, millionCalls);
        // Beyond them only the last one's separator and one more channel, in case it reached back.
        EXPECT_LE(millionCalls.Calls().size(), fewCalls.Calls().size() + 8);

        // Few calls alone would also fit a meter that left something out, so both are drawn for
        // real and the pictures compared.
        TestCanvas fewCanvas(size.w, size.h);
        TestCanvas millionCanvas(size.w, size.h);
        CtrlTest::DrawOnCanvas(*few, fewCanvas);
        CtrlTest::DrawOnCanvas(*million, millionCanvas);
        EXPECT_TRUE(SpecialTest::SamePicture(millionCanvas, fewCanvas)) << size.w << "x" << size.h;
    }
}

TEST(MultiChannelMeter, ChannelsThinnerThanAPixelShareTheirRowWithItsLoudest)
{
    // Without spacing 28,000 channels share the 28 rows of the channel area, a thousand a row:
    // each row shows what one channel holding the row's loudest level and peak and its clip shows.
    VObjectRef<CtrlStyle> style = CtrlMultiChannelDBMeter::MakeDefaultStyle();
    style->SetInt(CtrlMultiChannelDBMeterStyle::kIntChannelSpacing, 0);
    // With one channel a row the meter gives the expected picture; with a thousand it has to
    // reduce them to the same one. Both use the style without spacing.
    auto make = [&](int perRow) {
        VObjectRef<CtrlMultiChannelDBMeter> meter(new CtrlMultiChannelDBMeter(style));
        meter->SetBounds(0, 0, 300, 40);
        meter->SetChannelCount(28 * perRow);
        for (int row = 0; row < 28; ++row) {
            CtrlMultiChannelDBMeter::Channel loudest{-80.0f + 2.5f * row, -90.0f, -70.0f + 2.5f * row, row % 4 == 1, 0};
            // The loud channel sits in the middle of its row's group, at 3,500 for row 3 of the
            // thousand, among channels left at their defaults. Taking just the first or last of a
            // group would miss it. With one channel a row the index is simply the row.
            meter->SetChannel(row * perRow + perRow / 2, loudest);
        }
        return meter;
    };
    const VObjectRef<CtrlMultiChannelDBMeter> one = make(1);
    const VObjectRef<CtrlMultiChannelDBMeter> thousand = make(1000);
    MeasuringContext calls;
    SpecialTest::Record(*thousand, calls);
    // The limit is 324 calls, far below the 28,000 channels, so drawing them one by one fails even
    // if the picture comes out right.
    EXPECT_LT(calls.Calls().size(), 8u * 28u + 100u) << "a few calls a row and the scale";

    TestCanvas oneCanvas(300, 40);
    TestCanvas thousandCanvas(300, 40);
    CtrlTest::DrawOnCanvas(*one, oneCanvas);
    CtrlTest::DrawOnCanvas(*thousand, thousandCanvas);
    EXPECT_TRUE(SpecialTest::SamePicture(thousandCanvas, oneCanvas, ZpTest::ImageTolerance{2, 0.0}));
}

TEST(MultiChannelMeter, TheScaleEndsForARangeDownToTheLowestFloat)
{
    // A float counting down by 3 from -3 never passes -1e9; beyond a few marks a pixel they are
    // sampled, one a pixel.
    for (const float bottom : {-3000.0f, -1e9f, -FLT_MAX}) {
        VObjectRef<CtrlMultiChannelDBMeter> meter(new CtrlMultiChannelDBMeter());
        meter->SetBounds(0, 0, 300, 40);
        // The member is set directly, so drawing has to cope with the value as it stands.
        meter->m_minLevel = bottom;
        MeasuringContext gc;
        SpecialTest::Record(*meter, gc);
        std::vector<float> lines;
        for (const auto& fill : gc.CallsNamed("FillRect"))
            if (fill.values.at(2) == 1.0f)
                lines.push_back(fill.values.at(0));
        ASSERT_FALSE(lines.empty()) << bottom;
        EXPECT_EQ(lines.front(), meter->LevelToPixel(false, -3.0f)) << bottom;
        // At most four marks for each of the 301 pixel positions, 1,204 in all. A bottom of -3000
        // needs 2997 / 3 = 999 marks and so is drawn in full; the other two have to be sampled.
        EXPECT_LE(lines.size(), 4u * 301u) << bottom;
        const auto texts = SpecialTest::TextsOf(gc);
        // A mark's line and its number are left out together, so the two counts have to agree even
        // when the marks are sampled.
        ASSERT_EQ(texts.size(), lines.size()) << bottom;
        EXPECT_EQ(texts.front(), "3") << bottom;
        if (bottom == -3000.0f) {
            EXPECT_EQ(texts.back(), "2997") << "every mark while they are few";
        }
    }
}

// --- The scene ---

TEST(MetersScene, FromASkinDrawnAndProbed)
{
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 420, 270)));
    const auto skin = ZpTest::SourceDir() / "tests/gui/special/fixtures/meters.skin";
    ASSERT_TRUE(root->LoadSkinFile(VString(skin.c_str()), Ctrl::kRestore, Ctrl::kRestore, Ctrl::kRestore,
                                   Ctrl::kCreateAsChildren));
    // The controls are created by the skin as children of the root, so the root has to stay alive
    // for as long as these pointers are used.
    auto* needle = SpecialTest::FindNamed<CtrlMeter>(*root, "needle");
    auto* full = SpecialTest::FindNamed<CtrlLevelStrip>(*root, "full");
    auto* falling = SpecialTest::FindNamed<CtrlLevelStrip>(*root, "falling");
    auto* square = SpecialTest::FindNamed<CtrlLevelStrip>(*root, "square");
    auto* marked = SpecialTest::FindNamed<CtrlLevelStrip>(*root, "marked");
    auto* wide = SpecialTest::FindNamed<CtrlMultiChannelDBMeter>(*root, "wide");
    auto* tall = SpecialTest::FindNamed<CtrlMultiChannelDBMeter>(*root, "tall");
    // A name missing from the skin gives a null pointer. Stopping here keeps the calls below from
    // using it.
    ASSERT_TRUE(needle && full && falling && square && marked && wide && tall);

    needle->SetValue(0.5f);
    full->SetLevel(3.0f);
    // The order matters: -3 raises the peak, then -12 lowers the bar and leaves the peak held
    // above it. No timer tick is called in this test, so the peak is still at -3 when the scene is
    // drawn.
    falling->SetLevel(-3.0f);
    falling->SetLevel(-12.0f);
    square->SetLevel(-6.0f);
    marked->SetLevel(-6.0f);
    wide->SetChannel(0, {-6.0f, -90.0f, -3.0f, false, 0});
    wide->SetChannel(1, {-40.0f, -90.0f, -20.0f, true, 0});
    tall->SetChannel(0, {-20.0f, -90.0f, -12.0f, false, 0});
    tall->SetChannel(1, {-3.0f, -90.0f, -1.0f, true, 0});

    TestCanvas canvas(420, 270);
    const TRect<int> whole(0, 0, 420, 270);
    // Drawing goes straight into the image's Cairo context. The graphics context is fetched
    // between BeginDraw and EndDraw, and the pixels are read only after EndDraw.
    root->BeginDraw(canvas.GetCairo(), root->GetSize(), whole);
    root->Draw(*root->GetGraphicsContext());
    root->EndDraw();

    // Needle: pivot at (80, 100) of the meter, value 0.5 stands straight up.
    EXPECT_TRUE(PixelNear(canvas, 10 + 80, 10 + 50, ToRgba(VColour::DarkGrey()), 30));
    // The last tick (45 degrees, from 99 to 105 px) is red, the first (135 degrees) grey.
    EXPECT_TRUE(Reddish(canvas, 10 + 80 + 72, 10 + 100 - 72));
    // Halfway between 99 and 105 px is 102, and 102 x cos 45 is about 72. That is the offset from
    // the pivot both across and up, to the right for the last tick and to the left for the first.
    EXPECT_TRUE(Greyish(canvas, 10 + 80 - 73, 10 + 100 - 72));

    // Full strip: inner (192.5, 12.5, 195, 15); red at the loud end, dark green at the quiet end.
    EXPECT_TRUE(PixelNear(canvas, 380, 20, ToRgba(VColour::Red()), 6));
    // The probe lies 3.5 px inside the quiet end, where the gradient has moved slightly from its
    // first colour, hence the wider tolerance.
    EXPECT_TRUE(PixelNear(canvas, 196, 20, ToRgba(VColour::Green().Darker(0.4f)), 12));
    // Falling strip: the bar ends at f(-12)^3 x 195, the held peak at f(-3)^3 x 195 in green.
    const float f12 = 36.0f / 51.0f;
    const float f3 = 45.0f / 51.0f;
    // 0.352 x 195 is about 68, so the bar ends near x = 260 and the probe at 264 finds background.
    const int barEnd = 192 + static_cast<int>(f12 * f12 * f12 * 195.0f);
    // The marker is probed one pixel before its computed place: 192.5 + 134 - 1 gives 325, well
    // clear of the bar's end.
    const int peakX = static_cast<int>(192.5f + f3 * f3 * f3 * 195.0f - 1.0f);
    EXPECT_TRUE(PixelNear(canvas, barEnd + 4, 50, Rgba{255, 255, 255, 255})) << "background past the bar";
    EXPECT_TRUE(PixelNear(canvas, peakX, 50, ToRgba(VColour::Green())));
    // Square strip: vertical, the bar from the bottom up to f(-6)^3 x 35.
    const float f6 = 42.0f / 51.0f;
    // The inner area reaches down to 70 + 37.5 = 107.5. The bar is 0.559 x 35 = 19.5 px high, so
    // its top is at about 87.9, cut to 87. Probes 3 px either side stay clear of the blended edge.
    const int barTop = static_cast<int>(70 + 37.5f - f6 * f6 * f6 * 35.0f);
    EXPECT_TRUE(PixelNear(canvas, 210, barTop - 3, Rgba{255, 255, 255, 255}));
    // Only "not white" is asked for, because the bar's colour changes along its gradient.
    EXPECT_TRUE(PixelNotNear(canvas, 210, barTop + 3, Rgba{255, 255, 255, 255}));

    // Wide meter: channel 1 clipped (lit box at the right), channel 0's bar in the loud zone.
    EXPECT_TRUE(PixelNear(canvas, 10 + 300 - 2 - 5, 130 + 27 + 5, ToRgba(VColour::Red())));
    EXPECT_TRUE(PixelNear(canvas, 10 + 300 - 2 - 5, 130 + 14 + 5, ToRgba(VColour::Red().Darker(0.4f))));
    // The pixel of -9 dB: 81 of the 90 dB over the 290 px beside the clip box, about 261. Channel
    // 0's bar goes on to -6 dB, about 270, so a probe 3 px past -9 is still inside the bar.
    const int p9 = static_cast<int>(std::floor(81.0f / 90.0f * 290.0f));
    EXPECT_TRUE(PixelNear(canvas, 10 + p9 + 3, 130 + 14 + 5, ToRgba(VColour::Orange())));
    EXPECT_TRUE(PixelNear(canvas, 10 + 5, 130 + 14 + 5, ToRgba(VColour::Green())));

    // The probes above say which part is wrong; the reference image catches changes anywhere else
    // in the scene.
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/special/golden/meters-scene.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}
