// The tempo box without a display: its digits, coarse and fine drags, tap tempo on real time
// (judged by the intervals the taps really had), the in-place editor through a stand-in native
// edit field, and its cache keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui/controls/text/CtrlTextBox.h"
#include "gui/special/sliders/CtrlTempoBox.h"
#include "tests/gui/controls/EditTestSupport.h"
#include "tests/gui/special/SpecialTestSupport.h"
#include "tests/support/GermanLocale.h"

using namespace VCtrl;
using ControlsTest::CountingRoot;
using ControlsTest::EventLog;
using ControlsTest::FakeEditBoxes;
using ControlsTest::MeasuringContext;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new SpecialTest::Framework);

constexpr int kShift = 1;
constexpr int kAlt = 4;
constexpr int kCtrl = 8;

class TempoBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        box = VObjectRef<CtrlTempoBox>(new CtrlTempoBox());
        box->Setup(1, TRect<int>(20, 30, 80, 24), root, nullptr);
        log.Attach(*box);
    }

    // A drag from (x, 10) by dy, one pixel a step as a slow hand moves, with the modifiers held.
    void Drag(int x, int dy, int modifiers)
    {
        box->OnMouseLButtonDown(TPoint<int>(x, 10), modifiers);
        int y = 10;
        while (y != 10 + dy) {
            y += dy < 0 ? -1 : 1;
            box->OnMouseMove(TPoint<int>(x, y), modifiers);
        }
        box->OnMouseLButtonUp(TPoint<int>(x, y), modifiers);
    }

    std::vector<std::string> Digits()
    {
        MeasuringContext gc;
        SpecialTest::Record(*box, gc);
        return SpecialTest::TextsOf(gc);
    }

    // A press with the modifiers, at least `seconds` after the previous one; answers whether it
    // raised the action event. The box reads the monotonic clock during a press, so the interval
    // it takes between two taps lies between the gap from the end of the first press to the start
    // of the second and the gap from the start of the first to the end of the second: kept for
    // each tap with Alt since the last plain press, whatever a busy machine made of the sleep.
    bool TapAfter(double seconds, int modifiers = kAlt)
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const int before = log.Count("8000000");
        const Clock::time_point pressing = Clock::now();
        box->OnMouseLButtonDown(TPoint<int>(10, 10), modifiers);
        const Clock::time_point pressed = Clock::now();
        const bool raised = log.Count("8000000") > before;
        box->OnMouseLButtonUp(TPoint<int>(10, 10), modifiers);
        if ((modifiers & kAlt) == 0) {
            m_tapped.reset();
            m_intervals.clear();
            return raised;
        }
        if (m_tapped)
            m_intervals.push_back({Seconds(pressing - m_tapped->second), Seconds(pressed - m_tapped->first)});
        m_tapped.emplace(pressing, pressed);
        return raised;
    }

    // Whether the box shows 60 over the mean of the intervals since the last plain press (of
    // those before the last, where a window's worth has been tapped), within the range.
    testing::AssertionResult ShowsTheTappedTempo(size_t intervals)
    {
        if (m_intervals.size() < intervals)
            return testing::AssertionFailure() << "only " << m_intervals.size() << " intervals tapped";
        double shortest = 0.0, longest = 0.0;
        for (size_t i = 0; i < intervals; ++i) {
            shortest += m_intervals[i].shortest;
            longest += m_intervals[i].longest;
        }
        const float slowest = Shown(60.0 * static_cast<double>(intervals) / longest);
        const float fastest = Shown(60.0 * static_cast<double>(intervals) / shortest);
        // A float of the tempo: a step of its last digit either way.
        const float tempo = box->GetTempo();
        if (tempo >= std::nextafter(slowest, 0.0f) && tempo <= std::nextafter(fastest, 1000.0f))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "shows " << tempo << ", where intervals of " << shortest << " to "
                                           << longest << " s in all give " << slowest << " to " << fastest;
    }
    // The slowest tempo the taps since the last plain press may give.
    double SlowestTapped() const
    {
        double longest = 0.0;
        for (const Interval& interval : m_intervals)
            longest += interval.longest;
        return 60.0 * static_cast<double>(m_intervals.size()) / longest;
    }

    FakeEditBoxes native;
    VObjectRef<CountingRoot> root;
    VObjectRef<CtrlTempoBox> box;
    EventLog log;

private:
    using Clock = std::chrono::steady_clock;
    struct Interval {
        double shortest;
        double longest;
    };

    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
    float Shown(double tempo) const
    {
        return std::clamp(static_cast<float>(tempo), CtrlTempoBox::kMinimumTempo, CtrlTempoBox::kMaximumTempo);
    }

    std::optional<std::pair<Clock::time_point, Clock::time_point>> m_tapped; // the last tap with Alt
    std::vector<Interval> m_intervals;
};

} // namespace

TEST_F(TempoBoxTest, ANewBoxShowsItsTempoAsThreeTexts)
{
    EXPECT_FLOAT_EQ(box->GetTempo(), 120.0f);
    EXPECT_EQ(Digits(), (std::vector<std::string>{".", "120", "00"}));
    MeasuringContext gc;
    SpecialTest::Record(*box, gc);
    const auto texts = gc.CallsNamed("DrawLayoutString");
    ASSERT_EQ(texts.size(), 3u);
    // The point centred over the whole box, the beats right-aligned in the left half, the
    // decimals left-aligned in the right half from one pixel past the middle.
    EXPECT_FLOAT_EQ(texts[0].values.at(8), 1.0f);
    EXPECT_FLOAT_EQ(texts[1].values.at(2), 40.0f);
    EXPECT_FLOAT_EQ(texts[1].values.at(8), 2.0f);
    EXPECT_FLOAT_EQ(texts[2].values.at(0), 41.0f);
    EXPECT_FLOAT_EQ(texts[2].values.at(8), 0.0f);
    EXPECT_FALSE(box->GetEditor()->IsVisible());
    EXPECT_TRUE(box->GetEditor()->IsTransient());
}

TEST_F(TempoBoxTest, CoarseDragsMoveTheBeatsOverTheRangeByTheDivisor)
{
    struct Row {
        const char* what;
        int dy;
        int modifiers;
        float tempo;
    };
    const Row rows[] = {
        {"200 px up", -200, 0, 250.0f},
        {"100 px up", -100, 0, 135.0f},
        {"200 px up with Shift alone", -200, kShift, 43.0f},
        {"2000 px up with Shift alone", -2000, kShift, 250.0f},
        {"Shift with Ctrl takes the normal divisor", -200, kShift | kCtrl, 250.0f},
        {"downwards stops at the minimum", 50, 0, 20.0f},
    };
    for (const Row& row : rows) {
        box->SetTempo(20.0f);
        log.events.clear();
        Drag(10, row.dy, row.modifiers);
        EXPECT_FLOAT_EQ(box->GetTempo(), row.tempo) << row.what;
        EXPECT_GE(log.Count("8000000"), 2) << "each step and the release raise the action";
    }
}

TEST_F(TempoBoxTest, ASidewaysMoveUnderAStyleWithoutDragDistanceLeavesTheTempo)
{
    // A divisor of 0: a step up still reaches the end, a step sideways (0 / 0) moves nothing.
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetReal(CtrlStyle::kRealMacroValueScalar, 0.0f);
    box->SetStyle(style);
    for (const int x : {10, 60}) {
        box->SetTempo(120.0f);
        box->OnMouseLButtonDown(TPoint<int>(x, 10), 0);
        box->OnMouseMove(TPoint<int>(x + 5, 10), 0);
        EXPECT_FLOAT_EQ(box->GetTempo(), 120.0f) << (x == 10 ? "coarse" : "fine");
        box->OnMouseMove(TPoint<int>(x + 5, 9), 0);
        EXPECT_FLOAT_EQ(box->GetTempo(), x == 10 ? 250.0f : 120.99f) << (x == 10 ? "coarse" : "fine");
        box->OnMouseLButtonUp(TPoint<int>(x + 5, 9), 0);
    }
}

TEST_F(TempoBoxTest, FineDragsMoveTheDecimalsFromTheirOwnPosition)
{
    box->SetTempo(120.5f);
    Drag(60, -1, 0);
    // The fine position starts at 0, not at the shown .50: one pixel gives 0.005 x 0.99.
    EXPECT_NEAR(box->GetTempo(), 120.00495f, 1e-4f);
    EXPECT_EQ(Digits()[2], "00");
    Drag(60, -199, 0);
    EXPECT_NEAR(box->GetTempo(), 120.99f, 1e-4f);
    EXPECT_EQ(Digits()[2], "98") << "0.99 in a float, truncated";
}

TEST_F(TempoBoxTest, TapsWithAltGiveTheTempoFromTheFourthOn)
{
    // 0.5 s apart: nothing for three taps, then 60 / 0.5, or what the intervals were once the
    // machine had its say.
    EXPECT_FALSE(TapAfter(0.0));
    EXPECT_FALSE(TapAfter(0.5));
    EXPECT_FALSE(TapAfter(0.5));
    EXPECT_TRUE(TapAfter(0.5));
    EXPECT_TRUE(ShowsTheTappedTempo(3));
    EXPECT_LE(box->GetTempo(), 120.5f) << "sleeps only ever run long";

    // A plain click starts the sequence again.
    EXPECT_FALSE(TapAfter(0.1, 0));
    EXPECT_TRUE(box->GetTapRecord().intervals.empty());
    // Taps as fast as a hand never taps: far over the maximum, which is shown.
    EXPECT_FALSE(TapAfter(0.0));
    EXPECT_FALSE(TapAfter(0.0));
    EXPECT_FALSE(TapAfter(0.0));
    EXPECT_TRUE(TapAfter(0.0));
    ASSERT_GT(SlowestTapped(), CtrlTempoBox::kMaximumTempo) << "the machine held the taps for most of a second";
    EXPECT_TRUE(ShowsTheTappedTempo(3));
    EXPECT_FLOAT_EQ(box->GetTempo(), CtrlTempoBox::kMaximumTempo);

    // 0.8 s apart: 2.4 s > 2 s, so 75 and the newest interval goes.
    EXPECT_FALSE(TapAfter(0.0, 0));
    EXPECT_FALSE(TapAfter(0.0));
    EXPECT_FALSE(TapAfter(0.8));
    EXPECT_FALSE(TapAfter(0.8));
    EXPECT_TRUE(TapAfter(0.8));
    EXPECT_TRUE(ShowsTheTappedTempo(3));
    EXPECT_LE(box->GetTempo(), 75.5f) << "sleeps only ever run long";
    EXPECT_EQ(box->GetTapRecord().intervals.size(), 2u);
}

TEST_F(TempoBoxTest, TheEditorTakesTypedTempiWithinTheRange)
{
    struct Row {
        const char* typed;
        float tempo;
        const char* beats;
        const char* decimals;
    };
    const Row rows[] = {
        {"300", 250.0f, "250", "00"}, {"-5", 20.0f, "20", "00"},       {"letters", 20.0f, "20", "00"},
        {"", 20.0f, "20", "00"},      {"98.765", 98.765f, "98", "76"}, {"132.5bpm", 132.5f, "132", "50"},
        {"nan", 20.0f, "20", "00"},   {"-inf", 20.0f, "20", "00"},
    };
    for (const Row& row : rows) {
        box->OnMouseLButtonDblClick(TPoint<int>(10, 10), 0);
        ASSERT_TRUE(native.Editing()) << row.typed;
        EXPECT_TRUE(box->GetEditor()->IsVisible());
        EXPECT_EQ(native.Of(false)->rect, TRect<int>(20, 30, 80, 24)) << "over the whole box";
        log.events.clear();
        native.Return(row.typed);
        EXPECT_FLOAT_EQ(box->GetTempo(), row.tempo) << row.typed;
        EXPECT_FALSE(box->GetEditor()->IsVisible());
        EXPECT_EQ(log.Count("8000000"), 1) << row.typed;
        const auto digits = Digits();
        EXPECT_EQ(digits[1], row.beats) << row.typed;
        EXPECT_EQ(digits[2], row.decimals) << row.typed;
    }
}

TEST_F(TempoBoxTest, TypedTempiReadTheSameUnderADecimalCommaLocale)
{
    ZpTest::GermanLocale german(LC_NUMERIC);
    if (!german.IsActive())
        GTEST_SKIP() << german.WhyNot();
    box->SetTempo(98.5f);
    // The text the editor opens with committed unchanged (null), and a typed fraction.
    for (const char* typed : {static_cast<const char*>(nullptr), "132.25"}) {
        box->OnMouseLButtonDblClick(TPoint<int>(10, 10), 0);
        ASSERT_TRUE(native.Editing());
        native.Return(typed);
        EXPECT_FLOAT_EQ(box->GetTempo(), typed ? 132.25f : 98.5f) << (typed ? typed : "unchanged");
    }
}

TEST_F(TempoBoxTest, EscapeHidesTheEditorAndReleasesRaiseTheActionAgain)
{
    box->OnMouseLButtonDblClick(TPoint<int>(10, 10), 0);
    ASSERT_TRUE(native.Editing());
    log.events.clear();
    box->OnMouseLButtonUp(TPoint<int>(10, 10), 0);
    EXPECT_EQ(log.Count("8000000"), 0) << "no action while editing";
    native.Escape();
    EXPECT_FALSE(box->GetEditor()->IsVisible());
    EXPECT_FLOAT_EQ(box->GetTempo(), 120.0f);
    box->OnMouseLButtonUp(TPoint<int>(10, 10), 0);
    EXPECT_EQ(log.Count("8000000"), 1);

    // With Alt the double-click is a tap, and no editor opens.
    box->OnMouseLButtonDblClick(TPoint<int>(10, 10), kAlt);
    EXPECT_FALSE(box->GetEditor()->IsVisible());
    EXPECT_TRUE(box->GetTapRecord().watch.IsRunning());
}

TEST_F(TempoBoxTest, CacheKeysHoldTheSizeAndTheShownTempo)
{
    EXPECT_TRUE(box->GetCacheEntries().empty());
    box->SetDrawingCacheUID("tempo");
    box->SetTempo(98.5f);
    const auto entries = box->GetCacheEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "tempo_80x24");
    EXPECT_EQ(entries[1].key, "tempo_80x24_text_98.50");
}
