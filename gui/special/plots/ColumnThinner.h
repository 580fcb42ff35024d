#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "gui/graphics/Geometry.h"

namespace VCtrl {

// Thins a polyline, fed point by point, to what a grid of pixel columns can show, so that
// drawing a curve costs time in proportion to the pixels rather than to its points.
//
// While consecutive points keep to one pixel column, at most four of them go on: the column's
// first and last point and, in the order they came, its highest and lowest. A run of four or
// fewer goes on unchanged, so a line with no more points than its columns is not touched. A
// stroke of the thinned line covers the column from its highest to its lowest point as the whole
// line does; only the antialiased shading inside such a crowded column may differ slightly.
//
// Points beyond the visible span by more than the margin cannot show: all of them on one side in
// a row go on as their first and last. The path between those two stays on that side, so a fill
// of the line keeps the same inside wherever it can be seen.
//
// Every point goes on finite and within Cairo's reach (NaN as 0, see FarClamped).
//
//     ColumnThinner thinner(gc.GetScale(), 0.0f, width, margin, [&](const TPoint<float>& p) { kept.push_back(p); });
//     for (const TPoint<float>& p : points)
//         thinner.Add(p);
//     thinner.Finish();
class ColumnThinner {
public:
    using Sink = std::function<void(const TPoint<float>&)>;

    // Columns are 1 / scale wide (the drawing's pixels); left..right is the visible span; the
    // line is stroked lineWidth wide.
    ColumnThinner(float scale, float left, float right, float lineWidth, Sink sink);

    void Add(const TPoint<float>& point);
    // Hands on the points still held; call once, after the last Add.
    void Finish();

private:
    // How far beyond the visible span a stroke of this width still cannot reach back: half its
    // width, the longest miter join Cairo draws (10 widths) and a pixel, with room to spare.
    static float StrokeMargin(float lineWidth) { return 10.0f * std::fabs(lineWidth) + 2.0f; }
    // The column a point lies in; the far sides are one column each.
    int64_t ColumnOf(float x) const;
    void Flush();

    static constexpr size_t kUnchangedRun = 6;
    static constexpr int64_t kFarLeft = INT64_MIN;
    static constexpr int64_t kFarRight = INT64_MAX;

    float m_scale;
    float m_farLeft;
    float m_farRight;
    float m_halfWidth;
    Sink m_sink;

    // The run of points in the current column.
    int64_t m_column = 0;
    size_t m_count = 0;
    std::array<TPoint<float>, kUnchangedRun> m_held{};
    TPoint<float> m_last;
    TPoint<float> m_highest;
    TPoint<float> m_lowest;
    size_t m_highestAt = 0;
    size_t m_lowestAt = 0;
};

} // namespace VCtrl
