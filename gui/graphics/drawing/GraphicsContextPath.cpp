/*
 * Builds outlines as a flat list of move, line, cubic curve and close commands, and measures or
 * transforms that list. Rectangles and rounded corners are composed from MoveTo, LineTo and
 * AddArc, and AddArc splits its sweep into curves that ArcSegment appends. The pen position is not
 * stored but read back from the end of m_commands by CurrentPoint, so the order of the appends
 * defines the shape. GetBounds and GetTransformedCommands only read the list.
 */
#include "gui/graphics/drawing/GraphicsContextPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VCtrl {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kFlatRadius = 1e-6f;
// More turns than this in one arc are drawn as this many; the rest would only retrace them.
constexpr float kMostTurns = 4.0f;

using Command = GraphicsContextPath::Command;

// Points this close are one point: joining them would only add an empty segment.
bool IsNear(const TPoint<float>& a, const TPoint<float>& b)
{
    return std::fabs(a.x - b.x) <= 1e-4f && std::fabs(a.y - b.y) <= 1e-4f;
}

TPoint<float> PointOnCircle(const TPoint<float>& centre, float radius, float angle)
{
    return TPoint<float>(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
}

// Extends [lo, hi] by the extrema of one coordinate of a cubic curve from p0 to p3.
void ExtendByCubic(float p0, float p1, float p2, float p3, float& lo, float& hi)
{
    auto include = [&](float t) {
        // GetBounds includes both end points itself, so only turning points strictly between them
        // matter; a root outside the range lies on no part of the curve.
        if (!(t > 0.0f && t < 1.0f))
            return;
        const float u = 1.0f - t;
        const float value = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    };
    // The derivative, divided by 3: a·t² + b·t + c.
    const float a = -p0 + 3 * p1 - 3 * p2 + p3;
    const float b = 2 * (p0 - 2 * p1 + p2);
    const float c = p1 - p0;
    // Without a t² term the equation is linear. For 0, 1, 1, 0: a = 0, b = -2 and c = 1, so t =
    // 0.5 and the extremum is 0.75. With b near zero too, the slope is constant and there is no
    // turning point.
    if (std::fabs(a) < 1e-12f) {
        if (std::fabs(b) > 1e-12f)
            include(-c / b);
        return;
    }
    const float discriminant = b * b - 4 * a * c;
    if (discriminant < 0.0f)
        return;
    const float root = std::sqrt(discriminant);
    include((-b + root) / (2 * a));
    include((-b - root) / (2 * a));
}

} // namespace

GraphicsContextPath::GraphicsContextPath(std::vector<Command> commands) : m_commands(std::move(commands)) {}

void GraphicsContextPath::MoveTo(const TPoint<float>& point)
{
    Command command;
    command.type = Command::Type::MoveTo;
    command.points[0] = point;
    m_commands.push_back(command);
}

void GraphicsContextPath::LineTo(const TPoint<float>& point)
{
    // A line needs a starting point, so in an empty path it becomes a MoveTo. After a close the
    // list is not empty, and the line leaves from the closed subpath's start.
    if (!HasCurrentPoint()) {
        MoveTo(point);
        return;
    }
    Command command;
    command.type = Command::Type::LineTo;
    command.points[0] = point;
    m_commands.push_back(command);
}

void GraphicsContextPath::AddArc(const TPoint<float>& centre, bool increasing, float radius, float startAngle,
                                 float endAngle)
{
    // The sine and cosine of an infinite or NaN angle are NaN, so such an arc is dropped whole,
    // with its joining line.
    if (!std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    const float turn = 2.0f * kPi;
    float sweep = endAngle - startAngle;
    // Whole turns are added until the sign fits the direction. A top-right corner runs from 3π/2
    // to 0 increasing: its sweep of -3π/2 gains one turn and becomes π/2.
    if (increasing && sweep < 0.0f)
        sweep += std::ceil(-sweep / turn) * turn;
    else if (!increasing && sweep > 0.0f)
        sweep -= std::ceil(sweep / turn) * turn;
    sweep = std::clamp(sweep, -kMostTurns * turn, kMostTurns * turn);

    const TPoint<float> start = PointOnCircle(centre, radius, startAngle);
    if (!HasCurrentPoint())
        MoveTo(start);
    else if (!IsNear(CurrentPoint(), start))
        LineTo(start);
    // The small subtraction keeps a quarter turn that rounds slightly above 1 from being split in
    // two. A sweep of π gives 2 segments; a sweep of 0 still gives one, with all its points at the
    // start.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-4f)));
    const float step = sweep / static_cast<float>(segments);
    float from = startAngle;
    for (int i = 0; i < segments; ++i) {
        // The last segment ends on the full sweep, so rounding from the repeated additions does
        // not shift the arc's end.
        const float to = i + 1 == segments ? startAngle + sweep : from + step;
        ArcSegment(centre, radius, from, to);
        from = to;
    }
}

// One cubic curve for an arc of at most a quarter circle.
void GraphicsContextPath::ArcSegment(const TPoint<float>& centre, float radius, float from, float to)
{
    // Distance of each control point from its end along the tangent, in radii: about 0.552 for a
    // quarter circle. It takes the sign of the sweep, so the same formulas serve both directions.
    // The start p0 is not stored, so the pen must already be there.
    const float k = 4.0f / 3.0f * std::tan((to - from) / 4.0f);
    const TPoint<float> p0 = PointOnCircle(centre, radius, from);
    const TPoint<float> p3 = PointOnCircle(centre, radius, to);
    Command command;
    command.type = Command::Type::CurveTo;
    command.points[0] = TPoint<float>(p0.x - k * radius * std::sin(from), p0.y + k * radius * std::cos(from));
    command.points[1] = TPoint<float>(p3.x + k * radius * std::sin(to), p3.y - k * radius * std::cos(to));
    command.points[2] = p3;
    m_commands.push_back(command);
}

TPoint<float> GraphicsContextPath::CurrentPoint() const
{
    // After a close the pen is back at the start of the closed subpath.
    for (auto command = m_commands.rbegin(); command != m_commands.rend(); ++command) {
        switch (command->type) {
        case Command::Type::MoveTo: return command->points[0];
        case Command::Type::LineTo: return command->points[0];
        case Command::Type::CurveTo: return command->points[2];
        case Command::Type::Close:
            for (auto start = command; start != m_commands.rend(); ++start) {
                if (start->type == Command::Type::MoveTo)
                    return start->points[0];
            }
            // Reached only when no MoveTo precedes the close, which a list given to the
            // constructor may have.
            return TPoint<float>();
        }
    }
    return TPoint<float>();
}

void GraphicsContextPath::AddRect(const TRect<float>& rect)
{
    MoveTo(TPoint<float>(rect.x, rect.y));
    LineTo(TPoint<float>(rect.x + rect.w, rect.y));
    LineTo(TPoint<float>(rect.x + rect.w, rect.y + rect.h));
    LineTo(TPoint<float>(rect.x, rect.y + rect.h));
    CloseSubpath();
}

void GraphicsContextPath::AddRoundedRect(const TRect<float>& rect, float radius)
{
    AddRoundedRectCorners(rect, true, true, true, true, radius);
}

void GraphicsContextPath::AddRoundedRectCorners(const TRect<float>& rect, bool topLeft, bool topRight, bool bottomLeft,
                                                bool bottomRight, float radius)
{
    // A corner is rounded by at most half the shorter side, as a rounded rectangle's is: a larger
    // radius only outlines arcs far beyond the shape, which cost Cairo more the larger they are.
    const float r = std::clamp(radius, 0.0f, std::min(std::fabs(rect.w), std::fabs(rect.h)) / 2);
    if (!(r > kFlatRadius) || !(topLeft || topRight || bottomLeft || bottomRight)) {
        AddRect(rect);
        return;
    }
    const float x = rect.x;
    const float y = rect.y;
    const float right = rect.x + rect.w;
    const float bottom = rect.y + rect.h;
    // Starts on the left side where the top-left arc begins (angle π), so AddArc needs no joining
    // line. The outline then runs along the top, right, bottom and left, which puts the
    // bottom-right corner before the bottom-left one, unlike the parameters.
    MoveTo(TPoint<float>(x, y + r));
    if (topLeft)
        AddArc(TPoint<float>(x + r, y + r), true, r, kPi, 3 * kPi / 2);
    else
        LineTo(TPoint<float>(x, y));
    if (topRight) {
        LineTo(TPoint<float>(right - r, y));
        AddArc(TPoint<float>(right - r, y + r), true, r, 3 * kPi / 2, 0.0f);
    } else {
        LineTo(TPoint<float>(right, y));
    }
    if (bottomRight) {
        LineTo(TPoint<float>(right, bottom - r));
        AddArc(TPoint<float>(right - r, bottom - r), true, r, 0.0f, kPi / 2);
    } else {
        LineTo(TPoint<float>(right, bottom));
    }
    if (bottomLeft) {
        LineTo(TPoint<float>(x + r, bottom));
        AddArc(TPoint<float>(x + r, bottom - r), true, r, kPi / 2, kPi);
    } else {
        LineTo(TPoint<float>(x, bottom));
    }
    LineTo(TPoint<float>(x, y + r));
    CloseSubpath();
    ClosePath();
}

void GraphicsContextPath::AddRoundedRectCornerFlags(const TRect<float>& rect, const bool flags[4], float radius)
{
    AddRoundedRectCorners(rect, flags[0], flags[1], flags[2], flags[3], radius);
}

void GraphicsContextPath::CloseSubpath()
{
    if (m_commands.empty() || m_commands.back().type == Command::Type::Close)
        return;
    Command command;
    command.type = Command::Type::Close;
    m_commands.push_back(command);
}

TRect<float> GraphicsContextPath::GetBounds() const
{
    // With inverted infinities the first included point sets all four edges. If no point is
    // included they stay inverted, and the last test returns the empty rectangle.
    float left = std::numeric_limits<float>::infinity();
    float top = left;
    float right = -left;
    float bottom = -left;
    auto include = [&](const TPoint<float>& p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    };
    TPoint<float> current;
    TPoint<float> subpathStart;
    for (const Command& command : m_commands) {
        switch (command.type) {
        case Command::Type::MoveTo:
            current = subpathStart = command.points[0];
            include(current);
            break;
        case Command::Type::LineTo:
            current = command.points[0];
            include(current);
            break;
        case Command::Type::CurveTo: {
            const TPoint<float>* p = command.points;
            // Control points are not included, since a curve need not reach them. The extrema need
            // the curve's start, so current moves on only after both calls.
            include(p[2]);
            ExtendByCubic(current.x, p[0].x, p[1].x, p[2].x, left, right);
            ExtendByCubic(current.y, p[0].y, p[1].y, p[2].y, top, bottom);
            current = p[2];
            break;
        }
        case Command::Type::Close: current = subpathStart; break;
        }
    }
    if (m_commands.empty() || !(right >= left) || !(bottom >= top))
        return TRect<float>();
    return TRect<float>(left, top, right - left, bottom - top);
}

std::vector<Command> GraphicsContextPath::GetTransformedCommands(const AffineMatrix& matrix) const
{
    std::vector<Command> commands = m_commands;
    for (Command& command : commands) {
        // An affine map of a cubic's control points gives the control points of the mapped curve,
        // so curves stay exact. Slots that a command's type does not use are mapped too, but carry
        // no meaning.
        for (TPoint<float>& point : command.points)
            point = matrix.Apply(point);
    }
    return commands;
}

} // namespace VCtrl
