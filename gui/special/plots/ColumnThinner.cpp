#include "gui/special/plots/ColumnThinner.h"

#include <cmath>
#include <utility>

#include "gui/special/ValueControlSupport.h"

namespace VCtrl {

ColumnThinner::ColumnThinner(float scale, float left, float right, float lineWidth, Sink sink)
    : m_scale(scale > 0.0f && std::isfinite(scale) ? scale : 1.0f),
      m_farLeft(left - StrokeMargin(lineWidth)),
      m_farRight(right + StrokeMargin(lineWidth)),
      m_halfWidth(std::isfinite(lineWidth) ? std::fabs(lineWidth) / 2.0f : 0.0f),
      m_sink(std::move(sink))
{}

int64_t ColumnThinner::ColumnOf(float x) const
{
    if (x < m_farLeft)
        return kFarLeft;
    if (x > m_farRight)
        return kFarRight;
    return static_cast<int64_t>(std::floor(static_cast<double>(x) * m_scale));
}

void ColumnThinner::Add(const TPoint<float>& point)
{
    const TPoint<float> p(FarClamped(point.x), FarClamped(point.y));
    const int64_t column = ColumnOf(p.x);
    if (m_count > 0 && column != m_column)
        Flush();
    if (m_count == 0) {
        m_column = column;
        m_highest = p;
        m_lowest = p;
        m_highestAt = 0;
        m_lowestAt = 0;
    }
    if (m_count < kUnchangedRun)
        m_held[m_count] = p;
    // Screen y grows downwards: the highest point has the smallest y.
    if (p.y < m_highest.y) {
        m_highest = p;
        m_highestAt = m_count;
    }
    if (p.y > m_lowest.y) {
        m_lowest = p;
        m_lowestAt = m_count;
    }
    m_last = p;
    ++m_count;
}

void ColumnThinner::Flush()
{
    if (m_count <= kUnchangedRun) {
        for (size_t i = 0; i < m_count; ++i)
            m_sink(m_held[i]);
    } else if (m_column == kFarLeft || m_column == kFarRight) {
        m_sink(m_held[0]);
        m_sink(m_last);
    } else {
        // The many points crossing the column back and forth cover it from its highest to its
        // lowest point: a stroke up the column's middle line covers the same. It is reached and
        // left square (at right angles), so no join of the thinned line sticks out further
        // than a join of the whole one.
        const TPoint<float>& first = m_held[0];
        // The stroke's edges, not its middle, at the extremes: the sharp turns of the whole line
        // end there.
        float high = m_highest.y + m_halfWidth;
        float low = m_lowest.y - m_halfWidth;
        if (high > low)
            high = low = (m_highest.y + m_lowest.y) / 2.0f;
        const bool highestFirst = m_highestAt <= m_lowestAt;
        const float top = highestFirst ? high : low;
        const float bottom = highestFirst ? low : high;
        const auto middle = static_cast<float>((static_cast<double>(m_column) + 0.5) / m_scale);
        m_sink(first);
        m_sink(TPoint<float>(first.x, top));
        m_sink(TPoint<float>(middle, top));
        m_sink(TPoint<float>(middle, bottom));
        m_sink(TPoint<float>(m_last.x, bottom));
        m_sink(m_last);
    }
    m_count = 0;
}

void ColumnThinner::Finish()
{
    if (m_count > 0)
        Flush();
}

} // namespace VCtrl
