// The reference scene "controls", drawn through the control tree onto Cairo at scales 1 and 2:
// flat, gradient, partly rounded, circular and shadowed panels, borders of widths 1, 2 and 3,
// disabled controls dimmed and overlaid, every button renderer and a label in DejaVu. Each scale
// is compared with its reference image and probed at positions computed from the geometry.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "foundation/core/VClass.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/panels/GradientPanelStyle.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"
#include "gui/core/renderers/IconButtonRenderer.h"
#include "gui/core/renderers/IconButtonRendererStyle.h"
#include "gui/core/renderers/PopupButtonRenderer.h"
#include "gui/core/renderers/StepButtonRenderers.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"
#include "tests/gui/core/DrawingFixtures.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using namespace CtrlTest;
using ZpTest::PixelNear;
using ZpTest::PixelNotNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

constexpr int kWidth = 360;
constexpr int kHeight = 200;

const SColour kInk(30, 30, 30, 255);
const SColour kFlatFill(200, 220, 240, 255);
const SColour kFlatBorder(40, 60, 90, 255);
const SColour kRed(220, 40, 40, 255);
const SColour kBlue(40, 40, 220, 255);
const SColour kGreen(60, 170, 90, 255);
const SColour kOrange(240, 150, 40, 255);
const SColour kPaper(250, 250, 250, 255);
const SColour kPureRed(255, 0, 0, 255);
const SColour kPureBlue(0, 0, 255, 255);
const SColour kButtonFace(225, 225, 225, 255);
const SColour kTickBlue(40, 120, 220, 255);
const SColour kWhite(255, 255, 255, 255);

// One line of text in the style's font, left-aligned and centred vertically.
class SceneLabel : public Ctrl {
public:
    explicit SceneLabel(const char* text) : m_text(text) {}
    void Draw(GraphicsContext& gc) override
    {
        gc.DrawText(GetLocalRect(), m_text, GetStyleColour(CtrlStyle::kColText, kInk), GetStyleFont(CtrlStyle::kFont),
                    0, 1);
    }

private:
    VFoundation::SString m_text;
};

// A card: the body painter casting its style's shadow.
class ShadowCard : public Ctrl {
public:
    ShadowCard() { SetShadowInPaintRect(true); }
    void Draw(GraphicsContext& gc) override
    {
        DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kCastShadow);
    }
};

template <class T>
VObjectRef<T> Place(Ctrl& parent, VObjectRef<T> control, const TRect<int>& bounds)
{
    control->SetBounds(bounds);
    parent.AddChild(control);
    return control;
}

VObjectRef<CtrlPanel> FlatPanel(Ctrl& parent, const TRect<int>& bounds, const SColour& fill, const SColour& border,
                                float borderWidth)
{
    VObjectRef<CtrlPanel> panel = Place(parent, CtrlPanel::New(), bounds);
    panel->SetStyleColour(CtrlStyle::kColFill, fill);
    panel->SetStyleColour(CtrlStyle::kColBorder, border);
    panel->SetStyleReal(CtrlStyle::kRealBorderWidth, borderWidth);
    return panel;
}

template <class R>
VObjectRef<BackgroundButton> Button(Ctrl& parent, const TRect<int>& bounds)
{
    VObjectRef<BackgroundButton> button = Place(parent, VObjectRef<BackgroundButton>(new BackgroundButton()), bounds);
    button->SetRenderer(
        VObjectRef<GraphicsRenderer>(static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(R::GetStaticClass()))));
    return button;
}

VObjectRef<VImage> SolidIcon(int size, const SColour& colour)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, colour.GetRedF(), colour.GetGreenF(), colour.GetBlueF());
    cairo_paint(cr);
    cairo_destroy(cr);
    VObjectRef<VImage> image(new VImage());
    image->SetImage(surface);
    return image;
}

// The whole scene under one borderless white panel.
VObjectRef<CtrlPanel> BuildScene()
{
    VObjectRef<CtrlPanel> top = CtrlPanel::New();
    top->SetBounds(0, 0, kWidth, kHeight);
    top->SetStyleColour(CtrlStyle::kColFill, kWhite);
    top->SetStyleBool(CtrlStyle::kOptDrawBorder, false);

    // Row 1: panels.
    FlatPanel(*top, TRect<int>(10, 10, 60, 40), kFlatFill, kFlatBorder, 1);
    VObjectRef<GradientPanelStyle> gradient(new GradientPanelStyle());
    gradient->SetColour(CtrlStyle::kColFill, kRed);
    gradient->SetColour(CtrlStyle::kColAltFill, kBlue);
    gradient->SetColour(CtrlStyle::kColBorder, kInk);
    gradient->SetBool(CtrlStyle::kOptDrawBorder, true);
    gradient->SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(100, 50));
    Place(*top, CtrlPanel::New(), TRect<int>(80, 10, 60, 40))->SetStyle(gradient);
    VObjectRef<CtrlPanel> partly = FlatPanel(*top, TRect<int>(150, 10, 60, 40), kGreen, kInk, 2);
    partly->SetStyleReal(CtrlStyle::kRealCornerRounding, 12);
    partly->SetStyleBool(CtrlStyle::kOptRoundTopRight, false);
    partly->SetStyleBool(CtrlStyle::kOptRoundBottomLeft, false);
    FlatPanel(*top, TRect<int>(220, 10, 40, 40), kOrange, kInk, 1)->SetStyleReal(CtrlStyle::kRealCornerRounding, 20);
    VObjectRef<ShadowCard> card = Place(*top, VObjectRef<ShadowCard>(new ShadowCard()), TRect<int>(275, 10, 60, 40));
    card->SetStyleColour(CtrlStyle::kColFill, kPaper);
    card->SetStyleColour(CtrlStyle::kColBorder, kFlatBorder);
    card->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    card->SetStyleReal(CtrlStyle::kRealCornerRounding, 6);
    card->SetStyleBool(CtrlStyle::kOptDrawShadow, true);
    card->SetStyleReal(CtrlStyle::kRealShadowOpacity, 0.6f);

    // Row 2: borders 1, 2 and 3; a control dimmed to 70 %; one covered by the overlay.
    for (int i = 0; i < 3; ++i)
        FlatPanel(*top, TRect<int>(10 + 70 * i, 70, 60, 30), kPaper, kInk, static_cast<float>(i + 1));
    VObjectRef<CtrlPanel> dimmed = FlatPanel(*top, TRect<int>(220, 70, 60, 30), kPureRed, kInk, 0);
    dimmed->SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, 1);
    dimmed->SetStyleReal(CtrlStyle::kRealDisabledAlpha, 0.7f);
    dimmed->SetEnabled(false);
    VObjectRef<CtrlPanel> covered = FlatPanel(*top, TRect<int>(290, 70, 60, 30), kPureBlue, kInk, 0);
    covered->SetStyleEnum(CtrlStyle::kEnumDisabledDrawMode, 2);
    covered->SetStyleReal(CtrlStyle::kRealCornerRounding, 8);
    covered->SetEnabled(false);

    // Row 3: every button renderer.
    Button<IncButtonRenderer>(*top, TRect<int>(10, 120, 20, 12))->SetStyleColour(CtrlStyle::kColText, kInk);
    Button<DecButtonRenderer>(*top, TRect<int>(40, 120, 20, 12))->SetStyleColour(CtrlStyle::kColText, kInk);
    Button<IncButtonRenderer>(*top, TRect<int>(70, 120, 20, 12))->SetValue(true);
    VObjectRef<BackgroundButton> popup = Button<PopupButtonRenderer>(*top, TRect<int>(100, 120, 120, 20));
    popup->SetText("Choose");
    popup->SetStyleColour(CtrlStyle::kColFill, kButtonFace);
    popup->SetStyleColour(CtrlStyle::kColText, kInk);
    popup->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    VObjectRef<BackgroundButton> icon = Button<IconButtonRenderer>(*top, TRect<int>(230, 118, 24, 24));
    icon->SetStyleColour(CtrlStyle::kColFill, kButtonFace);
    icon->SetStyleImage(IconButtonRendererStyle::kImgIconUp, SolidIcon(12, kGreen));
    Button<CheckBoxButtonRenderer>(*top, TRect<int>(270, 120, 20, 20));
    VObjectRef<BackgroundButton> checked = Button<CheckBoxButtonRenderer>(*top, TRect<int>(300, 120, 20, 20));
    checked->SetStyleColour(CtrlStyle::kColAltFill, kTickBlue);
    checked->SetStyleColour(CtrlStyle::kColAltBorder, kInk);
    checked->SetStyleColour(CheckBoxButtonRendererStyle::kColTick, kWhite);
    checked->SetStyleReal(CtrlStyle::kRealCornerRounding, 3);
    checked->SetValue(true);

    // Row 4: a label in DejaVu Sans ("Tahoma").
    Place(*top, VObjectRef<SceneLabel>(new SceneLabel("Zarn Pellucor: controls")), TRect<int>(10, 160, 200, 20));
    return top;
}

// Probes in scene units: the device pixel at the centre of the unit pixel (x, y).
struct Probe {
    const TestCanvas& canvas;
    int scale;

    int Device(float unit) const { return static_cast<int>(std::floor((unit + 0.5f) * scale)); }
    testing::AssertionResult Is(float x, float y, const SColour& expected, int tolerance = 3) const
    {
        return PixelNear(canvas, Device(x), Device(y), ZpTest::ToRgba(expected), tolerance);
    }
    testing::AssertionResult Is(float x, float y, const Rgba& expected, int tolerance = 3) const
    {
        return PixelNear(canvas, Device(x), Device(y), expected, tolerance);
    }
    testing::AssertionResult IsNot(float x, float y, const SColour& unexpected, int tolerance = 3) const
    {
        return PixelNotNear(canvas, Device(x), Device(y), ZpTest::ToRgba(unexpected), tolerance);
    }
    // How many device pixels of the unit rectangle are darker than mid grey.
    int InkIn(const TRect<int>& units) const
    {
        int count = 0;
        for (int y = units.y * scale; y < units.Bottom() * scale; ++y) {
            for (int x = units.x * scale; x < units.Right() * scale; ++x) {
                const Rgba pixel = canvas.PixelAt(x, y);
                if (pixel.r + pixel.g + pixel.b < 3 * 128)
                    ++count;
            }
        }
        return count;
    }
};

class ControlsScene : public testing::TestWithParam<int> {};

} // namespace

TEST_P(ControlsScene, MatchesItsReferenceAndTheGeometry)
{
    const int scale = GetParam();
    VObjectRef<CtrlPanel> scene = BuildScene();
    TestCanvas canvas(kWidth * scale, kHeight * scale);
    GraphicsContextCairo gc;
    gc.BeginDraw(canvas.GetCairo(), TSize<int>(kWidth * scale, kHeight * scale), static_cast<float>(scale));
    ASSERT_TRUE(gc.IsDrawing());
    gc.SetDirtyRect(TRect<int>(0, 0, kWidth, kHeight));
    gc.SetLocalDirtyRect(TRect<int>(0, 0, kWidth, kHeight));
    scene->Draw(gc);
    gc.EndDraw();

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(),
                                         "tests/gui/core/golden/controls-scale" + std::to_string(scale) + ".png",
                                         ZpTest::ImageTolerance{6, 0.0}));

    const Probe at{canvas, scale};
    // Flat panel: a one-pixel border on its edge pixels, the fill inside.
    EXPECT_TRUE(at.Is(10, 10, kFlatBorder));
    EXPECT_TRUE(at.Is(69, 49, kFlatBorder));
    EXPECT_TRUE(at.Is(11, 11, kFlatFill));
    EXPECT_TRUE(at.Is(40, 30, kFlatFill));
    // Gradient from (30, 0) to (60, 20) in the panel: red before its start, blue past its end.
    EXPECT_TRUE(at.Is(85, 12, kRed, 6));
    EXPECT_TRUE(at.Is(135, 45, kBlue, 6));
    EXPECT_TRUE(at.IsNot(110, 20, kRed, 30)) << "between the ends the colours mix";
    // Partly rounded: top-left and bottom-right rounded, the other two corners square.
    EXPECT_TRUE(at.Is(150, 10, kWhite));
    EXPECT_TRUE(at.Is(209, 10, kInk));
    EXPECT_TRUE(at.Is(150, 49, kInk));
    EXPECT_TRUE(at.Is(209, 49, kWhite));
    EXPECT_TRUE(at.Is(180, 30, kGreen));
    // Circle: filled at the centre, the corners of its square untouched.
    EXPECT_TRUE(at.Is(240, 30, kOrange));
    EXPECT_TRUE(at.Is(221, 11, kWhite));
    EXPECT_TRUE(at.Is(258, 48, kWhite));
    // The card's shadow falls down and to the right, outside the card.
    EXPECT_TRUE(at.Is(305, 30, kPaper));
    EXPECT_TRUE(at.IsNot(320, 50, kWhite, 8));
    EXPECT_TRUE(at.Is(272, 8, kWhite)) << "no shadow up and to the left";

    // Borders of 1, 2 and 3 pixels: edge pixels in ink, the next pixel inward in the fill.
    for (int width = 1; width <= 3; ++width) {
        SCOPED_TRACE(testing::Message() << "border width " << width);
        const float x = static_cast<float>(10 + 70 * (width - 1));
        EXPECT_TRUE(at.Is(x + width - 1, 85, kInk));
        EXPECT_TRUE(at.Is(x + width, 85, kPaper));
        EXPECT_TRUE(at.Is(x + 59 - (width - 1), 85, kInk));
        EXPECT_TRUE(at.Is(x + 30, 70 + width - 1, kInk));
        EXPECT_TRUE(at.Is(x + 30, 70 + width, kPaper));
    }
    // Disabled, mode 1: pure red at 70 % over white.
    EXPECT_TRUE(at.Is(250, 85, Rgba{255, 77, 77, 255}, 3));
    // Disabled, mode 2: blue under white at alpha 128, inside the rounded shape only.
    EXPECT_TRUE(at.Is(320, 85, Rgba{128, 128, 255, 255}, 3));
    EXPECT_TRUE(at.Is(290, 70, kWhite));

    // Step arrows: the triangles' centres in their colours, the pressed one in the highlight.
    EXPECT_TRUE(at.Is(20, 125, kInk));
    EXPECT_TRUE(at.Is(20, 129, kWhite)) << "Inc points down: nothing below its apex";
    EXPECT_TRUE(at.Is(50, 127, kInk));
    EXPECT_TRUE(at.Is(50, 122, kWhite)) << "Dec points up: nothing above its apex";
    EXPECT_TRUE(at.Is(80, 125, VColour::StandardControlHighlight()));
    // Popup: the face, the arrow in ink, the separator one pixel wide at x = 200.
    EXPECT_TRUE(at.Is(102, 122, kButtonFace));
    EXPECT_TRUE(at.Is(209, 128, kInk));
    EXPECT_TRUE(at.Is(200, 130, VColour::StandardControlBorder()));
    EXPECT_TRUE(at.Is(201, 130, kButtonFace));
    EXPECT_GT(at.InkIn(TRect<int>(130, 123, 45, 14)), 20 * scale * scale) << "the text is centred in its box";
    EXPECT_EQ(at.InkIn(TRect<int>(103, 123, 20, 14)), 0);
    // Icon: the up icon centred on the button face.
    EXPECT_TRUE(at.Is(242, 130, kGreen));
    EXPECT_TRUE(at.Is(233, 121, kButtonFace));
    // Check boxes: the unchecked box is filled and empty; the checked one blue with a white tick.
    EXPECT_TRUE(at.Is(280, 130, VColour::StandardControlBackground()));
    EXPECT_TRUE(at.Is(270, 130, VColour::StandardControlBorder()));
    EXPECT_TRUE(at.Is(316, 126, kTickBlue));
    EXPECT_TRUE(at.Is(308, 135, kWhite, 40)) << "on the tick's middle vertex";

    // The label: ink in its box, none below it.
    EXPECT_GT(at.InkIn(TRect<int>(10, 160, 200, 20)), 100 * scale * scale);
    EXPECT_EQ(at.InkIn(TRect<int>(0, 181, kWidth, kHeight - 181)), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ControlsScene, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });
