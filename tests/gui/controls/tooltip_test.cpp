// CtrlToolTip: where the box goes (positions, the hint, the root's edges), the delayed show and
// its restart on a move, the hides on the timer and after a release, repeated and blank texts,
// the drawing, and the tooltip as the root drives it from a control's provider.

#include <gtest/gtest.h>

#include "gui/controls/tooltips/CtrlToolTip.h"
#include "gui/core/popups/ToolTipProvider.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

const TRect<int> kOwner(100, 50, 40, 20);
const TSize<int> kRootSize(400, 300);

void Ticks(int count)
{
    for (int i = 0; i < count; ++i)
        CStaticTimer::GetInstance()->Tick();
}

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        owner = VObjectRef<Ctrl>(new Ctrl());
        owner->Setup(1, kOwner, root, nullptr);
        other = VObjectRef<Ctrl>(new Ctrl());
        other->Setup(2, TRect<int>(300, 50, 40, 20), root, nullptr);
        tooltip = VObjectRef<CtrlToolTip>(new CtrlToolTip());
        tooltip->SetTextMeasurer(&FixedWidth);
        tooltip->AttachToRoot(root);
    }
    void TearDown() override { tooltip->Hide(); }

    // "abcdefgh" measures 80 x 14.
    void ShowLater(Ctrl* control, const char* text = "abcdefgh")
    {
        tooltip->Show(control->GetAbsoluteRect(), text, control, false, 4, TRect<int>());
    }

    VObjectRef<CountingRoot> root;
    VObjectRef<Ctrl> owner;
    VObjectRef<Ctrl> other;
    VObjectRef<CtrlToolTip> tooltip;
};

struct PlaceRow {
    unsigned position;
    TPoint<int> corner;
};

} // namespace

TEST(ToolTipPlacement, EveryPositionAroundTheOwner)
{
    // Text 80 x 14: padded 90 x 19, the box 90 x 20; owner (100, 50, 40, 20).
    const PlaceRow rows[] = {
        {0, {75, 26}},  {1, {140, 26}}, {2, {140, 50}}, {3, {140, 70}}, {4, {75, 70}},
        {5, {100, 70}}, {6, {10, 50}},  {7, {100, 31}}, {8, {100, 50}}, {9, {100, 50}},
    };
    for (const PlaceRow& row : rows) {
        const TRect<int> box = CtrlToolTip::PlaceBox(kOwner, TSize<int>(80, 14), row.position, TRect<int>(), kRootSize);
        EXPECT_EQ(box, TRect<int>(row.corner.x, row.corner.y, 90, 20)) << "position " << row.position;
    }
}

TEST(ToolTipPlacement, TheHintMovesOrSizesTheBoxAndTheRootsEdgesHoldIt)
{
    const TSize<int> text(80, 14);
    EXPECT_EQ(CtrlToolTip::PlaceBox(kOwner, text, 4, TRect<int>(5, 0, 0, 0), kRootSize), TRect<int>(80, 70, 90, 20));
    EXPECT_EQ(CtrlToolTip::PlaceBox(kOwner, text, 4, TRect<int>(0, -3, 0, 0), kRootSize), TRect<int>(75, 67, 90, 20));
    EXPECT_EQ(CtrlToolTip::PlaceBox(kOwner, text, 4, TRect<int>(0, 0, 50, 30), kRootSize), TRect<int>(75, 70, 50, 30))
        << "placed by the text, sized by the hint";
    // A small text still gets a box of 20 x 20.
    EXPECT_EQ(CtrlToolTip::PlaceBox(kOwner, TSize<int>(4, 10), 5, TRect<int>(), kRootSize),
              TRect<int>(100, 70, 20, 20));
    // Near the right edge: moved left to fit; near the left edge: never past it.
    EXPECT_EQ(CtrlToolTip::PlaceBox(TRect<int>(380, 50, 10, 10), text, 5, TRect<int>(), kRootSize),
              TRect<int>(310, 60, 90, 20));
    EXPECT_EQ(CtrlToolTip::PlaceBox(TRect<int>(0, 50, 10, 10), text, 6, TRect<int>(), kRootSize),
              TRect<int>(0, 45, 90, 20));
    // Near the bottom: moved up; in a root too low for it, above the top.
    EXPECT_EQ(CtrlToolTip::PlaceBox(TRect<int>(100, 290, 10, 10), text, 5, TRect<int>(), kRootSize),
              TRect<int>(100, 280, 90, 20));
    EXPECT_EQ(CtrlToolTip::PlaceBox(TRect<int>(0, 0, 10, 10), text, 5, TRect<int>(), TSize<int>(400, 12)),
              TRect<int>(0, -8, 90, 20));
}

TEST(ToolTipPlacement, LinesAreMeasuredOneByOne)
{
    EXPECT_EQ(CtrlToolTip::MeasureLines("abc", nullptr, &FixedWidth), TSize<int>(30, 14));
    // Later lines add their height and 5, and widen the block.
    EXPECT_EQ(CtrlToolTip::MeasureLines("ab\ncdefg\nh", nullptr, &FixedWidth), TSize<int>(50, 52));
    // While the block has no width yet, a line replaces it.
    EXPECT_EQ(CtrlToolTip::MeasureLines("\nabc", nullptr, &FixedWidth), TSize<int>(30, 14));
}

TEST_F(ToolTipTest, ADelayedShowWaitsFiftyTicks)
{
    ShowLater(owner);
    EXPECT_TRUE(tooltip->IsShowPending());
    Ticks(49);
    EXPECT_FALSE(tooltip->IsShown());
    Ticks(1);
    EXPECT_TRUE(tooltip->IsShown());
    EXPECT_FALSE(tooltip->IsShowPending());
    EXPECT_EQ(tooltip->GetBox(), TRect<int>(75, 70, 90, 20)) << "below the owner, centred under it";
    EXPECT_EQ(tooltip->GetParent(), root.Get());
    EXPECT_EQ(tooltip->GetId(), CtrlToolTip::kChildId);
    EXPECT_EQ(tooltip->GetRect(), TRect<int>(75, 70, 90, 20));
}

TEST_F(ToolTipTest, AMoveOfMoreThanFourPixelsRestartsTheWait)
{
    root->OnMouseMove(TPoint<int>(10, 10), 0);
    ShowLater(owner);
    Ticks(40);
    tooltip->MouseMoved(TPoint<int>(13, 13), 0); // 4.2 pixels away
    EXPECT_EQ(tooltip->GetShowCountdown(), 50);
    Ticks(40);
    tooltip->MouseMoved(TPoint<int>(16, 13), 0);    // 3 from where the wait began again
    tooltip->MouseMoved(TPoint<int>(30, 30), 0x10); // a button held: no restart
    EXPECT_EQ(tooltip->GetShowCountdown(), 10);
    Ticks(10);
    EXPECT_TRUE(tooltip->IsShown());
}

TEST_F(ToolTipTest, AShownTooltipHidesAfterAHundredAndFiftyTicks)
{
    tooltip->Show(kOwner, "abcdefgh", owner, true, 4, TRect<int>());
    EXPECT_TRUE(tooltip->IsShown());
    Ticks(149);
    EXPECT_TRUE(tooltip->IsShown());
    const int repaints = root->repaints;
    Ticks(1);
    EXPECT_FALSE(tooltip->IsShown());
    EXPECT_FALSE(tooltip->IsVisible());
    EXPECT_EQ(tooltip->GetOwner(), nullptr);
    EXPECT_GT(root->repaints, repaints);
    EXPECT_EQ(tooltip->GetParent(), root.Get()) << "it stays in the root, hidden";
}

TEST_F(ToolTipTest, AfterAReleaseItHidesLaterOrAtOnceBesideTheOwner)
{
    tooltip->Show(kOwner, "abcdefgh", owner, true, 4, TRect<int>());
    Ticks(10);
    tooltip->ScheduleHide();
    Ticks(99);
    EXPECT_TRUE(tooltip->IsShown());
    Ticks(1);
    EXPECT_FALSE(tooltip->IsShown());

    tooltip->Show(kOwner, "abcdefgh", owner, true, 8, TRect<int>());
    EXPECT_TRUE(tooltip->IsShown());
    tooltip->ScheduleHide();
    EXPECT_FALSE(tooltip->IsShown());
}

TEST_F(ToolTipTest, TheSameTextForTheSameOwnerNeitherMovesNorRestartsTheCountdown)
{
    tooltip->Show(kOwner, "abcdefgh", owner, true, 4, TRect<int>());
    Ticks(10);
    tooltip->Show(TRect<int>(0, 0, 40, 20), "abcdefgh", owner, true, 4, TRect<int>());
    EXPECT_EQ(tooltip->GetBox(), TRect<int>(75, 70, 90, 20));
    EXPECT_EQ(tooltip->GetHideCountdown(), 140);
    // A new text moves it and starts the countdown again.
    tooltip->Show(TRect<int>(0, 0, 40, 20), "abc", owner, false, 4, TRect<int>());
    EXPECT_EQ(tooltip->GetBox(), TRect<int>(0, 20, 40, 20));
    EXPECT_EQ(tooltip->GetHideCountdown(), 150);
}

TEST_F(ToolTipTest, BlankTextsAreNeverShownAndAnEmptyOneHides)
{
    tooltip->Show(kOwner, "   ", owner, true, 4, TRect<int>());
    EXPECT_FALSE(tooltip->IsShown());
    ShowLater(owner, "   ");
    Ticks(60);
    EXPECT_FALSE(tooltip->IsShown());

    tooltip->Show(kOwner, "abc", owner, true, 4, TRect<int>());
    ASSERT_TRUE(tooltip->IsShown());
    tooltip->Show(kOwner, "", owner, true, 4, TRect<int>());
    EXPECT_FALSE(tooltip->IsShown());
    EXPECT_EQ(tooltip->GetOwner(), nullptr);
}

TEST_F(ToolTipTest, OnlyItsOwnersRemovalHidesIt)
{
    tooltip->Show(kOwner, "abc", owner, true, 4, TRect<int>());
    tooltip->HideForControl(other);
    EXPECT_TRUE(tooltip->IsShown());
    tooltip->HideForControl(owner);
    EXPECT_FALSE(tooltip->IsShown());
}

TEST_F(ToolTipTest, WithoutARootItShowsNothing)
{
    VObjectRef<CtrlToolTip> loose(new CtrlToolTip());
    loose->Show(kOwner, "abc", owner, true, 4, TRect<int>());
    EXPECT_FALSE(loose->IsShown());
    loose->AttachToRoot(root);
    loose->Detach();
    loose->Show(kOwner, "abc", owner, true, 4, TRect<int>());
    EXPECT_FALSE(loose->IsShown());
}

TEST_F(ToolTipTest, ItDrawsItsLinesInEqualRowsOverItsBody)
{
    // A style that sets nothing, not even under ApplicationStyle: the text is white.
    tooltip->Hide();
    tooltip = VObjectRef<CtrlToolTip>(new CtrlToolTip(CtrlStyle::Create()));
    tooltip->SetTextMeasurer(&FixedWidth);
    tooltip->AttachToRoot(root);
    tooltip->Show(kOwner, "ab\ncd", owner, true, 4, TRect<int>());
    MeasuringContext gc;
    tooltip->Draw(gc);
    const auto lines = gc.CallsNamed("DrawLayoutString");
    ASSERT_EQ(lines.size(), 2u);
    // 20 + 5 + 14 high text plus 5: a box 30 x 38, rows of 19.
    EXPECT_EQ(RectOf(lines[0]), TRect<float>(0, 0, 30, 19));
    EXPECT_EQ(RectOf(lines[1]), TRect<float>(0, 19, 30, 19));
    EXPECT_EQ(lines[1].text, "cd");
    EXPECT_EQ(ColourText(lines[0], 4), "255,255,255,255") << "white without a text colour";
    EXPECT_EQ(gc.Names().find("FillRect"), 0u) << "the body first";
}

TEST_F(ToolTipTest, ItGoesQuietlyWithTheRoot)
{
    tooltip->Show(kOwner, "abc", owner, true, 4, TRect<int>());
    ASSERT_TRUE(tooltip->IsShown());
    root.Reset(); // the tooltip outlives its root (run under ASan)
    EXPECT_FALSE(tooltip->IsShown());
    EXPECT_FALSE(tooltip->IsAttached());
    Ticks(200);
    tooltip->Hide();
}

namespace {

// A provider that answers one text for every request, with a hint.
class FixedProvider : public ICtrlToolTipProvider {
public:
    void GetToolTipText(const CToolTipProviderRequest* request, VString& text, TRect<int>& anchor) override
    {
        ++asked;
        text = answer;
        anchor = hint;
    }
    unsigned GetToolTipPosition() override { return position; }

    const char* answer = "abcdefgh";
    TRect<int> hint;
    unsigned position = 4;
    int asked = 0;
};

} // namespace

TEST_F(ToolTipTest, TheRootShowsWhatTheHoveredControlsProviderSays)
{
    FixedProvider provider;
    provider.hint = TRect<int>(5, 0, 0, 0);
    owner->SetToolTipProvider(&provider);
    root->SetToolTipControl(tooltip);

    root->OnMouseMove(TPoint<int>(110, 55), 0);
    EXPECT_GT(provider.asked, 0);
    ASSERT_TRUE(tooltip->IsShown());
    EXPECT_EQ(tooltip->GetBox(), TRect<int>(80, 70, 90, 20)) << "5 pixels right of the plain box";

    // Off every control with a provider: hidden.
    root->OnMouseMove(TPoint<int>(10, 200), 0);
    EXPECT_FALSE(tooltip->IsShown());
    owner->SetToolTipProvider(nullptr);
    root->SetToolTipControl(nullptr);
}
