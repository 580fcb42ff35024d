// Control geometry: the anchor rules of every mode on both axes, what SetBounds sets off
// (layout, repaint of the old and new area, eResized), paint rectangles grown by the style's
// shadow, coordinates, the hit test and the anchor names that skins use.

#include <gtest/gtest.h>

#include <string>

#include "gui/core/Ctrl.h"
#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/drawing/ShadowMap.h"
#include "tests/gui/core/RecordingRoot.h"
#include "tests/gui/core/RectText.h"

using namespace VCtrl;
using namespace CtrlTest;

namespace {

// The order fixes the numbers, and the name test at the end expects the same ones, from 0 for None
// to 7 for Opposite. Inserting or swapping an entry would make the tables below exercise a
// different mode than their text says. The table uses 9 as a mode outside this range.
enum { kNone, kFNear, kFFar, kLNear, kLFar, kRelative, kCenter, kOpposite };

using Rule = Ctrl::AxisResizeInfo;

// A child at (20, 10, 50, 30) in a parent resized from 200 x 100 to 300 x 101.
struct AnchorCase {
    const char* what;
    // The order is the one SetAxisResizeInfo takes, not the x, y, w, h order of the expected text.
    // The number after the mode is in pixels for FNear, FFar and Opposite but a fraction of the
    // parent's size for Relative: 0.25 of 300 is 75.
    Rule top, left, bottom, right;
    const char* expected;
};

// Near and far rules of one axis interact. With left Opposite 5 and right FNear 10, the right edge
// goes to 300 - 10 = 290, which makes the width 290 - 20 = 270; only then does x become 290 - 5 =
// 285, and the width stays 270. Down the same case, centring gives y 35 and bottom 65, and
// Opposite 10 moves y to 55.
TEST(CtrlLayout, AnchorRulesOnBothAxes)
{
    // The parent grows by 100 across and by 1 down. LNear on the right moves that edge from 70 to
    // 170, so the width is 150. LFar on the left lands at 70 + 100 = 170. Relative 0.5 of 101 is
    // 50.5 and rounds to 51, so with the top at 10 the height is 41. Center gives (101 - 30) / 2 =
    // 35.5, cut to 35. FNear 200 at the bottom gives -99, above the top at 10, so the height stops
    // at 0.
    const AnchorCase cases[] = {
        {"FNear both sides follow the parent; Top Relative rounds 25.25 down",
         {kRelative, 0.25f},
         {kFNear, 10},
         {kNone, 0},
         {kFNear, 10},
         "10,25,280,30"},
        {"Relative -0.25 rounds away from zero; FFar and Opposite keep an 80 wide control",
         {kRelative, -0.25f},
         {kFFar, 90},
         {kNone, 0},
         {kOpposite, 80},
         "210,-25,80,30"},
        {"LNear on both sides grows with the parent",
         {kLNear, 0},
         {kLNear, 0},
         {kLNear, 0},
         {kLNear, 0},
         "20,10,150,31"},
        {"LFar moves by the growth; a far LFar edge sits the growth after the near edge",
         {kLFar, 0},
         {kLFar, 0},
         {kLFar, 0},
         {kLFar, 0},
         "170,41,100,1"},
        {"Relative edges on both sides",
         {kRelative, 0.1f},
         {kRelative, 0.25f},
         {kRelative, 0.5f},
         {kRelative, 0.75f},
         "75,10,150,41"},
        {"Center on the near edge keeps the size", {kCenter, 0}, {kCenter, 0}, {kNone, 0}, {kNone, 0}, "125,35,50,30"},
        {"Center on the far edge wins over the near edge's rule",
         {kFNear, 5},
         {kFNear, 10},
         {kCenter, 0},
         {kCenter, 0},
         "125,35,50,30"},
        {"a near Opposite shifts after the far rule, even a centred one",
         {kOpposite, 10},
         {kOpposite, 5},
         {kCenter, 0},
         {kFNear, 10},
         "285,55,270,30"},
        {"Opposite -5 gives size 0; FFar on the far side is a size",
         {kFNear, 0},
         {kNone, 0},
         {kFFar, 40},
         {kOpposite, -5},
         "20,0,0,40"},
        {"far FNear from the parent's far side; FFar as a size",
         {kNone, 0},
         {kFNear, 10},
         {kFNear, 10},
         {kFFar, 60},
         "10,10,60,81"},
        {"an edge beyond the other gives size 0; an unknown mode keeps the edge",
         {kNone, 0},
         {9, 50},
         {kFNear, 200},
         {9, 50},
         "20,10,50,0"},
    };
    for (const AnchorCase& c : cases) {
        VObjectRef<Ctrl> parent = Ctrl::New();
        // The parent gets its first size before the child joins it, so the later SetBounds is a
        // true resize with a growth that the LNear and LFar rules can use. The odd height of 101
        // brings out the rounding.
        parent->SetBounds(0, 0, 200, 100);
        VObjectRef<Ctrl> child = Ctrl::New();
        child->SetBounds(20, 10, 50, 30);
        child->SetAxisResizeInfo({c.top, c.left, c.bottom, c.right});
        parent->AddChild(child);
        parent->SetBounds(0, 0, 300, 101);
        EXPECT_EQ(Text(child->GetRect()), c.expected) << c.what;
    }
}

TEST(CtrlLayout, AFirstSizingAppliesTheRulesWithoutGrowth)
{
    // The parent is left at 0 x 0 here, so its first SetBounds has no earlier size to measure
    // growth from.
    VObjectRef<Ctrl> parent = Ctrl::New();
    VObjectRef<Ctrl> child = Ctrl::New();
    child->SetBounds(20, 10, 50, 30);
    child->SetAxisResizeInfo({Rule{kRelative, 0.5f}, Rule{kLNear, 0}, Rule{kNone, 0}, Rule{kLNear, 0}});
    VObjectRef<Ctrl> still = Ctrl::New(); // no rule at all: never touched
    still->SetBounds(1, 2, 3, 4);
    parent->AddChild(child);
    parent->AddChild(still);

    // The Relative top still applies, 0.5 of 101 being 50.5 and so 51. LNear on both sides would
    // widen the child by 300 if the step from 0 counted as growth.
    parent->SetBounds(0, 0, 300, 101); // from 0 x 0
    EXPECT_EQ(Text(child->GetRect()), "20,51,50,30") << "LNear keeps its width: no growth";
    EXPECT_EQ(Text(still->GetRect()), "1,2,3,4");

    // Puts y back from 51 to 10, so that the check after the direct call compares against known
    // bounds.
    child->SetBounds(20, 10, 50, 30);
    // The arguments are the old and the new parent rectangle. An empty old one stops even the
    // Relative rule, which would otherwise put y at 250; SetBounds on the parent does apply it in
    // the same situation.
    parent->LayoutChildren(TRect<int>(), TRect<int>(0, 0, 500, 500));
    EXPECT_EQ(Text(child->GetRect()), "20,10,50,30") << "a direct layout from 0 x 0 does nothing";
}

TEST(CtrlLayout, AMoveRepaintsBothAreasButNeitherResizesNorLaysOut)
{
    Journal journal;
    VObjectRef<RecordingRoot> root(new RecordingRoot("R", &journal, true));
    VObjectRef<Ctrl> box = Ctrl::New();
    VObjectRef<Ctrl> inner = Ctrl::New();
    box->SetBounds(10, 20, 30, 40);
    inner->SetBounds(0, 0, 5, 5);
    inner->SetAnchorStretch(3); // follows box's size
    box->AddChild(inner);
    root->AddChild(box);
    int resized = 0;
    box->SetEventHandler(CtrlEvent::eResized, [&](const CtrlEvent&) { ++resized; });
    // Drops what the set-up recorded, so that the comparison below sees the repaint of the move
    // alone.
    journal.clear();

    box->SetBounds(50, 25, 30, 40);
    // One rectangle covers both areas: x runs from 10 to 50 + 30 = 80 and y from 20 to 25 + 40 =
    // 65, which makes it 70 wide and 45 high.
    EXPECT_EQ(journal, Journal({"R.dirty 10,20,70,45"}));
    EXPECT_EQ(resized, 0);
    EXPECT_EQ(Text(inner->GetRect()), "0,0,5,5");

    journal.clear();
    // Only the width changes, from 30 to 40, and that is enough to raise eResized and lay out the
    // inner control.
    box->SetBounds(50, 25, 40, 40);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(Text(inner->GetRect()), "0,0,40,40") << "FNear 0 on all four edges";
    box->SetBounds(50, 25, 40, 40);
    EXPECT_EQ(resized, 1) << "no change, no event";

    // Moves made by a container's own layout neither repaint nor resize.
    journal.clear();
    box->SetPositionForLayout(0, 0);
    EXPECT_EQ(Text(box->GetRect()), "0,0,40,40");
    EXPECT_TRUE(journal.empty());
    // The repaint that SetPositionForLayout left out comes now, for the new place alone. A
    // container that positions its children this way has to follow up with a refresh.
    box->RefreshLayout();
    EXPECT_EQ(journal, Journal({"R.dirty 0,0,40,40"}));
    EXPECT_EQ(resized, 1);
}

TEST(CtrlGeometry, APaintedShadowGrowsThePaintRectAndIsRepaintedWhenTheControlMoves)
{
    Journal journal;
    VObjectRef<RecordingRoot> root(new RecordingRoot("R", &journal, true));
    root->SetBounds(0, 0, 400, 300);
    VObjectRef<Ctrl> parent = Ctrl::New();
    parent->SetBounds(100, 50, 200, 200);
    root->AddChild(parent);
    VObjectRef<Ctrl> shadowed = Ctrl::New();
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    // Only the switch, the distance and the size are set on this style. The angle has to come
    // through the parent style, which the 135 below relies on.
    style->AddParent(CtrlStyle::GetApplicationStyle());
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    style->SetReal(CtrlStyle::kRealShadowDistance, 6.0f);
    style->SetReal(CtrlStyle::kRealShadowSize, 4.0f);
    shadowed->SetStyle(style);
    shadowed->SetBounds(20, 30, 40, 50);
    parent->AddChild(shadowed);

    const TRect<int> bounds(20, 30, 40, 50);
    EXPECT_EQ(shadowed->GetPaintRect(), bounds) << "the shadow is not in the paint rect unless asked";
    shadowed->SetShadowInPaintRect(true);
    const ShadowAttributes shadow = shadowed->GetShadowAttributes();
    EXPECT_TRUE(shadow.drawShadow);
    EXPECT_FLOAT_EQ(shadow.distance, 6.0f);
    EXPECT_FLOAT_EQ(shadow.angle, 135.0f) << "the rest from ApplicationStyle";
    const TRect<int> grown = ShadowMap::GetShadowBounds(&shadow, bounds);
    EXPECT_EQ(shadowed->GetPaintRect(), grown);
    // An intersection equal to bounds means that the grown rectangle contains the control
    // completely.
    EXPECT_EQ(grown.Intersect(bounds), bounds);
    EXPECT_GT(grown.w * grown.h, bounds.w * bounds.h);
    EXPECT_EQ(shadowed->GetDrawnPaintRect(), grown);
    EXPECT_EQ(shadowed->GetLocalPaintRect(), ShadowMap::GetShadowBounds(&shadow, TRect<int>(0, 0, 40, 50)));
    // The control's origin in the root is (100 + 20, 50 + 30) = (120, 80). The parent offset is
    // added first and the shadow growth is taken around the result.
    EXPECT_EQ(shadowed->GetPaintRectInRoot(), ShadowMap::GetShadowBounds(&shadow, TRect<int>(120, 80, 40, 50)));

    journal.clear();
    shadowed->SetBounds(60, 30, 40, 50);
    // The repaint must include the shadow at both places, or a strip of it would stay on screen
    // where the control was. The union is in the parent's coordinates, hence the shift by the
    // parent's position.
    TRect<int> expected = grown.Union(ShadowMap::GetShadowBounds(&shadow, TRect<int>(60, 30, 40, 50)));
    expected.Offset(100, 50); // in the root
    EXPECT_EQ(journal, Journal({"R.dirty " + Text(expected)}));

    // The style object is changed after it was given to the control, and the paint rectangle
    // follows without another SetStyle.
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    EXPECT_EQ(shadowed->GetPaintRect(), TRect<int>(60, 30, 40, 50)) << "no shadow drawn, no growth";
}

TEST(CtrlGeometry, CoordinatesHitTestAndWhatTheDrawingScopesRead)
{
    VObjectRef<Ctrl> top = Ctrl::New();
    top->SetBounds(5, 6, 500, 500);
    VObjectRef<Ctrl> middle = Ctrl::New();
    middle->SetBounds(10, 20, 200, 200);
    VObjectRef<Ctrl> leaf = Ctrl::New();
    leaf->SetBounds(1, 2, 30, 40);
    top->AddChild(middle);
    middle->AddChild(leaf);
    // Positions add up along the parents, including the topmost control's own: 5 + 10 + 1 = 16 and
    // 6 + 20 + 2 = 28. RootToLocal takes the same sum away, so (20, 30) becomes (4, 2).
    EXPECT_EQ(leaf->GetAbsolutePosition(), TPoint<int>(16, 28));
    EXPECT_EQ(leaf->GetAbsoluteBounds(), TRect<int>(16, 28, 30, 40));
    EXPECT_EQ(leaf->RootToLocal(TPoint<int>(20, 30)), TPoint<int>(4, 2));
    EXPECT_EQ(leaf->GetRight(), 31);
    EXPECT_EQ(leaf->GetBottom(), 42);
    EXPECT_EQ(leaf->GetLocalRect(), TRect<int>(0, 0, 30, 40));
    // Pixel alignment moves the origin in by half a pixel and takes one pixel off the size, so
    // that a one-pixel line runs along pixel centres.
    EXPECT_EQ(leaf->GetLocalRectF(Ctrl::kPixelAlign), TRect<float>(0.5f, 0.5f, 29.0f, 39.0f));

    // The point is in the control's own coordinates. Valid x values are 0 to 29 and valid y values
    // 0 to 39, so neighbours that touch do not both claim the shared edge.
    EXPECT_TRUE(leaf->HitTest(TPoint<int>(0, 0)));
    EXPECT_TRUE(leaf->HitTest(TPoint<int>(29, 39)));
    EXPECT_FALSE(leaf->HitTest(TPoint<int>(30, 0))) << "the right edge is outside";
    EXPECT_FALSE(leaf->HitTest(TPoint<int>(0, 40))) << "the bottom edge is outside";
    leaf->SetEnabled(false);
    EXPECT_FALSE(leaf->HitTest(TPoint<int>(5, 5))) << "a disabled control is never hit";

    leaf->SetAlpha(0.25f);
    const IDrawnControl& drawn = *leaf;
    // The bounds are relative to the parent, unlike the absolute ones checked above.
    EXPECT_EQ(drawn.GetDrawnBounds(), TRect<int>(1, 2, 30, 40));
    EXPECT_FLOAT_EQ(drawn.GetDrawnAlpha(), 0.25f);
    EXPECT_TRUE(drawn.GetDrawnClipsChildren());
    EXPECT_FALSE(drawn.GetDrawnShadow().drawShadow);

    int liveResize = 0;
    leaf->SetEventHandler(CtrlEvent::eLiveResize, [&](const CtrlEvent&) { ++liveResize; });
    leaf->SetInLiveResize(true);
    EXPECT_TRUE(leaf->IsInLiveResize());
    EXPECT_EQ(liveResize, 1);
}

TEST(CtrlGeometry, SkinsNameTheEdgesAndModesByTheirShortNames)
{
    // Must run before the maps are built; without the class init the entries would not yet carry
    // the short names.
    Ctrl::GetStaticClass(); // its class init renames the entries
    const AnchorNameMap edges = {{0, "ARTop"}, {1, "ARLeft"}, {2, "ARBottom"}, {3, "ARRight"}};
    const AnchorNameMap modes = {{0, "None"}, {1, "FNear"},    {2, "FFar"},   {3, "LNear"},
                                 {4, "LFar"}, {5, "Relative"}, {6, "Center"}, {7, "Opposite"}};
    EXPECT_EQ(MakeAnchorEdgeNameMap(), edges);
    EXPECT_EQ(MakeAnchorModeNameMap(), modes);
}

} // namespace
