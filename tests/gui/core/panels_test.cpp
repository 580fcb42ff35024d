// CtrlPanel on a recording context: its two layers, the flat and the gradient backgrounds with
// their shapes and borders, when a gradient style applies, and the layers it offers the cache.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/panels/GradientPanelStyle.h"
#include "gui/graphics/VColour.h"
#include "tests/gui/core/DrawingFixtures.h"

using namespace VCtrl;
using namespace CtrlTest;
using ZpTest::RecordingContext;

namespace {

// The initializer registers the environment before main runs the tests, and the pointer is kept
// only to give that call a place at namespace scope. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

// A panel that notes the layers it is asked for, in order, and still paints them.
class LayerJournalPanel : public CtrlPanel {
public:
    void DrawLayer(GraphicsContext& gc, int layer) override
    {
        // The number is noted before the base class paints, so the string shows the order of the
        // requests. Digits are joined without a separator, which is unambiguous only for layers 0
        // to 9.
        layers += std::to_string(layer);
        CtrlPanel::DrawLayer(gc, layer);
    }
    std::string layers;
};

// A single Draw asks for layer 0 and then layer 1. The child's fill comes after the panel's border
// in the recording, which proves that children are painted over the background.
TEST(CtrlPanel, DrawsItsBackgroundLayerThenItsChildrenLayer)
{
    VObjectRef<LayerJournalPanel> panel(new LayerJournalPanel());
    panel->SetBounds(0, 0, 50, 40);
    VObjectRef<CtrlPanel> child = CtrlPanel::New();
    child->SetBounds(10, 10, 10, 10);
    panel->AddChild(child);
    RecordingContext gc;
    // Both dirty rectangles cover the full panel, so that neither the panel nor its child falls
    // outside the area to paint.
    gc.SetDirtyRect(TRect<int>(0, 0, 50, 40));
    gc.SetLocalDirtyRect(TRect<int>(0, 0, 50, 40));
    panel->Draw(gc);
    EXPECT_EQ(panel->layers, "01");
    // The class default: the standard background with a one-pixel border, for both panels.
    const std::string fill = "255, 255, 255, 255";
    const std::string border = "100, 100, 100, 255, 0, 1";
    // Each panel is recorded in its own coordinates, so the child's clip starts at 0, 0 although
    // it sits at 10, 10. The border is inset by half a pixel: 50 x 40 gives a stroke of 49 x 39
    // from 0.5, 0.5. The child's drawing is enclosed in a saved state, which keeps its clip away
    // from later drawing.
    EXPECT_EQ(CallText(gc), "FillRect(0, 0, 50, 40, " + fill + ") StrokeRect(0.5, 0.5, 49, 39, " + border +
                                ") SaveState() ClipRect(0, 0, 10, 10) FillRect(0, 0, 10, 10, " + fill +
                                ") StrokeRect(0.5, 0.5, 9, 9, " + border + ") RestoreState()");
}

// Neither gradient point is set, so the style by itself paints the flat red body. A test has to
// add kPntStart or kPntEnd to get the ramp from red to blue.
VObjectRef<GradientPanelStyle> GradientStyle()
{
    VObjectRef<GradientPanelStyle> style(new GradientPanelStyle());
    style->SetColour(CtrlStyle::kColFill, SColour(255, 0, 0, 255));
    style->SetColour(CtrlStyle::kColAltFill, SColour(0, 0, 255, 255));
    style->SetColour(CtrlStyle::kColBorder, SColour(0, 0, 0, 255));
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    return style;
}

// Only the bottom flags are cleared; the top corners rely on their flags being on by default, as
// the case that rounds every corner by setting a radius alone also shows.
void RoundTopOnly(CtrlStyle& s)
{
    s.SetReal(CtrlStyle::kRealCornerRounding, 8);
    s.SetBool(CtrlStyle::kOptRoundBottomLeft, false);
    s.SetBool(CtrlStyle::kOptRoundBottomRight, false);
}

// The points are percentages of the panel's size, not pixels. On 200 x 100, kPntEnd (100, 50)
// becomes (200, 50). A missing start falls back to the top centre, (100, 0), and a missing end to
// the bottom centre, (100, 100). The panel's position of (10, 10) does not enter, because drawing
// is in local coordinates.
TEST(CtrlPanel, AGradientStyleFillsTheShapeFromColFillToColAltFill)
{
    // Stops: count, then position and colour of each.
    const std::string ramp = "2, 0, 255, 0, 0, 255, 1, 0, 0, 255, 255";
    const std::string border = "0, 0, 0, 255, 0, 1";
    struct Case {
        const char* what;
        std::function<void(CtrlStyle&)> style;
        std::string expected;
    };
    const Case cases[] = {
        {"only pntEnd (100, 50): from the top centre to the middle of the right side",
         [](CtrlStyle& s) { s.SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(100, 50)); },
         "FillLinearGradientRect(0, 0, 200, 100, 100, 0, 200, 50, " + ramp + ") StrokeRect(0.5, 0.5, 199, 99, " +
             border + ")"},
        {"only pntStart (0, 0): to the bottom centre",
         [](CtrlStyle& s) { s.SetPoint(GradientPanelStyle::kPntStart, TPoint<int>(0, 0)); },
         "FillLinearGradientRect(0, 0, 200, 100, 0, 0, 100, 100, " + ramp + ") StrokeRect(0.5, 0.5, 199, 99, " +
             border + ")"},
        {"all corners rounded: the outline of the panel's own rectangle",
         [](CtrlStyle& s) {
             // On this panel 100 percent both ways is the bottom right corner, (200, 100). The
             // rounded outline keeps the full rectangle, while the square one is inset by half a
             // pixel.
             s.SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(100, 100));
             s.SetReal(CtrlStyle::kRealCornerRounding, 8);
         },
         "FillLinearGradientRoundedRect(0, 0, 200, 100, 100, 0, 200, 100, " + ramp +
             ", 8) StrokeRoundedRect(0, 0, 200, 100, 0, 0, 0, 255, 0, 8, 1)"},
        {"top corners only: a path",
         [](CtrlStyle& s) {
             // Here x is 50 percent of 200, so the gradient runs straight down from (100, 0) to
             // (100, 100).
             s.SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(50, 100));
             RoundTopOnly(s);
         },
         "FillLinearGradientPath(0, 0, 200, 100, 100, 0, 100, 100, " + ramp + ") StrokePath(0, 0, 200, 100, " + border +
             ")"},
        {"no corner rounded: the rectangle whatever the radius",
         [](CtrlStyle& s) {
             s.SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(50, 100));
             s.SetReal(CtrlStyle::kRealCornerRounding, 8);
             // Counts through the four corner flags, which works only while their enum values are
             // consecutive from top left to bottom right. A flag placed between them would be
             // cleared too.
             for (unsigned corner = CtrlStyle::kOptRoundTopLeft; corner <= CtrlStyle::kOptRoundBottomRight; ++corner)
                 s.SetBool(corner, false);
         },
         "FillLinearGradientRect(0, 0, 200, 100, 100, 0, 100, 100, " + ramp + ") StrokeRect(0.5, 0.5, 199, 99, " +
             border + ")"},
        {"border width 0: no border",
         [](CtrlStyle& s) {
             s.SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(50, 100));
             // The border option stays on from GradientStyle, so the missing stroke is due to the
             // width alone.
             s.SetReal(CtrlStyle::kRealBorderWidth, 0);
         },
         "FillLinearGradientRect(0, 0, 200, 100, 100, 0, 100, 100, " + ramp + ")"},
        {"neither point set: the flat body", [](CtrlStyle&) {},
         "FillRect(0, 0, 200, 100, 255, 0, 0, 255) StrokeRect(0.5, 0.5, 199, 99, " + border + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Panel, style and context are new for each case; a shared style would carry one case's
        // points or radius into the next.
        VObjectRef<CtrlPanel> panel = CtrlPanel::New();
        panel->SetBounds(10, 10, 200, 100);
        VObjectRef<GradientPanelStyle> style = GradientStyle();
        // The case edits the style before the panel receives it, so it is the gradient object
        // itself that is in force and not a per-control copy.
        c.style(*style);
        panel->SetStyle(style);
        RecordingContext gc;
        // Asking for layer 0 directly leaves the children's layer out of the recording.
        panel->DrawLayer(gc, 0);
        EXPECT_EQ(CallText(gc), c.expected);
    }
}

TEST(CtrlPanel, OnlyAGradientStyleInForceItselfPaintsAGradient)
{
    VObjectRef<GradientPanelStyle> gradient = GradientStyle();
    gradient->SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(100, 50));
    // Used as a prefix that ends at the name StrokeRect. It pins the flat red fill and the square
    // border but leaves the border's values open.
    const std::string flat = "FillRect(0, 0, 200, 100, 255, 0, 0, 255) StrokeRect";

    VObjectRef<CtrlPanel> child = CtrlPanel::New();
    child->SetBounds(0, 0, 200, 100);
    VObjectRef<CtrlStyle> plain(new CtrlStyle());
    // The plain style inherits the red fill from its gradient parent, which is why the flat prefix
    // matches. The gradient itself is not inherited, since it depends on the class of the style in
    // force.
    plain->AddParent(gradient);
    child->SetStyle(plain);
    RecordingContext gc;
    child->DrawLayer(gc, 0);
    EXPECT_EQ(CallText(gc).substr(0, flat.size()), flat) << "a plain style under a gradient one";

    VObjectRef<CtrlPanel> panel = CtrlPanel::New();
    panel->SetBounds(0, 0, 200, 100);
    panel->SetStyle(gradient);
    panel->SetStyleReal(CtrlStyle::kRealBorderWidth, 1); // makes its private, plain copy
    // The first panel's calls have to go, because only the beginning of the text is compared and
    // they would satisfy the check by themselves.
    gc.Clear();
    panel->DrawLayer(gc, 0);
    EXPECT_EQ(CallText(gc).substr(0, flat.size()), flat) << "a per-control setting turns the panel flat";
}

// Without a UID nothing is offered. With one there are two entries in layer order: the background
// under a name, and the children with an empty name, which keeps them out of the cache.
TEST(CtrlPanel, OffersTheBackgroundToTheCacheAndKeepsTheChildrenLive)
{
    VObjectRef<CtrlPanel> panel = CtrlPanel::New();
    panel->SetBounds(4, 4, 300, 200);
    EXPECT_TRUE(panel->GetCacheEntries().empty());
    panel->SetDrawingCacheUID("Page");
    // The name joins the UID and the size, so a resized panel asks for a different entry. The
    // rectangles are local and start at 0, 0 rather than at the panel's 4, 4.
    const Ctrl::CacheEntries expected{{"Page_300x200", TRect<int>(0, 0, 300, 200)}, {"", TRect<int>(0, 0, 300, 200)}};
    EXPECT_EQ(panel->GetCacheEntries(), expected);
}

} // namespace
