// Drawing through GraphicsContextCairo beside direct Cairo and Pango calls doing the same work
// on the same image surface, in one run.
//
// Text: a set of label texts of the application's kind, in DejaVu Sans 12 (the "Tahoma" alias).
//   Redraw  — unchanged labels drawn again (our cached layouts; Pango: layouts kept by the caller)
//   Relayout — labels whose text changes on every drawing (our LayoutString; Pango: set_text)
//   DrawText — a text box made, laid out and drawn once (our DrawText; Pango: a new layout)
//   Measure — the width and height of each text (our MeasureString; Pango: one reused layout)
//
// Control scene: 40 tiles of 8 controls each (321 controls) in an 800 x 600 window, drawn at
// scales 1 and 2 through the control tree (our GraphicsContextCairo) beside the same picture drawn
// with direct Cairo and Pango as a careful Cairo programmer would draw it: the card's soft shadow
// made once into a picture (per scale) and painted under every card, and a layout kept for every
// label and every popup button's text, laid out once. Each tile: a
// rounded card casting a soft shadow, a gradient header with rounded top corners, a label, a
// popup button, a check box, an icon button and the two step buttons.
//   Full  — the whole window redrawn
//   Dirty — one tile's area redrawn (the root clips to it; the tree skips what misses it)
//
// Cached panel: a 400 x 300 panel with a rounded gradient body and a border, its area redrawn
// through a window root at scales 1 and 2.
//   Cached   — the panel has a drawing-cache UID: its body is the stored bitmap copied back
//   Uncached — the same panel without one: its body painted again every time
// ZP_BENCH_SCENE_PNG=<folder> also writes both scenes there as PNG files.

#include "bench/BenchRounds.h"
#include "foundation/core/VClass.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/panels/GradientPanelStyle.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"
#include "gui/core/renderers/IconButtonRenderer.h"
#include "gui/core/renderers/IconButtonRendererStyle.h"
#include "gui/core/renderers/PopupButtonRenderer.h"
#include "gui/core/renderers/StepButtonRenderers.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/drawing/ShadowMap.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/FontLibrary.h"
#include "gui/graphics/text/LayoutString.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VObjectRef;

namespace {

// --- Shared set-up ---

constexpr int kCanvasWidth = 480;
constexpr int kCanvasHeight = 24;

const std::vector<SString>& LabelTexts()
{
    static const std::vector<SString> texts = {
        "OK",
        "Download",
        "Run installer",
        "Quellan Knob Collection",
        "Installed version 1.4.2 — newer available: 1.5.0",
        "12.4 MB of 310.0 MB · 2.1 MB/s · 2 minutes left",
        "Grüße aus Köln: Sample-Bibliothek für Schlagzeug",
        "Select the folder into which packages are downloaded",
    };
    return texts;
}

// The application's fonts, loaded once: the process's configuration plus its own aliases.
const VObjectRef<VFont>& LabelFont()
{
    static const VObjectRef<VFont> font = [] {
        const char* source = std::getenv("ZP_SOURCE_DIR");
        const std::string rules = std::string(source ? source : ZP_SOURCE_DIR_DEFAULT) + "/resources/fonts/fonts.conf";
        FontLibrary::Configure("", {SString(rules)});
        return VFont::MakeFont("Tahoma", 12);
    }();
    return font;
}

// An image surface the size of a label row, cleared before each drawing of all the labels.
class Canvas {
public:
    Canvas()
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCanvasWidth, kCanvasHeight)),
          m_cr(cairo_create(m_surface))
    {}
    ~Canvas()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* Clear()
    {
        cairo_save(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
        return m_cr;
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

const TSize<float> kLabelBox(static_cast<float>(kCanvasWidth), static_cast<float>(kCanvasHeight));
const SColour kLabelColour(20, 20, 20, 255);

void SetCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(LabelTexts().size()));
}

// --- Pango, as a direct user would call it ---

// A context of the same font map, set up for the canvas as pango_cairo_create_layout would.
PangoContext* DirectContext(cairo_t* cr)
{
    static PangoContext* context = [cr] {
        PangoContext* made = pango_font_map_create_context(FontLibrary::GetFontMap());
        pango_cairo_update_context(cr, made);
        return made;
    }();
    return context;
}

PangoLayout* NewPangoLayout(cairo_t* cr, const SString& text)
{
    PangoLayout* layout = pango_layout_new(DirectContext(cr));
    pango_layout_set_font_description(layout, LabelFont()->GetPlatformFont());
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.Length()));
    return layout;
}

// Left-aligned, vertically centred on the line's height, clipped to the row.
void ShowPangoLayout(cairo_t* cr, PangoLayout* layout)
{
    int height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &height);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kCanvasWidth, kCanvasHeight);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, kLabelColour.GetRedF(), kLabelColour.GetGreenF(), kLabelColour.GetBlueF(), 1.0);
    cairo_move_to(cr, 0, (kCanvasHeight - height) / 2.0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// --- Text: redrawing unchanged labels ---

void BM_Text_Redraw_Ours(benchmark::State& state)
{
    Canvas canvas;
    GraphicsContextCairo gc;
    std::vector<std::unique_ptr<LayoutString>> labels;
    for (const SString& text : LabelTexts())
        labels.push_back(std::make_unique<LayoutString>(text, LabelFont(), kLabelBox, kLabelColour, 0, 1));
    for (auto _ : state) {
        gc.BeginDraw(canvas.Clear(), TSize<int>(kCanvasWidth, kCanvasHeight), 1.0f);
        for (const auto& label : labels)
            gc.DrawLayoutString(*label, TPoint<float>(0, 0));
        gc.EndDraw();
    }
    SetCounters(state);
}

void BM_Text_Redraw_Pango(benchmark::State& state)
{
    Canvas canvas;
    std::vector<PangoLayout*> layouts;
    for (const SString& text : LabelTexts())
        layouts.push_back(NewPangoLayout(canvas.Clear(), text));
    for (auto _ : state) {
        cairo_t* cr = canvas.Clear();
        for (PangoLayout* layout : layouts)
            ShowPangoLayout(cr, layout);
    }
    for (PangoLayout* layout : layouts)
        g_object_unref(layout);
    SetCounters(state);
}

// --- Text: labels whose text changes on every drawing ---

void BM_Text_Relayout_Ours(benchmark::State& state)
{
    Canvas canvas;
    GraphicsContextCairo gc;
    LayoutString label(SString(), LabelFont(), kLabelBox, kLabelColour, 0, 1);
    for (auto _ : state) {
        gc.BeginDraw(canvas.Clear(), TSize<int>(kCanvasWidth, kCanvasHeight), 1.0f);
        for (const SString& text : LabelTexts()) {
            label.SetText(text);
            gc.DrawLayoutString(label, TPoint<float>(0, 0));
        }
        gc.EndDraw();
    }
    SetCounters(state);
}

void BM_Text_Relayout_Pango(benchmark::State& state)
{
    Canvas canvas;
    PangoLayout* layout = NewPangoLayout(canvas.Clear(), SString());
    for (auto _ : state) {
        cairo_t* cr = canvas.Clear();
        for (const SString& text : LabelTexts()) {
            pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.Length()));
            ShowPangoLayout(cr, layout);
        }
    }
    g_object_unref(layout);
    SetCounters(state);
}

// --- Text: one-off text boxes ---

void BM_Text_DrawText_Ours(benchmark::State& state)
{
    Canvas canvas;
    GraphicsContextCairo gc;
    const TRect<float> box(0, 0, kLabelBox.w, kLabelBox.h);
    for (auto _ : state) {
        gc.BeginDraw(canvas.Clear(), TSize<int>(kCanvasWidth, kCanvasHeight), 1.0f);
        for (const SString& text : LabelTexts())
            gc.DrawText(box, text, kLabelColour, LabelFont(), 0, 1);
        gc.EndDraw();
    }
    SetCounters(state);
}

void BM_Text_DrawText_Pango(benchmark::State& state)
{
    Canvas canvas;
    for (auto _ : state) {
        cairo_t* cr = canvas.Clear();
        for (const SString& text : LabelTexts()) {
            PangoLayout* layout = NewPangoLayout(cr, text);
            ShowPangoLayout(cr, layout);
            g_object_unref(layout);
        }
    }
    SetCounters(state);
}

// --- Text: measuring ---

void BM_Text_Measure_Ours(benchmark::State& state)
{
    GraphicsContextCairo gc;
    for (auto _ : state) {
        for (const SString& text : LabelTexts())
            benchmark::DoNotOptimize(gc.MeasureString(text, LabelFont().Get()));
    }
    SetCounters(state);
}

void BM_Text_Measure_Pango(benchmark::State& state)
{
    Canvas canvas;
    PangoLayout* layout = NewPangoLayout(canvas.Clear(), SString());
    for (auto _ : state) {
        for (const SString& text : LabelTexts()) {
            pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.Length()));
            int width = 0;
            int height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            benchmark::DoNotOptimize(width + height);
        }
    }
    g_object_unref(layout);
    SetCounters(state);
}

// --- Control scene: shared set-up ---

constexpr int kSceneWidth = 800;
constexpr int kSceneHeight = 600;
constexpr int kTileColumns = 5;
constexpr int kTileRows = 8;
constexpr int kTileWidth = 150;
constexpr int kTileHeight = 66;
constexpr float kCardRadius = 6.0f;
// One tile's area with its shadow: the small redraw.
const TRect<int> kDirtyTile(320, 226, 164, 80);

const SColour kWindowFill(236, 239, 243, 255);
const SColour kPaper(250, 250, 250, 255);
const SColour kCardBorder(180, 188, 200, 255);
const SColour kHeaderTop(70, 110, 170, 255);
const SColour kHeaderBottom(40, 70, 120, 255);
const SColour kInk(30, 30, 30, 255);
const SColour kFace(235, 235, 235, 255);
const SColour kFaceBorder(150, 150, 150, 255);
const SColour kBoxBorder(100, 100, 100, 255);
const SColour kBoxFill(255, 255, 255, 255);
const SColour kTickFill(40, 120, 220, 255);
const SColour kTick(255, 255, 255, 255);
const SColour kIconGreen(60, 170, 90, 255);

TPoint<int> TileOrigin(int index)
{
    return TPoint<int>(10 + (index % kTileColumns) * (kTileWidth + 8), 10 + (index / kTileColumns) * (kTileHeight + 8));
}

SString PopupText(int index) { return SString().Format("Option %d", index + 1); }

bool IsChecked(int index) { return index % 2 == 0; }

ShadowAttributes CardShadow()
{
    ShadowAttributes shadow;
    shadow.drawShadow = true;
    shadow.opacity = 0.5f;
    return shadow;
}

// The framework as the application starts it, once per process (the fonts first).
void StartFramework()
{
    static const bool started = [] {
        LabelFont();
        RegisterWindowBackEndClasses();
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        RegisterInspectorClasses();
        InitializeLibrary();
        return true;
    }();
    (void)started;
}

cairo_surface_t* IconPicture()
{
    static cairo_surface_t* picture = [] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 12);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, kIconGreen.GetRedF(), kIconGreen.GetGreenF(), kIconGreen.GetBlueF());
        cairo_paint(cr);
        cairo_destroy(cr);
        return surface;
    }();
    return picture;
}

// A window-sized surface at a scale.
class SceneCanvas {
public:
    explicit SceneCanvas(int scale)
        : m_scale(scale),
          m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSceneWidth * scale, kSceneHeight * scale)),
          m_cr(cairo_create(m_surface))
    {}
    ~SceneCanvas()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    SceneCanvas(const SceneCanvas&) = delete;
    SceneCanvas& operator=(const SceneCanvas&) = delete;

    cairo_t* Cairo() const { return m_cr; }
    cairo_surface_t* Surface() const { return m_surface; }
    int Scale() const { return m_scale; }
    TSize<int> PixelSize() const { return TSize<int>(kSceneWidth * m_scale, kSceneHeight * m_scale); }

private:
    int m_scale;
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

void SetSceneCounters(benchmark::State& state, int controls)
{
    state.SetItemsProcessed(state.iterations() * controls);
    state.counters["controls"] = controls;
}

// --- Control scene: the control tree ---

// A card: the body painter casting the style's shadow, then the children.
class Card : public Ctrl {
public:
    Card() { SetShadowInPaintRect(true); }
    void Draw(GraphicsContext& gc) override
    {
        DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kCastShadow);
        DrawChildren(gc);
    }
};

// A label keeping its laid-out text.
class Label : public Ctrl {
public:
    Label(const SString& text, const TSize<int>& size)
        : m_text(text, LabelFont(), TSize<float>(static_cast<float>(size.w), static_cast<float>(size.h)), kInk, 0, 1)
    {}
    void Draw(GraphicsContext& gc) override { gc.DrawLayoutString(m_text, TPoint<float>(0, 0)); }

private:
    LayoutString m_text;
};

// A button painting its face in layer 0, as the standard button does.
class Button : public CtrlButton {
public:
    void DrawLayer(GraphicsContext& gc, int layer) override
    {
        if (layer == 0)
            DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    }
    void Draw(GraphicsContext& gc) override { DrawLayer(gc, 0); }
};

template <class T>
VObjectRef<T> Place(Ctrl& parent, VObjectRef<T> control, int x, int y, int w, int h)
{
    control->SetBounds(x, y, w, h);
    parent.AddChild(control);
    return control;
}

template <class R>
VObjectRef<Button> PlaceButton(Ctrl& parent, int x, int y, int w, int h)
{
    VObjectRef<Button> button = Place(parent, VObjectRef<Button>(new Button()), x, y, w, h);
    button->SetRenderer(
        VObjectRef<GraphicsRenderer>(static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(R::GetStaticClass()))));
    return button;
}

// Shared styles, as skins share them by name.
struct SceneStyles {
    VObjectRef<CtrlStyle> card{new CtrlStyle()};
    VObjectRef<GradientPanelStyle> header{new GradientPanelStyle()};
    VObjectRef<CtrlStyle> popup{new CtrlStyle()};
    VObjectRef<CtrlStyle> step{new CtrlStyle()};
    VObjectRef<IconButtonRendererStyle> icon{new IconButtonRendererStyle()};
    VObjectRef<CheckBoxButtonRendererStyle> box{new CheckBoxButtonRendererStyle()};

    SceneStyles()
    {
        card->SetColour(CtrlStyle::kColFill, kPaper);
        card->SetColour(CtrlStyle::kColBorder, kCardBorder);
        card->SetBool(CtrlStyle::kOptDrawBorder, true);
        card->SetReal(CtrlStyle::kRealCornerRounding, kCardRadius);
        const ShadowAttributes shadow = CardShadow();
        card->SetBool(CtrlStyle::kOptDrawShadow, shadow.drawShadow);
        card->SetReal(CtrlStyle::kRealShadowOpacity, shadow.opacity);
        header->SetColour(CtrlStyle::kColFill, kHeaderTop);
        header->SetColour(CtrlStyle::kColAltFill, kHeaderBottom);
        header->SetBool(CtrlStyle::kOptDrawBorder, false);
        header->SetReal(CtrlStyle::kRealCornerRounding, kCardRadius);
        header->SetBool(CtrlStyle::kOptRoundBottomLeft, false);
        header->SetBool(CtrlStyle::kOptRoundBottomRight, false);
        header->SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(50, 100));
        popup->SetColour(CtrlStyle::kColFill, kFace);
        popup->SetColour(CtrlStyle::kColBorder, kFaceBorder);
        popup->SetColour(CtrlStyle::kColText, kInk);
        popup->SetBool(CtrlStyle::kOptDrawBorder, true);
        step->SetColour(CtrlStyle::kColText, kInk);
        icon->SetColour(CtrlStyle::kColFill, kFace);
        VObjectRef<VImage> picture(new VImage());
        picture->SetImage(cairo_surface_reference(IconPicture()));
        icon->SetImage(IconButtonRendererStyle::kImgIconUp, picture);
        box->SetColour(CtrlStyle::kColFill, kBoxFill);
        box->SetColour(CtrlStyle::kColBorder, kBoxBorder);
        box->SetColour(CtrlStyle::kColAltFill, kTickFill);
        box->SetColour(CtrlStyle::kColAltBorder, kBoxBorder);
        box->SetColour(CheckBoxButtonRendererStyle::kColTick, kTick);
        box->SetReal(CtrlStyle::kRealCornerRounding, 3);
    }
};

void AddTile(Ctrl& window, const SceneStyles& styles, int index)
{
    const TPoint<int> at = TileOrigin(index);
    VObjectRef<Card> card = Place(window, VObjectRef<Card>(new Card()), at.x, at.y, kTileWidth, kTileHeight);
    card->SetStyle(styles.card);
    Place(*card, CtrlPanel::New(), 0, 0, kTileWidth, 18)->SetStyle(styles.header);
    const auto& texts = LabelTexts();
    Place(*card, VObjectRef<Label>(new Label(texts[index % texts.size()], TSize<int>(138, 16))), 6, 20, 138, 16);
    VObjectRef<Button> popup = PlaceButton<PopupButtonRenderer>(*card, 6, 40, 80, 18);
    popup->SetStyle(styles.popup);
    popup->SetText(PopupText(index).c_str());
    VObjectRef<Button> box = PlaceButton<CheckBoxButtonRenderer>(*card, 92, 42, 14, 14);
    box->SetStyle(styles.box);
    box->SetValue(IsChecked(index));
    PlaceButton<IconButtonRenderer>(*card, 110, 40, 18, 18)->SetStyle(styles.icon);
    PlaceButton<IncButtonRenderer>(*card, 132, 40, 12, 8)->SetStyle(styles.step);
    PlaceButton<DecButtonRenderer>(*card, 132, 50, 12, 8)->SetStyle(styles.step);
}

// The window: a flat panel holding the tiles. Counts its controls into count.
VObjectRef<CtrlPanel> BuildControlScene(const SceneStyles& styles, int& count)
{
    StartFramework();
    VObjectRef<CtrlPanel> window = CtrlPanel::New();
    window->SetBounds(0, 0, kSceneWidth, kSceneHeight);
    window->SetStyleColour(CtrlStyle::kColFill, kWindowFill);
    window->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    for (int i = 0; i < kTileColumns * kTileRows; ++i)
        AddTile(*window, styles, i);
    count = 1 + kTileColumns * kTileRows * 8;
    return window;
}

// Draws the window as the root does: clipped to the dirty rectangle, then the tree.
void DrawControlScene(GraphicsContextCairo& gc, SceneCanvas& canvas, Ctrl& window, const TRect<int>& dirty)
{
    gc.BeginDraw(canvas.Cairo(), canvas.PixelSize(), static_cast<float>(canvas.Scale()));
    gc.SetDirtyRect(dirty);
    gc.SetLocalDirtyRect(dirty);
    {
        ClipRectContext clip(&gc, dirty);
        window.Draw(gc);
    }
    gc.EndDraw();
}

void BM_Scene_Full_Ours(benchmark::State& state)
{
    SceneStyles styles;
    int controls = 0;
    VObjectRef<CtrlPanel> window = BuildControlScene(styles, controls);
    SceneCanvas canvas(static_cast<int>(state.range(0)));
    GraphicsContextCairo gc;
    for (auto _ : state)
        DrawControlScene(gc, canvas, *window, TRect<int>(0, 0, kSceneWidth, kSceneHeight));
    SetSceneCounters(state, controls);
}

void BM_Scene_Dirty_Ours(benchmark::State& state)
{
    SceneStyles styles;
    int controls = 0;
    VObjectRef<CtrlPanel> window = BuildControlScene(styles, controls);
    SceneCanvas canvas(static_cast<int>(state.range(0)));
    GraphicsContextCairo gc;
    for (auto _ : state)
        DrawControlScene(gc, canvas, *window, kDirtyTile);
    SetSceneCounters(state, controls);
}

// --- Control scene: direct Cairo and Pango ---

void SetColour(cairo_t* cr, const SColour& colour)
{
    cairo_set_source_rgba(cr, colour.GetRedF(), colour.GetGreenF(), colour.GetBlueF(), colour.GetAlphaF());
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    constexpr double kPi = 3.14159265358979323846;
    r = std::min({r, w / 2, h / 2});
    cairo_new_path(cr);
    cairo_move_to(cr, x, y + h / 2);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_arc(cr, x + w - r, y + r, r, 1.5 * kPi, 2 * kPi);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 0.5 * kPi);
    cairo_arc(cr, x + r, y + h - r, r, 0.5 * kPi, kPi);
    cairo_close_path(cr);
}

void Triangle(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3)
{
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The card's soft shadow (the same copies the drawing interface casts), drawn once into a
// picture at the canvas's scale; every card then paints the picture.
class DirectShadow {
public:
    DirectShadow()
    {
        const ShadowAttributes shadow = CardShadow();
        m_bounds = ShadowMap::GetShadowBounds(&shadow, TRect<int>(0, 0, kTileWidth, kTileHeight));
    }
    ~DirectShadow()
    {
        if (m_picture)
            cairo_surface_destroy(m_picture);
    }
    DirectShadow(const DirectShadow&) = delete;
    DirectShadow& operator=(const DirectShadow&) = delete;

    // Paints the shadow of a card whose top left corner is at the origin.
    void Paint(cairo_t* cr, int scale)
    {
        cairo_set_source_surface(cr, Picture(scale), m_bounds.x, m_bounds.y);
        cairo_rectangle(cr, m_bounds.x, m_bounds.y, m_bounds.w, m_bounds.h);
        cairo_fill(cr);
    }

private:
    cairo_surface_t* Picture(int scale)
    {
        if (m_picture && m_scale == scale)
            return m_picture;
        if (m_picture)
            cairo_surface_destroy(m_picture);
        m_scale = scale;
        m_picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_bounds.w * scale, m_bounds.h * scale);
        cairo_surface_set_device_scale(m_picture, scale, scale);
        cairo_t* cr = cairo_create(m_picture);
        cairo_translate(cr, -m_bounds.x, -m_bounds.y);
        ShadowMap map;
        map.UpdateFromStyle(CardShadow());
        const float grow = map.GetSize() * 0.1f;
        SetColour(cr, map.GetColour());
        for (const TPoint<float>& offset : map.GetOffsets()) {
            RoundedRect(cr, offset.x - grow, offset.y - grow, kTileWidth + 2 * grow, kTileHeight + 2 * grow,
                        kCardRadius);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        return m_picture;
    }

    TRect<int> m_bounds;
    cairo_surface_t* m_picture = nullptr;
    int m_scale = 0;
};

// A kept layout per label text and per popup text, and the tile drawing.
class DirectScene {
public:
    explicit DirectScene(cairo_t* cr)
    {
        for (const SString& text : LabelTexts())
            m_labels.push_back(NewPangoLayout(cr, text));
        for (int i = 0; i < kTileColumns * kTileRows; ++i)
            m_popups.push_back(NewPangoLayout(cr, PopupText(i)));
    }
    ~DirectScene()
    {
        for (PangoLayout* layout : m_labels)
            g_object_unref(layout);
        for (PangoLayout* layout : m_popups)
            g_object_unref(layout);
    }
    DirectScene(const DirectScene&) = delete;
    DirectScene& operator=(const DirectScene&) = delete;

    void Draw(cairo_t* cr, int scale, const TRect<int>& dirty)
    {
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        cairo_rectangle(cr, dirty.x, dirty.y, dirty.w, dirty.h);
        cairo_clip(cr);
        SetColour(cr, kWindowFill);
        cairo_paint(cr);
        const ShadowAttributes shadow = CardShadow();
        for (int i = 0; i < kTileColumns * kTileRows; ++i) {
            const TPoint<int> at = TileOrigin(i);
            const TRect<int> area =
                ShadowMap::GetShadowBounds(&shadow, TRect<int>(at.x, at.y, kTileWidth, kTileHeight));
            if (!area.Intersect(dirty).IsEmpty())
                DrawTile(cr, i, scale);
        }
        cairo_restore(cr);
    }

private:
    void DrawTile(cairo_t* cr, int index, int scale)
    {
        const TPoint<int> at = TileOrigin(index);
        cairo_save(cr);
        cairo_translate(cr, at.x, at.y);
        DrawCard(cr, scale);
        DrawHeader(cr);
        DrawLabel(cr, m_labels[index % m_labels.size()]);
        cairo_save(cr);
        cairo_translate(cr, 6, 40);
        DrawPopup(cr, m_popups[static_cast<size_t>(index)]);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_translate(cr, 92, 42);
        DrawCheckBox(cr, IsChecked(index));
        cairo_restore(cr);
        DrawIconButton(cr, 110, 40);
        cairo_set_line_width(cr, 1);
        SetColour(cr, kInk);
        Triangle(cr, 136, 42, 140, 42, 138, 46); // down
        Triangle(cr, 140, 56, 136, 56, 138, 52); // up
        cairo_restore(cr);
    }

    void DrawCard(cairo_t* cr, int scale)
    {
        m_shadow.Paint(cr, scale);
        SetColour(cr, kPaper);
        RoundedRect(cr, 0, 0, kTileWidth, kTileHeight, kCardRadius);
        cairo_fill(cr);
        SetColour(cr, kCardBorder);
        cairo_set_line_width(cr, 1);
        RoundedRect(cr, 0.5, 0.5, kTileWidth - 1, kTileHeight - 1, kCardRadius);
        cairo_stroke(cr);
    }

    void DrawHeader(cairo_t* cr)
    {
        constexpr double kPi = 3.14159265358979323846;
        const double r = kCardRadius;
        cairo_new_path(cr);
        cairo_move_to(cr, 0, 18);
        cairo_arc(cr, r, r, r, kPi, 1.5 * kPi);
        cairo_arc(cr, kTileWidth - r, r, r, 1.5 * kPi, 2 * kPi);
        cairo_line_to(cr, kTileWidth, 18);
        cairo_close_path(cr);
        cairo_pattern_t* ramp = cairo_pattern_create_linear(kTileWidth / 2.0, 0, kTileWidth / 2.0, 18);
        cairo_pattern_add_color_stop_rgba(ramp, 0, kHeaderTop.GetRedF(), kHeaderTop.GetGreenF(), kHeaderTop.GetBlueF(),
                                          1);
        cairo_pattern_add_color_stop_rgba(ramp, 1, kHeaderBottom.GetRedF(), kHeaderBottom.GetGreenF(),
                                          kHeaderBottom.GetBlueF(), 1);
        cairo_set_source(cr, ramp);
        cairo_fill(cr);
        cairo_pattern_destroy(ramp);
    }

    // Left-aligned and centred vertically in (6, 20, 138, 16), clipped to it.
    void DrawLabel(cairo_t* cr, PangoLayout* layout)
    {
        int height = 0;
        pango_layout_get_pixel_size(layout, nullptr, &height);
        cairo_save(cr);
        cairo_rectangle(cr, 6, 20, 138, 16);
        cairo_clip(cr);
        SetColour(cr, kInk);
        cairo_move_to(cr, 6, 20 + (16 - height) / 2.0);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }

    // An 80 x 18 popup button at the origin: face, text centred in its box, arrow, separator.
    void DrawPopup(cairo_t* cr, PangoLayout* layout)
    {
        SetColour(cr, kFace);
        cairo_rectangle(cr, 0, 0, 80, 18);
        cairo_fill(cr);
        SetColour(cr, kFaceBorder);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, 0.5, 79, 17);
        cairo_stroke(cr);
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        cairo_save(cr);
        cairo_rectangle(cr, 2.5, 0.5, 59.5, 17);
        cairo_clip(cr);
        SetColour(cr, kInk);
        cairo_move_to(cr, 2.5 + (59.5 - width) / 2.0, 0.5 + (17 - height) / 2.0);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        const double t = 0.4 * 17;
        const double x = 62 + 8.5 - t / 2;
        const double y = 0.5 + 8.5 - t / 2;
        SetColour(cr, kInk);
        Triangle(cr, x, y, x + t, y, x + t / 2, y + t);
        SetColour(cr, kFaceBorder);
        cairo_new_path(cr);
        cairo_move_to(cr, 62.5, 0.5);
        cairo_line_to(cr, 62.5, 17.5);
        cairo_stroke(cr);
    }

    // A 14 x 14 check box at the origin.
    void DrawCheckBox(cairo_t* cr, bool checked)
    {
        SetColour(cr, checked ? kTickFill : kBoxFill);
        RoundedRect(cr, 0.5, 0.5, 13, 13, 3);
        cairo_fill_preserve(cr);
        SetColour(cr, kBoxBorder);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (!checked)
            return;
        const double x = 2.5;
        const double w = 9;
        cairo_new_path(cr);
        cairo_move_to(cr, x + 0.125 * w, x + 0.6 * w);
        cairo_line_to(cr, x + 0.3 * w + 1, x + 0.8 * w + 1);
        cairo_line_to(cr, x + 0.9 * w, x + 0.1 * w);
        SetColour(cr, kTick);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }

    void DrawIconButton(cairo_t* cr, int x, int y)
    {
        SetColour(cr, kFace);
        cairo_rectangle(cr, x, y, 18, 18);
        cairo_fill(cr);
        cairo_set_source_surface(cr, IconPicture(), x + 3, y + 3);
        cairo_rectangle(cr, x + 3, y + 3, 12, 12);
        cairo_fill(cr);
    }

    std::vector<PangoLayout*> m_labels;
    std::vector<PangoLayout*> m_popups;
    DirectShadow m_shadow;
};

void BM_Scene_Full_Direct(benchmark::State& state)
{
    StartFramework(); // the same fonts
    SceneCanvas canvas(static_cast<int>(state.range(0)));
    DirectScene scene(canvas.Cairo());
    for (auto _ : state)
        scene.Draw(canvas.Cairo(), canvas.Scale(), TRect<int>(0, 0, kSceneWidth, kSceneHeight));
    SetSceneCounters(state, 1 + kTileColumns * kTileRows * 8);
}

void BM_Scene_Dirty_Direct(benchmark::State& state)
{
    StartFramework();
    SceneCanvas canvas(static_cast<int>(state.range(0)));
    DirectScene scene(canvas.Cairo());
    for (auto _ : state)
        scene.Draw(canvas.Cairo(), canvas.Scale(), kDirtyTile);
    SetSceneCounters(state, 1 + kTileColumns * kTileRows * 8);
}

// --- Cached panel ---

const TRect<int> kPanelRect(200, 150, 400, 300);

// A window root at a scale holding one gradient panel, cached or not.
class PanelWindow : public CtrlRoot::IScalingFactorDelegate {
public:
    PanelWindow(int scale, bool cached) : m_canvas(scale)
    {
        SetScalingFactor(static_cast<float>(scale));
        m_root = VObjectRef<CtrlRoot>(new CtrlRoot(this, TRect<int>(0, 0, kSceneWidth * scale, kSceneHeight * scale)));
        VObjectRef<GradientPanelStyle> style(new GradientPanelStyle());
        style->SetColour(CtrlStyle::kColFill, kHeaderTop);
        style->SetColour(CtrlStyle::kColAltFill, kHeaderBottom);
        style->SetColour(CtrlStyle::kColBorder, kCardBorder);
        style->SetBool(CtrlStyle::kOptDrawBorder, true);
        style->SetReal(CtrlStyle::kRealCornerRounding, 12.0f);
        style->SetPoint(GradientPanelStyle::kPntStart, TPoint<int>(0, 0));
        style->SetPoint(GradientPanelStyle::kPntEnd, TPoint<int>(100, 100));
        m_panel = CtrlPanel::New();
        m_panel->SetStyle(style);
        m_panel->SetBounds(kPanelRect);
        if (cached)
            m_panel->SetDrawingCacheUID("benchPanel");
        m_root->AddChild(m_panel);
    }

    // The panel's area redrawn as the native view asks for it.
    void Redraw()
    {
        m_root->BeginDraw(m_canvas.Cairo(), m_root->GetSize(), kPanelRect);
        GraphicsContext& gc = *m_root->GetGraphicsContext();
        gc.SetDirtyRect(kPanelRect);
        m_root->Draw(gc);
        m_root->EndDraw();
    }
    size_t StoredImages() const { return m_root->GetAllCachedImages().size(); }

private:
    SceneCanvas m_canvas;
    VObjectRef<CtrlRoot> m_root;
    VObjectRef<CtrlPanel> m_panel;
};

void BM_CachedPanel_Cached(benchmark::State& state)
{
    StartFramework();
    PanelWindow window(static_cast<int>(state.range(0)), true);
    window.Redraw(); // the miss: the bitmap is made
    if (window.StoredImages() != 1)
        state.SkipWithError("the panel's body was not cached");
    for (auto _ : state)
        window.Redraw();
    SetSceneCounters(state, 1);
}

void BM_CachedPanel_Uncached(benchmark::State& state)
{
    StartFramework();
    PanelWindow window(static_cast<int>(state.range(0)), false);
    for (auto _ : state)
        window.Redraw();
    SetSceneCounters(state, 1);
}

// Both scenes at scale 1 as PNG files in the folder, for comparing them by eye.
void WriteScenePictures(const std::string& folder)
{
    SceneStyles styles;
    int controls = 0;
    VObjectRef<CtrlPanel> window = BuildControlScene(styles, controls);
    SceneCanvas ours(1);
    GraphicsContextCairo gc;
    DrawControlScene(gc, ours, *window, TRect<int>(0, 0, kSceneWidth, kSceneHeight));
    cairo_surface_write_to_png(ours.Surface(), (folder + "/scene-ours.png").c_str());
    SceneCanvas direct(1);
    DirectScene scene(direct.Cairo());
    scene.Draw(direct.Cairo(), 1, TRect<int>(0, 0, kSceneWidth, kSceneHeight));
    cairo_surface_write_to_png(direct.Surface(), (folder + "/scene-direct.png").c_str());
}

} // namespace

BENCHMARK(BM_Text_Redraw_Ours);
BENCHMARK(BM_Text_Redraw_Pango);
BENCHMARK(BM_Text_Relayout_Ours);
BENCHMARK(BM_Text_Relayout_Pango);
BENCHMARK(BM_Text_DrawText_Ours);
BENCHMARK(BM_Text_DrawText_Pango);
BENCHMARK(BM_Text_Measure_Ours);
BENCHMARK(BM_Text_Measure_Pango);
BENCHMARK(BM_Scene_Full_Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scene_Full_Direct)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scene_Dirty_Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scene_Dirty_Direct)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedPanel_Cached)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedPanel_Uncached)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (const char* folder = std::getenv("ZP_BENCH_SCENE_PNG"))
        WriteScenePictures(folder);
    ZpBench::InitializeBenchmarks(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ZpBench::RunBenchmarks();
    benchmark::Shutdown();
    return 0;
}
