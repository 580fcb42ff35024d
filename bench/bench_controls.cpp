// A knob drag frame: one drag step of a 64 x 64 CtrlKnob (the value moves by one pixel's worth)
// and the redraw of its area through a window root, beside direct Cairo drawing of the same
// arcs and dots on a surface of the same size, in one run.
//   Cached   — the knob has a drawing-cache UID: each frame is one of its 65 stored images
//   Uncached — the same knob without one: ring, value arc and dot painted every frame
//   Direct   — the background, the two arcs and the two discs drawn with plain Cairo calls
// Goal: the cached frame within 1.5 times the direct drawing.

#include "bench/BenchRounds.h"
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/controls/StandardControls.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/special/SpecialisedControls.h"
#include "gui/special/knobs/CtrlKnob.h"

using namespace VCtrl;
using VFoundation::VObjectRef;

namespace {

constexpr int kSize = 64;
// The drag runs up and down over 200 pixels, the knob's whole range.
constexpr int kDragSpan = 200;

const SColour kBackground(246, 247, 249, 255);
const SColour kTrack(70, 76, 84, 255);
const SColour kValue(52, 120, 198, 255);
const SColour kDotRing(255, 255, 255, 255);
const SColour kDot(30, 33, 38, 255);

void StartFramework()
{
    static const bool started = [] {
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        InitializeLibrary();
        return true;
    }();
    (void)started;
}

// The pointer's y at frame i: up over the drag span (the value from 0 to 1) and down again.
int DragY(int64_t frame)
{
    const int64_t step = frame % (2 * kDragSpan);
    return static_cast<int>(step < kDragSpan ? -step : step - 2 * kDragSpan);
}

class KnobWindow {
public:
    explicit KnobWindow(bool cached)
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
        m_cr = cairo_create(m_surface);
        m_root = VObjectRef<CtrlRoot>(new CtrlRoot(nullptr, TRect<int>(0, 0, kSize, kSize)));
        VObjectRef<CtrlStyle> back = CtrlStyle::Create();
        back->SetColour(CtrlStyle::kColFill, kBackground);
        back->SetBool(CtrlStyle::kOptDrawBorder, false);
        VObjectRef<CtrlPanel> panel = CtrlPanel::New();
        panel->SetStyle(back);
        panel->SetBounds(0, 0, kSize, kSize);
        m_root->AddChild(panel);
        VObjectRef<CtrlStyle> style = CtrlStyle::Create();
        style->SetColour(CtrlStyle::kColFill, kTrack);
        style->SetColour(CtrlStyle::kColFillHighlight, kValue);
        style->SetColour(CtrlStyle::kColAltBorder, kDotRing);
        style->SetColour(CtrlStyle::kColAltFill, kDot);
        m_knob = VObjectRef<CtrlKnob>(new CtrlKnob(style));
        m_knob->SetBounds(0, 0, kSize, kSize);
        if (cached)
            m_knob->SetDrawingCacheUID("benchKnob");
        panel->AddChild(m_knob);
        m_knob->SetValue(0.0f);
        m_knob->OnMouseLButtonDown(TPoint<int>(kSize / 2, 0), 0);
    }
    ~KnobWindow()
    {
        m_knob->OnMouseLButtonUp(TPoint<int>(kSize / 2, 0), 0);
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }

    // One drag step and the redraw of the knob's area.
    void Frame(int64_t frame)
    {
        m_knob->OnMouseMove(TPoint<int>(kSize / 2, DragY(frame)), 0);
        const TRect<int> area(0, 0, kSize, kSize);
        m_root->BeginDraw(m_cr, m_root->GetSize(), area);
        GraphicsContext& gc = *m_root->GetGraphicsContext();
        gc.SetDirtyRect(area);
        m_root->Draw(gc);
        m_root->EndDraw();
    }
    size_t StoredImages() const { return m_root->GetAllCachedImages().size(); }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    VObjectRef<CtrlRoot> m_root;
    VObjectRef<CtrlKnob> m_knob;
};

void SetSource(cairo_t* cr, const SColour& c)
{
    cairo_set_source_rgba(cr, c.GetRedF(), c.GetGreenF(), c.GetBlueF(), c.GetAlphaF());
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The knob's look with plain Cairo: what a knob at value draws.
void DrawDirect(cairo_t* cr, double value)
{
    const double w = kSize;
    const double lw = 0.2 * w;
    const double half = lw / 2;
    const double radius = (w - lw) / 2;
    SetSource(cr, kBackground);
    cairo_rectangle(cr, 0, 0, w, w);
    cairo_fill(cr);
    cairo_set_line_width(cr, lw);
    SetSource(cr, kTrack);
    cairo_arc(cr, w / 2, w / 2, radius, Radians(110), Radians(430));
    cairo_stroke(cr);
    SetSource(cr, kValue);
    cairo_arc(cr, w / 2, w / 2, radius, Radians(110), Radians(110 + 320 * value));
    cairo_stroke(cr);
    const double a = Radians(110 + 320 * value);
    const double cx = w / 2 + (w / 2 - half) * std::cos(a);
    const double cy = w / 2 + (w / 2 - half) * std::sin(a);
    SetSource(cr, kDotRing);
    cairo_arc(cr, cx, cy, half, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    SetSource(cr, kDot);
    cairo_arc(cr, cx, cy, half - std::round(std::max(0.4 * half, 1.0)), 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

void BM_KnobDragFrame_Cached(benchmark::State& state)
{
    StartFramework();
    KnobWindow window(true);
    // One pass over the range first: every frame's image is made once.
    for (int64_t i = 0; i < 2 * kDragSpan; ++i)
        window.Frame(i);
    if (window.StoredImages() < 60)
        state.SkipWithError("the knob's frames were not cached");
    int64_t frame = 0;
    for (auto _ : state)
        window.Frame(frame++);
    state.counters["images"] = static_cast<double>(window.StoredImages());
}

void BM_KnobDragFrame_Uncached(benchmark::State& state)
{
    StartFramework();
    KnobWindow window(false);
    int64_t frame = 0;
    for (auto _ : state)
        window.Frame(frame++);
}

void BM_KnobDragFrame_Direct(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    int64_t frame = 0;
    for (auto _ : state) {
        const double value = std::clamp(-DragY(frame++) / 200.0, 0.0, 1.0);
        DrawDirect(cr, value);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(BM_KnobDragFrame_Cached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobDragFrame_Uncached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobDragFrame_Direct)->Unit(benchmark::kMicrosecond);

ZP_BENCHMARK_MAIN()
