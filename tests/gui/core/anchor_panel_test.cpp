// The anchor panel: the callout outline for each edge and for partly rounded corners, the
// content rectangle, the edge names of skins, the panel's skin form, the "callout" reference and
// the panel shown as a popup in a window.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/panels/CtrlAnchorPanel.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/graphics/drawing/GraphicsContextPath.h"
#include "tests/gui/core/CanvasDrawing.h"
#include "tests/gui/core/DrawingFixtures.h"
#include "tests/gui/core/RectText.h"
#include "tests/gui/core/RootStage.h"

using namespace VCtrl;
using namespace CtrlTest;
using VFoundation::SerializationNode;

namespace {

const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

std::string Point(const TPoint<float>& p)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g", p.x, p.y);
    return text;
}

// The path as "M x,y", "L x,y", "C x,y" (a curve by its end point) and "Z", joined by spaces.
std::string Outline(const GraphicsContextPath& path)
{
    std::string text;
    for (const auto& command : path.GetCommands()) {
        if (!text.empty())
            text += " ";
        switch (command.type) {
        case GraphicsContextPath::Command::Type::MoveTo: text += "M" + Point(command.points[0]); break;
        case GraphicsContextPath::Command::Type::LineTo: text += "L" + Point(command.points[0]); break;
        case GraphicsContextPath::Command::Type::CurveTo: text += "C" + Point(command.points[2]); break;
        case GraphicsContextPath::Command::Type::Close: text += "Z"; break;
        }
    }
    return text;
}

VObjectRef<CtrlAnchorPanel> Panel200x100(int edge)
{
    VObjectRef<CtrlAnchorPanel> panel(new CtrlAnchorPanel());
    panel->SetBounds(0, 0, 200, 100);
    panel->SetAnchor(50, edge, 20);
    return panel;
}

class CtrlAnchorPanelTest : public testing::Test {
protected:
    // The "Ctrl" class init gives the edges the names skins use.
    void SetUp() override { Ctrl::GetStaticClass(); }
};

TEST_F(CtrlAnchorPanelTest, TheOutlineCarriesThePointerOnItsEdge)
{
    const bool square[4] = {false, false, false, false};
    const struct {
        int edge;
        const char* outline;
    } cases[] = {
        {kEdgeRight, "M0.5,0.5 L179.5,0.5 L179.5,40.5 L199.5,50.5 L179.5,60.5 L179.5,99.5 L0.5,99.5 Z"},
        {kEdgeTop, "M0.5,20.5 L40.5,20.5 L50.5,0.5 L60.5,20.5 L199.5,20.5 L199.5,99.5 L0.5,99.5 Z"},
        {kEdgeBottom, "M0.5,0.5 L199.5,0.5 L199.5,79.5 L60.5,79.5 L50.5,99.5 L40.5,79.5 L0.5,79.5 Z"},
        {kEdgeLeft, "M20.5,0.5 L199.5,0.5 L199.5,99.5 L20.5,99.5 L20.5,60.5 L0.5,50.5 L20.5,40.5 Z"},
        {kNoEdge, ""},
    };
    for (const auto& c : cases) {
        GraphicsContextPath path;
        Panel200x100(c.edge)->MakeOutline(path, 0.0f, square);
        EXPECT_EQ(Outline(path), c.outline) << "edge " << c.edge;
    }

    // The corner flags: nothing but a radius, or a radius with no flag, leaves the corners sharp.
    const bool all[4] = {true, true, true, true};
    const char* sharpRight = cases[0].outline;
    GraphicsContextPath flat;
    Panel200x100(kEdgeRight)->MakeOutline(flat, 1e-7f, all);
    EXPECT_EQ(Outline(flat), sharpRight);
    GraphicsContextPath unflagged;
    Panel200x100(kEdgeRight)->MakeOutline(unflagged, 6.0f, square);
    EXPECT_EQ(Outline(unflagged), sharpRight);
}

TEST_F(CtrlAnchorPanelTest, EachCornerFollowsItsOwnFlag)
{
    const bool onlyBottomLeft[4] = {false, false, true, false};
    GraphicsContextPath path;
    Panel200x100(kEdgeRight)->MakeOutline(path, 6.0f, onlyBottomLeft);
    EXPECT_EQ(Outline(path), "M0.5,6.5 L0.5,0.5 L179.5,0.5 L179.5,40.5 L199.5,50.5 L179.5,60.5 L179.5,99.5 "
                             "L6.5,99.5 C0.5,93.5 L0.5,6.5 Z");

    // All four rounded, the pointer on the left: it comes after the bottom-left corner.
    const bool all[4] = {true, true, true, true};
    GraphicsContextPath round;
    Panel200x100(kEdgeLeft)->MakeOutline(round, 6.0f, all);
    EXPECT_EQ(Outline(round), "M20.5,6.5 C26.5,0.5 L193.5,0.5 C199.5,6.5 L199.5,93.5 C193.5,99.5 L26.5,99.5 "
                              "C20.5,93.5 L20.5,60.5 L0.5,50.5 L20.5,40.5 L20.5,6.5 Z");
}

TEST_F(CtrlAnchorPanelTest, TheContentRectLeavesOutThePointer)
{
    const struct {
        int edge;
        const char* rect;
    } cases[] = {
        {kEdgeTop, "5,25,190,70"},
        {kEdgeLeft, "25,5,170,90"},
        {kEdgeBottom, "5,5,190,70"},
        {kEdgeRight, "5,5,170,90"},
        {7, "0,0,0,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(Panel200x100(c.edge)->GetContentRect(5)), c.rect) << "edge " << c.edge;
}

TEST_F(CtrlAnchorPanelTest, OffersItsBodyAndChildrenLayersToTheCache)
{
    VObjectRef<CtrlAnchorPanel> panel = Panel200x100(kEdgeTop);
    EXPECT_TRUE(panel->GetCacheEntries().empty()) << "no drawing-cache key, no entries";
    panel->SetDrawingCacheUID("Callout");
    const Ctrl::CacheEntries expected{{"Callout_200x100", TRect<int>(0, 0, 200, 100)},
                                      {"", TRect<int>(0, 0, 200, 100)}};
    EXPECT_EQ(panel->GetCacheEntries(), expected);
}

TEST_F(CtrlAnchorPanelTest, SkinsNameTheEdgesExactly)
{
    const struct {
        const char* name;
        int edge;
    } cases[] = {
        {"ARTop", 0}, {"ARLeft", 1}, {"ARBottom", 2}, {"ARRight", 3},
        {"Left", 4},  {"arleft", 4}, {"ARLeft ", 4},  {"", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnchorEdgeFromName(c.name), c.edge) << '"' << c.name << '"';
    EXPECT_EQ(AnchorEdgeFromName(nullptr), kNoEdge);
}

TEST_F(CtrlAnchorPanelTest, TheSkinFormAndItsDefaults)
{
    // Made in code: anchor point 50; from a skin element without the attribute: 10.
    VObjectRef<CtrlAnchorPanel> panel(new CtrlAnchorPanel());
    EXPECT_EQ(panel->GetAnchorPoint(), 50);
    EXPECT_EQ(panel->GetAnchorEdge(), kEdgeRight);
    EXPECT_TRUE(panel->GetShadowInPaintRect());
    SerializationNode bare("CtrlAnchorPanel", "", 1);
    panel->Serialize(&bare, VFoundation::kSerializeLoad);
    EXPECT_EQ(panel->GetAnchorPoint(), 10);
    EXPECT_EQ(panel->GetAnchorDimension(), 20);
    EXPECT_EQ(panel->GetAnchorEdge(), kEdgeRight);

    panel->SetAnchor(33, kEdgeBottom, 12);
    SerializationNode node("CtrlAnchorPanel", "", 1);
    panel->Serialize(&node, VFoundation::kSerializeSave);
    EXPECT_EQ(node.GetAttribute("intAnchorPoint"), "33");
    EXPECT_EQ(*node.GetAttributes().at("intAnchorPoint").defaultText, "10");
    EXPECT_EQ(node.GetAttribute("intAnchorDimension"), "12");
    EXPECT_EQ(*node.GetAttributes().at("intAnchorDimension").defaultText, "20");
    EXPECT_EQ(node.GetAttribute("enumAnchorEdge"), "ARBottom");
    EXPECT_FALSE(node.GetAttributes().at("enumAnchorEdge").defaultText);

    VObjectRef<CtrlAnchorPanel> copy(new CtrlAnchorPanel());
    copy->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_EQ(copy->GetAnchorPoint(), 33);
    EXPECT_EQ(copy->GetAnchorDimension(), 12);
    EXPECT_EQ(copy->GetAnchorEdge(), kEdgeBottom);

    // An edge without a name is written as "None" and reads back as no edge.
    panel->SetAnchorEdge(9);
    SerializationNode unnamed("CtrlAnchorPanel", "", 1);
    EXPECT_NO_THROW(panel->Serialize(&unnamed, VFoundation::kSerializeSave));
    EXPECT_EQ(unnamed.GetAttribute("enumAnchorEdge"), "None");
    copy->Serialize(&unnamed, VFoundation::kSerializeLoad);
    EXPECT_EQ(copy->GetAnchorEdge(), kNoEdge);
}

} // namespace

namespace {

const SColour kCalloutFill(200, 220, 240, 255);
const SColour kCalloutBorder(40, 60, 90, 255);
const SColour kPaper(255, 255, 255, 255);

// Two callouts on white: the class default's look with the pointer on the right, and one with
// rounded corners and the pointer at the bottom, both casting the style's shadow.
VObjectRef<CtrlPanel> CalloutScene()
{
    VObjectRef<CtrlPanel> top = CtrlPanel::New();
    top->SetBounds(0, 0, 480, 160);
    top->SetStyleColour(CtrlStyle::kColFill, kPaper);
    top->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    const struct {
        TRect<int> bounds;
        int edge;
        float rounding;
    } callouts[] = {{TRect<int>(20, 20, 200, 100), kEdgeRight, 0.0f},
                    {TRect<int>(260, 20, 200, 100), kEdgeBottom, 8.0f}};
    for (const auto& c : callouts) {
        VObjectRef<CtrlAnchorPanel> panel(new CtrlAnchorPanel());
        panel->SetBounds(c.bounds);
        panel->SetAnchor(50, c.edge, 20);
        panel->SetStyleColour(CtrlStyle::kColFill, kCalloutFill);
        panel->SetStyleColour(CtrlStyle::kColBorder, kCalloutBorder);
        panel->SetStyleReal(CtrlStyle::kRealCornerRounding, c.rounding);
        panel->SetStyleBool(CtrlStyle::kOptDrawShadow, true);
        panel->SetStyleBool(CtrlStyle::kOptDrawBorder, false); // the outline is stroked all the same
        top->AddChild(panel);
    }
    return top;
}

TEST_F(CtrlAnchorPanelTest, TheCalloutMatchesItsReference)
{
    VObjectRef<CtrlPanel> scene = CalloutScene();
    ZpTest::TestCanvas canvas(480, 160);
    DrawOnCanvas(*scene, canvas);
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/core/golden/callout.png",
                                         ZpTest::ImageTolerance{6, 0.0}));

    // Right pointer, tip at (199.5, 50.5) in the panel at (20, 20): outline at the tip, fill inside
    // the triangle, paper beside it; the body is 180 wide.
    EXPECT_TRUE(UnitPixelNear(canvas, 219, 70, kCalloutBorder, 40));
    EXPECT_TRUE(UnitPixelNear(canvas, 205, 70, kCalloutFill));
    EXPECT_TRUE(UnitPixelNear(canvas, 215, 45, kPaper, 12)) << "beside the pointer, above it";
    EXPECT_TRUE(UnitPixelNear(canvas, 199, 25, kCalloutBorder, 40)) << "the body's right side";
    EXPECT_TRUE(UnitPixelNear(canvas, 100, 60, kCalloutFill));
    // Bottom pointer, tip at (50.5, 99.5) in the panel at (260, 20): the body ends at 79.5.
    EXPECT_TRUE(UnitPixelNear(canvas, 310, 119, kCalloutBorder, 40));
    EXPECT_TRUE(UnitPixelNear(canvas, 310, 105, kCalloutFill));
    EXPECT_TRUE(UnitPixelNear(canvas, 290, 112, kPaper, 12)) << "beside the pointer, below the body";
    EXPECT_TRUE(UnitPixelNear(canvas, 260, 20, kPaper, 12)) << "a rounded corner";
    EXPECT_TRUE(UnitPixelNear(canvas, 360, 60, kCalloutFill));
}

} // namespace

namespace {

TEST_F(CtrlAnchorPanelTest, ShowPopupOpensItOverAFocusPanelCoveringTheWindow)
{
    RootStage stage;
    VObjectRef<Ctrl> page = Ctrl::New();
    page->SetBounds(10, 10, 300, 200);
    stage.root->AddChild(page);
    VObjectRef<Ctrl> owner = Ctrl::New();
    owner->SetBounds(40, 50, 30, 20);
    page->AddChild(owner);

    VObjectRef<CtrlAnchorPanel> callout(new CtrlAnchorPanel());
    callout->SetVisible(false);
    callout->ShowPopup(TRect<int>(5, 30, 200, 100), nullptr, 40, kEdgeTop, 12);
    VObjectRef<Ctrl> stray = Ctrl::New();
    callout->ShowPopup(TRect<int>(5, 30, 200, 100), stray, 40, kEdgeTop, 12);
    EXPECT_EQ(callout->GetParent(), nullptr) << "no owner, or one outside a window: nothing";
    EXPECT_EQ(stage.root->GetChildCount(), 1);

    callout->ShowPopup(TRect<int>(5, 30, 200, 100), owner, 40, kEdgeTop, 12);
    ASSERT_EQ(stage.root->GetChildCount(), 2);
    Ctrl* modal = stage.root->GetChildAt(1);
    ASSERT_TRUE(modal->IsKindOf(CtrlFocusPanel::GetStaticClass()));
    EXPECT_EQ(modal->GetRect(), stage.root->GetRect()) << "over the whole window";
    EXPECT_EQ(static_cast<CtrlFocusPanel*>(modal)->GetPopup(), callout.Get());
    EXPECT_EQ(callout->GetParent(), modal);
    EXPECT_EQ(callout->GetRect(), TRect<int>(55, 90, 200, 100)) << "the owner's place in the window, offset";
    EXPECT_TRUE(callout->IsVisible());
    EXPECT_EQ(callout->GetAnchorPoint(), 40);
    EXPECT_EQ(callout->GetAnchorEdge(), kEdgeTop);
    EXPECT_EQ(callout->GetAnchorDimension(), 12);

    // A press on the callout stays with it; one outside closes it and its focus panel.
    int lost = 0;
    callout->SetEventHandler(CtrlEvent::eFocusLost, [&](const CtrlEvent&) { ++lost; });
    stage.Press(100, 150);
    stage.Release(100, 150);
    EXPECT_EQ(callout->GetParent(), modal);
    stage.Press(350, 280);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(callout->GetParent(), nullptr);
    EXPECT_EQ(stage.root->GetChildCount(), 1);
}

} // namespace
