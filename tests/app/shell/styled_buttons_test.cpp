// The application's two button classes: the pulsing default button and the text link with its
// hand cursor.

#include "app/WellKnownPaths.h"
#include "app/widgets/DefaultStyledButton.h"
#include "app/widgets/LinkButton.h"
#include "foundation/core/VClass.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/gtk/CursorTarget.h"
#include "gui/gtk/VMouseCursor.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using ControlsTest::ColourText;
using ControlsTest::MeasuringContext;
using VCtrl::CtrlStyle;
using VCtrl::SColour;
using VFoundation::VObjectRef;

namespace {

// Exercises the two button classes without a window: drawing goes to contexts that record the
// calls, time advances by calling Tick() by hand, and cursors end up in RecordingTarget. The tests
// for the default button follow its pulse from tick to tick and check what is painted and what is
// reused between draws. Those for the link check its underline, its colours and the cursor as the
// pointer enters, moves and leaves. The timer and the cursor target are shared by the process, so
// a test's ticks and its target act beyond the object it is looking at.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);

// One step of the shared timer, so a pulse can be checked value by value without waiting.
void Tick() { VCtrl::CStaticTimer::GetInstance()->Tick(); }

// Both fills are opaque, so an alpha below 255 in a recorded highlight can only come from the
// pulse.
VObjectRef<CtrlStyle> PulseStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, SColour(200, 200, 200, 255));
    style->SetColour(CtrlStyle::kColAltFill, SColour(52, 120, 198, 255));
    return style;
}

} // namespace

TEST(DefaultStyledButton, PulsesBetween50And180HoldingEachTurnForTwoTicks)
{
    VObjectRef<DefaultStyledButton> button(new DefaultStyledButton());
    // The start value lies above the pulse's range; the first tick brings it down to 180.
    EXPECT_EQ(button->GetPulse(), 200);

    // Built as 180, then 175 down to 50, then 50 up to 180, then 180 and 175 again: 1 + 26 + 27 +
    // 2 = 56 ticks. Starting the upward run at 50 and adding 180 once more puts both turning
    // points in twice.
    std::vector<int> expected{180};
    for (int v = 175; v >= 50; v -= 5)
        expected.push_back(v);
    for (int v = 50; v <= 180; v += 5)
        expected.push_back(v);
    expected.push_back(180);
    expected.push_back(175);

    std::vector<int> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        Tick();
        seen.push_back(button->GetPulse());
    }
    EXPECT_EQ(seen, expected);
}

TEST(DefaultStyledButton, AHiddenButtonKeepsItsPulseAndGoesOnWhenShown)
{
    VObjectRef<VCtrl::Ctrl> parent(new VCtrl::Ctrl());
    VObjectRef<DefaultStyledButton> button(new DefaultStyledButton());
    button->SetParent(parent.Get());
    Tick();
    Tick();
    // Two ticks: 200 to 180, then 180 to 175.
    ASSERT_EQ(button->GetPulse(), 175);

    parent->SetVisible(false);
    // Ten ticks on a running pulse would take it from 175 to 125.
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(button->GetPulse(), 175) << "an ancestor is hidden";

    parent->SetVisible(true);
    Tick();
    // Goes on one step from where it stopped, without catching up on the hidden ticks.
    EXPECT_EQ(button->GetPulse(), 170);
}

TEST(DefaultStyledButton, DrawsTheBodyThenTheHighlightAtThePulseThenTheText)
{
    VObjectRef<DefaultStyledButton> button(new DefaultStyledButton(PulseStyle()));
    button->SetBounds(0, 0, 80, 24);
    button->SetText("Go");
    Tick(); // pulse 180

    MeasuringContext gc;
    button->Draw(gc);
    const std::vector<ZpTest::RecordedCall> fills = gc.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(ColourText(fills[0], 4), "200,200,200,255") << "the body";
    // The alternative fill colour with its alpha of 255 replaced by the pulse, which is 180 after
    // one tick.
    EXPECT_EQ(ColourText(fills[1], 4), "52,120,198,180") << "the highlight";
    EXPECT_EQ(gc.CallsNamed("DrawLayoutString").size(), 1u);
    EXPECT_EQ(gc.Calls().back().name, "DrawLayoutString") << "the text on top";

    // With a border, the body's is stroked; the highlight's, fully transparent, would change no
    // pixel and is not.
    button->GetStyle()->SetBool(CtrlStyle::kOptDrawBorder, true);
    button->GetStyle()->SetColour(CtrlStyle::kColBorder, SColour(90, 90, 90, 255));
    // A fresh context, so the calls of the first draw are not counted again.
    MeasuringContext bordered;
    button->Draw(bordered);
    ASSERT_EQ(bordered.CallsNamed("FillRect").size(), 2u);
    const std::vector<ZpTest::RecordedCall> strokes = bordered.CallsNamed("StrokeRect");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(ColourText(strokes[0], 4), "90,90,90,255");
}

namespace {

// Counts the caption measurements a shortening makes.
class CountingMeasures : public MeasuringContext {
public:
    // Counts and then passes the call on, so the sizes are the same as without counting.
    VCtrl::TSize<int> MeasureString(const VFoundation::SString& text, VCtrl::VFont* font) override
    {
        ++measured;
        return MeasuringContext::MeasureString(text, font);
    }

    int measured = 0;
};

// Takes the last caption, because one context collects the calls of several draws; gives an empty
// text if none was drawn.
std::string DrawnCaption(const MeasuringContext& gc)
{
    const std::vector<ZpTest::RecordedCall> drawn = gc.CallsNamed("DrawLayoutString");
    return drawn.empty() ? "" : drawn.back().text;
}

} // namespace

// The pulse repaints the button on every tick; its caption is shortened and laid out once and
// again only when the text or the width changes.
TEST(DefaultStyledButton, ThePulseReusesTheShortenedAndLaidOutCaption)
{
    VObjectRef<CtrlStyle> style = PulseStyle();
    style->SetEnum(CtrlStyle::kEnumTextShortenAlgorithm, 1);
    VObjectRef<DefaultStyledButton> button(new DefaultStyledButton(style));
    button->SetBounds(0, 0, 80, 24);
    button->SetText("Login via browser");

    CountingMeasures gc;
    button->Draw(gc);
    const int firstMeasures = gc.measured;
    // If nothing had been measured here, the later check for an unchanged count would prove
    // nothing.
    ASSERT_GT(firstMeasures, 0);
    const std::string shortened = DrawnCaption(gc);
    EXPECT_NE(shortened, "Login via browser") << "too long for 80";
    // Each tick changes the highlight's alpha, so the button really is repainted differently while
    // its caption stays the same.
    for (int tick = 0; tick < 5; ++tick) {
        Tick();
        button->Draw(gc);
    }
    EXPECT_EQ(gc.measured, firstMeasures) << "nothing measured again";
    EXPECT_EQ(DrawnCaption(gc), shortened);

    button->SetText("Go");
    button->Draw(gc);
    EXPECT_EQ(DrawnCaption(gc), "Go") << "a new text is shortened anew";
    const int afterText = gc.measured;
    button->SetBounds(0, 0, 200, 24);
    button->SetText("Login via browser");
    button->Draw(gc);
    EXPECT_GT(gc.measured, afterText);
    EXPECT_EQ(DrawnCaption(gc), "Login via browser") << "wide enough now";

    // Drawn in Cairo, the button keeps its one laid-out line from draw to draw.
    ZpTest::TestCanvas canvas(200, 24);
    // One context serves all the draws, since the count below is of the layouts it holds on to
    // between them.
    VCtrl::GraphicsContextCairo cairo;
    for (int draw = 0; draw < 3; ++draw) {
        Tick();
        cairo.BeginDraw(canvas.GetCairo(), VCtrl::TSize<int>(200, 24), 1.0f);
        button->Draw(cairo);
        cairo.EndDraw();
        EXPECT_EQ(cairo.GetCachedPrimitiveCounts().textLayouts, 1u) << "kept after draw " << draw;
    }
    // Drops the test's reference to the button. The empty draw that follows gives the context the
    // chance to let the layout go before the count is read.
    button.Reset();
    cairo.BeginDraw(canvas.GetCairo(), VCtrl::TSize<int>(200, 24), 1.0f);
    cairo.EndDraw();
    EXPECT_EQ(cairo.GetCachedPrimitiveCounts().textLayouts, 0u) << "let go with the button";
}

namespace {

// Shows cursors by recording them.
class RecordingTarget : public VCtrl::ICursorTarget {
public:
    // Makes itself the process-wide target for as long as it lives. The destructor sets none
    // instead of an earlier one, so only one such object may exist at a time.
    RecordingTarget() { VCtrl::SetCursorTarget(this); }
    ~RecordingTarget() override { VCtrl::SetCursorTarget(nullptr); }
    // Compares by identity, not by image; before the first Show() nothing is held and the answer
    // is no.
    bool IsShowing(VCtrl::NativeCursor& cursor) override { return shown.get() == &cursor; }
    void Show(const std::shared_ptr<VCtrl::NativeCursor>& cursor) override { shown = cursor; }

    std::shared_ptr<VCtrl::NativeCursor> shown;
};

// The plain text colour is expected while the link is off and the alternative one while it is on.
VObjectRef<CtrlStyle> LinkStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColText, SColour(52, 120, 198, 255));
    style->SetColour(CtrlStyle::kColAltText, SColour(30, 80, 150, 255));
    return style;
}

} // namespace

TEST(LinkButton, DrawsNoBodyAndUnderlinesTheCentredTextInTheStateColour)
{
    VObjectRef<LinkButton> link(new LinkButton());
    link->SetStyle(LinkStyle());
    link->SetBounds(0, 0, 100, 20);
    link->SetText("Help"); // 40 x 14 with the measuring context

    MeasuringContext off;
    link->Draw(off);
    EXPECT_TRUE(off.CallsNamed("FillRect").empty());
    EXPECT_TRUE(off.CallsNamed("FillRoundedRect").empty());
    ASSERT_EQ(off.CallsNamed("DrawLayoutString").size(), 1u);
    const std::vector<ZpTest::RecordedCall> lines = off.CallsNamed("DrawLine");
    ASSERT_EQ(lines.size(), 1u);
    // The text fills y 3 to 17: (50 - 20, 0, 40, 17 - 1) on half pixels is (30.5, 0.5, 39, 15), so
    // the line runs under the baseline, not through the text.
    EXPECT_EQ(lines[0].values[0], 30.5f);
    EXPECT_EQ(lines[0].values[1], 15.5f);
    // The right end is 30.5 + 39 = 69.5, and both ends lie at 0.5 + 15 = 15.5, which makes the
    // line level.
    EXPECT_EQ(lines[0].values[2], 69.5f);
    EXPECT_EQ(lines[0].values[3], 15.5f);
    EXPECT_EQ(ColourText(lines[0], 4), "52,120,198,255");
    EXPECT_EQ(lines[0].values[9], 1.0f) << "one pixel wide";

    link->SetValue(true);
    MeasuringContext on;
    link->Draw(on);
    // at() throws if no line was drawn, so the test fails cleanly instead of reading past an empty
    // list.
    EXPECT_EQ(ColourText(on.CallsNamed("DrawLine").at(0), 4), "30,80,150,255");
}

TEST(LinkButton, AnEmptyTextDrawsNeitherTextNorUnderline)
{
    VObjectRef<LinkButton> link(new LinkButton());
    link->SetBounds(0, 0, 100, 20);
    MeasuringContext gc;
    link->Draw(gc);
    EXPECT_TRUE(gc.CallsNamed("DrawLayoutString").empty());
    EXPECT_TRUE(gc.CallsNamed("DrawLine").empty());
}

TEST(LinkButton, ShowsTheHandOverItAndTheArrowWhenThePointerLeaves)
{
    // Declared before the link, so it is destroyed after it and is still in place while the link
    // goes away.
    RecordingTarget target;
    VObjectRef<LinkButton> link(new LinkButton());
    ASSERT_NE(link->GetHandCursor(), nullptr) << "HandCursor.png of the resources";
    const auto& hand = link->GetHandCursor()->GetNativeCursor();
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->GetHotX(), 6);
    EXPECT_EQ(hand->GetHotY(), 0);
    const auto& arrow = VCtrl::VMouseCursor::GetStandardCursor(0)->GetNativeCursor();

    link->OnMouseEnter();
    EXPECT_EQ(target.shown, hand);
    link->OnMouseLeave();
    EXPECT_EQ(target.shown, arrow);
    // A move alone brings the hand back after the arrow was set, without a new entry.
    link->OnMouseMove(VCtrl::TPoint<int>(3, 3), 0);
    EXPECT_EQ(target.shown, hand);
}

TEST(LinkButton, WithoutItsImageKeepsTheCursorOnEntryAndStillSetsTheArrowOnExit)
{
    // Gives the test a way to the LinkButton constructor that takes the path of the cursor image.
    class ImagelessLink : public LinkButton {
    public:
        explicit ImagelessLink(const std::string& image) : LinkButton(image.c_str(), nullptr) {}
    };
    RecordingTarget target;
    const std::filesystem::path missing = ZpTest::MakeScratchDir("link") / "HandCursor.png";
    VObjectRef<LinkButton> link(new ImagelessLink(missing.string()));
    EXPECT_EQ(link->GetHandCursor(), nullptr);
    const auto& arrow = VCtrl::VMouseCursor::GetStandardCursor(0)->GetNativeCursor();
    const auto& crosshair = VCtrl::VMouseCursor::GetStandardCursor(6)->GetNativeCursor();
    // Starts from the crosshair because with the arrow, leaving the cursor alone and setting the
    // arrow would look the same.
    VCtrl::VMouseCursor::SetCurrent(VCtrl::VMouseCursor::GetStandardCursor(6));
    link->OnMouseEnter();
    link->OnMouseMove(VCtrl::TPoint<int>(1, 1), 0);
    EXPECT_EQ(target.shown, crosshair);
    // Leaving sets the arrow and does not bring back the crosshair shown before the entry.
    link->OnMouseLeave();
    EXPECT_EQ(target.shown, arrow);
}

TEST(ShellControlClasses, SkinsMakeTheButtonsByName)
{
    for (const char* name : {"DefaultStyledButton", "LinkButton"}) {
        VObjectRef<VFoundation::VObject> made;
        // Goes through the class registry by name, so a button class that is not registered there
        // fails here.
        VFoundation::VClass::CreateInstance(made, VFoundation::VClass::FindClass(name));
        ASSERT_TRUE(made) << name;
        EXPECT_TRUE(made->IsKindOf(VCtrl::CtrlButton::GetStaticClass())) << name;
        // IsKindOf accepts a base class at any distance; this requires CtrlButton to be the direct
        // parent.
        EXPECT_STREQ(VFoundation::VClass::FindClass(name)->GetParent()->GetName(), "CtrlButton");
    }
}
