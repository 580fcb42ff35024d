// The gallery: one of each specialised control, made by class name from a skin through the skin
// loader, brought into a few states and drawn by the root into one ARGB32 image. The picture is
// compared with a reference image; probes at positions computed from each control's geometry
// check the colours that matter, so a wrong reference cannot pass.
//
// Each control issue adds its controls to fixtures/gallery.skin and its rows to the two tables
// below: what to set after loading, and where to look.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "gui/controls/tables/CtrlListBox.h"
#include "gui/special/knobs/CtrlKnob.h"
#include "gui/special/knobs/CtrlQuellanKnob.h"
#include "gui/special/meters/CtrlLevelStrip.h"
#include "gui/special/meters/CtrlMultiChannelDBMeter.h"
#include "gui/special/pickers/CtrlColourOptionMenu.h"
#include "gui/special/pickers/CtrlColourPicker.h"
#include "gui/special/pickers/CtrlFontPicker.h"
#include "gui/special/plots/CtrlHistogram.h"
#include "gui/special/plots/CtrlPlot.h"
#include "gui/special/plots/CtrlPolyPlot.h"
#include "gui/special/sliders/CtrlQuellanSlider.h"
#include "gui/special/sliders/CtrlSlider.h"
#include "gui/special/sliders/CtrlSplitFader.h"
#include "gui/special/sliders/CtrlTempoBox.h"
#include "tests/gui/special/SpecialTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace VCtrl;
using namespace SpecialTest;
using ZpTest::PixelNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

constexpr int kWidth = 900;
constexpr int kHeight = 850;

const Rgba kWhite{255, 255, 255, 255};
const Rgba kAccent{52, 120, 198, 255};
const Rgba kKnobTrack{70, 76, 84, 255};
const Rgba kKnobDot{30, 33, 38, 255};
const Rgba kSliderTrack{214, 218, 224, 255};
const Rgba kDepth{240, 160, 40, 255};
const Rgba kMarker{200, 40, 60, 255};
// The modulation band: its fill under the indication colour at alpha 0.2.
const Rgba kIndicatedBand{219, 206, 187, 255};
const Rgba kFaderBand{170, 176, 185, 255};
const Rgba kStandardBorder{100, 100, 100, 255};
const Rgba kPanel{246, 247, 249, 255};
const Rgba kHighlight{0, 228, 161, 255};
const Rgba kNeedle{64, 64, 64, 255};
const Rgba kGreen{82, 202, 82, 255};
const Rgba kYellow{255, 255, 0, 255};
const Rgba kRed{220, 22, 22, 255};

// colour drawn at alpha over under.
Rgba Over(const Rgba& colour, const Rgba& under, float alpha)
{
    auto mix = [alpha](int a, int b) { return static_cast<int>(std::lround(a * alpha + b * (1.0f - alpha))); };
    return Rgba{mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b), 255};
}
// A disabled control is drawn at the style's disabled alpha over the panel.
constexpr float kDisabledAlpha = 0.7f;

// What a gallery row sets after the skin is loaded.
struct GalleryState {
    const char* name;
    std::function<void(Ctrl&)> apply;
};

// A pixel to look at: where, what it should be, and why.
struct Probe {
    int x, y;
    Rgba colour;
    int tolerance;
    const char* what;
};

// The point at degrees (clockwise on screen) and radius from a control's centre, in the root.
Probe OnArc(int left, int top, int size, float degrees, float radius, Rgba colour, const char* what)
{
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = static_cast<float>(size) / 2.0f;
    return Probe{left + static_cast<int>(std::floor(c + radius * std::cos(a))),
                 top + static_cast<int>(std::floor(c + radius * std::sin(a))), colour, 40, what};
}

template <class T>
T& As(Ctrl& control)
{
    return static_cast<T&>(control);
}

const GalleryState kStates[] = {
    {"knob", [](Ctrl& c) { c.SetValue(0.25f); }},
    {"knobCentred", [](Ctrl& c) { c.SetValue(0.75f); }},
    {"knobSmall", [](Ctrl& c) { c.SetValue(0.5f); }},
    {"modKnob",
     [](Ctrl& c) {
         auto& knob = As<CtrlQuellanKnob>(c);
         knob.SetModulationMode(1);
         knob.SetValue(0.4f);
         knob.SetParameterValue(QuellanBase::kDepthParameter, 0.3f);
         knob.SetModulationPosition(0.55f);
     }},
    {"modKnobOff",
     [](Ctrl& c) {
         c.SetValue(0.6f);
         c.SetEnabled(false);
     }},
    {"sliderV", [](Ctrl& c) { c.SetValue(0.75f); }},
    {"sliderH", [](Ctrl& c) { c.SetValue(0.3f); }},
    {"modSlider",
     [](Ctrl& c) {
         auto& slider = As<CtrlQuellanSlider>(c);
         slider.SetModulationMode(1);
         slider.SetValue(0.5f);
         slider.SetParameterValue(QuellanBase::kDepthParameter, 0.3f);
     }},
    {"fader",
     [](Ctrl& c) {
         auto& fader = As<CtrlSplitFader>(c);
         fader.SetValues(0.2f, 0.7f);
         fader.OnMouseMove(TPoint<int>(54, 20), 0); // hovers the middle block
     }},
    {"histBottom", [](Ctrl& c) { c.SetValue(0.25f); }},
    {"histTop", [](Ctrl& c) { c.SetValue(0.25f); }},
    {"histLeft", [](Ctrl& c) { c.SetValue(0.6f); }},
    {"meter", [](Ctrl& c) { c.SetValue(0.5f); }},
    {"strip", [](Ctrl& c) { As<CtrlLevelStrip>(c).SetLevel(-6.0f); }},
    {"dbMeter",
     [](Ctrl& c) {
         auto& meter = As<CtrlMultiChannelDBMeter>(c);
         meter.SetChannel(0, {-20.0f, -90.0f, -12.0f, false, 0});
         meter.SetChannel(1, {-2.0f, -90.0f, -1.0f, true, 0});
     }},
    {"plot",
     [](Ctrl& c) {
         VObjectRef<VFoundation::VFloatVector> xs(new VFoundation::VFloatVector(41));
         VObjectRef<VFoundation::VFloatVector> ys(new VFoundation::VFloatVector(41));
         for (int k = 0; k <= 40; ++k) {
             xs->GetData()[k] = static_cast<float>(k) / 40.0f;
             ys->GetData()[k] = 0.5f + 0.4f * std::sin(2.0f * std::numbers::pi_v<float> * xs->GetData()[k]);
         }
         auto& plot = As<CtrlPlot>(c);
         plot.SetXValues(xs);
         VObjectRef<CtrlPlot::Curves> curves(new CtrlPlot::Curves());
         curves->Append(ys);
         plot.SetCurves(curves);
     }},
    {"polyPlot",
     [](Ctrl& c) {
         CtrlPolyPlot::PolyLine line;
         line.points = {{10, 45}, {40, 8}, {70, 30}, {100, 12}, {120, 45}};
         line.lineColour = SColour(30, 80, 150);
         line.fillTopColour = SColour(52, 120, 198);
         line.fillBottomColour = SColour(52, 120, 198);
         line.lineWidth = 2.0f;
         line.filled = true;
         As<CtrlPolyPlot>(c).AddPolyLine(line);
     }},
    {"tempo", [](Ctrl& c) { As<CtrlTempoBox>(c).SetTempo(98.5f); }},
    // The pickers open as popups over the window where the skin placed them.
    {"colourPicker",
     [](Ctrl& c) {
         auto& picker = As<CtrlColourPicker>(c);
         picker.ShowPopup(c.GetRect(), c.GetParent(), 150, kEdgeRight, 20);
         picker.SetColour(SColour(200, 40, 60, 255), false);
     }},
    {"fontPicker",
     [](Ctrl& c) {
         auto& picker = As<CtrlFontPicker>(c);
         picker.ShowPopup(c.GetRect(), c.GetParent(), 250, kEdgeRight, 20);
         picker.SearchFamily("DejaVu Serif");
     }},
    {"colourMenu", [](Ctrl& c) { ASSERT_TRUE(c.IsKindOf(CtrlColourOptionMenu::GetStaticClass())); }},
};

// The font picker's selected family row: rows of 18 from the list's top (35 inside the content
// panel, which lies 5 inside the picker).
Probe SelectedFamilyProbe(CtrlRoot& root)
{
    auto* picker = static_cast<CtrlFontPicker*>(root.FindChildByName("fontPicker", true));
    const int row = picker->GetFamilyList()->GetSelectedLine();
    return Probe{330 + 5 + 10 + 200, 330 + 5 + 35 + 18 * row + 9, kHighlight, 4, "font picker: the chosen family"};
}

std::vector<Probe> GalleryProbes()
{
    // Knobs 48 wide: line 9.6, ring radius 19.2; 32 wide: line 6.4, radius 12.8.
    std::vector<Probe> probes = {
        OnArc(10, 10, 48, 270, 19.2f, kKnobTrack, "knob: the ring beyond the value"),
        OnArc(10, 10, 48, 150, 19.2f, kAccent, "knob: the value arc from 110 to 190 degrees"),
        OnArc(10, 10, 48, 190, 19.2f, kKnobDot, "knob: the pointer dot's centre at 190 degrees"),
        OnArc(70, 10, 48, 310, 19.2f, kAccent, "centred knob: from the top to 350 degrees"),
        OnArc(70, 10, 48, 200, 19.2f, kKnobTrack, "centred knob: nothing left of the top"),
        OnArc(130, 18, 32, 180, 12.8f, kAccent, "small knob: its value arc"),
        OnArc(130, 18, 32, 290, 12.8f, kKnobTrack, "small knob: the ring after the value"),
        // Modulation knob 60 wide, mod dim 0.25: depth arc 238..334 degrees, marker at 280.5.
        OnArc(180, 10, 60, 300, 15.0f, kDepth, "modulation knob: the depth arc over the dial"),
        OnArc(180, 10, 60, 160, 27.0f, kIndicatedBand, "modulation knob: the ring, modulation on"),
        OnArc(180, 10, 60, 285.5f, 27.75f, kMarker, "modulation knob: the position marker"),
        OnArc(180, 10, 60, 238, 17.7f, kKnobDot, "modulation knob: the pointer at 238 degrees"),
        OnArc(250, 10, 60, 270, 28.5f, Over(kDepth, kPanel, kDisabledAlpha),
              "disabled modulation knob: the outline ring"),
        OnArc(250, 10, 60, 200, 17.7f, Over(kKnobTrack, kPanel, kDisabledAlpha),
              "disabled modulation knob: no value arc"),
        // Vertical slider 20 x 100 at 0.75: handle (0, 20, 20, 20), track inset 6.
        {20, 80 + 10, kSliderTrack, 4, "vertical slider: the track above the handle"},
        {20, 80 + 60, kAccent, 4, "vertical slider: the value part below it"},
        {20, 80 + 30, kWhite, 4, "vertical slider: the handle's inside"},
        // Horizontal slider 120 x 20 at 0.3: handle (30, 0, 20, 20).
        {40 + 15, 80 + 10, kAccent, 4, "horizontal slider: the value part"},
        {40 + 100, 80 + 10, kSliderTrack, 4, "horizontal slider: the track"},
        // Modulation slider 40 x 120: column 30, band 10; handle (0, 45, 30, 30); depth end 0.8
        // centred at 33; the marker at y 60, 7 high.
        {170 + 15, 80 + 20, kKnobTrack, 4, "modulation slider: the track above the depth"},
        {170 + 15, 80 + 40, kDepth, 4, "modulation slider: the depth bar"},
        {170 + 15, 80 + 100, kAccent, 4, "modulation slider: the value part"},
        {170 + 35, 80 + 100, kIndicatedBand, 4, "modulation slider: the band, modulation on"},
        {170 + 35, 80 + 63, kMarker, 4, "modulation slider: the marker in the band"},
        {170 + 15, 80 + 60, kKnobDot, 4, "modulation slider: the handle's inside"},
        // Split fader 120 x 40 at 0.2 and 0.7: handles at x 22 and 78, middle (26, 8, 56, 24).
        {40 + 54, 120 + 20, kAccent, 4, "fader: the hovered middle in full colour"},
        {40 + 10, 120 + 20, kFaderBand, 4, "fader: the centre band"},
        {40 + 26, 120 + 2, kStandardBorder, 4, "fader: handle A's triangle"},
        {40 + 82, 120 + 38, kStandardBorder, 4, "fader: handle B's triangle"},
        // Histograms: the block inset by 2 from the filled part.
        {235, 80 + 90, kAccent, 4, "bottom-locked histogram: the lowest quarter"},
        {235, 80 + 40, kWhite, 4, "bottom-locked histogram: empty above"},
        {275, 80 + 40, kAccent, 4, "top-locked histogram: the upper three quarters"},
        {275, 80 + 90, kWhite, 4, "top-locked histogram: empty below"},
        {300 + 25, 80 + 12, kAccent, 4, "left-locked histogram: 0.6 from the left"},
        {300 + 75, 80 + 12, kWhite, 4, "left-locked histogram: empty to the right"},
        // Needle meter 100 x 60: pivot (50, 60), radius 60; at 0.5 the needle stands straight up.
        {10 + 50, 215 + 30, kNeedle, 30, "needle meter: the needle at the middle of the scale"},
        // Level strip 130 x 16 at -6 dB: inner (2.5, 2.5, 125, 11), bar (42/51)^3 x 125 = 69.8.
        {120 + 100, 220 + 8, kWhite, 4, "level strip: empty past the bar"},
        {120 + 60, 220 + 8, kGreen, 12, "level strip: the bar's green part"},
        // dB meter 130 x 40: numbers band 12, channels 11 high from y 14 and 27; -30 dB at
        // x 80, -20 dB at 93; channel 1 clipped: its box (130 - 12 + 2, 29, 6, 7).
        {260 + 86, 215 + 19, kYellow, 4, "dB meter: channel 0 from -30 to -20 dB"},
        {260 + 40, 215 + 19, kGreen, 4, "dB meter: channel 0 below -30 dB"},
        {260 + 122, 215 + 32, kRed, 4, "dB meter: channel 1's clip box lit"},
        // Poly-plot: the flat fill inside the polyline.
        {260 + 40, 262 + 35, kAccent, 4, "poly-plot: the flat fill"},
        // Colour picker at (10, 330): the swatch (15, 15, 185, 85) in the content panel 5 inside.
        {10 + 5 + 15 + 92, 330 + 5 + 15 + 42, kMarker, 2, "colour picker: the swatch"},
    };
    return probes;
}

} // namespace

TEST(Gallery, OneOfEachControlFromASkin)
{
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, kWidth, kHeight)));
    const auto skin = ZpTest::SourceDir() / "tests/gui/special/fixtures/gallery.skin";
    ASSERT_TRUE(root->LoadSkinFile(VString(skin.c_str()), Ctrl::kRestore, Ctrl::kRestore, Ctrl::kRestore,
                                   Ctrl::kCreateAsChildren));
    for (const GalleryState& state : kStates) {
        Ctrl* control = root->FindChildByName(state.name, true);
        ASSERT_NE(control, nullptr) << state.name;
        state.apply(*control);
    }

    TestCanvas canvas(kWidth, kHeight);
    RenderRoot(*root, canvas);
    std::vector<Probe> probes = GalleryProbes();
    probes.push_back(SelectedFamilyProbe(*root));
    for (const Probe& probe : probes)
        EXPECT_TRUE(PixelNear(canvas, probe.x, probe.y, probe.colour, probe.tolerance)) << probe.what;
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/special/golden/gallery.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
}
