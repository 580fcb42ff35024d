// The meters and the plot drawn through the control tree (our GraphicsContextCairo) beside the
// same shapes drawn with direct Cairo calls doing the same work, on the same image surfaces, in
// one run; and the cost of a window showing 16 animated meters at the timer's 30 Hz.
//
//   LevelStrip — a 200 x 20 strip redrawn while its peak falls (every frame a new peak): frame,
//                peak marker, the clipped six-stop gradient bar and its outline
//   DBMeter    — a 16-channel meter, 400 x 300: Live is the bars alone (layer 1, what a frame
//                draws when the scale is cached), Full both layers (scale, numbers, bars)
//   Plot       — a 600 x 200 plot of one 600-point curve, in pieces of 256 points
//   Crowded    — the same plot of one curve of ten million points, and the 16-channel meter's
//                400 x 300 with a million channels: both cost about what their pixels cost,
//                comparable with the rows above
//   Animated16 — 8 needle meters and 8 level strips in an 800 x 600 root: one frame is a timer
//                tick (new values, ballistics) and a redraw of the whole root; the counter
//                core_percent_at_30Hz is the frame time x 30 per second, as a share of a core

#include "bench/BenchRounds.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/FontLibrary.h"
#include "gui/special/SpecialisedControls.h"
#include "gui/special/meters/CtrlLevelStrip.h"
#include "gui/special/meters/CtrlMeter.h"
#include "gui/special/meters/CtrlMultiChannelDBMeter.h"
#include "gui/special/plots/CtrlPlot.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VFloatVector;
using VFoundation::VObjectRef;

namespace {

// Times controls drawn through GraphicsContextCairo against hand-written Cairo calls with the same
// sizes and values. Each single-control benchmark builds its control and a Surface once, outside
// the timed loop; a frame then clears the surface to white and draws, so both sides of a pair pay
// for the clearing. The benchmarks that use controls call StartFramework first, which does its
// work once per process. The animated window bypasses Surface: it drives the timer and a CtrlRoot
// by hand, frame after frame without waiting, and works out the load at 30 frames a second from
// the CPU time used.
constexpr int kFramesPerSecond = 30;

void StartFramework()
{
    // The initialiser of a function's static runs once, so each benchmark can call this whatever
    // the filter or order of the run. The environment variable, when set, wins over the source
    // folder compiled in.
    static const bool started = [] {
        const char* source = std::getenv("ZP_SOURCE_DIR");
        const std::string rules = std::string(source ? source : ZP_SOURCE_DIR_DEFAULT) + "/resources/fonts/fonts.conf";
        FontLibrary::Configure("", {SString(rules)});
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        InitializeLibrary();
        return true;
    }();
    (void)started;
}

// Owns an image surface and the Cairo context that draws on it. Copying is deleted because two
// owners would each destroy the same pair. m_surface is declared before m_cr, and must stay so,
// since members are initialised in that order and the context is created from the surface.
class Surface {
public:
    Surface(int w, int h)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
          m_cr(cairo_create(m_surface)),
          m_w(w),
          m_h(h)
    {}
    ~Surface()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    cairo_t* Cairo() const { return m_cr; }
    void Clear() const
    {
        cairo_save(m_cr);
        // The source operator replaces the pixels, alpha included, instead of blending over the
        // last frame. The save and restore around it keep the operator and the white source from
        // leaking into the drawing that follows.
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(m_cr, 1, 1, 1, 1);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
    }
    // Draws control whole through our context.
    void Draw(Ctrl& control, GraphicsContextCairo& gc, int layer = -1) const
    {
        Clear();
        gc.BeginDraw(m_cr, TSize<int>(m_w, m_h), 1.0f);
        const TRect<int> whole(0, 0, m_w, m_h);
        // Both dirty rectangles cover the whole surface, so each frame asks for a complete redraw
        // and not just for what changed since the last one.
        gc.SetDirtyRect(whole);
        gc.SetLocalDirtyRect(whole);
        // A negative layer, the default, draws the complete control; zero or more draws that layer
        // alone.
        if (layer < 0)
            control.Draw(gc);
        else
            control.DrawLayer(gc, layer);
        gc.EndDraw();
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    int m_w;
    int m_h;
};

void SetSource(cairo_t* cr, const SColour& c)
{
    cairo_set_source_rgba(cr, c.GetRedF(), c.GetGreenF(), c.GetBlueF(), c.GetAlphaF());
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, const SColour& c)
{
    SetSource(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// A peak falling through the range, one step a frame.
float NextPeak(float& peak)
{
    // One step is 0.17 x 33 = 5.61 dB. From 3 the peak goes to -2.61, -8.22 and so on down to
    // -47.49; the tenth step would pass -48 and returns 3 instead, so the cycle is ten frames long
    // and the result stays from -48 to 3.
    peak -= 0.17f * 33.0f;
    if (peak < -48.0f)
        peak = 3.0f;
    return peak;
}

// --- Level strip ---

void BM_LevelStrip_Ours(benchmark::State& state)
{
    StartFramework();
    VObjectRef<CtrlLevelStrip> strip(new CtrlLevelStrip());
    strip->SetBounds(0, 0, 200, 20);
    strip->m_levelDB = -12.0f;
    Surface surface(200, 20);
    GraphicsContextCairo gc;
    float peak = 3.0f;
    for (auto _ : state) {
        // Written straight into the field, so that the fall follows NextPeak exactly and the
        // direct version sees the same series of peaks.
        strip->m_peakDB = NextPeak(peak);
        surface.Draw(*strip, gc);
    }
}

void BM_LevelStrip_Direct(benchmark::State& state)
{
    Surface surface(200, 20);
    cairo_t* cr = surface.Cairo();
    const SColour green = VColour::Green();
    const SColour darker = green.Darker(0.4f);
    // Maps the range from -48 to 3 dB onto 0 to 1.
    const auto f = [](float d) { return (d + 48.0f) / 51.0f; };
    float peak = 3.0f;
    for (auto _ : state) {
        surface.Clear();
        NextPeak(peak);
        FillRect(cr, 0.5, 0.5, 199, 19, SColour(255, 255, 255));
        SetSource(cr, VColour::StandardControlBorder());
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, 0.5, 199, 19);
        cairo_stroke(cr);
        // The cube of the fraction gives the position along the 195 pixels inside the frame. For
        // -12 that is 36 / 51 = 0.706, cubed 0.352, so the bar is about 68.6 pixels long.
        const double bar = std::pow(f(-12.0f), 3.0f) * 195.0;
        const double p = std::pow(f(peak), 3.0f) * 195.0;
        // Truncating puts the two-pixel marker on whole pixels, so its sides are not blurred. A
        // peak of -2.61 gives 0.89 cubed x 195 = 137.5, and the marker starts at x = 138.
        if (peak > -48.0f)
            FillRect(cr, std::trunc(2.5 + p - 1), 2, 2, 15, green);
        cairo_save(cr);
        // The clip cuts the bar to its length while the gradient below is laid over all 195
        // pixels, so a colour belongs to a place on the strip and does not move when the bar's
        // length changes.
        cairo_rectangle(cr, 2.5, 2.5, bar, 15);
        cairo_clip(cr);
        // The gradient runs from right to left: offset 0 is the top of the range, and 3 / 51 lies
        // about 11.5 pixels in from the right end. The repeated red stop changes no colour but
        // keeps the number of stops at six.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(197.5, 10, 2.5, 10);
        const std::pair<double, SColour> stops[] = {{0, VColour::Red()},           {3.0 / 51, VColour::Red()},
                                                    {3.0 / 51, VColour::Red()},    {9.0 / 51, VColour::Yellow()},
                                                    {21.0 / 51, VColour::Green()}, {1, darker}};
        for (const auto& [at, c] : stops)
            cairo_pattern_add_color_stop_rgba(gradient, at, c.GetRedF(), c.GetGreenF(), c.GetBlueF(), c.GetAlphaF());
        cairo_set_source(cr, gradient);
        cairo_rectangle(cr, 2.5, 2.5, 195, 15);
        cairo_fill(cr);
        cairo_pattern_destroy(gradient);
        SetSource(cr, darker);
        cairo_rectangle(cr, 2.5, 2.5, bar, 15);
        // The clip is still in force, so the outer half of this one-pixel outline is cut away
        // along the bar's edges.
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// --- 16-channel dB meter ---

VObjectRef<CtrlMultiChannelDBMeter> SixteenChannels()
{
    VObjectRef<CtrlMultiChannelDBMeter> meter(new CtrlMultiChannelDBMeter());
    meter->SetBounds(0, 0, 400, 300);
    meter->SetChannelCount(16);
    // The first figure falls from -3 to -78 and the third from -2 to -62 over the sixteen
    // channels; the flag is set for channels 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i)
        meter->SetChannel(
            i, {-3.0f - 5.0f * static_cast<float>(i), -90.0f, -2.0f - 4.0f * static_cast<float>(i), i % 5 == 0, 0});
    return meter;
}

void BM_DBMeter_Ours(benchmark::State& state)
{
    StartFramework();
    VObjectRef<CtrlMultiChannelDBMeter> meter = SixteenChannels();
    Surface surface(400, 300);
    GraphicsContextCairo gc;
    // Argument 0 selects layer 1, argument 1 the whole control; the direct version reads the
    // argument the same way, so equal arguments make a pair.
    const int layer = state.range(0) == 0 ? 1 : -1;
    for (auto _ : state)
        surface.Draw(*meter, gc, layer);
    state.SetLabel(layer == 1 ? "live bars" : "full");
}

void BM_DBMeter_Direct(benchmark::State& state)
{
    StartFramework();
    VObjectRef<CtrlMultiChannelDBMeter> meter = SixteenChannels();
    // The geometry comes from a real meter, so both versions draw to the same layout. The two
    // colour limits are fixed and worked out once, while the channels' own positions are computed
    // again in each frame.
    const auto layout = meter->ComputeLayout();
    const float p30 = meter->LevelToPixel(false, -30.0f);
    const float p9 = meter->LevelToPixel(false, -9.0f);
    Surface surface(400, 300);
    cairo_t* cr = surface.Cairo();
    const bool full = state.range(0) != 0;
    // Layout and font are made once, outside the timing; setting a new text for each number still
    // makes Pango lay it out again in each frame.
    PangoLayout* layout8 = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 8px");
    pango_layout_set_font_description(layout8, font);
    for (auto _ : state) {
        surface.Clear();
        if (full) {
            const TRect<float>& ca = layout.channelArea;
            FillRect(cr, ca.x, ca.y, ca.w, ca.h, SColour(255, 255, 255));
            for (int i = 0; i < 16; ++i) {
                const auto r = CtrlMultiChannelDBMeter::ChannelRect(layout, i);
                FillRect(cr, r.x, r.y, r.w, r.h, SColour(255, 255, 255));
                FillRect(cr, r.x + r.w - 12, r.y, 10, r.h, VColour::Red().Darker(0.4f));
            }
            // Steps of 3 dB from -3 to -87 give 29 lines, each with its number written without the
            // minus sign. The end value -90 gets none.
            for (float d = -3.0f; d > -90.0f; d -= 3.0f) {
                const float p = meter->LevelToPixel(false, d);
                FillRect(cr, p, ca.y, 1, ca.h, VColour::StandardControlBorder().WithAlpha(0.25f));
                pango_layout_set_text(layout8, std::to_string(static_cast<int>(-d)).c_str(), -1);
                // Pango draws at the current point, which the fill in FillRect has just cleared
                // along with its path, so it has to be set for each number.
                cairo_move_to(cr, p - 7, 0);
                pango_cairo_show_layout(cr, layout8);
            }
        }
        for (int i = 0; i < 16; ++i) {
            const auto r = CtrlMultiChannelDBMeter::ChannelRect(layout, i);
            const auto& channel = meter->GetChannel(i);
            const float p = meter->LevelToPixel(false, channel.level);
            if (channel.clipped)
                FillRect(cr, 400 - 12 + 2, r.y + 2, 6, r.h - 4, VColour::Red());
            // A bar is built from up to three plain rectangles that meet at p30 and p9 without
            // overlapping. A level of -13, between the two limits, takes the middle branch: green
            // up to p30, then yellow from there to p.
            if (p < p30) {
                FillRect(cr, 0, r.y + 2, p, r.h - 4, VColour::Green());
            } else if (p < p9) {
                FillRect(cr, p30, r.y + 2, p - p30, r.h - 4, VColour::Yellow());
                FillRect(cr, 0, r.y + 2, p30, r.h - 4, VColour::Green());
            } else {
                FillRect(cr, p9, r.y + 2, p - p9, r.h - 4, VColour::Orange());
                FillRect(cr, p30, r.y + 2, p9 - p30, r.h - 4, VColour::Yellow());
                FillRect(cr, 0, r.y + 2, p30, r.h - 4, VColour::Green());
            }
            const float pp = meter->LevelToPixel(false, channel.peak);
            // The peak marker is two pixels wide and takes the middle quarter of the bar's height:
            // 0.375 above, 0.25 for itself, 0.375 below.
            FillRect(cr, pp, r.y + 2 + 0.375 * (r.h - 4), 2, 0.25 * (r.h - 4), VColour::Green());
        }
    }
    state.SetLabel(full ? "full" : "live bars");
    pango_font_description_free(font);
    // Released while the surface, and with it the context the layout was made from, is still
    // alive.
    g_object_unref(layout8);
}

// --- 600-point plot ---

constexpr int kPlotPoints = 600;

// One sine between 0.05 and 0.95, so the curve stays inside a plot whose values run from 0 to 1. A
// period takes about 188 points, so 600 points show a little over three waves. Both plot
// benchmarks use phase 0 and so draw the same curve.
std::vector<float> Wave(float phase)
{
    std::vector<float> ys(kPlotPoints);
    for (int k = 0; k < kPlotPoints; ++k)
        ys[static_cast<size_t>(k)] = 0.5f + 0.45f * std::sin(static_cast<float>(k) / 30.0f + phase);
    return ys;
}

void BM_Plot_Ours(benchmark::State& state)
{
    StartFramework();
    VObjectRef<CtrlPlot> plot(new CtrlPlot());
    plot->SetBounds(0, 0, 600, 200);
    VObjectRef<VFloatVector> xs(new VFloatVector(kPlotPoints));
    VObjectRef<VFloatVector> ys(new VFloatVector(kPlotPoints));
    const std::vector<float> wave = Wave(0.0f);
    for (int k = 0; k < kPlotPoints; ++k) {
        xs->GetData()[k] = static_cast<float>(k);
        ys->GetData()[k] = wave[static_cast<size_t>(k)];
    }
    plot->SetXValues(xs);
    VObjectRef<CtrlPlot::Curves> curves(new CtrlPlot::Curves());
    curves->Append(ys);
    plot->SetCurves(curves);
    // The x values are the indices 0 to 599, so this range fits the curve to the full width.
    plot->SetXRange(0.0f, kPlotPoints - 1);
    Surface surface(600, 200);
    GraphicsContextCairo gc;
    for (auto _ : state)
        surface.Draw(*plot, gc);
}

void BM_Plot_Direct(benchmark::State& state)
{
    Surface surface(600, 200);
    cairo_t* cr = surface.Cairo();
    const std::vector<float> wave = Wave(0.0f);
    // The plot's 600 x 200 less a margin of two pixels on each side, which the + 2 in the
    // coordinates below puts back.
    const float w = 596.0f;
    const float h = 196.0f;
    for (auto _ : state) {
        surface.Clear();
        FillRect(cr, 0, 0, 600, 200, SColour(255, 255, 255));
        SetSource(cr, VColour::StandardControlBorder());
        cairo_rectangle(cr, 0.5, 0.5, 599, 199);
        cairo_stroke(cr);
        SetSource(cr, VColour::Red());
        cairo_set_line_width(cr, 1);
        for (int start = 0; start < kPlotPoints - 1;) {
            const int count = std::min(kPlotPoints - start, 256);
            for (int k = 0; k < count; ++k) {
                const int i = start + k;
                const double x = i * w / (kPlotPoints - 1) + 2;
                // Cairo's y grows downwards, so the value is subtracted from the height: 0.95
                // lands at y = 11.8 and 0.05 at 188.2.
                const double y = h - wave[static_cast<size_t>(i)] * h + 2;
                if (k == 0)
                    cairo_move_to(cr, x, y);
                else
                    cairo_line_to(cr, x, y);
            }
            cairo_stroke(cr);
            // Each piece starts on the last point of the one before, so the line has no gaps. The
            // pieces cover 0 to 255, 255 to 510 and 510 to 599; start is then 599 and the loop
            // ends. Stepping by the full count would leave the joining segments out.
            start += count - 1;
        }
    }
}

// --- More points and channels than pixels ---

void BM_Plot_TenMillionPoints_Ours(benchmark::State& state)
{
    StartFramework();
    // Still below 2 to the power 24, up to which a float holds each whole number exactly, so no
    // two x values fall together.
    constexpr uint32_t kPoints = 10000000;
    VObjectRef<CtrlPlot> plot(new CtrlPlot());
    plot->SetBounds(0, 0, 600, 200);
    VObjectRef<VFloatVector> xs(new VFloatVector(kPoints));
    VObjectRef<VFloatVector> ys(new VFloatVector(kPoints));
    for (uint32_t k = 0; k < kPoints; ++k) {
        xs->GetData()[k] = static_cast<float>(k);
        // A slow wave of about four periods with a fast one on top that repeats in under three
        // points. Some 16,700 points share each pixel column, so a column spans the fast wave's
        // full swing and the curve becomes a thick band.
        ys->GetData()[k] =
            0.5f + 0.3f * std::sin(static_cast<float>(k) / 400000.0f) + 0.15f * std::sin(2.3f * static_cast<float>(k));
    }
    plot->SetXValues(xs);
    VObjectRef<CtrlPlot::Curves> curves(new CtrlPlot::Curves());
    curves->Append(ys);
    plot->SetCurves(curves);
    plot->SetXRange(0.0f, static_cast<float>(kPoints - 1));
    Surface surface(600, 200);
    GraphicsContextCairo gc;
    for (auto _ : state)
        surface.Draw(*plot, gc);
    state.SetLabel("10^7 points");
}

void BM_DBMeter_MillionChannels_Ours(benchmark::State& state)
{
    StartFramework();
    VObjectRef<CtrlMultiChannelDBMeter> meter = SixteenChannels();
    // Raised after the sixteen channels are set up. At 300 pixels high, more than 3,300 channels
    // fall on each row of pixels.
    meter->SetChannelCount(1000000);
    Surface surface(400, 300);
    GraphicsContextCairo gc;
    for (auto _ : state)
        surface.Draw(*meter, gc);
    state.SetLabel("10^6 channels, full");
}

// --- A window of 16 animated meters ---

double ProcessCpuSeconds()
{
    timespec now{};
    // Counts the CPU time of all threads of the process and leaves out time spent asleep, which a
    // wall clock would include.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_Animated16(benchmark::State& state)
{
    StartFramework();
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 800, 600)));
    std::vector<VObjectRef<CtrlMeter>> needles;
    std::vector<VObjectRef<CtrlLevelStrip>> strips;
    for (int i = 0; i < 8; ++i) {
        VObjectRef<CtrlMeter> needle(new CtrlMeter());
        // The needles stand in two rows of four, the strips below them in four rows of two. Number
        // 5 of each is at (205, 140) and (400, 370). Strip ids start at 100, clear of the needles'
        // 0 to 7.
        needle->Setup(i, TRect<int>(10 + (i % 4) * 195, 10 + (i / 4) * 130, 180, 110), root, nullptr);
        needles.push_back(needle);
        VObjectRef<CtrlLevelStrip> strip(new CtrlLevelStrip());
        strip->Setup(100 + i, TRect<int>(10 + (i % 2) * 390, 290 + (i / 2) * 40, 380, 24), root, nullptr);
        strips.push_back(strip);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    cairo_t* cr = cairo_create(surface);
    CStaticTimer* timer = CStaticTimer::GetInstance();
    const TRect<int> whole(0, 0, 800, 600);
    int frame = 0;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < needles.size(); ++i) {
            // Neighbours are one radian apart, so the meters do not move in step, and a full swing
            // takes about 126 frames. Needles range over 0 to 1 and strips over -48 to 0 dB.
            const float phase = static_cast<float>(frame) / 20.0f + static_cast<float>(i);
            needles[i]->SetValue(0.5f + 0.5f * std::sin(phase));
            strips[i]->SetLevel(-24.0f + 24.0f * std::sin(phase));
        }
        // The tick is called by hand, after the new values are set and before the redraw, so each
        // frame shows the state its own tick produced and no frame waits for a real timer.
        timer->Tick();
        root->BeginDraw(cr, root->GetSize(), whole);
        root->Draw(*root->GetGraphicsContext());
        root->EndDraw();
    }
    // The process's CPU time of one frame, thirty times a second, as a share of one core.
    const double cpuPerFrame = (ProcessCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
    state.counters["core_percent_at_30Hz"] = cpuPerFrame * kFramesPerSecond * 100.0;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(BM_LevelStrip_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelStrip_Direct)->Unit(benchmark::kMicrosecond);
// Argument 0 times the live bars and argument 1 the full meter, here and in the direct version
// below.
BENCHMARK(BM_DBMeter_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DBMeter_Direct)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plot_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plot_Direct)->Unit(benchmark::kMicrosecond);
// Reported in milliseconds, unlike the other rows, so the unit needs minding when it is set beside
// the 600-point plot.
BENCHMARK(BM_Plot_TenMillionPoints_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DBMeter_MillionChannels_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Animated16)->Unit(benchmark::kMicrosecond);

ZP_BENCHMARK_MAIN()
