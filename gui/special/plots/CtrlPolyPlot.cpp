/*
 * Draws ready-made pixel polylines, either directly on each draw or, in scrolling mode, through a
 * row of cached images. Both routes end in DrawPolyLineWithin, which thins the points, fills and
 * then strokes. DrawScrolling renders the whole row when m_tiles is empty; after that a tile is
 * replaced only when NotifyNewData has set m_newData, one tile for a draw. The other setters store
 * and invalidate without touching the tiles.
 */
#include "gui/special/plots/CtrlPolyPlot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "gui/core/CtrlRoot.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/cairo/OffscreenGraphicsContext.h"
#include "gui/special/ValueControlSupport.h"
#include "gui/special/plots/ColumnThinner.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPolyPlot, CtrlPanel)

namespace {

constexpr float kWholeScale = 1e-6f;
// Tiles are rendered this much wider than their step.
constexpr int kTileOverlap = 2;

bool SameColour(const SColour& a, const SColour& b)
{
    // Alpha counts too: two colours that differ in opacity alone still get a gradient.
    return a.GetRed() == b.GetRed() && a.GetGreen() == b.GetGreen() && a.GetBlue() == b.GetBlue() &&
           a.GetAlpha() == b.GetAlpha();
}

} // namespace

// --- Feeding ---

void CtrlPolyPlot::SetPolyLines(std::vector<PolyLine> lines)
{
    m_polyLines = std::move(lines);
    Invalidate();
}

void CtrlPolyPlot::AddPolyLine(PolyLine line)
{
    m_polyLines.push_back(std::move(line));
    Invalidate();
}

void CtrlPolyPlot::NotifyNewData()
{
    // A flag, not a count: several notifications before one draw yield one new tile.
    if (m_scrolling)
        m_newData = true;
    Invalidate();
}

void CtrlPolyPlot::SetScrolling(bool scrolling)
{
    m_scrolling = scrolling;
    Invalidate();
}

void CtrlPolyPlot::SetTileWidth(int width)
{
    // DrawScrolling's loop advances by this width, so 0 would never end it.
    m_tileWidth = std::max(1, width);
    Invalidate();
}

void CtrlPolyPlot::SetScrollOffset(int offset)
{
    m_scrollOffset = offset;
    Invalidate();
}

// --- Drawing ---

void CtrlPolyPlot::Draw(GraphicsContext& gc)
{
    CtrlPanel::Draw(gc);
    if (m_scrolling) {
        DrawScrolling(gc);
        return;
    }
    for (const PolyLine& line : m_polyLines) {
        if (IsDrawn(line))
            DrawPolyLine(gc, line.points, line);
    }
}

void CtrlPolyPlot::DrawPolyLine(GraphicsContext& gc, const PointList& points, const PolyLine& line)
{
    DrawPolyLineWithin(gc, points, line, static_cast<float>(GetWidth()));
}

void CtrlPolyPlot::DrawPolyLineWithin(GraphicsContext& gc, const PointList& points, const PolyLine& line,
                                      float visibleWidth)
{
    // More points than pixel columns show no more than four a column do; a fill of millions of
    // crossing edges would take Cairo minutes.
    PointList shown;
    ColumnThinner thinner(gc.GetScale(), 0.0f, visibleWidth, line.lineWidth,
                          [&shown](const TPoint<float>& p) { shown.push_back(p); });
    for (const TPoint<float>& point : points)
        thinner.Add(point);
    thinner.Finish();

    // The fill goes first so that the stroke stays on top of it. The gradient runs over the
    // control's height, not the shape's, so a given y has the same colour whatever the line's
    // extent.
    if (line.filled) {
        if (SameColour(line.fillTopColour, line.fillBottomColour)) {
            gc.FillPolygon(shown, line.fillTopColour);
        } else {
            const float middle = static_cast<float>(GetWidth()) / 2;
            gc.FillLinearGradient(shown, TPoint<float>(middle, 0.0f),
                                  TPoint<float>(middle, static_cast<float>(GetHeight())), line.fillTopColour,
                                  line.fillBottomColour);
        }
    }
    gc.DrawPolyline(shown, line.lineColour, GraphicsContext::kDashSolid, line.lineWidth);
}

void CtrlPolyPlot::DrawScrolling(GraphicsContext& gc)
{
    // In 64 bits: a tile width or an offset near the ends of int would overflow the sums.
    const int64_t step = m_tileWidth;
    const int64_t span = step + kTileOverlap;
    const int tileSpan = static_cast<int>(std::min<int64_t>(span, INT_MAX));
    const int64_t width = GetWidth();
    // With a control 100 wide and a tile width of 10, this renders ten tiles, at 0, 10 and so on
    // up to 90, each 12 wide.
    if (m_tiles.empty()) {
        for (int64_t x = 0; x < width; x += step)
            RenderTile(static_cast<int>(x), tileSpan, kAppend);
    } else if (m_newData) {
        m_newData = false;
        // If the new tile yields no image the row stays one shorter; once it is empty, a later
        // draw renders it whole again.
        m_tiles.erase(m_tiles.begin());
        RenderTile(static_cast<int>(std::max<int64_t>(width - span, INT_MIN)), tileSpan, kAppend);
    }
    // A positive offset moves the row left: offset 3 with step 10 places the tiles at -3, 7, 17
    // and so on.
    int64_t x = -static_cast<int64_t>(m_scrollOffset);
    for (const VObjectRef<VImage>& tile : m_tiles) {
        // A tile this far off the control cannot show, and its place may lie beyond an int.
        constexpr auto kFar = static_cast<int64_t>(kFarPixels);
        if (x > -kFar - span && x < kFar)
            gc.DrawImage(tile.Get(), static_cast<int>(x), 0);
        x += step;
    }
}

void CtrlPolyPlot::RenderTile(int start, int width, bool append)
{
    OffscreenGraphicsContext offscreen;
    if (width <= 0 || GetHeight() <= 0)
        return;
    CtrlRoot* root = GetRoot();
    float scale = root ? root->GetScalingFactor() : 1.0f;
    // Fractional scales are rounded up, so 1.25 renders at 2. The tolerance keeps a scale a hair
    // above 1 from doubling the tile's resolution.
    if (std::fabs(scale - 1.0f) >= kWholeScale)
        scale = std::ceil(scale);
    if (!offscreen.Begin(static_cast<unsigned>(width), static_cast<unsigned>(GetHeight()), 0, 0, scale))
        return;
    GraphicsContext& gc = *offscreen.GetContext();
    // A control narrower than a tile gives a negative start. Reading then begins at point 0, but
    // the shift below still uses start: width 8 and span 12 give -4, so point 0 lands at x = 4.
    const size_t first = static_cast<size_t>(std::max(0, start));
    PointList slice;
    for (const PolyLine& line : m_polyLines) {
        if (!IsDrawn(line) || first >= line.points.size())
            continue;
        const size_t count = std::min(line.points.size() - first, static_cast<size_t>(width));
        // The points are copied so that the shift to the tile's left edge leaves the line itself
        // unchanged: for start 20, point 23 moves to x = 3.
        slice.assign(line.points.begin() + static_cast<std::ptrdiff_t>(first),
                     line.points.begin() + static_cast<std::ptrdiff_t>(first + count));
        for (TPoint<float>& point : slice)
            point.x -= static_cast<float>(start);
        gc.SetOrigin(0, 0);
        DrawPolyLineWithin(gc, slice, line, static_cast<float>(width));
    }
    offscreen.End();
    VObjectRef<VImage> tile = offscreen.GetImage();
    if (!tile)
        return;
    if (append)
        m_tiles.push_back(std::move(tile));
    else
        m_tiles.insert(m_tiles.begin(), std::move(tile));
}

} // namespace VCtrl
