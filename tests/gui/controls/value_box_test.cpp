// CtrlValueBox, its convertors and CtrlValueStepper: shown texts, typed values, the drag and the
// wheel, an empty range, the skin attributes and the stepper's buttons.

#include <gtest/gtest.h>

#include <cmath>

#include "gui/controls/text/CtrlValueBox.h"
#include "gui/controls/text/CtrlValueStepper.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/controls/EditTestSupport.h"
#include "tests/support/GermanLocale.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;

namespace {

// Initialising this constant registers the environment during static initialisation, before any
// test runs. Googletest takes ownership of the pointer, so nothing here deletes it.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// The shift bit in the modifiers argument. It can be combined with other bits, as the drag rows do
// with 8.
constexpr int kShift = 1;

// Gives each test a fresh box in its own root, with the default range of 0 to 1. The log is
// attached last, so nothing raised while the box is set up counts as an event.
class ValueBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        box = CtrlValueBox::New();
        box->Setup(5, TRect<int>(20, 20, 60, 20), root, nullptr);
        log.Attach(*box);
    }

    std::string Shown() const { return box->GetText().Str(); }

    // A press at (30, 10), a move by dy, a release; box coordinates.
    void Drag(int dy, int modifiers)
    {
        box->OnMouseLButtonDown(TPoint<int>(30, 10), modifiers);
        box->OnMouseMove(TPoint<int>(30, 10 + dy), modifiers);
        box->OnMouseLButtonUp(TPoint<int>(30, 10 + dy), modifiers);
    }

    // Declared first and therefore destroyed last, so it outlives the box and the root.
    FakeEditBoxes native;
    VObjectRef<CountingRoot> root;
    VObjectRef<CtrlValueBox> box;
    EventLog log;
};

// One value and its expected text; whole picks the integer convertor instead of the float one.
struct ConvertRow {
    bool whole;
    float value;
    const char* shown;
};

TEST(ValueBoxConvertors, FloatsShowThreeSignificantDigitsAndWholeNumbersRoundHalfAwayFromZero)
{
    // Whole numbers are exact just below a half, and NaN or values beyond int (a range a skin may
    // give) show what they are nearest to.
    const ConvertRow rows[] = {
        {false, 0.0f, "0"},
        {false, 0.1f, "0.1"},
        {false, 0.12345f, "0.123"},
        {false, 12.345f, "12.3"},
        {false, 1234.0f, "1.23e+03"},
        {true, 2.5f, "3"},
        {true, -2.5f, "-3"},
        {true, 2.49f, "2"},
        {true, 0.49999997f, "0"},
        {true, -0.49999997f, "0"},
        {true, NAN, "0"},
        {true, 3e9f, "2147483647"},
        {true, -3e9f, "-2147483648"},
        {true, INFINITY, "2147483647"},
    };
    for (const ConvertRow& row : rows) {
        // The cast names the common base, so both arms of the conditional yield the same reference
        // type.
        ICtrlValueBoxConvertor& convertor =
            row.whole ? static_cast<ICtrlValueBoxConvertor&>(CtrlValueBoxIntConvertor::Shared())
                      : CtrlValueBoxFloatConvertor::Shared();
        // The range passed here is a million either way, yet 3e9 shows the largest int: showing a
        // value does not clamp it to the range.
        EXPECT_EQ(convertor.ValueToText(nullptr, -1e6f, 1e6f, row.value).Str(), row.shown) << row.value;
    }
    // Reading does clamp: 7 becomes 5, and a word reads as 0 and is then raised to the minimum of
    // 2. The integer convertor keeps the fraction of 2.5, since it rounds only what it shows.
    EXPECT_EQ(CtrlValueBoxFloatConvertor::Shared().TextToValue(nullptr, "7", 0, 5), 5.0f);
    EXPECT_EQ(CtrlValueBoxFloatConvertor::Shared().TextToValue(nullptr, "word", 2, 5), 2.0f);
    EXPECT_EQ(CtrlValueBoxIntConvertor::Shared().TextToValue(nullptr, "2.5", 0, 5), 2.5f);
    EXPECT_EQ(CtrlValueBoxFloatConvertor::Shared().TextToValue(nullptr, "inf", 0, 5), 5.0f);
}

TEST(ValueBoxConvertors, TextsReadAndShowTheSameUnderADecimalCommaLocale)
{
    // Under this locale the C library's number functions expect a comma, so plain strtod would
    // stop at the point and read "1.5" as 1.
    ZpTest::GermanLocale german(LC_NUMERIC);
    // Without the locale the checks would prove nothing, so the test is skipped and gives the
    // reason.
    if (!german.IsActive())
        GTEST_SKIP() << german.WhyNot();
    const struct {
        const char* typed;
        float value;
    } reads[] = {{"1.5", 1.5f}, {"-0.25", -0.25f}, {"2.5e1", 25.0f}, {"1,5", 1.5f}};
    // Each value is exact in binary, so comparing floats for equality is sound here.
    for (const auto& read : reads) {
        EXPECT_EQ(CtrlValueBoxFloatConvertor::Shared().TextToValue(nullptr, read.typed, -100, 100), read.value)
            << read.typed;
        EXPECT_EQ(CtrlValueBoxIntConvertor::Shared().TextToValue(nullptr, read.typed, -100, 100), read.value)
            << read.typed;
    }
    EXPECT_EQ(CtrlValueBoxFloatConvertor::Shared().ValueToText(nullptr, 0, 1, 0.5f).Str(), "0.5");
}

TEST_F(ValueBoxTest, SetValueClampsAndShowsTheConvertorsTextWithoutAnEvent)
{
    EXPECT_EQ(Shown(), "0"); // Setup shows the value
    box->SetValue(5.0f);
    EXPECT_EQ(box->GetFloatValue(), 1.0f);
    EXPECT_EQ(Shown(), "1");
    box->SetValue(0.12345f);
    EXPECT_EQ(Shown(), "0.123");
    box->SetConvertor(&CtrlValueBoxIntConvertor::Shared());
    box->SetRange(0, 10, 1);
    // The box stores 2.5 unrounded; only the shown text and GetIntValue round it to 3.
    box->SetValue(2.5f);
    EXPECT_EQ(Shown(), "3");
    EXPECT_EQ(box->GetIntValue(), 3);
    EXPECT_EQ(box->GetFloatValue(), 2.5f);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ValueBoxTest, TypedTextIsClampedAndAWordCountsAsZeroWithinTheRange)
{
    box->SetRange(0, 5, 1);
    box->OnMouseLButtonDblClick(TPoint<int>(5, 5), 0);
    native.Return("7");
    EXPECT_EQ(box->GetFloatValue(), 5.0f);
    EXPECT_EQ(Shown(), "5");
    EXPECT_EQ(log.Count("8000000"), 1);

    // The value 5 still fits the new range, so the 2 expected below can only come from the typed
    // word: read as 0, then raised to the minimum.
    box->SetRange(2, 5, 1);
    box->StartEdit();
    native.Return("many");
    EXPECT_EQ(box->GetFloatValue(), 2.0f);
    EXPECT_EQ(Shown(), "2");
}

TEST_F(ValueBoxTest, ASingleClickDragsRatherThanEdits)
{
    box->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    EXPECT_FALSE(native.Editing());
    EXPECT_TRUE(box->HasMouseCapture());
    box->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
    EXPECT_FALSE(box->HasMouseCapture());
}

// A drag distance in pixels, its modifiers and the value expected when starting from 0.
struct DragRow {
    int dy;
    int modifiers;
    float expected;
};

// The change is -dy / 200 of the range, or -dy / 2000 with shift alone. Over 0 to 10, 100 pixels
// up give 5, and with shift 1000 pixels are needed for the same.
TEST_F(ValueBoxTest, TwoHundredPixelsUpCoverTheRangeAndTwoThousandWithShift)
{
    box->SetRange(0, 10, 1);
    const DragRow rows[] = {
        {-200, 0, 10.0f},       {-100, 0, 5.0f},          {-1000, kShift, 5.0f},
        {-2000, kShift, 10.0f}, {-100, kShift | 8, 5.0f}, // Shift with another key is the coarse drag
        {100, 0, 0.0f},                                   // down, clamped
    };
    for (const DragRow& row : rows) {
        // Every row starts from 0, and the log is cleared so that only this drag is counted.
        box->SetValue(0.0f);
        log.events.clear();
        Drag(row.dy, row.modifiers);
        EXPECT_NEAR(box->GetFloatValue(), row.expected, 1e-4) << row.dy << " " << row.modifiers;
        // One report per drag, even for the downward row, where the value stays at 0.
        EXPECT_EQ(log.Count("8000000"), 1);
    }
}

TEST_F(ValueBoxTest, AnEmptyRangeGivesNoNaNAndIgnoresDrags)
{
    box->SetRange(3, 3, 1);
    box->SetValue(3.0f);
    // With equal limits, dividing the offset by the width of the range would be 0 / 0, which is
    // NaN.
    EXPECT_EQ(box->GetNormalisedValue(), 0.0f);
    log.events.clear();
    Drag(-50, 0);
    EXPECT_EQ(box->GetFloatValue(), 3.0f);
    EXPECT_FALSE(std::isnan(box->GetFloatValue()));
    EXPECT_EQ(Shown(), "3");
    // Unlike a drag clamped at the end of a real range, a drag over an empty one reports nothing.
    EXPECT_EQ(log.Count("8000000"), 0);
}

TEST_F(ValueBoxTest, TheWheelStepsOneNotchAtATimeAndZeroCountsAsUp)
{
    box->SetRange(0, 1, 0.25f);
    // A delta of 0 still steps up, from 0 to 0.25.
    EXPECT_TRUE(box->OnMouseWheel(TPoint<int>(5, 5), 0, 0.0f));
    EXPECT_EQ(box->GetFloatValue(), 0.25f);
    box->OnMouseWheel(TPoint<int>(5, 5), 0, -3.0f);
    EXPECT_EQ(box->GetFloatValue(), 0.0f);
    box->OnMouseWheel(TPoint<int>(5, 5), 0, -1.0f);
    EXPECT_EQ(box->GetFloatValue(), 0.0f); // clamped, still reported
    EXPECT_EQ(log.Count("8000000"), 3);
}

TEST_F(ValueBoxTest, ANarrowerRangeLeavesTheValueUntilItIsNextSet)
{
    box->SetRange(0, 10, 1);
    box->SetValue(8.0f);
    box->SetRange(0, 5, 1);
    // SetRange leaves the stored value alone, so it can lie outside the limits until the next
    // SetValue clamps it, here from 8 to 5.
    EXPECT_EQ(box->GetFloatValue(), 8.0f);
    box->SetValue(box->GetFloatValue());
    EXPECT_EQ(box->GetFloatValue(), 5.0f);
}

TEST_F(ValueBoxTest, TheSkinAttributesAndTheirDefaults)
{
    LoadFromXml(*box, "CtrlValueBox",
                R"(<CtrlValueBox optCanBeDragged="false" realMinValue="-2" realMaxValue="8" realIncDecRange="0.5"/>)");
    EXPECT_FALSE(box->GetCanBeDragged());
    EXPECT_EQ(box->GetMinValue(), -2.0f);
    EXPECT_EQ(box->GetMaxValue(), 8.0f);
    EXPECT_EQ(box->GetStep(), 0.5f);
    // A missing attribute resets its setting to the default; it does not keep what the previous
    // load set.
    LoadFromXml(*box, "CtrlValueBox", R"(<CtrlValueBox/>)");
    EXPECT_TRUE(box->GetCanBeDragged());
    EXPECT_EQ(box->GetMinValue(), 0.0f);
    EXPECT_EQ(box->GetMaxValue(), 1.0f);
    EXPECT_EQ(box->GetStep(), 0.1f);
}

TEST(ValueStepper, TheUpButtonStepsOnceAndTheStepperReportsTwice)
{
    FakeEditBoxes native;
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlValueStepper> stepper = CtrlValueStepper::New();
    stepper->Setup(6, TRect<int>(10, 10, 100, 20), root, nullptr);
    stepper->SetConvertor(&CtrlValueBoxIntConvertor::Shared());
    stepper->SetRange(0, 10, 1);
    stepper->SetValue(4);
    EventLog log;
    // Attached after SetValue, so the log holds only what the buttons cause.
    log.Attach(*stepper);

    // Child rectangles are relative to the stepper. Of its 100 x 20, the buttons take the right 20
    // pixels and half the height each, leaving 80 to the box.
    EXPECT_EQ(stepper->GetValueBox()->GetRect(), TRect<int>(0, 0, 80, 20));
    EXPECT_EQ(stepper->GetUpButton()->GetRect(), TRect<int>(80, 0, 20, 10));
    EXPECT_EQ(stepper->GetDownButton()->GetRect(), TRect<int>(80, 10, 20, 10));

    CtrlButton* up = stepper->GetUpButton();
    up->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    up->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
    EXPECT_EQ(stepper->GetIntValue(), 5);
    // One click moves the value once, from 4 to 5, but two events reach the stepper's listener, so
    // a handler must not count events as steps.
    EXPECT_EQ(log.Count("8000000"), 2);
    EXPECT_EQ(stepper->GetValueBox()->GetText().Str(), "5");

    CtrlButton* down = stepper->GetDownButton();
    down->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    down->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
    EXPECT_EQ(stepper->GetIntValue(), 4);
    EXPECT_EQ(stepper->GetChildCount(), 3);
}

} // namespace
