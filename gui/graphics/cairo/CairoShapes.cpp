/*
 * Turns rectangles, ellipses, point lists and stored paths into Cairo path segments, and converts
 * matrices, colours and shadow sizes to what Cairo takes. The outline functions only append to the
 * current path: they neither clear it first nor stroke, fill or clip it, so the caller does both.
 */
#include "gui/graphics/cairo/CairoShapes.h"

#include <algorithm>
#include <cmath>

namespace VCtrl::CairoShapes {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a cubic quarter circle of radius 1.
constexpr double kKappa = 0.5522847498307936;

} // namespace

void AddRoundedRect(cairo_t* cr, const TRect<float>& rect, float radius)
{
    // A negative width or height is turned round: x = 10 with w = -4 spans 6 to 10. The radius
    // limit below then works on positive sides; a 100 by 20 rectangle with radius 15 gets 10.
    const double minX = std::min(rect.x, rect.x + rect.w);
    const double maxX = std::max(rect.x, rect.x + rect.w);
    const double minY = std::min(rect.y, rect.y + rect.h);
    const double maxY = std::max(rect.y, rect.y + rect.h);
    // Cairo outlines an arc in more segments the larger it is: a radius past the geometry bound
    // would cost without end and draw nothing more on any screen.
    const double r = std::max(
        0.0, std::min({static_cast<double>(radius), (maxX - minX) / 2, (maxY - minY) / 2, double{kMaxGeometry}}));
    cairo_move_to(cr, minX, (minY + maxY) / 2);
    // cairo_arc first draws a line from the current point to the start of the arc, which gives the
    // straight sides. The corners therefore have to come in this order: top left, top right,
    // bottom right, bottom left.
    cairo_arc(cr, minX + r, minY + r, r, kPi, 1.5 * kPi);
    cairo_arc(cr, maxX - r, minY + r, r, 1.5 * kPi, 2 * kPi);
    cairo_arc(cr, maxX - r, maxY - r, r, 0, 0.5 * kPi);
    cairo_arc(cr, minX + r, maxY - r, r, 0.5 * kPi, kPi);
    cairo_close_path(cr);
}

void AddEllipse(cairo_t* cr, const TRect<float>& rect)
{
    const double cx = rect.x + rect.w / 2.0;
    const double cy = rect.y + rect.h / 2.0;
    const double rx = rect.w / 2.0;
    const double ry = rect.h / 2.0;
    // Each quarter is one cubic curve whose control points lie this far along the tangents; a half
    // width of 50 gives about 27.6.
    const double kx = rx * kKappa;
    const double ky = ry * kKappa;
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cr);
}

void AddPolyline(cairo_t* cr, const std::vector<TPoint<float>>& points, bool close)
{
    if (points.empty())
        return;
    cairo_move_to(cr, points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    // The last segment is a plain line, not cairo_close_path, so a stroke has line caps at the
    // first point instead of a join.
    if (close)
        cairo_line_to(cr, points.front().x, points.front().y);
}

void AddPath(cairo_t* cr, const GraphicsContextPath& path)
{
    using Type = GraphicsContextPath::Command::Type;
    for (const GraphicsContextPath::Command& command : path.GetCommands()) {
        // The type decides how many points are valid to read: one for a move or a line, three for
        // a curve (two control points, then the end) and none for a close.
        const TPoint<float>* p = command.points;
        switch (command.type) {
        case Type::MoveTo: cairo_move_to(cr, p[0].x, p[0].y); break;
        case Type::LineTo: cairo_line_to(cr, p[0].x, p[0].y); break;
        case Type::CurveTo: cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
        case Type::Close: cairo_close_path(cr); break;
        }
    }
}

float BoundedShadowSize(float size)
{
    constexpr auto kFar = static_cast<float>(kMaxGeometry);
    // The test for not-a-number comes first because std::clamp would hand such a value straight
    // back. Negative sizes are kept, down to the bound.
    return std::isnan(size) ? 0.0f : std::clamp(size, -kFar, kFar);
}

cairo_matrix_t ToCairoMatrix(const AffineMatrix& m)
{
    cairo_matrix_t matrix;
    // Cairo takes the x column, the y column and then the offset, so x' = a·x + c·y + tx and y' =
    // b·x + d·y + ty.
    cairo_matrix_init(&matrix, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return matrix;
}

void SetSourceColour(cairo_t* cr, const SColour& colour)
{
    cairo_set_source_rgba(cr, colour.GetRedF(), colour.GetGreenF(), colour.GetBlueF(), colour.GetAlphaF());
}

} // namespace VCtrl::CairoShapes
