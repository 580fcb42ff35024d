// CtrlScrollBar, CtrlScrollView and CtrlScrollContainer: the thumb's geometry, paging with its
// auto-repeat on a hand-stepped clock, dragging and the wheel; the container's layout for every
// combination of bars, ScrollTo's limits, and the fading of overlay bars.

#include <gtest/gtest.h>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/ControlStopwatch.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"
#include "gui/controls/scrolling/CtrlScrollView.h"
#include "gui/core/timer/CStaticTimer.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;

namespace {

// Checks scrolling from the single bar up to the whole container. A bar derives its thumb from a
// view and a content rectangle. The view keeps its content and the bars in step in both
// directions, and the container lays out view and bars and fades the overlay ones. Tests of
// geometry, layout and serialization use free-standing controls. Those that depend on time, mouse
// capture or animations use the ScrollingTest fixture, whose Advance must move the time, because
// nothing here waits for real time to pass.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// The scrolling stopwatches' time, in seconds, moved by the tests.
double g_now = 100.0;

// The step of the hold tests, thirty to the second. A running repeat can act once per tick, so
// this is also its shortest interval.
constexpr double kTick = 1.0 / 30.0;

// A root with a manual animation clock; Advance moves both clocks and runs one global tick.
class ScrollingTest : public ::testing::Test {
protected:
    // Both time sources are replaced before a test creates its first control. g_now is not set
    // back between tests, so tests must measure differences and not absolute times.
    void SetUp() override
    {
        // The lambda reads g_now at each call, so a stopwatch that is already running sees the
        // time that Advance adds.
        ControlStopwatch::SetDefaultTimeSource([] { return g_now; });
        root = VObjectRef<CountingRoot>(new CountingRoot());
        clock = InstallManualClock(*root);
    }
    // The source is a static setting that outlives the fixture; left in place it would freeze the
    // stopwatches of later tests at g_now.
    void TearDown() override { ControlStopwatch::SetDefaultTimeSource(nullptr); }

    // Moves the time first and ticks last, so that timer callbacks see the new time on both
    // clocks. There is one tick however long the step: Advance(0.6) gives a repeating action a
    // single chance to run, which is why the hold tests loop over kTick.
    void Advance(double seconds)
    {
        g_now += seconds;
        // The animation clock counts milliseconds: 0.125 s becomes 125.
        clock->Advance(seconds * 1000.0);
        CStaticTimer::GetInstance()->Tick();
    }

    // A vertical bar 12 x 100 at (0, 0) in the root, showing view of content.
    VObjectRef<CtrlScrollBar> MakeBar(int view, int content, int offset = 0)
    {
        VObjectRef<CtrlScrollBar> bar = CtrlScrollBar::Create();
        bar->Setup(1, TRect<int>(0, 0, 12, 100), root, nullptr);
        bar->SetViewRect(TRect<int>(0, 0, 12, view));
        // The offset is the content's y relative to the view, so it is zero or negative once
        // scrolled. A view of 50 over 200 at -80 puts a thumb 25 long at 40.
        bar->SetContentRect(TRect<int>(0, offset, 12, content));
        return bar;
    }

    VObjectRef<CountingRoot> root;
    ManualClock* clock = nullptr;
};

// A plain control of the given size to scroll.
VObjectRef<Ctrl> MakeContent(int w, int h)
{
    VObjectRef<Ctrl> content = Ctrl::New();
    content->SetBounds(0, 0, w, h);
    return content;
}

} // namespace

// --- The scroll bar ---

TEST(ScrollBarThumb, LengthAndPositionFollowTheTwoRectangles)
{
    // The track is the bar's height; position and length are the thumb expected on it.
    struct Row {
        const char* what;
        int track, view, content, offset;
        int position, length;
    };
    // The length is track x view / content: 100 x 50 / 200 = 25. The position is the scrolled
    // share of the hidden content times the free track: 100 / 150 x 75 = 50. For -190 that would
    // be 95, which is held at 100 - 25 = 75. The smallest share, 0.001, gives 2 on a track of
    // 2000, but 0.1 on one of 100, which truncates to 0.
    const Row rows[] = {
        {"content shorter than the view fills the track", 100, 200, 50, 0, 0, 100},
        {"content as long as the view fills the track", 100, 200, 200, 0, 0, 100},
        {"no content fills the track", 100, 200, 0, 0, 0, 100},
        {"a quarter of the content", 100, 50, 200, 0, 0, 25},
        {"scrolled by half the content", 100, 50, 200, -100, 50, 25},
        {"scrolled past the end is held at the end", 100, 50, 200, -190, 75, 25},
        {"a tiny share keeps 0.001 of the track", 2000, 1, 10000000, 0, 0, 2},
        {"which truncates to nothing on a short track", 100, 1, 10000000, 0, 0, 0},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlScrollBar> bar = CtrlScrollBar::Create();
        bar->SetBounds(0, 0, 12, row.track);
        bar->SetViewRect(TRect<int>(0, 0, 12, row.view));
        bar->SetContentRect(TRect<int>(0, row.offset, 12, row.content));
        EXPECT_EQ(bar->GetThumb(), TRect<int>(0, row.position, 12, row.length)) << row.what;
    }
}

TEST(ScrollBarThumb, ASquareBarIsHorizontalAndAResizeRecomputesTheThumb)
{
    VObjectRef<CtrlScrollBar> bar = CtrlScrollBar::Create();
    // A bar is vertical only when it is taller than wide, so 40 x 40 counts as horizontal. The
    // widths give 40 x 10 / 40 = 10, where the heights would have given 20.
    bar->SetBounds(0, 0, 40, 40);
    bar->SetViewRect(TRect<int>(0, 0, 10, 20));
    bar->SetContentRect(TRect<int>(0, 0, 40, 40));
    EXPECT_FALSE(bar->IsVertical());
    EXPECT_EQ(bar->GetThumb(), TRect<int>(0, 0, 10, 40)) << "the widths count, not the heights";

    // The two rectangles are not set again. The resize alone turns the bar vertical, and the
    // heights now count: 200 x 20 / 40 = 100.
    bar->SetBounds(0, 0, 12, 200);
    EXPECT_TRUE(bar->IsVertical());
    EXPECT_EQ(bar->GetThumb(), TRect<int>(0, 0, 12, 100));
}

TEST_F(ScrollingTest, ContentThatFitsIgnoresTheWheelAndScrollsNowhere)
{
    VObjectRef<CtrlScrollBar> bar = MakeBar(200, 150, 0);
    EventLog log;
    log.Attach(*bar);
    // The wheel counts as handled although nothing can move, so the caller gets true and no event
    // is raised.
    EXPECT_TRUE(bar->OnMouseWheel(TPoint<int>(5, 5), 0, -1.0f));
    EXPECT_EQ(log.Joined(), "") << "handled without a move or an event";
    EXPECT_EQ(bar->GetScrolledContentRect().y, 0);
}

TEST_F(ScrollingTest, TheWheelMovesTheThumbByItsStepAndZeroCountsAsForward)
{
    VObjectRef<CtrlScrollBar> bar = MakeBar(50, 200);
    bar->SetWheelStep(7);
    EventLog log;
    log.Attach(*bar);
    // Only the sign of the delta matters, not its size: 0 moves forward like a negative delta, and
    // -2 moves one step of 7, not two. The step is in pixels of the thumb, not of the content.
    bar->OnMouseWheel(TPoint<int>(5, 5), 0, 0.0f);
    EXPECT_EQ(bar->GetThumb().y, 7);
    bar->OnMouseWheel(TPoint<int>(5, 5), 0, -2.0f);
    EXPECT_EQ(bar->GetThumb().y, 14);
    bar->OnMouseWheel(TPoint<int>(5, 5), 0, 1.0f);
    EXPECT_EQ(bar->GetThumb().y, 7);
    bar->SetWheelStep(500);
    bar->OnMouseWheel(TPoint<int>(5, 5), 0, -1.0f);
    // The thumb's last place is 100 - 25 = 75, and there the content stands at 50 - 200 = -150,
    // its bottom on the view's bottom.
    EXPECT_EQ(bar->GetThumb().y, 75) << "held at the end";
    EXPECT_EQ(bar->GetScrolledContentRect().y, -150) << "the end of the thumb shows the end of the content";
    // Four wheel calls moved the thumb, and each event was raised once per call, including the one
    // cut short at the end.
    EXPECT_EQ(log.Count("8000000"), 4);
    EXPECT_EQ(log.Count("200"), 4);
}

TEST_F(ScrollingTest, APressBesideTheThumbPagesTowardsIt)
{
    struct Row {
        int offset; // the content's, which puts the thumb at -offset / 2
        int press;
        int thumbAfter;
    };
    // The thumb is 25 long at 40 (offset -80).
    const Row rows[] = {
        {-80, 65, 65},  // the first pixel past the thumb's end pages forward
        {-80, 39, 15},  // the last pixel before its start pages back
        {-80, 99, 65},  // far below: one length forward
        {-20, 0, 0},    // above a thumb at 10: back to the start, not below
        {-120, 99, 75}, // below a thumb at 60: to the end, not past it
    };
    // A page is one thumb length, 25, held to the track: from 10 back would be -15 and becomes 0,
    // from 60 forward would be 85 and becomes 75.
    for (const Row& row : rows) {
        VObjectRef<CtrlScrollBar> bar = MakeBar(50, 200, row.offset);
        bar->OnMouseLButtonDown(TPoint<int>(5, row.press), 0);
        EXPECT_EQ(bar->GetThumb().y, row.thumbAfter) << "press at " << row.press << " offset " << row.offset;
        // The release ends the hold, and taking the bar out of the root leaves the next row's bar
        // alone at that place.
        bar->OnMouseLButtonUp(TPoint<int>(5, row.press), 0);
        bar->SetParent(nullptr);
    }
}

TEST_F(ScrollingTest, HoldingOnTheTrackRepeatsFasterAndStopsUnderThePointer)
{
    // A thumb 10 long at 0; the press at 95 needs nine steps.
    VObjectRef<CtrlScrollBar> bar = MakeBar(10, 100);
    // Collects the time of each step, measured from the press because g_now keeps growing across
    // tests.
    std::vector<double> stepTimes;
    const double pressed = g_now;
    EventLog log;
    log.react = [&](const CtrlEvent& event) {
        if (event.GetType() == CtrlEvent::eAction)
            stepTimes.push_back(g_now - pressed);
    };
    log.Attach(*bar);
    // The press goes through the root and not straight to the bar, because the mouse capture
    // checked below belongs to the root.
    root->OnMouseLButtonDown(TPoint<int>(5, 95), 0);
    // Sixty ticks are two seconds, while the nine steps are over in about one. The rest of the
    // time shows that the repeat has really stopped.
    for (int i = 0; i < 60; ++i)
        Advance(kTick);

    ASSERT_EQ(stepTimes.size(), 9u);
    // The first step comes from the press itself, before time has moved.
    EXPECT_NEAR(stepTimes[0], 0.0, 1e-9);
    // Repeats are noticed only on ticks, so a step may come up to one tick late but not early;
    // hence the pair of checks for each due time.
    EXPECT_NEAR(stepTimes[1], 0.5, kTick);
    EXPECT_GE(stepTimes[1], 0.5);
    EXPECT_NEAR(stepTimes[2], 0.7071, kTick);
    EXPECT_GE(stepTimes[2], 0.7071);
    // By the fourth step the due interval has become shorter than a tick, so the ticks set the
    // pace.
    for (size_t i = 3; i < stepTimes.size(); ++i)
        EXPECT_NEAR(stepTimes[i] - stepTimes[i - 1], kTick, 1e-6) << "every tick from the third step on";
    // Nine steps of 10 put the thumb at 90 to 100, around the pointer at 95, and that ends the
    // paging.
    EXPECT_EQ(bar->GetThumb().y, 90);
    EXPECT_FALSE(bar->IsRepeating());
    EXPECT_EQ(root->GetMouseCapture(), bar.Get()) << "the thumb reached the pointer, which now drags it";

    // The thumb goes to the pointer less the grab offset. The press landed on the track and set no
    // offset, so the thumb jumps to 60 and not to 55, which its distance of 5 from the pointer
    // would give.
    root->OnMouseMove(TPoint<int>(5, 60), 0);
    EXPECT_EQ(bar->GetThumb().y, 60) << "dragged with the offset of the last press on the thumb (0)";
    root->OnMouseLButtonUp(TPoint<int>(5, 60), 0);
    EXPECT_EQ(root->GetMouseCapture(), nullptr);
}

TEST_F(ScrollingTest, AReleaseStopsTheRepeat)
{
    VObjectRef<CtrlScrollBar> bar = MakeBar(10, 100);
    root->OnMouseLButtonDown(TPoint<int>(5, 95), 0);
    root->OnMouseLButtonUp(TPoint<int>(5, 95), 0);
    // Thirty ticks are one second, well past the 0.5 s at which a held press would have stepped
    // again.
    for (int i = 0; i < 30; ++i)
        Advance(kTick);
    EXPECT_EQ(bar->GetThumb().y, 10) << "only the step of the press";
}

TEST_F(ScrollingTest, DraggingTheThumbIsClampedToTheTrack)
{
    VObjectRef<CtrlScrollBar> bar = MakeBar(50, 200); // thumb 25 long at 0
    // The press at 10 on a thumb at 0 fixes a grab offset of 10, so the pointer at 40 puts the
    // thumb at 30.
    root->OnMouseLButtonDown(TPoint<int>(5, 10), 0);
    EXPECT_EQ(root->GetMouseCapture(), bar.Get());
    root->OnMouseMove(TPoint<int>(5, 40), 0);
    EXPECT_EQ(bar->GetThumb().y, 30);
    // The content moves by the thumb's share of its free way: 30 / 75 x 150 = 60.
    EXPECT_EQ(bar->GetScrolledContentRect().y, -60) << "30 of 75 free pixels of 150 hidden ones";
    // The pointer is now far outside the bar, yet the capture keeps the moves coming. 400 - 10 is
    // held at 75, and the move to -40 is held at 0.
    root->OnMouseMove(TPoint<int>(5, 400), 0);
    EXPECT_EQ(bar->GetThumb().y, 75);
    root->OnMouseMove(TPoint<int>(5, -40), 0);
    EXPECT_EQ(bar->GetThumb().y, 0);
    root->OnMouseLButtonUp(TPoint<int>(5, 0), 0);
}

TEST(ScrollBarCache, TheBodyAndTheThumbAreCachedApart)
{
    VObjectRef<CtrlScrollBar> bar = CtrlScrollBar::Create();
    bar->SetBounds(0, 0, 12, 100);
    bar->SetViewRect(TRect<int>(0, 0, 12, 50));
    bar->SetContentRect(TRect<int>(0, -100, 12, 200));
    // Without a UID there are no entries. With one, the key is the UID and the bar's size, and the
    // thumb adds a suffix of its own. The scroll position is not in the keys; it shows only in the
    // thumb's rectangle.
    EXPECT_TRUE(bar->GetCacheEntries().empty());
    bar->SetDrawingCacheUID("vbar");
    const Ctrl::CacheEntries expected = {{"vbar_12x100", TRect<int>(0, 0, 12, 100)},
                                         {"vbar_12x100handle", TRect<int>(0, 50, 12, 25)}};
    EXPECT_EQ(bar->GetCacheEntries(), expected);
}

TEST(ScrollBarDrawing, TheThumbIsARoundedRectangleTwoPixelsInside)
{
    VObjectRef<CtrlScrollBar> bar = CtrlScrollBar::Create();
    bar->SetBounds(0, 0, 12, 100);
    bar->SetViewRect(TRect<int>(0, 0, 12, 50));
    bar->SetContentRect(TRect<int>(0, -100, 12, 200));
    MeasuringContext gc;
    bar->Draw(gc);
    const auto fills = gc.CallsNamed("FillRoundedRect");
    ASSERT_EQ(fills.size(), 2u) << "the body, then the thumb";
    // The thumb (0, 50, 12, 25) loses 2 on each side, giving (2, 52, 8, 21). Moving that to half
    // pixels adds 0.5 to the origin and takes 1 off each size.
    EXPECT_EQ(RectOf(fills[1]), TRect<float>(2.5f, 52.5f, 7.0f, 20.0f));
    EXPECT_EQ(ColourText(fills[1], 4), "200,200,200,255");
    const auto strokes = gc.CallsNamed("StrokeRoundedRect");
    ASSERT_EQ(strokes.size(), 1u);
    // The outline is the thumb's fill darkened, 200 to 142. The colour starts at value 4, after
    // the four of the rectangle.
    EXPECT_EQ(ColourText(strokes[0], 4), "142,142,142,255");
}

// --- The scroll view ---

TEST(ScrollView, ScrollToKeepsTheContentInsideTheView)
{
    // The start is where the content stands before the call. The arguments are distances into the
    // content, so they are positive while the resulting positions are negative.
    struct Row {
        const char* what;
        int contentH;
        TPoint<int> start;
        int x, y;
        TPoint<int> expected;
    };
    // The lowest position is the view's height less the content's, 100 - 500 = -400. Content of 50
    // would give +50, which must not push it down, so it stays at 0.
    const Row rows[] = {
        {"within the content", 500, {0, 0}, 0, 50, {0, -50}},
        {"past the end leaves the bottom on the view's bottom", 500, {0, 0}, 0, 1000, {0, -400}},
        {"a negative argument keeps that axis", 500, {0, -70}, -1, -1, {0, -70}},
        {"short content stays at the top", 50, {0, 0}, 0, 30, {0, 0}},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
        container->SetBounds(0, 0, 200, 100);
        VObjectRef<Ctrl> content = MakeContent(300, row.contentH);
        // The start position is set before the content is handed over, so the view takes it up
        // from there.
        content->SetBounds(row.start.x, row.start.y, 300, row.contentH);
        container->SetContent(content);
        container->GetScrollView()->ScrollTo(row.x, row.y);
        EXPECT_EQ(content->GetPosition(), row.expected) << row.what;
        // The view keeps a rectangle of its own for the content; it has to agree with the
        // control's real position.
        EXPECT_EQ(container->GetScrollView()->GetContentRect().GetOrigin(), row.expected) << row.what;
    }
}

TEST(ScrollView, TheBarsFollowScrollToAndMoveTheContent)
{
    VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
    container->SetBounds(0, 0, 200, 100);
    VObjectRef<Ctrl> content = MakeContent(100, 400);
    container->SetContent(content);
    container->UpdateLayout();
    CtrlScrollBar* bar = container->GetVerticalScrollBar();
    EXPECT_EQ(bar->GetThumb(), TRect<int>(0, 0, 12, 25));
    // ScrollTo moves the bar as well: 200 of 300 hidden pixels is two thirds of the 75 free ones,
    // 50.
    container->GetScrollView()->ScrollTo(-1, 200);
    EXPECT_EQ(bar->GetThumb().y, 50);

    bar->SetWheelStep(15);
    // The opposite direction: the view passes the wheel to its bar, the thumb goes from 50 to 65,
    // and the content follows it.
    container->GetScrollView()->OnMouseWheel(TPoint<int>(5, 5), 0, -1.0f);
    EXPECT_EQ(bar->GetThumb().y, 65);
    EXPECT_EQ(content->GetY(), -260) << "65 of 75 free pixels of 300 hidden ones";
}

TEST(ScrollView, ShiftWheelIsHorizontalAndFallsThroughWithoutABar)
{
    VObjectRef<CtrlScrollView> view = CtrlScrollView::Create();
    view->SetBounds(0, 0, 100, 100);
    // The second argument carries the modifier: 1 asks for the horizontal bar, 0 for the vertical
    // one. With neither bar present the wheel is reported as not handled.
    EXPECT_FALSE(view->OnMouseWheel(TPoint<int>(5, 5), 1, -1.0f));
    EXPECT_FALSE(view->OnMouseWheel(TPoint<int>(5, 5), 0, -1.0f));

    VObjectRef<CtrlScrollBar> horizontal = CtrlScrollBar::Create();
    horizontal->SetBounds(0, 88, 100, 12);
    view->SetHorizontalScrollBar(horizontal);
    view->SetContent(MakeContent(400, 50));
    horizontal->SetWheelStep(5);
    EXPECT_TRUE(view->OnMouseWheel(TPoint<int>(5, 5), 1, -1.0f));
    // The thumb is 100 x 100 / 400 = 25 long, so 5 of 75 free pixels move the content by 5 / 75 x
    // 300 = 20.
    EXPECT_EQ(horizontal->GetThumb().x, 5);
    EXPECT_EQ(view->GetContent()->GetX(), -20);
}

// --- The scroll container ---

TEST(ScrollContainerLayout, BarsAndViewForEveryCase)
{
    // A container 200 x 100, bars 12 thick. Hidden bars show as an empty rectangle.
    const TRect<int> none;
    // The show flags matter only beside the content, where they keep a bar that is not needed. The
    // expected rectangles are relative to the container.
    struct Row {
        const char* what;
        bool overlay, showV, showH;
        TSize<int> content;
        TRect<int> view, vbar, hbar;
    };
    // Overlay bars lie over the view, which keeps its full 200 x 100, and they appear only when
    // the content is too large, whatever the flags say. Bars beside the content take 12 from the
    // view, leaving 188 or 88. When both are present, each stops 12 short so that they do not meet
    // in the corner.
    const Row rows[] = {
        {"overlay, fits", true, true, true, {100, 50}, {0, 0, 200, 100}, none, none},
        {"overlay, tall", true, true, true, {100, 300}, {0, 0, 200, 100}, {188, 0, 12, 100}, none},
        {"overlay, wide", true, false, false, {400, 50}, {0, 0, 200, 100}, none, {0, 88, 200, 12}},
        {"overlay, both", true, true, true, {400, 300}, {0, 0, 200, 100}, {188, 0, 12, 88}, {0, 88, 188, 12}},
        {"beside, both shown though it fits",
         false,
         true,
         true,
         {100, 50},
         {0, 0, 188, 88},
         {188, 0, 12, 88},
         {0, 88, 188, 12}},
        {"beside, vertical shown though it fits",
         false,
         true,
         false,
         {100, 50},
         {0, 0, 188, 100},
         {188, 0, 12, 100},
         none},
        {"beside, fits, none shown", false, false, false, {100, 50}, {0, 0, 200, 100}, none, none},
        {"beside, wide", false, false, false, {400, 50}, {0, 0, 200, 88}, none, {0, 88, 200, 12}},
        {"beside, both", false, false, false, {400, 300}, {0, 0, 188, 88}, {188, 0, 12, 88}, {0, 88, 188, 12}},
    };
    for (const Row& row : rows) {
        VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
        container->SetBounds(0, 0, 200, 100);
        container->SetContent(MakeContent(row.content.w, row.content.h));
        // The setters come after the content and no UpdateLayout follows, so each of them must
        // bring the layout up to date by itself.
        container->SetShowVBar(row.showV);
        container->SetShowHBar(row.showH);
        container->SetOverlay(row.overlay);
        // A bar counts as shown only if it is both visible and enabled; otherwise its old
        // rectangle is ignored.
        auto shown = [](Ctrl* bar) { return bar->IsVisible() && bar->IsEnabled() ? bar->GetRect() : TRect<int>(); };
        EXPECT_EQ(container->GetScrollView()->GetRect(), row.view) << row.what;
        EXPECT_EQ(shown(container->GetVerticalScrollBar()), row.vbar) << row.what;
        EXPECT_EQ(shown(container->GetHorizontalScrollBar()), row.hbar) << row.what;
        EXPECT_EQ(container->GetContentArea(), row.view) << row.what;
        // Overlay bars start out transparent and wait for a fade-in. The alpha follows the mode
        // even where the bar is hidden.
        const float alpha = row.overlay ? 0.0f : 1.0f;
        EXPECT_EQ(container->GetVerticalScrollBar()->GetAlpha(), alpha) << row.what;
    }
}

TEST(ScrollContainerLayout, AContentSizeChangeLaysOutAgain)
{
    VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
    container->SetBounds(0, 0, 200, 100);
    VObjectRef<Ctrl> content = MakeContent(100, 50);
    container->SetContent(content);
    EXPECT_FALSE(container->GetVerticalScrollBar()->IsVisible());
    // The change is made on the content alone, without a call to the container. At 500 high the
    // bar appears, and its thumb is 100 x 100 / 500 = 20.
    content->SetHeight(500);
    EXPECT_TRUE(container->GetVerticalScrollBar()->IsVisible());
    EXPECT_EQ(container->GetVerticalScrollBar()->GetThumb().h, 20) << "the bar heard of the new size too";
}

TEST(ScrollContainerLayout, CodeMadeBarsAreTwelveThickSkinMadeFifteen)
{
    VObjectRef<CtrlScrollContainer> made = CtrlScrollContainer::Create();
    EXPECT_EQ(made->GetScrollBarDim(), 12);
    EXPECT_EQ(made->GetVerticalScrollBar()->GetName(), VFoundation::VString("DynVBar"));
    EXPECT_TRUE(made->GetScrollView()->IsTransient());

    VObjectRef<CtrlScrollContainer> loaded = CtrlScrollContainer::Create();
    // The node has no attributes, yet loading changes the thickness from 12 to 15: an absent
    // attribute is read as the loader's default and does not keep the current value.
    VFoundation::SerializationNode node("CtrlScrollContainer", "", 1);
    loaded->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(loaded->GetScrollBarDim(), 15);
    node.SetIntAttribute("intScrollBarDim", 9);
    node.SetBoolAttribute("optOverlay", false);
    loaded->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(loaded->GetScrollBarDim(), 9);
    EXPECT_FALSE(loaded->IsOverlay());
}

TEST(ScrollContainerLayout, SkinStylesNameTheChildrensStyles)
{
    VObjectRef<CtrlStyle> thumbs = CtrlStyle::Create();
    thumbs->SetName("ScrollTestThumbs");
    // Registered before the load, because the load finds the style by its name.
    CtrlStyle::Register(thumbs, kRegisterReplace);

    VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
    VFoundation::SerializationNode node("CtrlScrollContainer", "", 1);
    node.SetAttribute("VScrollBarStyle", "ScrollTestThumbs");
    node.SetAttribute("HScrollBarStyle", "NoSuchStyle");
    // Kept to compare with after the load, where the unknown name must leave this style in place.
    const VObjectRef<CtrlStyle> before = container->GetHorizontalScrollBar()->GetStyle();
    container->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(container->GetVerticalScrollBar()->GetStyle(), thumbs);
    EXPECT_EQ(container->GetHorizontalScrollBar()->GetStyle(), before) << "an unknown name changes nothing";

    // A fresh node, so the values checked were written by the save and are not left over from the
    // load. The thickness of 15 came from the load, as no attribute gave one.
    VFoundation::SerializationNode saved("CtrlScrollContainer", "", 1);
    container->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("VScrollBarStyle"), VFoundation::SString("ScrollTestThumbs"));
    EXPECT_EQ(saved.GetAttribute("intScrollBarDim"), VFoundation::SString("15"));
}

TEST_F(ScrollingTest, OverlayBarsFadeInOnEnterAndWheelAndOutASecondAfterTheLastWheel)
{
    VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
    container->Setup(1, TRect<int>(0, 0, 200, 100), root, nullptr);
    container->SetContent(MakeContent(100, 2000));
    container->UpdateLayout();
    CtrlScrollBar* bar = container->GetVerticalScrollBar();
    ASSERT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetAlpha(), 0.0f);

    // The bar covers x 188 to 200, so 195 is on it and 50 is over the view.
    root->OnMouseMove(TPoint<int>(195, 50), 0); // enters the bar
    Advance(0.125);
    EXPECT_NEAR(bar->GetAlpha(), 0.5f, 1e-4) << "250 ms, linear";
    Advance(0.125);
    EXPECT_FLOAT_EQ(bar->GetAlpha(), 1.0f);
    // Leaving the bar starts the fade-out at once, over the same 250 ms; the wait of one second
    // applies only to the wheel.
    root->OnMouseMove(TPoint<int>(50, 50), 0); // leaves it
    Advance(0.25);
    EXPECT_FLOAT_EQ(bar->GetAlpha(), 0.0f);

    // The wheel shows the bar without the pointer on it, so the fade-out is scheduled right away
    // and is pending while the bar still fades in.
    root->OnMouseWheel(TPoint<int>(50, 50), 0, -1.0f); // over the view
    EXPECT_TRUE(container->IsFadeOutPending(true));
    Advance(0.25);
    EXPECT_FLOAT_EQ(bar->GetAlpha(), 1.0f);
    Advance(0.6);
    root->OnMouseWheel(TPoint<int>(50, 50), 0, -1.0f); // a second wheel 0.85 s after the first
    // Now 1.75 s after the first wheel and 0.9 s after the second. Had the second not restarted
    // the wait, the bar would be fading or gone by now.
    Advance(0.9);
    EXPECT_FLOAT_EQ(bar->GetAlpha(), 1.0f) << "the second wheel put the fade-out back";
    EXPECT_TRUE(container->IsFadeOutPending(true));
    // Completes the second after the last wheel. The pending state ends here and the fade itself
    // begins, reaching half after another 0.125 s.
    Advance(0.1);
    EXPECT_FALSE(container->IsFadeOutPending(true)) << "one second after the last wheel";
    Advance(0.125);
    EXPECT_NEAR(bar->GetAlpha(), 0.5f, 0.05f);
    Advance(0.125);
    EXPECT_FLOAT_EQ(bar->GetAlpha(), 0.0f);
}

TEST_F(ScrollingTest, BarsBesideTheContentDoNotFade)
{
    VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
    container->Setup(1, TRect<int>(0, 0, 200, 100), root, nullptr);
    container->SetOverlay(false);
    container->SetContent(MakeContent(100, 2000));
    container->UpdateLayout();
    // A wheel over the view would fade an overlay bar in; here it must start no animation and
    // schedule no fade-out, and the bar stays opaque.
    root->OnMouseWheel(TPoint<int>(50, 50), 0, -1.0f);
    root->OnMouseMove(TPoint<int>(50, 50), 0);
    EXPECT_EQ(root->GetAnimationCount(), 0u);
    EXPECT_FALSE(container->IsFadeOutPending(true));
    EXPECT_EQ(container->GetVerticalScrollBar()->GetAlpha(), 1.0f);
}

TEST(ScrollContainerWheelStep, RoundsHalfAwayFromZeroOnlyWithContent)
{
    VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
    container->SetBounds(0, 0, 200, 100);
    // Without content the call is ignored and the bar keeps its step of 1.
    container->SetVerticalWheelStep(9.0f);
    EXPECT_EQ(container->GetVerticalScrollBar()->GetWheelStep(), 1) << "no content yet";
    container->SetContent(MakeContent(100, 400));
    container->UpdateLayout();
    container->SetVerticalWheelStep(9.5f);
    EXPECT_EQ(container->GetVerticalScrollBar()->GetWheelStep(), 10);
    // The negative case settles the rounding rule: -2.5 gives -3, where rounding half up or to
    // even would give -2. The sign is kept, not clamped.
    container->SetVerticalWheelStep(-2.5f);
    EXPECT_EQ(container->GetVerticalScrollBar()->GetWheelStep(), -3);
}
