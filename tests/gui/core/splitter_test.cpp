// The splitter panel: where the bar may go (minimum, maximum and snapping of the panes), how
// the panes follow the bar and a resize, the skin form, the "bar-grip" reference, and, through a
// window root with a steppable clock, dragging, double-clicking, the lock and the saved position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/system/Preferences.h"
#include "gui/core/panels/CtrlSplitterPanel.h"
#include "gui/graphics/VColour.h"
#include "tests/gui/core/CanvasDrawing.h"
#include "tests/gui/core/DrawingFixtures.h"
#include "tests/gui/core/GeometryBound.h"
#include "tests/gui/core/RectText.h"
#include "tests/gui/core/RootStage.h"
#include "tests/gui/core/RoutingProbes.h"

using namespace VCtrl;
using namespace CtrlTest;
using VFoundation::SerializationNode;

namespace {

// Runs during static initialisation, so the framework is already registered as a global
// environment when the test main starts the tests. GoogleTest takes ownership of the pointer and
// deletes it; the constant exists only to give the call a place at namespace scope.
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

// The application's preference domain, where splitters with a key write their positions.
constexpr const char* kDomain = "com.zarnworks.pellucor.splittertest";
// Set before main, so every test in this file already runs under this domain. The result is kept
// because the test of the saved position asserts it before it reads the preference file.
const bool kIdentified = VFoundation::SetApplicationIdentifier(kDomain);

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

// A splitter w x h that reads an element with the given attributes, as a skin's does after its
// rectangle.
VObjectRef<CtrlSplitterPanel> MakeSplitter(Attributes attributes, int w = 100, int h = 300)
{
    VObjectRef<CtrlSplitterPanel> splitter(new CtrlSplitterPanel());
    // The size comes before the attributes on purpose. This first sizing centres the bar while it
    // still has its default thickness of 5, so with h = 300 it sits at 147 whatever intSplitterDim
    // says later. Many expected numbers below rest on this order.
    splitter->SetBounds(0, 0, w, h);
    SerializationNode node("CtrlSplitterPanel", "", 1);
    for (const auto& [name, value] : attributes)
        node.SetAttribute(name, value);
    splitter->Serialize(&node, VFoundation::kSerializeLoad);
    return splitter;
}

TEST(CtrlSplitterPanel, TheFirstSizingCentresTheBarAndLaysThePanesOut)
{
    VObjectRef<CtrlSplitterPanel> splitter = MakeSplitter({});
    // (300 - 5) / 2 is 147 after truncation. Pane 1 starts where the bar ends, at 152, and takes
    // the remaining 148, so the odd pixel goes to pane 1.
    EXPECT_EQ(Text(splitter->GetBar()->GetRect()), "0,147,100,5");
    EXPECT_EQ(Text(splitter->GetPane(0)->GetRect()), "0,0,100,147");
    EXPECT_EQ(Text(splitter->GetPane(1)->GetRect()), "0,152,100,148");
    EXPECT_EQ(splitter->GetPane(2), nullptr);

    // A change of axis centres the bar on the new axis (by its thickness, not its old length).
    VObjectRef<CtrlSplitterPanel> sideBySide = MakeSplitter({{"optIsVertical", "false"}, {"intSplitterDim", "0"}}, 300);
    // The position is still (300 - 5) / 2 = 147 although the bar ends up 1 thick: the thickness
    // read from the element does not centre it again. The later SetIsVertical does, with the new
    // thickness: (300 - 1) / 2 = 149.
    EXPECT_EQ(Text(sideBySide->GetBar()->GetRect()), "147,0,1,300") << "a bar is at least 1 thick";
    EXPECT_EQ(Text(sideBySide->GetPane(0)->GetRect()), "0,0,147,300");
    EXPECT_EQ(Text(sideBySide->GetPane(1)->GetRect()), "148,0,152,300");
    sideBySide->SetIsVertical(true);
    EXPECT_EQ(Text(sideBySide->GetBar()->GetRect()), "0,149,300,1");
}

TEST(CtrlSplitterPanel, ClampingFollowsTheMinimaSnapsAndMaximum)
{
    // The members are initializer_lists, which do not own their elements. The rows stay valid
    // because they are brace-initialised as aggregates, which ties the backing arrays to the
    // table's lifetime; a constructor taking these lists would leave them dangling.
    struct Case {
        Attributes attributes;
        std::initializer_list<std::pair<int, int>> positions; // asked, given
    };
    // The bar's travel ends at 300 - 5 = 295. With a minimum of 40 for pane 1 it stops at 295 - 40
    // = 255. Asked for 275, pane 1 would keep 20, exactly half its minimum, and the bar stays at
    // 255; at 276 it would keep 19, so it snaps shut and the bar goes to 295. Pane 0 mirrors this:
    // with a minimum of 30, 15 gives 30 and 14 gives 0. In the last row pane 1's maximum of 10
    // limits nothing, since 99 is accepted.
    const Case cases[] = {
        {{{"intMinSize1", "40"}}, {{200, 200}, {255, 255}, {256, 255}, {275, 255}, {276, 295}, {400, 295}}},
        {{{"intMinSize1", "40"}, {"optSnapCollapse1", "false"}}, {{276, 255}, {400, 255}}},
        {{{"intMinSize0", "30"}}, {{30, 30}, {29, 30}, {15, 30}, {14, 0}, {-5, 0}}},
        {{{"intMinSize0", "30"}, {"optSnapCollapse0", "false"}}, {{14, 30}, {0, 30}}},
        {{{"intMaxSize0", "100"}, {"intMaxSize1", "10"}}, {{150, 100}, {99, 99}, {280, 100}}},
    };
    for (const Case& c : cases) {
        VObjectRef<CtrlSplitterPanel> splitter = MakeSplitter(c.attributes);
        for (const auto& [asked, given] : c.positions)
            EXPECT_EQ(splitter->ClampSplitterPosition(asked), given) << "asked " << asked;
    }
}

// Settings at the limits a skin can give (each read within the geometry bound) whose sums with
// the splitter's size and the bar's thickness would leave it: the bar never goes before the
// splitter's start, and the panes' edges stay within the bound, also after a resize.
TEST(CtrlSplitterPanel, SettingsAtTheLimitsKeepTheBarAndPanesWithinTheBound)
{
    // The bound is 4194304. A bar 5 thick can therefore start no later than 4194299, and pane 1
    // then starts at the bound itself. Its far edge stays at the splitter's end, so its height
    // turns negative: 300 - 4194304 = -4194004. In the side-by-side row the same sum uses the
    // width: 100 - 4194304 = -4194204.
    const struct {
        const char* what;
        Attributes attributes;
        const char* bar;
        const char* pane0;
        const char* pane1;
    } cases[] = {
        {"a negative maximum for pane 0 collapses it",
         {{"intMaxSize0", "-2147483648"}},
         "0,0,100,5",
         "0,0,100,0",
         "0,5,100,295"},
        {"a minimum for pane 0 as long as the bound, without snapping",
         {{"intMinSize0", "2147483647"}, {"optSnapCollapse0", "false"}},
         "0,4194299,100,5",
         "0,0,100,4194299",
         "0,4194304,100,-4194004"},
        {"a minimum for pane 1 that wraps to a negative one, and a position at the bound",
         {{"intMinSize1", "2147483648"}, {"optSnapCollapse1", "false"}, {"intSplitPosition", "2147483647"}},
         "0,4194299,100,5",
         "0,0,100,4194299",
         "0,4194304,100,-4194004"},
        {"a bar as thick as the bound, side by side",
         {{"optIsVertical", "false"}, {"intSplitterDim", "2147483647"}, {"intMinSize0", "10"}},
         "0,0,4194304,300",
         "0,0,0,300",
         "4194304,0,-4194204,300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VObjectRef<CtrlSplitterPanel> splitter = MakeSplitter(c.attributes);
        EXPECT_EQ(Text(splitter->GetBar()->GetRect()), c.bar);
        EXPECT_EQ(Text(splitter->GetPane(0)->GetRect()), c.pane0);
        EXPECT_EQ(Text(splitter->GetPane(1)->GetRect()), c.pane1);
        // The helper returns text that is empty when no rectangle leaves the bound, so comparing
        // with an empty string makes a failure print what it found.
        EXPECT_EQ(RectsOutsideGeometryBound(*splitter), "");
        // After the resize only the limits are checked, not an exact position: the bar may land
        // anywhere from 0 up as long as every rectangle stays within the bound.
        splitter->SetBounds(0, 0, 120, 400);
        EXPECT_GE(splitter->GetSplitterPosition(), 0);
        EXPECT_EQ(RectsOutsideGeometryBound(*splitter), "") << "after a resize";
    }

    // A position given without clamping: the bar goes there, pane 1 stops at the bound.
    VObjectRef<CtrlSplitterPanel> splitter = MakeSplitter({});
    // The flags are named constants, and their negation switches a step off. Unclamped, the bar
    // starts at the bound, so its end would be 4194309. Pane 1's start is held at 4194304, but its
    // height still counts the bar: 300 - 4194304 - 5 = -4194009.
    splitter->SetSplitterPosition(kMaxGeometry, !CtrlSplitterPanel::kClamp, CtrlSplitterPanel::kRelayout,
                                  !CtrlSplitterPanel::kAnimated);
    EXPECT_EQ(Text(splitter->GetPane(1)->GetRect()), "0,4194304,100,-4194009");
    EXPECT_EQ(RectsOutsideGeometryBound(*splitter), "");
}

// Walks one splitter through shut, open again and bar-only moves. The order matters, because the
// last check relies on the pane sizes left by the move to 100.
TEST(CtrlSplitterPanel, ACollapsedPaneIsHiddenAndComesBackWithTheBar)
{
    VObjectRef<CtrlSplitterPanel> splitter = MakeSplitter({{"intMinSize1", "40"}});
    // Asked for 290, pane 1 would get 5, less than half of its minimum 40, so the clamp sends the
    // bar to 295. The pane keeps a rectangle of zero height at 300 and is hidden as well.
    splitter->SetSplitterPosition(290, CtrlSplitterPanel::kClamp, CtrlSplitterPanel::kRelayout,
                                  !CtrlSplitterPanel::kAnimated);
    EXPECT_EQ(splitter->GetSplitterPosition(), 295);
    EXPECT_EQ(Text(splitter->GetPane(1)->GetRect()), "0,300,100,0");
    EXPECT_FALSE(splitter->GetPane(1)->IsVisible());
    EXPECT_TRUE(splitter->GetPane(0)->IsVisible());

    splitter->SetSplitterPosition(100, CtrlSplitterPanel::kClamp, CtrlSplitterPanel::kRelayout,
                                  !CtrlSplitterPanel::kAnimated);
    EXPECT_TRUE(splitter->GetPane(1)->IsVisible());
    EXPECT_EQ(Text(splitter->GetPane(1)->GetRect()), "0,105,100,195");

    // Without relayout only the bar moves.
    splitter->SetSplitterPosition(0, !CtrlSplitterPanel::kClamp, !CtrlSplitterPanel::kRelayout,
                                  !CtrlSplitterPanel::kAnimated);
    EXPECT_EQ(splitter->GetSplitterPosition(), 0);
    // Pane 0 still has the 100 from the previous layout although the bar is now at 0. Whoever
    // moves the bar without relayout has to lay the panes out separately.
    EXPECT_EQ(Text(splitter->GetPane(0)->GetRect()), "0,0,100,100");
}

TEST(CtrlSplitterPanel, OnResizeOnePaneKeepsItsSize)
{
    // Pane 1 holds its size if either flag is on: optDbClkCollapse1, which is on by default, or
    // optSplitterIsLocked. Only with both off does pane 0 hold its size and the bar stay at 200.
    const struct {
        Attributes attributes;
        int position;
        const char* why;
    } cases[] = {
        {{}, 300, "by default pane 1 keeps its 95"},
        {{{"optDbClkCollapse1", "false"}, {"optSplitterIsLocked", "true"}}, 300, "a locked bar keeps pane 1's size"},
        {{{"optDbClkCollapse1", "false"}}, 200, "with both flags off pane 0 keeps its size"},
    };
    for (const auto& c : cases) {
        VObjectRef<CtrlSplitterPanel> splitter = MakeSplitter(c.attributes);
        // At 200 in a height of 300, pane 1 has 300 - 200 - 5 = 95. Growing to 400 with that size
        // kept puts the bar at 400 - 5 - 95 = 300.
        splitter->SetSplitterPosition(200, CtrlSplitterPanel::kClamp, CtrlSplitterPanel::kRelayout,
                                      !CtrlSplitterPanel::kAnimated);
        // The width changes along with the height, so the check of the bar's rectangle also shows
        // that the bar stretches across the new 120.
        splitter->SetBounds(0, 0, 120, 400);
        EXPECT_EQ(splitter->GetSplitterPosition(), c.position) << c.why;
        EXPECT_EQ(Text(splitter->GetBar()->GetRect()), Text(TRect<int>(0, c.position, 120, 5))) << c.why;
        EXPECT_EQ(splitter->GetPane(1)->GetHeight(), 400 - c.position - 5) << c.why;
    }
}

TEST(CtrlSplitterPanel, TheSkinFormWithItsDefaults)
{
    VObjectRef<CtrlSplitterPanel> splitter =
        MakeSplitter({{"intMinSize0", "12"}, {"intMaxSize1", "50"}, {"strAutoSaveName", "split.main"}});
    SerializationNode node("CtrlSplitterPanel", "", 1);
    splitter->Serialize(&node, VFoundation::kSerializeSave);
    // Every attribute is written, including those still at their default, together with the
    // default's text. intSplitPosition is the live position, 147 from the first sizing, not the -1
    // that stands as its default.
    const struct {
        const char* name;
        const char* value;
        const char* defaultText;
    } expected[] = {
        {"optIsVertical", "true", "true"},
        {"intMinSize0", "12", "0"},
        {"intMinSize1", "0", "0"},
        {"intMaxSize0", "-1", "-1"},
        {"intMaxSize1", "50", "-1"},
        {"optSnapCollapse0", "true", "true"},
        {"optSnapCollapse1", "true", "true"},
        {"intSplitterDim", "5", "5"},
        {"optDbClkCollapse1", "true", "true"},
        {"optSplitterIsLocked", "false", "false"},
        {"strAutoSaveName", "split.main", ""},
        {"optIsUserDraggable", "true", "true"},
        {"intSplitPosition", "147", "-1"},
        {"SplitterPanelStyle", "VCtrl::SplitterStyle", "VCtrl::SplitterStyle"},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(node.HasAttribute(e.name)) << e.name;
        const auto& attribute = node.GetAttributes().at(e.name);
        EXPECT_EQ(attribute.value, std::string(e.value)) << e.name;
        // defaultText may be absent, and the next check dereferences it, so this has to be an
        // ASSERT, which leaves the test.
        ASSERT_TRUE(attribute.defaultText) << e.name;
        EXPECT_EQ(*attribute.defaultText, std::string(e.defaultText)) << e.name;
    }

    // The position read back is clamped; the bar and panes stay the splitter's own.
    node.SetAttribute("intSplitPosition", "3");
    VObjectRef<CtrlSplitterPanel> copy(new CtrlSplitterPanel());
    // Sized before loading, as in MakeSplitter, so that the position read from the node is clamped
    // against a real length.
    copy->SetBounds(0, 0, 100, 300);
    copy->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(copy->GetSplitterPosition(), 0) << "3 is below half of the minimum 12";
    // The node was saved from a splitter with only its own bar and panes, which are transient and
    // so not written. Loading finds no panes in it and leaves the three children the copy already
    // has.
    EXPECT_EQ(copy->GetChildCount(), 3) << "the panes in place are kept";
    EXPECT_TRUE(copy->GetBar()->IsTransient());
    EXPECT_TRUE(copy->GetPane(0)->IsTransient());
    EXPECT_EQ(copy->GetBar()->GetName(), "Splitter");
}

} // namespace

namespace {

// A vertical and a horizontal splitter with 8-pixel bars, side by side on white.
TEST(CtrlSplitterPanel, TheBarGripMatchesItsReference)
{
    VObjectRef<CtrlPanel> top = CtrlPanel::New();
    top->SetBounds(0, 0, 360, 120);
    top->SetStyleColour(CtrlStyle::kColFill, SColour(255, 255, 255, 255));
    top->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    VObjectRef<CtrlSplitterPanel> vertical = MakeSplitter({{"intSplitterDim", "8"}}, 160, 100);
    // Only the origin changes here; the size is the one MakeSplitter already gave, so the bar
    // keeps the position from the first sizing, which is asserted further down.
    vertical->SetBounds(10, 10, 160, 100);
    VObjectRef<CtrlSplitterPanel> horizontal =
        MakeSplitter({{"intSplitterDim", "8"}, {"optIsVertical", "false"}}, 160, 100);
    horizontal->SetBounds(190, 10, 160, 100);
    top->AddChild(vertical);
    top->AddChild(horizontal);

    ZpTest::TestCanvas canvas(360, 120);
    DrawOnCanvas(*top, canvas);
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/core/golden/bar-grip.png",
                                         ZpTest::ImageTolerance{6, 0.0}));

    // The pixel checks below repeat by calculation what the reference image shows, so a failure
    // names the dot that is wrong, and a renewed image cannot quietly move the grip.
    const SColour bar = VColour::StandardControlBorder().Lighter(0.2f);
    const SColour dot(255, 255, 255, 255);
    // Vertical splitter: centred by the first sizing's 5-pixel bar, (100 - 5) / 2 = 47, then 8
    // thick; the dots at y = 8 / 2 - 2 in the bar, from x = 160 / 2 - 20 every 6 pixels, in the
    // splitter at (10, 10).
    ASSERT_EQ(vertical->GetSplitterPosition(), 47);
    for (int i = 0; i < 7; ++i) {
        // The samples sit 1.5 pixels into each dot, and 5 pixels after its start for the gap, just
        // before the next dot at 6. The first dot starts at 10 + 60 = 70, so it is sampled at 71.5
        // and the gap at 75.
        EXPECT_TRUE(UnitPixelNear(canvas, 10 + 60 + 6 * i + 1.5f, 10 + 47 + 3.5f, dot, 60)) << "dot " << i;
        EXPECT_TRUE(UnitPixelNear(canvas, 10 + 60 + 6 * i + 5, 10 + 47 + 4, bar, 8)) << "after dot " << i;
    }
    EXPECT_TRUE(UnitPixelNear(canvas, 10 + 30, 10 + 51, bar)) << "no dots far from the middle";
    // Horizontal splitter: the bar at x (160 - 5) / 2 = 77, dots down its middle from y = 50 - 20.
    ASSERT_EQ(horizontal->GetSplitterPosition(), 77);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(UnitPixelNear(canvas, 190 + 77 + 3.5f, 10 + 30 + 6 * i + 1.5f, dot, 60)) << "dot " << i;
    // The dots start at 30 and the seventh at 30 + 36 = 66, so y = 90 lies on the bare bar, in the
    // middle of its 8 pixels across.
    EXPECT_TRUE(UnitPixelNear(canvas, 190 + 81, 10 + 90, bar));
}

} // namespace

namespace {

// The splitters of the fixture skin in a 400 x 300 root, with the back end's cursors recorded.
struct SplitterStage {
    // The declaration order matters: backEnd is given the address of cursors, and page loads into
    // the root that stage holds. Members are destroyed in reverse, so the page reference goes
    // first and the journal last.
    RoutingTest::Journal cursors;
    RoutingTest::FakeBackEnd backEnd{&cursors};
    RootStage stage;
    VObjectRef<Ctrl> page = LoadFixturePage(*stage.root, "splitters.skin");

    CtrlSplitterPanel& Splitter(const char* name)
    {
        Ctrl* found = page ? page->FindChildByName(name, false) : nullptr;
        EXPECT_TRUE(found && found->IsKindOf(CtrlSplitterPanel::GetStaticClass())) << name;
        return *static_cast<CtrlSplitterPanel*>(found);
    }
};

TEST(CtrlSplitterPanel, ASkinGivesThePanesAndPlacesTheBar)
{
    SplitterStage s;
    ASSERT_TRUE(s.page);
    CtrlSplitterPanel& main = s.Splitter("main");
    EXPECT_EQ(main.GetPane(0)->GetName(), "list");
    EXPECT_EQ(main.GetPane(1)->GetName(), "details");
    EXPECT_EQ(main.GetChildCount(), 3) << "the skin's panes replace the splitter's own";
    EXPECT_EQ(main.GetSplitterPosition(), 120);
    EXPECT_EQ(Text(main.GetPane(0)->GetRect()), "0,0,100,120");
    EXPECT_EQ(Text(main.GetPane(1)->GetRect()), "0,125,100,175");
    EXPECT_EQ(s.Splitter("capped").GetSplitterPosition(), 50);

    // Written back, the bar and panes the splitter made are left out, the skin's panes kept.
    SerializationNode node("CtrlSplitterPanel", "", 1);
    main.Serialize(&node, VFoundation::kSerializeSave);
    // The bar is not among the two: it is transient, while the panes read from the skin are not.
    // The bare splitter below has only panes it made itself, so it writes none.
    EXPECT_EQ(node.GetChildrenOfType("CtrlPanel").size(), 2u);
    VObjectRef<CtrlSplitterPanel> bare(new CtrlSplitterPanel());
    SerializationNode bareNode("CtrlSplitterPanel", "", 1);
    bare->Serialize(&bareNode, VFoundation::kSerializeSave);
    EXPECT_TRUE(bareNode.GetChildrenOfType("CtrlPanel").empty());
}

TEST(CtrlSplitterPanel, DraggingTheBarClampsSnapsAndAnnouncesEveryMove)
{
    SplitterStage s;
    CtrlSplitterPanel& main = s.Splitter("main");
    std::vector<int> announced;
    // For a vertical splitter the event carries the bar's position in the y of its point, which
    // lets the loop below compare it with GetSplitterPosition.
    main.SetEventHandler(CtrlEvent::eResized, [&](const CtrlEvent& e) { announced.push_back(e.GetPoint().y); });

    // Press on the bar (120..125), then move: the bar follows the pointer, clamped.
    s.stage.Move(50, 122);
    EXPECT_EQ(s.cursors, RoutingTest::Journal({"cursor 3"})) << "up-and-down over a vertical bar";
    s.stage.Press(50, 122);
    EXPECT_EQ(s.stage.root->GetMouseCapture(), &main);
    // The press at 122 grabs the bar 2 pixels below its start at 120, and that offset holds for
    // the whole drag: a pointer at 222 asks for 220. The limits work as in the clamping test: 122
    // + 155 asks for 275 and gives 255, one pixel more snaps to 295; 122 - 105 asks for 15 and
    // gives 30, one pixel less gives 0.
    const struct {
        int pointerY;
        int position;
    } moves[] = {
        {122 + 100, 220}, {122 + 135, 255}, {122 + 150, 255}, {122 + 155, 255}, {122 + 156, 295},
        {122 - 80, 40},   {122 - 90, 30},   {122 - 105, 30},  {122 - 106, 0},
    };
    for (const auto& m : moves) {
        s.stage.Move(50, m.pointerY);
        EXPECT_EQ(main.GetSplitterPosition(), m.position) << "pointer at " << m.pointerY;
        EXPECT_EQ(announced.back(), m.position);
    }
    EXPECT_FALSE(main.GetPane(0)->IsVisible()) << "pane 0 snapped shut";
    // Still the same drag. A pane that has snapped shut does not end it, so the pointer can go
    // from one end to the other and reopen pane 0 on the way.
    s.stage.Move(50, 122 + 156);
    EXPECT_FALSE(main.GetPane(1)->IsVisible()) << "pane 1 snapped shut";
    EXPECT_TRUE(main.GetPane(0)->IsVisible());
    EXPECT_EQ(Text(main.GetPane(0)->GetRect()), "0,0,100,295");

    // The release point counts as a last move: the bar ends at 120 + 60 = 180, not at the 295
    // where the previous move left it.
    s.stage.Release(50, 122 + 60);
    EXPECT_EQ(main.GetSplitterPosition(), 180);
    EXPECT_EQ(s.stage.root->GetMouseCapture(), nullptr);
    EXPECT_EQ(s.cursors.back(), "cursor 0");

    // Pane 0's maximum stops a drag; pane 1's has no effect.
    CtrlSplitterPanel& capped = s.Splitter("capped");
    // The bar starts at 50 and is grabbed at 52, so moving 100 down asks for 150 and stops at the
    // maximum of 100. The second drag has to grab it at its new place, 102, and 40 up gives 60.
    s.stage.Drag(160, 52, 160, 152);
    EXPECT_EQ(capped.GetSplitterPosition(), 100);
    s.stage.Drag(160, 102, 160, 62);
    EXPECT_EQ(capped.GetSplitterPosition(), 60);
}

TEST(CtrlSplitterPanel, ADoubleClickCollapsesPaneOneOverAQuarterSecondAndASecondRestoresIt)
{
    SplitterStage s;
    CtrlSplitterPanel& main = s.Splitter("main");
    // The bar has 295 - 120 = 175 to go in 250 ms. After 125 ms it is at 207.5, truncated to 207,
    // and pane 1 starts 5 further down at 212.
    s.stage.DoubleClick(50, 122);
    EXPECT_EQ(main.GetSplitterPosition(), 120) << "animated: nothing moves before the next tick";
    s.stage.Tick(125);
    EXPECT_EQ(main.GetSplitterPosition(), 207) << "half way, linearly: 120 + 175 / 2";
    EXPECT_EQ(main.GetPane(1)->GetY(), 212) << "the panes follow every step";
    s.stage.Tick(125);
    EXPECT_EQ(main.GetSplitterPosition(), 295);
    EXPECT_FALSE(main.GetPane(1)->IsVisible());
    // A finished animation has to leave the root's list by itself; it is gone as soon as the tick
    // that reaches the end has run.
    EXPECT_EQ(s.stage.root->GetAnimationCount(), 0u);

    // The click has to land on the bar where it now lies, 295 to 300. The splitter returns to the
    // 120 it had before collapsing, not to a centred position.
    s.stage.DoubleClick(50, 297);
    s.stage.Run(250);
    EXPECT_EQ(main.GetSplitterPosition(), 120);
    EXPECT_TRUE(main.GetPane(1)->IsVisible());
    EXPECT_EQ(Text(main.GetPane(1)->GetRect()), "0,125,100,175");
}

TEST(CtrlSplitterPanel, ALockedBarIgnoresTheMouseButFollowsResizes)
{
    SplitterStage s;
    CtrlSplitterPanel& locked = s.Splitter("locked");
    // The pointer goes over the bar, presses, moves away and double-clicks, so cursor, capture,
    // drag and collapse each get their chance. The 300 ms run outlasts the 250 ms of a collapse,
    // so one that started would show in the position.
    s.stage.Move(270, 202);
    s.stage.Press(270, 202);
    EXPECT_EQ(s.stage.root->GetMouseCapture(), nullptr);
    s.stage.Move(270, 100);
    s.stage.Release(270, 100);
    s.stage.DoubleClick(270, 202);
    s.stage.Run(300);
    EXPECT_EQ(locked.GetSplitterPosition(), 200);
    EXPECT_TRUE(std::find(s.cursors.begin(), s.cursors.end(), "cursor 3") == s.cursors.end())
        << "no resize cursor over a locked bar";

    // The height grows from 300 to 400 and the lock does not hold the bar in place: it moves by
    // the same 100, because pane 1 keeps its size.
    locked.SetBounds(220, 0, 100, 400);
    EXPECT_EQ(locked.GetSplitterPosition(), 300) << "pane 1 keeps its 95";
    EXPECT_EQ(Text(locked.GetPane(1)->GetRect()), "0,305,100,95");
}

// The preference file of the application's domain under the test's XDG_CONFIG_HOME, as text.
std::string PreferenceFileText(const char* domain)
{
    // If the variable is unset or the file cannot be opened, the result is an empty string, and
    // the caller's search for a key then finds nothing.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::ifstream file(std::string(config ? config : "") + "/" + domain + ".conf");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(CtrlSplitterPanel, ThePositionIsSavedUnderTheSkinsKeyAtTheEndOfADragAndADoubleClick)
{
    const char* domain = kDomain;
    ASSERT_TRUE(kIdentified);
    {
        // The inner scope lets the whole stage go before the last read of the preference, so what
        // the page writes on its way out is there.
        SplitterStage s;
        s.stage.Drag(50, 122, 50, 172);
        // Read from the file itself as well as through the preference call, which shows that the
        // end of a drag reaches the disk and not just a value held in memory. The drag moves the
        // bar by 50, from 120 to 170.
        EXPECT_NE(PreferenceFileText(domain).find("MainSplit=170"), std::string::npos) << PreferenceFileText(domain);
        EXPECT_EQ(VFoundation::GetPreferenceInt(domain, "MainSplit", -1), 170);

        // A double-click writes where the bar starts from; the page going writes where it ended.
        s.stage.DoubleClick(50, 172);
        EXPECT_EQ(VFoundation::GetPreferenceInt(domain, "MainSplit", -1), 170);
        s.stage.Run(250);
        // The page is taken from the root and the stage's reference dropped, so the splitter goes
        // away here, after the animation has reached 295.
        s.page->SetParent(nullptr);
        s.page.Reset();
    }
    EXPECT_EQ(VFoundation::GetPreferenceInt(domain, "MainSplit", -1), 295);
    // Splitters without a key write nothing.
    EXPECT_EQ(PreferenceFileText(domain).find("capped"), std::string::npos);
}

} // namespace

namespace {

// A bar that is not draggable differs from a locked one: it takes the press and the capture but
// does not move. The release must therefore give up the capture even though no drag took place.
TEST(CtrlSplitterPanel, ABarThatCannotBeDraggedStillGivesTheMouseBack)
{
    RoutingTest::Journal cursors;
    RoutingTest::FakeBackEnd backEnd{&cursors};
    RootStage stage;
    VObjectRef<CtrlSplitterPanel> fixed = MakeSplitter({{"optIsUserDraggable", "false"}});
    stage.root->AddChild(fixed);
    // The bar of this 300-high splitter covers 147 to 152, so 149 hits it. The hover also belongs
    // to the last check: no resize cursor may appear for a bar that cannot be dragged.
    stage.Move(50, 149);
    stage.Press(50, 149);
    EXPECT_EQ(stage.root->GetMouseCapture(), fixed.Get()) << "the press is taken all the same";
    stage.Move(50, 60);
    EXPECT_EQ(fixed->GetSplitterPosition(), 147);
    stage.Release(50, 60);
    EXPECT_EQ(stage.root->GetMouseCapture(), nullptr) << "else every later press would go to the splitter";
    EXPECT_TRUE(std::find(cursors.begin(), cursors.end(), "cursor 3") == cursors.end());
}

} // namespace
