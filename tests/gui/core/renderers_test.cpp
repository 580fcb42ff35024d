// The renderers on a recording context: the disabled modes of the plain renderer (for every
// renderer), the step arrows, the popup button's boxes, the icon button's icon choice, the check
// box's tick and outline, and which controls each renderer accepts.

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "foundation/core/VClass.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/Ctrl.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "gui/core/renderers/IconButtonRenderer.h"
#include "gui/core/renderers/IconButtonRendererStyle.h"
#include "gui/core/renderers/PopupButtonRenderer.h"
#include "gui/core/renderers/StepButtonRenderers.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/images/VImage.h"
#include "tests/gui/core/DrawingFixtures.h"

using namespace VCtrl;
using namespace CtrlTest;
using ZpTest::RecordingContext;

namespace {

// Registers the environment during static initialization, before any test runs. GoogleTest owns
// and deletes the object.
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

// Returns the instance that VClass shares for the class, so a test must not change the renderer's
// own state. The cast is unchecked: R has to derive from GraphicsRenderer.
template <class R>
VObjectRef<GraphicsRenderer> Shared()
{
    return VObjectRef<GraphicsRenderer>(static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(R::GetStaticClass())));
}

// The renderer is set here, before the caller makes any per-control setting. The order matters
// because a renderer that brings its own style replaces the local copy, and settings made earlier
// would be lost.
VObjectRef<BackgroundButton> NewButton(int w, int h, VObjectRef<GraphicsRenderer> renderer)
{
    VObjectRef<BackgroundButton> button(new BackgroundButton());
    button->SetBounds(0, 0, w, h);
    button->SetRenderer(renderer);
    return button;
}

// Writes the parts in the order and with the separators that CallText uses, so the result can be
// pasted into an expected call.
std::string ColourText(const SColour& c)
{
    return std::to_string(c.GetRed()) + ", " + std::to_string(c.GetGreen()) + ", " + std::to_string(c.GetBlue()) +
           ", " + std::to_string(c.GetAlpha());
}

// The colour at the end of a call's values.
std::string ColourOf(const ZpTest::RecordedCall& call)
{
    // Reads the last four values as red, green, blue and alpha. The call must have at least four,
    // and the colour must come last, as in FillPath. It does not suit StrokeRect, whose values end
    // with the line width, or FillRoundedRect, which ends with the radius.
    const auto& v = call.values;
    const size_t n = v.size();
    return ColourText(SColour(static_cast<int>(v[n - 4]), static_cast<int>(v[n - 3]), static_cast<int>(v[n - 2]),
                              static_cast<int>(v[n - 1])));
}

// --- Disabled drawing ---

TEST(GraphicsRendererDisabled, DimmedInALayerOrCoveredInTheControlsShape)
{
    struct Case {
        const char* what;
        std::function<void(Ctrl&)> style;
        std::string expected;
    };
    // The enabled drawing that the square cases share, so the expected texts show only what the
    // disabled mode adds around or after it.
    const std::string body = "FillRect(0, 0, 40, 20, 1, 2, 3, 255)";
    const Case cases[] = {
        {"nothing set: mode 1 at the table's 0.7", [](Ctrl&) {},
         "SaveState() BeginTransparencyLayer(0.7) " + body + " EndTransparencyLayer(0.7) RestoreState()"},
        {"mode 1 at 0.4",
         [](Ctrl& c) {
             c.SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, 1);
             c.SetStyleReal(CtrlStyle::kRealDisabledAlpha, 0.4f);
         },
         "SaveState() BeginTransparencyLayer(0.4) " + body + " EndTransparencyLayer(0.4) RestoreState()"},
        {"mode 0: as enabled", [](Ctrl& c) { c.SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, 0); }, body},
        {"mode 7: as enabled", [](Ctrl& c) { c.SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, 7); }, body},
        {"mode 2, square: the default overlay on the rectangle",
         [](Ctrl& c) { c.SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, 2); },
         body + " FillRect(0, 0, 40, 20, 255, 255, 255, 128)"},
        {"mode 2, rounded: the overlay colour in the rounded shape",
         [](Ctrl& c) {
             c.SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, 2);
             c.SetStyleColour(CtrlStyle::kColDisabledOverlay, SColour(9, 9, 9, 90));
             // The radius shows up as the last value of both fills: the overlay has to follow the
             // corners, or it would tint the pixels outside them.
             c.SetStyleReal(CtrlStyle::kRealCornerRounding, 6);
         },
         "FillRoundedRect(0, 0, 40, 20, 1, 2, 3, 255, 6) FillRoundedRect(0, 0, 40, 20, 9, 9, 9, 90, 6)"},
        {"mode 2, left corners rounded: a path",
         [](Ctrl& c) {
             c.SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, 2);
             c.SetStyleReal(CtrlStyle::kRealCornerRounding, 6);
             // With the right corners off, two are round and two are square. A single radius
             // cannot describe that, so both the body and the overlay become paths.
             c.SetStyleBool(CtrlStyle::kOptRoundTopRight, false);
             c.SetStyleBool(CtrlStyle::kOptRoundBottomRight, false);
         },
         "FillPath(0, 0, 40, 20, 1, 2, 3, 255) FillPath(0, 0, 40, 20, 255, 255, 255, 128)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VObjectRef<BackgroundButton> button = NewButton(40, 20, GraphicsRenderer::GetPlainRenderer());
        VObjectRef<CtrlStyle> style(new CtrlStyle());
        style->SetColour(CtrlStyle::kColFill, SColour(1, 2, 3, 255));
        // The full style goes in first and the case's settings follow. The other way round,
        // SetStyle could replace them. The expected texts show that the fill colour 1, 2, 3
        // survives the per-control settings.
        button->SetStyle(style);
        c.style(*button);
        button->SetEnabled(false);
        RecordingContext gc;
        // Called directly, so the test covers the disabled drawing alone and not how a control
        // chooses between Render and RenderDisabled.
        button->GetRenderer()->RenderDisabled(gc, button);
        EXPECT_EQ(CallText(gc), c.expected);
    }
}

// The step button draws a path and no background, yet gets the same layer around it. Only the call
// names are compared, because the shape has its own test below.
TEST(GraphicsRendererDisabled, AButtonRenderersFaceIsDimmedToo)
{
    VObjectRef<BackgroundButton> button = NewButton(20, 12, Shared<IncButtonRenderer>());
    button->SetEnabled(false);
    RecordingContext gc;
    button->GetRenderer()->RenderDisabled(gc, button);
    EXPECT_EQ(gc.Names(),
              "SaveState BeginTransparencyLayer CreateTransformedPath FillPath EndTransparencyLayer RestoreState");
}

// --- Step arrows ---

TEST(StepButtonRenderers, HalfSizeTrianglesDownAndUpInTheStateColour)
{
    struct Case {
        const char* what;
        VObjectRef<GraphicsRenderer> renderer;
        int w;
        int h;
        bool pressed;
        std::string shape;
        SColour colour;
    };
    const SColour text(10, 10, 10, 255);
    const SColour altText(250, 0, 0, 255);
    const Case cases[] = {
        {"Inc on 20 x 12", Shared<IncButtonRenderer>(), 20, 12, false, "7,3 13,3 10,9", text},
        {"Inc pressed", Shared<IncButtonRenderer>(), 20, 12, true, "7,3 13,3 10,9", altText},
        {"Dec on 20 x 12 points up", Shared<DecButtonRenderer>(), 20, 12, false, "13,9 7,9 10,3", text},
        {"Inc on 11 x 21: integer halves", Shared<IncButtonRenderer>(), 11, 21, false, "2.5,7.5 8,7.5 5.25,13", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VObjectRef<BackgroundButton> button = NewButton(c.w, c.h, c.renderer);
        button->SetStyleColour(CtrlStyle::kColText, text);
        button->SetStyleColour(CtrlStyle::kColAltText, altText);
        // The button's value is what selects the colour: on takes kColAltText and off takes
        // kColText. The shape is the same in both.
        button->SetValue(c.pressed);
        PathRecordingContext gc;
        button->GetRenderer()->Render(gc, button);
        // Stops the test here if no path was recorded, since the next line reads the first
        // element.
        ASSERT_EQ(gc.shapes.size(), 1u);
        EXPECT_EQ(gc.shapes[0], c.shape);
        ASSERT_EQ(gc.Calls().back().name, "FillPath");
        EXPECT_EQ(ColourOf(gc.Calls().back()), ColourText(c.colour));
    }
}

TEST(StepButtonRenderers, WithoutStyleColoursTheStandardTextAndHighlightColours)
{
    for (bool pressed : {false, true}) {
        VObjectRef<BackgroundButton> button = NewButton(20, 12, Shared<IncButtonRenderer>());
        button->SetValue(pressed);
        RecordingContext gc;
        button->GetRenderer()->Render(gc, button);
        // The colours are read from VColour instead of being written as numbers, because these
        // entries can be redefined and the renderer has to follow them.
        const SColour expected =
            pressed ? SColour(VColour::StandardControlHighlight()) : SColour(VColour::StandardControlText());
        ASSERT_EQ(gc.Calls().back().name, "FillPath");
        EXPECT_EQ(ColourOf(gc.Calls().back()), ColourText(expected)) << "pressed " << pressed;
    }
}

// --- Popup button ---

TEST(PopupButtonRenderer, BodyTextArrowAndSeparatorIn120x20)
{
    VObjectRef<BackgroundButton> button = NewButton(120, 20, Shared<PopupButtonRenderer>());
    button->SetText("Choose");
    button->SetStyleColour(CtrlStyle::kColFill, SColour(240, 240, 240, 255));
    button->SetStyleColour(CtrlStyle::kColBorder, SColour(100, 100, 100, 255));
    button->SetStyleColour(CtrlStyle::kColText, SColour(20, 20, 20, 255));
    button->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    RecordingContext gc;
    button->GetRenderer()->Render(gc, button);

    // The checks below pick calls by position, so a different sequence must end the test here.
    ASSERT_EQ(gc.Names(), "FillRect StrokeRect DrawLayoutString FillPolygon DrawLine");
    // Compares only the calls before the text. The text call is checked value by value further
    // down, where its box and alignment matter.
    EXPECT_EQ(CallText(gc, 0).substr(0, CallText(gc, 0).find(" DrawLayoutString")),
              "FillRect(0, 0, 120, 20, 240, 240, 240, 255) StrokeRect(0.5, 0.5, 119, 19, 100, 100, 100, 255, 0, 1)");
    const auto& text = gc.Calls()[2];
    EXPECT_EQ(text.text, "Choose");
    // The text box (2.5, 0.5, 97.5, 19), centred both ways.
    EXPECT_FLOAT_EQ(text.values[2], 97.5f);
    EXPECT_FLOAT_EQ(text.values[3], 19.0f);
    EXPECT_EQ(std::vector<float>(text.values.begin() + 8, text.values.end()), std::vector<float>({1, 1}));
    const auto& arrow = gc.Calls()[3].values;
    // The eleven values are the point count, three pairs of coordinates and the four colour parts.
    // The loop reads the first seven, so the size has to be certain first.
    ASSERT_EQ(arrow.size(), 11u);
    const float expected[] = {3, 105.7f, 6.2f, 113.3f, 6.2f, 109.5f, 13.8f};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(arrow[i], expected[i], 1e-4) << "value " << i;
    EXPECT_EQ(CallText(gc, 4), "DrawLine(100.5, 0.5, 100.5, 18.5, 100, 100, 100, 255, 0, 1)");
}

// --- Icon button ---

VObjectRef<VImage> Icon(int w, int h)
{
    VObjectRef<VImage> image(new VImage());
    // The pixels stay blank, which is enough here: the recording holds the source and target
    // rectangles and not the image's content.
    image->SetImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    return image;
}

// The icon keeps its own size and is centred: 8 x 6 on 40 x 30 lands at ((40 - 8) / 2, (30 - 6) /
// 2) = (16, 12). The offset is added afterwards, so the 10 x 10 icon goes from (15, 10) to (18, 8)
// with 3, -2. The state picks the icon without a fallback: a pressed button that has only an up
// icon shows none.
TEST(IconButtonRenderer, TheIconOfTheStateCentredOnTheBackground)
{
    const std::string background = "FillRect(0, 0, 40, 30, 1, 2, 3, 255)";
    struct Case {
        const char* what;
        bool pressed;
        bool upIcon;
        bool downIcon;
        int dx;
        int dy;
        std::string expected;
    };
    const Case cases[] = {
        {"off with an up icon", false, true, false, 0, 0, background + " DrawImage(0, 0, 8, 6, 16, 12, 8, 6, 1)"},
        {"on with only an up icon: the background alone", true, true, false, 0, 0, background},
        {"on with a down icon, moved", true, true, true, 3, -2,
         background + " DrawImage(0, 0, 10, 10, 18, 8, 10, 10, 1)"},
        {"no icons", false, false, false, 0, 0, background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VObjectRef<BackgroundButton> button = NewButton(40, 30, Shared<IconButtonRenderer>());
        button->SetStyleColour(CtrlStyle::kColFill, SColour(1, 2, 3, 255));
        if (c.upIcon)
            button->SetStyleImage(IconButtonRendererStyle::kImgIconUp, Icon(8, 6));
        if (c.downIcon)
            button->SetStyleImage(IconButtonRendererStyle::kImgIconDown, Icon(10, 10));
        // Skipping the setting for 0, 0 lets the other cases also check that the default offset
        // leaves the icon centred.
        if (c.dx || c.dy) {
            button->SetStyleInt(IconButtonRendererStyle::kIntIconOffsetX, c.dx);
            button->SetStyleInt(IconButtonRendererStyle::kIntIconOffsetY, c.dy);
        }
        button->SetValue(c.pressed);
        RecordingContext gc;
        button->GetRenderer()->Render(gc, button);
        EXPECT_EQ(CallText(gc), c.expected);
    }
}

// --- Check box ---

TEST(CheckBoxButtonRenderer, BoxInTheStateColoursAndATickOnlyWhenChecked)
{
    struct Case {
        const char* what;
        bool checked;
        std::function<void(Ctrl&)> style;
        std::string expected;
    };
    // Both texts are taken before the table is built, so the expected strings hold the colours in
    // force before any case runs.
    const std::string standardBorder = ColourText(VColour::StandardControlBorder());
    const std::string standardFill = ColourText(VColour::StandardControlBackground());
    const Case cases[] = {
        {"unchecked, nothing set: no tick", false, [](Ctrl&) {},
         "FillRoundedRect(0.5, 0.5, 19, 19, " + standardFill + ", 0) StrokeRoundedRect(0.5, 0.5, 19, 19, " +
             standardBorder + ", 0, 0, 1)"},
        {"checked, nothing set: transparent fill and the tick", true, [](Ctrl&) {},
         "FillRoundedRect(0.5, 0.5, 19, 19, 0, 0, 0, 0, 0) StrokeRoundedRect(0.5, 0.5, 19, 19, " + standardBorder +
             ", 0, 0, 1) DrawPolyline(3, 4.375, 11.5, 8, 15.5, 16, 4, " + standardBorder + ", 0, 2)"},
        {"checked in the alternative colours, rounded, tick styled", true,
         [](Ctrl& c) {
             c.SetStyleColour(CtrlStyle::kColAltFill, SColour(0, 0, 200, 255));
             c.SetStyleColour(CtrlStyle::kColAltBorder, SColour(0, 0, 100, 255));
             c.SetStyleColour(CheckBoxButtonRendererStyle::kColTick, SColour(255, 255, 255, 255));
             // The larger inset draws the tick towards the middle: it spans x from 6.25 to 14
             // here, against 4.375 to 16 by default.
             c.SetStyleReal(CheckBoxButtonRendererStyle::kRealTickInset, 4.5f);
             c.SetStyleReal(CheckBoxButtonRendererStyle::kRealTickLineWidth, 3);
             c.SetStyleReal(CtrlStyle::kRealCornerRounding, 4);
         },
         "FillRoundedRect(0.5, 0.5, 19, 19, 0, 0, 200, 255, 4) StrokeRoundedRect(0.5, 0.5, 19, 19, 0, 0, 100, 255, "
         "0, 4, 1) DrawPolyline(3, 6.25, 11, 9.5, 14.5, 14, 6, 255, 255, 255, 255, 0, 3)"},
        {"optDrawBorder false: no outline", false, [](Ctrl& c) { c.SetStyleBool(CtrlStyle::kOptDrawBorder, false); },
         "FillRoundedRect(0.5, 0.5, 19, 19, " + standardFill + ", 0)"},
        {"checked, with Transparent redefined as a skin may: the redefined colour", true,
         [](Ctrl& c) {
             // Writes to a colour shared by the program, not to this button. The loop has to put
             // it back, or later tests would see the altered value.
             VColour::Transparent() = SColour(9, 8, 7, 255);
             c.SetStyleBool(CtrlStyle::kOptDrawBorder, false);
         },
         "FillRoundedRect(0.5, 0.5, 19, 19, 9, 8, 7, 255, 0) DrawPolyline(3, 4.375, 11.5, 8, 15.5, 16, 4, " +
             standardBorder + ", 0, 2)"},
    };
    const SColour transparent = VColour::Transparent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VObjectRef<BackgroundButton> button = NewButton(20, 20, Shared<CheckBoxButtonRenderer>());
        // Runs after NewButton has set the renderer, so the settings are applied to the check box
        // style that the renderer brought in.
        c.style(*button);
        button->SetValue(c.checked);
        RecordingContext gc;
        button->GetRenderer()->Render(gc, button);
        // A failed EXPECT lets the loop body go on to the restore below. An ASSERT would return
        // from the test with the colour still changed.
        EXPECT_EQ(CallText(gc), c.expected);
        VColour::Transparent() = transparent;
    }
}

TEST(CheckBoxButtonRenderer, DrawsNothingForAStyleOfAnotherClassOrAControlThatIsNoButton)
{
    VObjectRef<BackgroundButton> button = NewButton(20, 20, Shared<CheckBoxButtonRenderer>());
    // Replaces the style that came with the renderer by one of the base class, which has none of
    // the tick settings. The renderer then draws nothing at all, not even the box.
    button->SetStyle(VObjectRef<CtrlStyle>(new CtrlStyle()));
    VObjectRef<Ctrl> plain = Ctrl::New();
    plain->SetBounds(0, 0, 20, 20);
    // This control gets the renderer in the regular way, so the class of the control is what is
    // left to stop the drawing. SetRenderer itself does not prevent the pairing.
    plain->SetRenderer(Shared<CheckBoxButtonRenderer>());
    RecordingContext gc;
    button->GetRenderer()->Render(gc, button);
    plain->GetRenderer()->Render(gc, plain);
    EXPECT_TRUE(gc.Calls().empty()) << CallText(gc);
}

// --- Which controls each renderer takes ---

TEST(Renderers, ButtonRenderersTakeButtonsAndTheirSubclassesThePlainOneEveryControl)
{
    VClass* button = CtrlButton::GetStaticClass();
    // Looked up by name, so the class must already be registered. The assertion after it keeps a
    // null pointer from reaching CanRender.
    VClass* subclass = VClass::FindClass("CtrlDisclosureButton");
    ASSERT_NE(subclass, nullptr);
    VClass* plain = Ctrl::GetStaticClass();
    for (const auto& renderer :
         {Shared<IncButtonRenderer>(), Shared<DecButtonRenderer>(), Shared<PopupButtonRenderer>(),
          Shared<IconButtonRenderer>(), Shared<CheckBoxButtonRenderer>()}) {
        SCOPED_TRACE(renderer->GetClass()->GetName());
        EXPECT_TRUE(renderer->CanRender(button));
        EXPECT_TRUE(renderer->CanRender(subclass));
        EXPECT_FALSE(renderer->CanRender(plain));
        // A style class is no control, so it must be refused by the button renderers and, further
        // down, by the plain renderer that takes any control.
        EXPECT_FALSE(renderer->CanRender(CtrlStyle::GetStaticClass()));
    }
    EXPECT_TRUE(GraphicsRenderer::GetPlainRenderer()->CanRender(button));
    EXPECT_TRUE(GraphicsRenderer::GetPlainRenderer()->CanRender(plain));
    EXPECT_FALSE(GraphicsRenderer::GetPlainRenderer()->CanRender(CtrlStyle::GetStaticClass()));
}

// What counts is whether the renderer has a style of its own. The cached one has none to install
// and leaves the button's local copy untouched; the check box one installs its own and drops the
// copy, together with the rounding set earlier.
TEST(Renderers, ARendererWithAStyleReplacesTheLocalCopyTheCachedOneKeepsIt)
{
    VObjectRef<BackgroundButton> button = NewButton(20, 20, GraphicsRenderer::GetPlainRenderer());
    button->SetStyleReal(CtrlStyle::kRealCornerRounding, 3);
    // Holding a reference keeps the object alive, so the comparison below is about identity and
    // cannot be met by a new style at a reused address.
    const VObjectRef<CtrlStyle> local = button->GetLocalStyle();
    ASSERT_TRUE(local);
    button->SetRenderer(Shared<CachedGraphicsRenderer>());
    EXPECT_EQ(button->GetLocalStyle(), local);
    button->SetRenderer(Shared<CheckBoxButtonRenderer>());
    EXPECT_FALSE(button->GetLocalStyle());
    EXPECT_TRUE(button->GetStyle()->IsKindOf(CheckBoxButtonRendererStyle::GetStaticClass()));
    // Creates a new local copy, this time from the check box style. It must keep that class, since
    // the check box renderer draws nothing for a plain CtrlStyle.
    button->SetStyleReal(CtrlStyle::kRealCornerRounding, 3);
    EXPECT_TRUE(button->GetLocalStyle()->IsKindOf(CheckBoxButtonRendererStyle::GetStaticClass()))
        << "a per-control setting keeps the renderer's style class, so the box is still drawn";
}

} // namespace
