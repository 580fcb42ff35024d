// Drawing through GraphicsContextCairo beside direct Cairo and Pango calls doing the same work
// on the same image surface, in one run.
//
// Text: a set of label texts of the application's kind, in DejaVu Sans 12 (the "Tahoma" alias).
//   Redraw  — unchanged labels drawn again (our cached layouts; Pango: layouts kept by the caller)
//   Relayout — labels whose text changes on every drawing (our LayoutString; Pango: set_text)
//   DrawText — a text box made, laid out and drawn once (our DrawText; Pango: a new layout)
//   Measure — the width and height of each text (our MeasureString; Pango: one reused layout)
// The control scene (a panel of controls painted through renderers) joins this file with the
// control framework, as a section of its own.

#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/FontLibrary.h"
#include "gui/graphics/text/LayoutString.h"
#include "gui/graphics/text/VFont.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VCtrl;
using VFoundation::SString;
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

} // namespace

BENCHMARK(BM_Text_Redraw_Ours);
BENCHMARK(BM_Text_Redraw_Pango);
BENCHMARK(BM_Text_Relayout_Ours);
BENCHMARK(BM_Text_Relayout_Pango);
BENCHMARK(BM_Text_DrawText_Ours);
BENCHMARK(BM_Text_DrawText_Pango);
BENCHMARK(BM_Text_Measure_Ours);
BENCHMARK(BM_Text_Measure_Pango);

BENCHMARK_MAIN();
