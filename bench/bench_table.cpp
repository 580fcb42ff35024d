// A table of 500 rows and 4 columns under its header in a headless 1150 x 600 window root, the
// application's window size, beside the same visible rows drawn with direct Cairo and Pango.
//
// Tick — the worst work of one 30 Hz tick: a change, the timer's tick (the root turns its dirty
//        rectangles into redraw requests of the view) and the redraw of what was requested:
//   Wheel        — one wheel step over the rows (a step of the bar is one row height)
//   SelectAll    — every row selected
//   ColumnResize — the first header cell 40 pixels wider or narrower (the columns follow)
// Redraw — the whole window drawn again, through the control tree and with direct Cairo and
//          Pango (the rows that show: backgrounds, dividers, a kept layout per visible cell).
// Each benchmark times every round on its own and reports the worst one (worst_ms) and the 99th
// percentile (p99_ms) beside the mean: a tick that is late once in a hundred is what a user sees
// stutter. The goal for the worst tick is well under 33 ms. ZP_BENCH_TABLE_PNG=<file> writes the
// window's picture after the whole redraws.

#include "bench/BenchRounds.h"
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/StandardControls.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeader.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/backend/NativeRootView.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/FontLibrary.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

constexpr int kWidth = 1150;
constexpr int kHeight = 600;
constexpr int kRows = 500;
constexpr int kHeader = 20;
constexpr int kRow = 20;
const int kColumnWidths[] = {400, 300, 250, 200};

const VObjectRef<VFont>& TableFont()
{
    static const VObjectRef<VFont> font = [] {
        const char* source = std::getenv("ZP_SOURCE_DIR");
        const std::string rules = std::string(source ? source : ZP_SOURCE_DIR_DEFAULT) + "/resources/fonts/fonts.conf";
        FontLibrary::Configure("", {SString(rules)});
        return VFont::MakeFont("Tahoma", 12);
    }();
    return font;
}

void StartFramework()
{
    static const bool started = [] {
        TableFont();
        RegisterWindowBackEndClasses();
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        RegisterInspectorClasses();
        InitializeLibrary();
        return true;
    }();
    (void)started;
}

SString CellText(int row, int column)
{
    static const char* const kKinds[] = {"Quellan Knob Collection", "1.4.2", "310.0 MB", "Installed"};
    return SString((std::string(kKinds[column]) + " " + std::to_string(row)).c_str());
}

// The view the root asks to redraw: collects the requests of one tick.
class RecordingView : public INativeRootView {
public:
    void SetNeedsDisplayInRect(const TRect<int>& rect) override { requests.push_back(rect); }
    void SetNeedsDisplay() override { requests.push_back(TRect<int>(0, 0, kWidth, kHeight)); }
    void SetFrame(const TRect<int>& frame) override {}
    std::vector<TRect<int>> requests;
};

class RecordingViewFactory : public INativeRootViewFactory {
public:
    std::unique_ptr<INativeRootView> CreateRootView(CtrlRoot& root, void* parentView, const TRect<int>& frame) override
    {
        auto view = std::make_unique<RecordingView>();
        made = view.get();
        return view;
    }
    RecordingView* made = nullptr;
};

// The window: a table view filling the root, and an image surface the view draws on.
class TableWindow {
public:
    TableWindow()
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)),
          m_cr(cairo_create(m_surface))
    {
        StartFramework();
        SetNativeRootViewFactory(&m_factory);
        m_root = VObjectRef<CtrlRoot>(new CtrlRoot(nullptr, TRect<int>(0, 0, kWidth, kHeight)));
        m_root->AttachToNativeView(nullptr, 0, 0, kWidth, kHeight);
        m_view = m_factory.made;
        SetNativeRootViewFactory(nullptr);

        table = CtrlTableView::Create();
        table->Setup(1, TRect<int>(0, 0, kWidth, kHeight), m_root, nullptr);
        for (int c = 0; c < 4; ++c) {
            VObjectRef<CtrlTableColumn> column =
                table->AddColumn(SString(("Column " + std::to_string(c + 1)).c_str()), kColumnWidths[c], 40, -1);
            for (int r = 0; r < kRows; ++r)
                column->AddTextCell(CellText(r, c));
        }
        table->SetWheelStepToRowHeight();
        header = table->GetHeader();
        grid = table->GetPanel();
        Tick();
    }
    ~TableWindow()
    {
        m_root->RemoveAllChildren();
        m_root->ReleaseNativeViews();
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    TableWindow(const TableWindow&) = delete;
    TableWindow& operator=(const TableWindow&) = delete;

    // The timer's tick and the redraw of every rectangle it requested, as the view does it.
    void Tick()
    {
        CStaticTimer::GetInstance()->Tick();
        if (m_view->requests.empty())
            return;
        m_root->BeginDraw(m_cr, m_root->GetSize(), Bounding());
        GraphicsContextCairo* gc = m_root->GetGraphicsContext();
        for (const TRect<int>& rect : m_view->requests) {
            gc->SetDirtyRect(rect);
            gc->SetLocalDirtyRect(rect);
            m_root->Draw(*gc);
        }
        m_root->EndDraw();
        m_view->requests.clear();
    }

    void RedrawAll()
    {
        m_root->Invalidate();
        Tick();
    }

    cairo_t* Cairo() const { return m_cr; }
    void WritePng(const char* path) const { cairo_surface_write_to_png(m_surface, path); }

    // Wheel steps over the rows, down and up by turns.
    void Wheel()
    {
        m_root->OnMouseWheel(TPoint<int>(kWidth / 2, kHeight / 2), 0, m_wheelDown ? -1.0f : 1.0f);
        m_wheelDown = !m_wheelDown;
    }

    VObjectRef<CtrlTableView> table;
    VObjectRef<CtrlTableHeader> header;
    VObjectRef<CtrlTableViewPanel> grid;

private:
    TRect<int> Bounding() const
    {
        TRect<int> box = m_view->requests.front();
        for (const TRect<int>& rect : m_view->requests) {
            const int right = std::max(box.Right(), rect.Right());
            const int bottom = std::max(box.Bottom(), rect.Bottom());
            box.x = std::min(box.x, rect.x);
            box.y = std::min(box.y, rect.y);
            box.w = right - box.x;
            box.h = bottom - box.y;
        }
        return box;
    }

    RecordingViewFactory m_factory;
    RecordingView* m_view = nullptr;
    bool m_wheelDown = true;
    VObjectRef<CtrlRoot> m_root;
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// The time of every round, for the worst and the 99th percentile.
class RoundTimes {
public:
    // Runs `round` once per iteration of the benchmark and times it.
    template <class Round>
    void Run(benchmark::State& state, Round&& round)
    {
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            round();
            m_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        Report(state);
    }

private:
    void Report(benchmark::State& state)
    {
        if (m_ms.empty())
            return;
        std::sort(m_ms.begin(), m_ms.end());
        const size_t p99 = std::min(m_ms.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(m_ms.size())));
        state.counters["worst_ms"] = m_ms.back();
        state.counters["p99_ms"] = m_ms[p99];
    }

    std::vector<double> m_ms;
};

void BM_Tick_Wheel(benchmark::State& state)
{
    TableWindow window;
    RoundTimes().Run(state, [&] {
        window.Wheel();
        window.Tick();
    });
}
BENCHMARK(BM_Tick_Wheel)->Unit(benchmark::kMillisecond);

void BM_Tick_SelectAll(benchmark::State& state)
{
    TableWindow window;
    RoundTimes().Run(state, [&] {
        window.grid->SelectAllRows();
        window.Tick();
    });
}
BENCHMARK(BM_Tick_SelectAll)->Unit(benchmark::kMillisecond);

void BM_Tick_ColumnResize(benchmark::State& state)
{
    TableWindow window;
    int step = 0;
    RoundTimes().Run(state, [&] {
        window.header->GetHeaderCellAt(0)->SetWidth(kColumnWidths[0] + ((step++ % 2 == 0) ? 40 : 0));
        window.Tick();
    });
}
BENCHMARK(BM_Tick_ColumnResize)->Unit(benchmark::kMillisecond);

void BM_Redraw_Table(benchmark::State& state)
{
    TableWindow window;
    window.grid->SelectRow(3);
    RoundTimes().Run(state, [&] { window.RedrawAll(); });
    // ZP_BENCH_TABLE_PNG=<file> keeps a picture of the window, to see what was measured.
    if (const char* picture = std::getenv("ZP_BENCH_TABLE_PNG"))
        window.WritePng(picture);
}
BENCHMARK(BM_Redraw_Table)->Unit(benchmark::kMillisecond);

// --- The same visible rows with direct Cairo and Pango ---

void Line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

void SetColour(cairo_t* cr, const SColour& c)
{
    cairo_set_source_rgba(cr, c.GetRedF(), c.GetGreenF(), c.GetBlueF(), c.GetAlpha() / 255.0);
}

void BM_Redraw_DirectCairo(benchmark::State& state)
{
    TableFont();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    PangoContext* context = pango_font_map_create_context(FontLibrary::GetFontMap());
    pango_cairo_update_context(cr, context);
    const int visibleRows = (kHeight - kHeader + kRow - 1) / kRow;
    // A kept layout per visible cell and per header cell, as a careful direct user keeps them.
    std::vector<PangoLayout*> layouts;
    auto makeLayout = [&](const SString& text) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, TableFont()->GetPlatformFont());
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.Length()));
        layouts.push_back(layout);
        return layout;
    };
    std::vector<PangoLayout*> headerLayouts;
    for (int c = 0; c < 4; ++c)
        headerLayouts.push_back(makeLayout(SString(("Column " + std::to_string(c + 1)).c_str())));
    std::vector<PangoLayout*> cellLayouts;
    for (int r = 0; r < visibleRows; ++r) {
        for (int c = 0; c < 4; ++c)
            cellLayouts.push_back(makeLayout(CellText(r, c)));
    }
    const SColour text = VColour::StandardControlText();
    const SColour grey = VColour::LightGrey().WithAlpha(0.25f);
    const SColour highlight = VColour::StandardControlHighlight();
    const SColour border = VColour::StandardControlBorder();
    auto showCentred = [&](PangoLayout* layout, double x, double y, double w, double h) {
        int tw = 0;
        int th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
        SetColour(cr, text);
        cairo_move_to(cr, x + (w - tw) / 2.0, y + (h - th) / 2.0);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    };
    RoundTimes().Run(state, [&] {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1.0);
        double x = 0;
        for (int c = 0; c < 4; ++c) {
            showCentred(headerLayouts[c], x, 0, kColumnWidths[c], kHeader);
            SetColour(cr, border);
            Line(cr, x + kColumnWidths[c] + 0.5, 0.5, x + kColumnWidths[c] + 0.5, kHeader - 0.5);
            x += kColumnWidths[c];
        }
        for (int r = 0; r < visibleRows; ++r) {
            const double y = kHeader + r * kRow;
            if (r == 3) {
                SetColour(cr, highlight);
                cairo_rectangle(cr, 1, y + 1, x - 1, kRow - 1);
                cairo_fill(cr);
            } else if (r % 2 == 1) {
                SetColour(cr, grey);
                cairo_rectangle(cr, 1, y + 1, x - 1, kRow - 1);
                cairo_fill(cr);
            }
            SetColour(cr, border);
            Line(cr, 0, y + kRow + 0.5, x, y + kRow + 0.5);
            double cx = 0;
            for (int c = 0; c < 4; ++c) {
                showCentred(cellLayouts[static_cast<size_t>(r * 4 + c)], cx, y, kColumnWidths[c], kRow);
                cx += kColumnWidths[c];
            }
        }
        double cx = 0;
        SetColour(cr, border);
        for (int c = 0; c < 4; ++c) {
            cx += kColumnWidths[c];
            Line(cr, cx + 0.5, kHeader + 0.5, cx + 0.5, kHeight - 0.5);
        }
        cairo_surface_flush(surface);
    });
    for (PangoLayout* layout : layouts)
        g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_Redraw_DirectCairo)->Unit(benchmark::kMillisecond);

} // namespace

ZP_BENCHMARK_MAIN()
