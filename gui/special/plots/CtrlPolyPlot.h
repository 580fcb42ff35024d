#pragma once

#include <utility>
#include <vector>

#include "gui/core/panels/CtrlPanel.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

// Ready-made polylines in pixel coordinates over the panel background, each stroked and
// optionally filled, flat or with a vertical two-colour gradient over the control's height.
//
// In scrolling mode the drawing is kept as a row of narrow cached tiles: the first draw renders
// them all, and every draw after new data drops the leftmost tile and renders one new tile at the
// right, so a frame costs one tile rather than every polyline. Tiles are rendered two pixels
// wider than their step, so each overlaps the next.
class CtrlPolyPlot : public CtrlPanel {
    V_DECLARE_CLASS(CtrlPolyPlot)

    struct PolyLine {
        // In scrolling mode the x of point k is expected to be k.
        PointList points;
        SColour lineColour;
        SColour fillTopColour;
        SColour fillBottomColour;
        float lineWidth = 1.0f;
        bool filled = false;
        bool hidden = false;
    };
    using Tiles = std::vector<VObjectRef<VImage>>;

    explicit CtrlPolyPlot(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}

    // The panel, then the polylines or, in scrolling mode, the tiles.
    void Draw(GraphicsContext& gc) override;
    void DrawPolyLine(GraphicsContext& gc, const PointList& points, const PolyLine& line);
    void DrawScrolling(GraphicsContext& gc);
    // Renders the polylines' points from index start (at most width of them) into a new tile of
    // width × the control's height, appended at the right (or put first).
    void RenderTile(int start, int width, bool append);
    static constexpr bool kAppend = true;

    // --- Feeding: each stores and repaints ---
    void SetPolyLines(std::vector<PolyLine> lines);
    void AddPolyLine(PolyLine line);
    // New points have arrived: in scrolling mode the next draw renders one new tile.
    void NotifyNewData();
    void SetScrolling(bool scrolling);
    void SetTileWidth(int width);
    void SetScrollOffset(int offset);

    const std::vector<PolyLine>& GetPolyLines() const { return m_polyLines; }
    const Tiles& GetTiles() const { return m_tiles; }
    int GetTileWidth() const { return m_tileWidth; }
    bool HasNewData() const { return m_newData; }

private:
    static bool IsDrawn(const PolyLine& line) { return !line.hidden && !line.points.empty(); }
    // DrawPolyLine for a drawing visibleWidth wide: the control's, or a tile's.
    void DrawPolyLineWithin(GraphicsContext& gc, const PointList& points, const PolyLine& line, float visibleWidth);

    std::vector<PolyLine> m_polyLines;
    Tiles m_tiles;
    int m_tileWidth = 10;
    bool m_scrolling = false;
    bool m_newData = false;
    int m_scrollOffset = 0;
};

} // namespace VCtrl
