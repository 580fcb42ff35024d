// The collapse panel: folding to the header and back along the target edge's axis, the header
// and its double-click, the notifications, the skin form and the "collapse" reference with its
// title turned along the folded bar.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/panels/CtrlCollapsePanel.h"
#include "gui/graphics/VColour.h"
#include "tests/gui/core/CanvasDrawing.h"
#include "tests/gui/core/DrawingFixtures.h"
#include "tests/gui/core/RectText.h"
#include "tests/gui/core/RootStage.h"

using namespace VCtrl;
using namespace CtrlTest;
using VFoundation::SerializationNode;

namespace {

// These tests build collapse panels from skin elements, fold and unfold them by call or by
// double-click, and compare the resulting rectangles as text. A panel outside a window finishes
// its change inside the call that starts it, so most tests check the result on the next line.
// Panels in a RootStage animate instead and need the stage's clock moved on before the end state
// shows. One test draws an expanded and a folded panel and probes the pixels. The framework
// environment is registered here during static initialisation, so it is in place before the first
// test runs.
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

// A panel at (10, 20), 200 x 300, read from an element naming its target edge and an iconic
// size of 24, as a skin gives it.
VObjectRef<CtrlCollapsePanel> Panel(const char* target, const char* nonIconic = nullptr)
{
    VObjectRef<CtrlCollapsePanel> panel(new CtrlCollapsePanel());
    SerializationNode node("CtrlCollapsePanel", "", 1);
    node.SetAttribute("iconicTarget", target);
    node.SetAttribute("intIconicDim", "24");
    // Left out unless asked for, so that the remembered expanded size keeps its unset value of -1.
    if (nonIconic)
        node.SetAttribute("intNonIconicDim", nonIconic);
    panel->Serialize(&node, VFoundation::kSerializeLoad);
    // The bounds come after the load, so a later collapse starts from 200 x 300 and that is the
    // size an expand must bring back.
    panel->SetBounds(10, 20, 200, 300);
    return panel;
}

// The duration handed to direct calls. Outside a window it has no visible effect, as those changes
// are complete when the call returns.
constexpr float kMs = 375.0f;

TEST(CtrlCollapsePanel, FoldsAlongTheTargetEdgesAxisAndBack)
{
    // The target edge only selects the axis: left and right both shrink the width from 200 to 24,
    // top and bottom the height from 300 to 24. The origin stays at (10, 20) even for the right
    // and bottom edges.
    const struct {
        const char* target;
        const char* iconic;
        const char* header;
    } cases[] = {
        {"ARLeft", "10,20,24,300", "0,0,24,300"},
        {"ARRight", "10,20,24,300", "0,0,24,300"},
        {"ARTop", "10,20,200,24", "0,0,200,24"},
        {"ARBottom", "10,20,200,24", "0,0,200,24"},
    };
    for (const auto& c : cases) {
        VObjectRef<CtrlCollapsePanel> panel = Panel(c.target);
        // The header rectangle is in the panel's own coordinates. While expanded it lies across
        // the top for every target, as thick as the iconic size.
        EXPECT_EQ(Text(panel->GetHeaderRect()), "0,0,200,24") << c.target;
        panel->SetIconicStateAnimated(true, kMs, nullptr, nullptr);
        EXPECT_TRUE(panel->IsIconic()) << c.target;
        EXPECT_EQ(Text(panel->GetRect()), c.iconic) << c.target;
        EXPECT_EQ(Text(panel->GetHeaderRect()), c.header) << c.target;
        panel->SetIconicStateAnimated(false, kMs, nullptr, nullptr);
        EXPECT_FALSE(panel->IsIconic()) << c.target;
        // No expanded size was given in the element, so the 200 or 300 restored here was
        // remembered by the collapse.
        EXPECT_EQ(Text(panel->GetRect()), "10,20,200,300") << c.target;
        EXPECT_EQ(Text(panel->GetHeaderRect()), "0,0,200,24") << c.target;
    }
}

TEST(CtrlCollapsePanel, NotificationsComeWhenAChangeStartsAndEnds)
{
    VObjectRef<CtrlCollapsePanel> panel = Panel("ARLeft");
    std::vector<std::string> journal;
    // Records both state flags: "01" means the panel is not iconic yet but already heading there.
    panel->willCollapse = [&](CtrlCollapsePanel* p) {
        journal.push_back("will-collapse " + std::to_string(p->IsIconic()) + std::to_string(p->IsAnimatingToIconic()));
    };
    // Recording the rectangle proves that the final size is in place before this notification goes
    // out.
    panel->didCollapse = [&](CtrlCollapsePanel* p) { journal.push_back("did-collapse " + Text(p->GetRect())); };
    panel->willExpand = [&](CtrlCollapsePanel*) { journal.push_back("will-expand"); };
    panel->didExpand = [&](CtrlCollapsePanel*) { journal.push_back("did-expand"); };
    int completions = 0;
    // The lambda holds references to locals of the test, which is sound because the panel is in no
    // window and the completion runs before the test ends. By then the animating flag must already
    // be cleared.
    panel->SetIconicStateAnimated(true, kMs, nullptr, [&](const Animation*) {
        ++completions;
        EXPECT_FALSE(panel->IsAnimatingToIconic());
    });
    panel->SetIconicStateAnimated(false, kMs, nullptr, nullptr);
    // Comparing the whole list checks the order and also rules out repeated notifications.
    EXPECT_EQ(journal,
              std::vector<std::string>({"will-collapse 01", "did-collapse 10,20,24,300", "will-expand", "did-expand"}));
    EXPECT_EQ(completions, 1) << "the caller's completion runs after the panel's own";
}

TEST(CtrlCollapsePanel, ExpandingWithNoSizeRememberedKeepsTheCurrentSize)
{
    VObjectRef<CtrlCollapsePanel> panel = Panel("ARTop");
    // The panel is already expanded and remembers -1, so the expand has no size to go to and must
    // leave the height at 300.
    panel->SetIconicStateAnimated(false, kMs, nullptr, nullptr);
    EXPECT_EQ(Text(panel->GetRect()), "10,20,200,300") << "not to a height of -1";

    // A size given by the skin is the expanded size until a collapse replaces it.
    VObjectRef<CtrlCollapsePanel> given = Panel("ARTop", "150");
    // The panel is 300 high and not folded, yet the expand still applies the given 150. An expand
    // request is therefore not skipped just because the panel is expanded.
    given->SetIconicStateAnimated(false, kMs, nullptr, nullptr);
    EXPECT_EQ(Text(given->GetRect()), "10,20,200,150");
}

TEST(CtrlCollapsePanel, ADoubleClickOnTheHeaderTogglesButNotOnAChild)
{
    VObjectRef<CtrlCollapsePanel> panel = Panel("ARLeft");
    VObjectRef<Ctrl> child = Ctrl::New();
    // The child covers x 150 to 169 and y 2 to 21, entirely within the expanded header of 200 x
    // 24.
    child->SetBounds(150, 2, 20, 20);
    panel->AddChild(child);

    // Points passed straight to the handler are local to the panel, so (155, 5) falls on the
    // child.
    panel->OnMouseLButtonDblClick(TPoint<int>(155, 5), 0);
    EXPECT_FALSE(panel->IsIconic()) << "on the child inside the header";
    // The header spans rows 0 to 23, which makes 24 the first row outside it and 23, used below,
    // the last one inside.
    panel->OnMouseLButtonDblClick(TPoint<int>(100, 24), 0);
    EXPECT_FALSE(panel->IsIconic()) << "the header's bottom edge is outside it";

    // The return value does not tell whether the panel folded: this click folds it and still
    // returns false, while the one that unfolds it returns true.
    EXPECT_FALSE(panel->OnMouseLButtonDblClick(TPoint<int>(100, 23), 0)) << "expanded: the default answer";
    EXPECT_TRUE(panel->IsIconic());
    // The folded header is 24 wide and 300 high, so x = 30 misses it; (12, 290) below hits it far
    // down the bar.
    EXPECT_FALSE(panel->OnMouseLButtonDblClick(TPoint<int>(30, 100), 0)) << "iconic, off the header";
    EXPECT_TRUE(panel->IsIconic());
    EXPECT_TRUE(panel->OnMouseLButtonDblClick(TPoint<int>(12, 290), 0)) << "iconic, on the vertical header";
    EXPECT_FALSE(panel->IsIconic());
    EXPECT_EQ(Text(panel->GetRect()), "10,20,200,300");
}

TEST(CtrlCollapsePanel, TheSkinForm)
{
    VObjectRef<CtrlCollapsePanel> panel(new CtrlCollapsePanel());
    SerializationNode defaults("CtrlCollapsePanel", "", 1);
    // Saving an untouched panel shows its initial values, with the default text stored beside each
    // of the two sizes.
    panel->Serialize(&defaults, VFoundation::kSerializeSave);
    EXPECT_EQ(defaults.GetAttribute("intIconicDim"), "20");
    EXPECT_EQ(*defaults.GetAttributes().at("intIconicDim").defaultText, "20");
    EXPECT_EQ(defaults.GetAttribute("intNonIconicDim"), "-1");
    EXPECT_EQ(*defaults.GetAttributes().at("intNonIconicDim").defaultText, "-1");
    EXPECT_EQ(defaults.GetAttribute("iconicTarget"), "ARLeft");
    // Unlike the sizes, the target is written without a default text.
    EXPECT_FALSE(defaults.GetAttributes().at("iconicTarget").defaultText);

    VObjectRef<CtrlCollapsePanel> top = Panel("ARTop");
    EXPECT_EQ(top->GetIconicTarget(), 0);
    // The wrong case is not matched to "ARTop", which would give 0.
    EXPECT_EQ(Panel("arTop")->GetIconicTarget(), 4) << "names are exact";

    // A target without a name is written "None" and reads back as none; such a panel does not fold.
    VObjectRef<CtrlCollapsePanel> unnamed = Panel("None");
    SerializationNode written("CtrlCollapsePanel", "", 1);
    unnamed->Serialize(&written, VFoundation::kSerializeSave);
    EXPECT_EQ(written.GetAttribute("iconicTarget"), "None");
    // With no target edge there is no axis to shrink along, so the bounds must stay as they were.
    unnamed->SetIconicStateAnimated(true, kMs, nullptr, nullptr);
    EXPECT_EQ(Text(unnamed->GetRect()), "10,20,200,300");
}

// The four colours differ clearly, so a probe can tell body, header, title and outline apart.
const SColour kBody(235, 238, 242, 255);
const SColour kHeader(70, 110, 170, 255);
const SColour kTitle(255, 255, 255, 255);
const SColour kOutline(40, 60, 90, 255);

// The same panel expanded (at 10, 10) and folded to the left (at 230, 10), titled "Library".
TEST(CtrlCollapsePanel, TheFoldedTitleRunsAlongTheBar)
{
    // The white, borderless parent supplies the background that shows through rounded corners and
    // beside the folded bar.
    VObjectRef<CtrlPanel> top = CtrlPanel::New();
    top->SetBounds(0, 0, 270, 220);
    top->SetStyleColour(CtrlStyle::kColFill, SColour(255, 255, 255, 255));
    top->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    VObjectRef<CtrlCollapsePanel> panels[2] = {Panel("ARLeft"), Panel("ARLeft")};
    for (int i = 0; i < 2; ++i) {
        CtrlCollapsePanel& panel = *panels[i];
        // Replaces the bounds set by the helper before the fold, so the second panel folds from
        // 200 wide at x = 230.
        panel.SetBounds(10 + 220 * i, 10, 200, 200);
        panel.SetDisplayName("Library");
        panel.SetStyleColour(CtrlStyle::kColFill, kBody);
        panel.SetStyleColour(CtrlStyle::kColAltFill, kHeader);
        panel.SetStyleColour(CtrlStyle::kColText, kTitle);
        panel.SetStyleColour(CtrlStyle::kColBorder, kOutline);
        panel.SetStyleReal(CtrlStyle::kRealCornerRounding, 6);
        top->AddChild(panels[i]);
    }
    panels[1]->SetIconicStateAnimated(true, kMs, nullptr, nullptr);
    // The probes below are computed from this rectangle, so the test stops here if it is wrong.
    ASSERT_EQ(Text(panels[1]->GetRect()), "230,10,24,200");

    ZpTest::TestCanvas canvas(270, 220);
    DrawOnCanvas(*top, canvas);
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/core/golden/collapse.png",
                                         ZpTest::ImageTolerance{6, 0.0}));

    // Expanded: the header across the top with the title in it, the body below.
    EXPECT_TRUE(UnitPixelNear(canvas, 20, 20, kHeader));
    EXPECT_TRUE(UnitPixelNear(canvas, 110, 120, kBody));
    EXPECT_TRUE(UnitPixelNear(canvas, 10, 120, kOutline, 40));
    // Folded: the whole panel is the header bar, its bottom corners square, rounded on top.
    EXPECT_TRUE(UnitPixelNear(canvas, 242, 30, kHeader));
    // The bar's last pixel: 230 + 24 - 1 = 253 across and 10 + 200 - 1 = 209 down.
    EXPECT_TRUE(UnitPixelNear(canvas, 253, 209, kHeader, 40)) << "the header's square bottom-right corner";
    EXPECT_TRUE(UnitPixelNear(canvas, 253, 10, SColour(255, 255, 255, 255), 40)) << "rounded top-right corner";
    // An unfolded panel would cover this point, since it would reach from x = 230 past the canvas
    // edge.
    EXPECT_TRUE(UnitPixelNear(canvas, 260, 100, SColour(255, 255, 255, 255))) << "nothing right of the bar";

    // The title's white ink: across the top when expanded, down the middle of the bar when
    // folded, where it is taller than wide.
    auto lightIn = [&](const TRect<int>& r) {
        // The header's red of 70 and blue of 170 both fail the test, but the body and the white
        // background would pass it. The rectangles given must therefore stay inside a header.
        int count = 0;
        for (int y = r.y; y < r.Bottom(); ++y)
            for (int x = r.x; x < r.Right(); ++x)
                count += canvas.PixelAt(x, y).r > 200 && canvas.PixelAt(x, y).b > 200 ? 1 : 0;
        return count;
    };
    EXPECT_GT(lightIn(TRect<int>(80, 12, 60, 20)), 40) << "the title in the expanded header";
    // Rows 70 to 149 are centred on the bar's middle, 10 + 200 / 2 = 110.
    const int alongBar = lightIn(TRect<int>(233, 70, 18, 80));
    EXPECT_GT(alongBar, 40) << "the title on the folded bar";
    // The two strips lie at equal distances from the bar's middle. Counts cannot be negative, so a
    // sum of 0 means both strips are free of ink.
    EXPECT_EQ(lightIn(TRect<int>(233, 20, 18, 30)) + lightIn(TRect<int>(233, 170, 18, 30)), 0)
        << "centred along the bar";
}

} // namespace

namespace {

// A panel of 200 x 300 at (10, 20) in a window, folding to the left edge.
TEST(CtrlCollapsePanel, InAWindowTheFoldTakes375MillisecondsOnTheRootsClock)
{
    RootStage stage;
    VObjectRef<CtrlCollapsePanel> panel = Panel("ARLeft");
    stage.root->AddChild(panel);
    std::vector<std::string> journal;
    panel->didCollapse = [&](CtrlCollapsePanel*) { journal.push_back("did-collapse"); };

    // The stage takes window coordinates: the panel's origin plus the local point (100, 10) in its
    // header.
    stage.DoubleClick(10 + 100, 20 + 10);
    EXPECT_TRUE(panel->IsAnimatingToIconic());
    EXPECT_FALSE(panel->IsIconic()) << "the state changes when the animation ends";
    stage.Tick(187.5);
    // The width has 176 to lose, and 176 / 1024 is about 0.17. That leaves 199.83, which is cut
    // down to 199.
    EXPECT_EQ(Text(panel->GetRect()), "10,20,199,300") << "eased by x^10: 1/1024 of the way at half time";
    EXPECT_TRUE(journal.empty());
    stage.Tick(187.5);
    EXPECT_EQ(Text(panel->GetRect()), "10,20,24,300");
    EXPECT_TRUE(panel->IsIconic());
    EXPECT_FALSE(panel->IsAnimatingToIconic());
    EXPECT_EQ(Text(panel->GetHeaderRect()), "0,0,24,300");
    EXPECT_EQ(journal, std::vector<std::string>({"did-collapse"}));

    // The whole folded panel is its header: a double-click low on the bar unfolds it.
    stage.DoubleClick(10 + 12, 20 + 280);
    // Lets the unfold run its full duration; the checks below hold only once it has ended.
    stage.Run(375);
    EXPECT_EQ(Text(panel->GetRect()), "10,20,200,300");
    EXPECT_FALSE(panel->IsIconic());
    EXPECT_EQ(Text(panel->GetHeaderRect()), "0,0,200,24");

    // Folding to the top edge changes the height only.
    VObjectRef<CtrlCollapsePanel> top = Panel("ARTop");
    // Starts at x = 210, just past the first panel's right edge, so the click at (300, 5) reaches
    // only this one.
    top->SetBounds(210, 0, 200, 300);
    stage.root->AddChild(top);
    stage.DoubleClick(300, 5);
    stage.Run(375);
    EXPECT_EQ(Text(top->GetRect()), "210,0,200,24");
}

TEST(CtrlCollapsePanel, InAWindowADoubleClickOnAChildInTheHeaderDoesNothing)
{
    RootStage stage;
    VObjectRef<CtrlCollapsePanel> panel = Panel("ARLeft");
    stage.root->AddChild(panel);
    VObjectRef<Ctrl> child = Ctrl::New();
    child->SetBounds(150, 2, 20, 20);
    panel->AddChild(child);
    stage.DoubleClick(10 + 155, 20 + 5);
    // Gives a wrongly started fold the time to finish, since the iconic state would not show it
    // any earlier.
    stage.Run(375);
    EXPECT_FALSE(panel->IsIconic());
    // No animation may be left on the root, whatever the panel's rectangle says.
    EXPECT_EQ(stage.root->GetAnimationCount(), 0u);
    EXPECT_EQ(Text(panel->GetRect()), "10,20,200,300");
}

} // namespace
