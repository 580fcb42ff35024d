#include "gui/special/plots/CtrlPolyPlot.h"

#include <algorithm>
#include <cmath>

#include "gui/core/CtrlRoot.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/cairo/OffscreenGraphicsContext.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPolyPlot, CtrlPanel)

namespace {

constexpr float kWholeScale = 1e-6f;
// Tiles are rendered this much wider than their step.
constexpr int kTileOverlap = 2;

bool SameColour(const SColour& a, const SColour& b)
{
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
    if (line.filled) {
        if (SameColour(line.fillTopColour, line.fillBottomColour)) {
            gc.FillPolygon(points, line.fillTopColour);
        } else {
            const float middle = static_cast<float>(GetWidth()) / 2;
            gc.FillLinearGradient(points, TPoint<float>(middle, 0.0f),
                                  TPoint<float>(middle, static_cast<float>(GetHeight())), line.fillTopColour,
                                  line.fillBottomColour);
        }
    }
    gc.DrawPolyline(points, line.lineColour, GraphicsContext::kDashSolid, line.lineWidth);
}

void CtrlPolyPlot::DrawScrolling(GraphicsContext& gc)
{
    const int tileSpan = m_tileWidth + kTileOverlap;
    if (m_tiles.empty()) {
        for (int x = 0; x < GetWidth(); x += m_tileWidth)
            RenderTile(x, tileSpan, kAppend);
    } else if (m_newData) {
        m_newData = false;
        m_tiles.erase(m_tiles.begin());
        RenderTile(GetWidth() - tileSpan, tileSpan, kAppend);
    }
    int x = -m_scrollOffset;
    for (const VObjectRef<VImage>& tile : m_tiles) {
        gc.DrawImage(tile.Get(), x, 0);
        x += m_tileWidth;
    }
}

void CtrlPolyPlot::RenderTile(int start, int width, bool append)
{
    OffscreenGraphicsContext offscreen;
    if (width <= 0 || GetHeight() <= 0)
        return;
    CtrlRoot* root = GetRoot();
    float scale = root ? root->GetScalingFactor() : 1.0f;
    if (std::fabs(scale - 1.0f) >= kWholeScale)
        scale = std::ceil(scale);
    if (!offscreen.Begin(static_cast<unsigned>(width), static_cast<unsigned>(GetHeight()), 0, 0, scale))
        return;
    GraphicsContext& gc = *offscreen.GetContext();
    const size_t first = static_cast<size_t>(std::max(0, start));
    PointList slice;
    for (const PolyLine& line : m_polyLines) {
        if (!IsDrawn(line) || first >= line.points.size())
            continue;
        const size_t count = std::min(line.points.size() - first, static_cast<size_t>(width));
        slice.assign(line.points.begin() + static_cast<std::ptrdiff_t>(first),
                     line.points.begin() + static_cast<std::ptrdiff_t>(first + count));
        for (TPoint<float>& point : slice)
            point.x -= static_cast<float>(start);
        gc.SetOrigin(0, 0);
        DrawPolyLine(gc, slice, line);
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
