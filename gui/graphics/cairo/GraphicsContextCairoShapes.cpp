// The Cairo context's shapes: strokes, fills, gradients clipped to shapes and paths, and the
// shadow passes that paint the current soft shadow under each shape.

#include "gui/graphics/cairo/CairoShapes.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace VCtrl {

namespace {

// Draws strokes, fills and gradients on one Cairo context, and each shape first paints its shadow
// copies and then itself on top. Rectangles, ellipses, polygons and their gradient points go
// through Placed before drawing, while paths are drawn under a translation by the origin. The
// context is shared state: shadow passes leave the shadow colour as its source and may change the
// line width, so a shape sets its own colour after them. Gradient fills run through FillGradient,
// which casts the shadow, clips to the shape and paints a pattern kept in the gradient map. A
// context must exist before any Cairo call, so the entry points test it first.
constexpr float kPi = 3.1415927f;
// Corner radii this close to zero, of either sign, send a fill to its plain rectangle version.
constexpr float kFlatRadius = 1e-6f;
// Measured on the unit circle, so it is a share of the gradient's radius and not a distance in
// drawing units.
constexpr float kSameFocusTolerance = 1e-6f;
// A copy of a shadowed shape is grown by this share of the shadow size on every side.
constexpr float kShadowGrowShare = 0.1f;

// Lengths on and off in user units. They don't grow with the line width, but they are scaled along
// with a scaled shadow copy.
const double kDashPattern[] = {4.0, 2.0};
const double kDotPattern[] = {2.0, 2.0};

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// The corner moves out by the amount and each side grows by twice that, so the centre stays put: a
// rectangle at 10, 10 of 100 by 20 grown by 0.5 becomes 9.5, 9.5 of 101 by 21.
TRect<float> Grown(const TRect<float>& rect, float by)
{
    return TRect<float>(rect.x - by, rect.y - by, rect.w + 2 * by, rect.h + 2 * by);
}

TRect<float> Moved(const TRect<float>& rect, const TPoint<float>& by)
{
    return TRect<float>(rect.x + by.x, rect.y + by.y, rect.w, rect.h);
}

// The list must not be empty, since front() has no meaning then; DrawPolygonShadow tests that
// first. Starting from the first point instead of zero keeps the origin out of the box: (5, 7) and
// (9, 3) give x 5, y 3, w 4, h 4.
TRect<float> BoundsOf(const PointList& points)
{
    float left = points.front().x;
    float right = left;
    float top = points.front().y;
    float bottom = top;
    for (const TPoint<float>& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return TRect<float>(left, top, right - left, bottom - top);
}

// The ramp's stops in Cairo, forwards (linear) or with reversed positions (radial: the ramp runs
// from the outer circle inwards, so position 0 lies at the focus).
void AddStops(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops, bool forward)
{
    for (const GradientStop& stop : stops) {
        // With reversed positions a stop at 0.25 is added at 0.75, a quarter of the way from the
        // focus to the outer circle.
        const double position = forward ? stop.position : 1.0 - stop.position;
        cairo_pattern_add_color_stop_rgba(pattern, position, stop.colour.GetRedF(), stop.colour.GetGreenF(),
                                          stop.colour.GetBlueF(), stop.colour.GetAlphaF());
    }
}

// Tells whether a kept pattern can serve a radial fill again. PaintRadialGradient creates its
// patterns with the outer circle first and the focus second, so the second circle's centre is the
// one compared. Null and patterns of other types give false, which makes the caller build a new
// one.
bool IsRadialWithFocus(cairo_pattern_t* pattern, double fx, double fy)
{
    if (!pattern || cairo_pattern_get_type(pattern) != CAIRO_PATTERN_TYPE_RADIAL)
        return false;
    double x0, y0, r0, x1, y1, r1;
    cairo_pattern_get_radial_circles(pattern, &x0, &y0, &r0, &x1, &y1, &r1);
    return std::fabs(x1 - fx) <= kSameFocusTolerance && std::fabs(y1 - fy) <= kSameFocusTolerance;
}

} // namespace

// --- Common steps ---

bool GraphicsContextCairo::CanDraw(const SColour& colour) const { return m_cr && colour.GetAlpha() != 0; }

// Sets width, cap and dash together, and they stay on the context until the next change or
// cairo_restore. It needs a context, so callers test for one first.
void GraphicsContextCairo::ApplyStroke(int dash, float width)
{
    cairo_set_line_width(m_cr, width);
    // Butt caps keep dashes at their exact length. With square caps a line of width 2 would
    // lengthen each dot by 1 at both ends and close the gaps of 2.
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    switch (dash) {
    // A dash count of zero turns dashing off; without this call a solid line would inherit the
    // pattern of an earlier stroke.
    case kDashSolid: cairo_set_dash(m_cr, nullptr, 0, 0); break;
    case kDashDashed: cairo_set_dash(m_cr, kDashPattern, 2, 0); break;
    case kDashDotted: cairo_set_dash(m_cr, kDotPattern, 2, 0); break;
    default: break; // any other kind keeps the dash of the stroke before
    }
}

// Only appends to the current path, so callers start a new path first and then fill, stroke or
// clip. The rectangle must already have been through Placed, and the radius matters for rounded
// rectangles alone.
void GraphicsContextCairo::AddShape(const TRect<float>& placedRect, Shape shape, float radius)
{
    switch (shape) {
    case Shape::Rectangle: cairo_rectangle(m_cr, placedRect.x, placedRect.y, placedRect.w, placedRect.h); break;
    case Shape::RoundedRect: CairoShapes::AddRoundedRect(m_cr, placedRect, radius); break;
    case Shape::Ellipse: CairoShapes::AddEllipse(m_cr, placedRect); break;
    }
}

// --- Shadow passes ---

template <class PaintCopy>
void GraphicsContextCairo::ForEachShadowCopy(const PaintCopy& paintCopy)
{
    // Calls the painter once per shadow copy with that copy's offset. The shadow colour is set
    // once ahead of the copies and is still the source afterwards, so callers must set their own
    // colour before drawing the shape itself.
    const ShadowMap& shadow = GetShadow();
    const std::vector<TPoint<float>>& offsets = shadow.GetOffsets();
    if (offsets.empty())
        return; // a map that was never built casts nothing
    UseShadowColour();
    // Any style but 0 paints a single copy at the first offset; style 0 paints one copy for each
    // offset, laid over one another.
    if (shadow.GetStyle() != 0) {
        paintCopy(offsets.front());
        return;
    }
    for (const TPoint<float>& offset : offsets)
        paintCopy(offset);
}

// Takes the rectangle as the caller received it, because Placed is applied here; passing one
// already placed would apply it twice. Each copy is moved by its offset and then grown, so a
// bounded size of 5 adds 0.5 on every side. The corner radius is not grown with it.
void GraphicsContextCairo::FillShapeShadow(const TRect<float>& rect, Shape shape, float radius)
{
    const float grow = CairoShapes::BoundedShadowSize(GetShadow().GetSize()) * kShadowGrowShare;
    ForEachShadowCopy([&](const TPoint<float>& offset) {
        cairo_new_path(m_cr);
        AddShape(Grown(Moved(Placed(rect), offset), grow), shape, radius);
        cairo_fill(m_cr);
    });
}

// Works like FillShapeShadow but outlines the copies. It sets the stroke itself and leaves the
// line width at 1, so the caller has to apply its own stroke again before drawing the real
// outline.
void GraphicsContextCairo::StrokeShapeShadow(const TRect<float>& rect, Shape shape, int dash, float radius, float width)
{
    const float grow = CairoShapes::BoundedShadowSize(GetShadow().GetSize()) * kShadowGrowShare;
    ApplyStroke(dash, width);
    ForEachShadowCopy([&](const TPoint<float>& offset) {
        cairo_new_path(m_cr);
        AddShape(Grown(Moved(Placed(rect), offset), grow), shape, radius);
        cairo_stroke(m_cr);
    });
    cairo_set_line_width(m_cr, 1);
}

// Polygons and paths can't be grown side by side like a rectangle, so their copies are scaled by
// one factor derived from the shadow size.
double GraphicsContextCairo::ShadowCopyScale(const TRect<float>& bounds) const
{
    const double k = 1.0 + CairoShapes::BoundedShadowSize(GetShadow().GetSize()) * kShadowScaleShare;
    // The floor of 1 avoids dividing by zero for a single point or an empty path, and keeps tiny
    // shapes from getting a huge limit.
    const double extent = std::max({std::fabs(double{bounds.w}), std::fabs(double{bounds.h}), 1.0});
    // Holds the scaled extent to kMaxGeometry. The limit never drops below 1, so a shape already
    // larger than that is not shrunk by it.
    const double limit = std::max(1.0, kMaxGeometry / extent);
    // NaN is caught first because std::clamp would pass it through. The lower bound is there
    // because a factor can be negative, which mirrors the copy through its centre.
    return std::isnan(k) ? 1.0 : std::clamp(k, -limit, limit);
}

// The path and its bounds must be in the same coordinates, the ones in force when this is called.
// For strokes the caller must already have applied width and dash, since nothing here sets them.
template <class AddPath>
void GraphicsContextCairo::DrawScaledShadowCopies(const TRect<float>& bounds, const AddPath& addPath, bool fill)
{
    const double k = ShadowCopyScale(bounds);
    if (k == 0.0)
        return; // the copies shrink to nothing; Cairo refuses that scale and would stop drawing
    const double cx = bounds.x + bounds.w / 2.0;
    const double cy = bounds.y + bounds.h / 2.0;
    ForEachShadowCopy([&](const TPoint<float>& offset) {
        cairo_save(m_cr);
        // Scaled by k about the centre, then moved by the offset.
        cairo_translate(m_cr, offset.x, offset.y);
        // Cairo applies the last transform to the points first, so these calls read backwards.
        // With cx 50, k 1.1 and an offset of 3, x 60 becomes 10 from the centre, then 11, then 61,
        // and ends at 64.
        cairo_translate(m_cr, cx, cy);
        // The scale is still in force when the stroke is drawn, so line width and dashes of the
        // copy are scaled by k as well.
        cairo_scale(m_cr, k, k);
        cairo_translate(m_cr, -cx, -cy);
        cairo_new_path(m_cr);
        addPath();
        if (fill)
            cairo_fill(m_cr);
        else
            cairo_stroke(m_cr);
        // Undoes the transform, so the next copy starts from the caller's coordinates instead of
        // adding to this one.
        cairo_restore(m_cr);
    });
}

// Unlike FillShapeShadow, this expects points that have already been through Placed. The empty
// test protects BoundsOf.
void GraphicsContextCairo::DrawPolygonShadow(const PointList& placedPoints, bool close, bool fill)
{
    if (placedPoints.empty())
        return;
    DrawScaledShadowCopies(
        BoundsOf(placedPoints), [&]() { CairoShapes::AddPolyline(m_cr, placedPoints, close); }, fill);
}

// Path coordinates are used as they are, so the caller's translation by the origin must be in
// force.
void GraphicsContextCairo::DrawPathShadow(const GraphicsContextPath& path, bool fill)
{
    DrawScaledShadowCopies(
        path.GetBounds(), [&]() { CairoShapes::AddPath(m_cr, path); }, fill);
}

void GraphicsContextCairo::UseShadowColour()
{
    if (m_cr)
        CairoShapes::SetSourceColour(m_cr, GetShadow().GetColour());
}

// --- Strokes ---

void GraphicsContextCairo::StrokeRect(const TRect<float>& rect, const SColour& colour, int dash, float width)
{
    if (!CanDraw(colour))
        return;
    // The shadow comes before the colour and the stroke settings because it overwrites both.
    if (IsShadowOn())
        StrokeShapeShadow(rect, Shape::Rectangle, dash, 0, width);
    const TRect<float> placed = Placed(rect);
    CairoShapes::SetSourceColour(m_cr, colour);
    ApplyStroke(dash, width);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, placed.x, placed.y, placed.w, placed.h);
    cairo_stroke(m_cr);
    // Strokes that set the width without a surrounding save end by putting it back to 1, so a wide
    // line doesn't leak into later drawing.
    cairo_set_line_width(m_cr, 1);
}

void GraphicsContextCairo::StrokeRoundedRect(const TRect<float>& rect, const SColour& colour, int dash, float radius,
                                             float width)
{
    // Strokes fall back to square corners sooner than fills do: a radius of 0.5 ends here, while
    // FillRoundedRect still hands it to AddRoundedRect.
    if (radius <= 1.0f) {
        StrokeRect(rect, colour, dash, width);
        return;
    }
    if (!CanDraw(colour))
        return;
    if (IsShadowOn())
        StrokeShapeShadow(rect, Shape::RoundedRect, dash, radius, width);
    CairoShapes::SetSourceColour(m_cr, colour);
    ApplyStroke(dash, width);
    cairo_new_path(m_cr);
    CairoShapes::AddRoundedRect(m_cr, Placed(rect), radius);
    cairo_stroke(m_cr);
    cairo_set_line_width(m_cr, 1);
}

void GraphicsContextCairo::StrokeEllipse(const TRect<float>& bounds, const SColour& colour, int dash, float width)
{
    if (!CanDraw(colour))
        return;
    if (IsShadowOn())
        StrokeShapeShadow(bounds, Shape::Ellipse, dash, 0, width);
    CairoShapes::SetSourceColour(m_cr, colour);
    ApplyStroke(dash, width);
    cairo_new_path(m_cr);
    CairoShapes::AddEllipse(m_cr, Placed(bounds));
    cairo_stroke(m_cr);
    cairo_set_line_width(m_cr, 1);
}

void GraphicsContextCairo::StrokeArc(const TRect<float>& bounds, bool forward, const SColour& colour, int dash,
                                     float startDegrees, float sweepDegrees, float width)
{
    if (!CanDraw(colour))
        return;
    // The sweep is a length and the flag gives its direction: from 30 degrees, a forward sweep of
    // 60 ends at 90.
    float endDegrees = forward ? startDegrees + sweepDegrees : startDegrees - sweepDegrees;
    if (!forward && endDegrees < 0)
        endDegrees += 360.0f;
    const double start = Radians(startDegrees);
    double end = Radians(endDegrees);
    // Cairo aborts the process on an arc whose angles are not numbers; the largest float angles
    // overflow to infinity on the way.
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    // An arc of more than a turn covers its circle once. Cairo would stroke every turn (up to
    // 65536, each with its dashes moved on), and a sweep may be millions of degrees.
    constexpr double kTurn = 2 * 3.14159265358979323846;
    if (forward && end - start > kTurn)
        end = start + kTurn;
    else if (!forward && start - end > kTurn)
        end = start - kTurn;
    // Shared by the shadow copies and the arc itself, so both get the same angles and direction.
    // It starts a new path, as otherwise Cairo would join the arc to a leftover current point with
    // a line.
    auto addArc = [&](const TRect<float>& rect) {
        const double cx = rect.x + rect.w / 2.0;
        const double cy = rect.y + rect.h / 2.0;
        // The arc lies on a circle, not an ellipse, sized by the longer side: bounds of 40 by 20
        // give a radius of 20 about their centre.
        const double radius = std::max(rect.w / 2.0, rect.h / 2.0);
        cairo_new_path(m_cr);
        if (forward)
            cairo_arc(m_cr, cx, cy, radius, start, end);
        else
            cairo_arc_negative(m_cr, cx, cy, radius, start, end);
    };
    // One call serves both passes, because the shadow copies below change only the source and the
    // path.
    ApplyStroke(dash, width);
    if (IsShadowOn()) {
        const float grow = CairoShapes::BoundedShadowSize(GetShadow().GetSize()) * kShadowGrowShare;
        ForEachShadowCopy([&](const TPoint<float>& offset) {
            addArc(Grown(Moved(Placed(bounds), offset), grow));
            cairo_stroke(m_cr);
        });
    }
    CairoShapes::SetSourceColour(m_cr, colour);
    addArc(Placed(bounds));
    cairo_stroke(m_cr);
    cairo_set_line_width(m_cr, 1);
}

void GraphicsContextCairo::DrawLine(const TPoint<float>& from, const TPoint<float>& to, const SColour& colour, int dash,
                                    float width)
{
    if (!CanDraw(colour))
        return;
    const TPoint<float> a = Placed(from);
    const TPoint<float> b = Placed(to);
    ApplyStroke(dash, width);
    if (IsShadowOn()) {
        // Line copies are only moved by the offset; they are neither grown nor scaled and keep the
        // line's own width.
        ForEachShadowCopy([&](const TPoint<float>& offset) {
            cairo_new_path(m_cr);
            cairo_move_to(m_cr, a.x + offset.x, a.y + offset.y);
            cairo_line_to(m_cr, b.x + offset.x, b.y + offset.y);
            cairo_stroke(m_cr);
        });
    }
    CairoShapes::SetSourceColour(m_cr, colour);
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, a.x, a.y);
    cairo_line_to(m_cr, b.x, b.y);
    cairo_stroke(m_cr);
    cairo_set_line_width(m_cr, 1);
}

void GraphicsContextCairo::DrawPolyline(const PointList& points, const SColour& colour, int dash, float width)
{
    if (!CanDraw(colour) || points.empty())
        return;
    const PointList placed = Placed(points);
    // Must precede the shadow, since DrawPolygonShadow strokes with whatever width and dash are
    // set. Its copies leave both unchanged for the line itself.
    ApplyStroke(dash, width);
    if (IsShadowOn())
        DrawPolygonShadow(placed, false, false);
    CairoShapes::SetSourceColour(m_cr, colour);
    cairo_new_path(m_cr);
    CairoShapes::AddPolyline(m_cr, placed, false);
    cairo_stroke(m_cr);
    cairo_set_line_width(m_cr, 1);
}

// --- Fills ---

void GraphicsContextCairo::FillRect(const TRect<float>& rect, const SColour& colour)
{
    if (!CanDraw(colour))
        return;
    if (IsShadowOn())
        FillShapeShadow(rect, Shape::Rectangle, 0);
    const TRect<float> placed = Placed(rect);
    CairoShapes::SetSourceColour(m_cr, colour);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, placed.x, placed.y, placed.w, placed.h);
    cairo_fill(m_cr);
}

void GraphicsContextCairo::FillRoundedRect(const TRect<float>& rect, const SColour& colour, float radius)
{
    // The plain version does its own colour test and shadow, so it has to be chosen before either
    // happens here.
    if (std::fabs(radius) <= kFlatRadius) {
        FillRect(rect, colour);
        return;
    }
    if (!CanDraw(colour))
        return;
    if (IsShadowOn())
        FillShapeShadow(rect, Shape::RoundedRect, radius);
    CairoShapes::SetSourceColour(m_cr, colour);
    cairo_new_path(m_cr);
    CairoShapes::AddRoundedRect(m_cr, Placed(rect), radius);
    cairo_fill(m_cr);
}

void GraphicsContextCairo::FillEllipse(const TRect<float>& bounds, const SColour& colour)
{
    if (!CanDraw(colour))
        return;
    if (IsShadowOn())
        FillShapeShadow(bounds, Shape::Ellipse, 0);
    CairoShapes::SetSourceColour(m_cr, colour);
    cairo_new_path(m_cr);
    CairoShapes::AddEllipse(m_cr, Placed(bounds));
    cairo_fill(m_cr);
}

void GraphicsContextCairo::FillPolygon(const PointList& points, const SColour& colour)
{
    if (!CanDraw(colour) || points.empty())
        return;
    // Placed once and used for both shadow and polygon, as DrawPolygonShadow doesn't place points
    // itself.
    const PointList placed = Placed(points);
    if (IsShadowOn())
        DrawPolygonShadow(placed, true, true);
    CairoShapes::SetSourceColour(m_cr, colour);
    cairo_new_path(m_cr);
    CairoShapes::AddPolyline(m_cr, placed, true);
    cairo_fill(m_cr);
}

// --- Gradients ---

void GraphicsContextCairo::PaintLastStop(const GradientMap& map)
{
    const std::vector<GradientStop>& stops = map.GetStops();
    // The stop with the highest position is taken wherever it stands in the list: positions 0.8
    // and 0.2 give the colour at 0.8. The list must not be empty, which FillGradient has tested.
    const auto last = std::max_element(stops.begin(), stops.end(), [](const GradientStop& a, const GradientStop& b) {
        return a.position < b.position;
    });
    CairoShapes::SetSourceColour(m_cr, last->colour);
    // Paint covers everything inside the clip, so the shape's outline comes from the clip
    // FillGradient has set.
    cairo_paint(m_cr);
}

void GraphicsContextCairo::PaintLinearGradient(GradientMap& map, const TPoint<float>& start, const TPoint<float>& end)
{
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double lengthSquared = dx * dx + dy * dy;
    // Written as a negated comparison so that NaN takes this branch too. It also keeps the
    // divisions by the squared length below from running on zero.
    if (!(lengthSquared > 1e-12)) { // no axis: everything lies beyond its end
        PaintLastStop(map);
        return;
    }
    // Built once per ramp along the unit axis; each fill maps its own axis onto it.
    cairo_pattern_t* pattern = map.GetGradient();
    // A map holds one pattern at a time, so one last used for a radial fill is rebuilt here even
    // if its stops haven't changed.
    if (map.IsDirty() || cairo_pattern_get_type(pattern) != CAIRO_PATTERN_TYPE_LINEAR) {
        pattern = cairo_pattern_create_linear(0, 0, 1, 0);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        AddStops(pattern, map.GetStops(), true);
        map.SetGradient(pattern);
    }
    cairo_matrix_t toAxis;
    // A pattern matrix maps drawing coordinates to pattern coordinates, so this turns, scales and
    // moves the start to (0, 0) and the end to (1, 0). For an axis from (10, 0) to (30, 0), dx is
    // 20 and the squared length 400, so x 20 gives (400 - 200) / 400 = 0.5, the middle of the
    // ramp.
    cairo_matrix_init(&toAxis, dx / lengthSquared, -dy / lengthSquared, dy / lengthSquared, dx / lengthSquared,
                      -(start.x * dx + start.y * dy) / lengthSquared, (start.x * dy - start.y * dx) / lengthSquared);
    // Needed on every fill, because a reused pattern still carries the matrix of the fill before.
    cairo_pattern_set_matrix(pattern, &toAxis);
    cairo_set_source(m_cr, pattern);
    cairo_paint(m_cr);
}

void GraphicsContextCairo::PaintRadialGradient(GradientMap& map, const TPoint<float>& centre,
                                               const TPoint<float>& focus, float radius)
{
    if (!(radius > 1e-6f)) { // no circle: everything lies beyond it
        PaintLastStop(map);
        return;
    }
    // Built on the unit circle with the focus where this fill wants it; each fill scales and
    // moves the circle onto its own.
    const double fx = (focus.x - centre.x) / radius;
    const double fy = (focus.y - centre.y) / radius;
    cairo_pattern_t* pattern = map.GetGradient();
    if (map.IsDirty() || !IsRadialWithFocus(pattern, fx, fy)) {
        // The outer circle is the pattern's start and the focus its end, which is why the stops go
        // in reversed. Padding then gives everything beyond the circle the colour of the highest
        // stop, in line with PaintLastStop.
        pattern = cairo_pattern_create_radial(0, 0, 1, fx, fy, 0);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        AddStops(pattern, map.GetStops(), false);
        map.SetGradient(pattern);
    }
    cairo_matrix_t toUnit;
    // Maps the fill's circle onto the unit circle: with centre x 50 and radius 20, x 60 becomes 3
    // - 2.5 = 0.5.
    cairo_matrix_init(&toUnit, 1.0 / radius, 0, 0, 1.0 / radius, -centre.x / radius, -centre.y / radius);
    cairo_pattern_set_matrix(pattern, &toUnit);
    cairo_set_source(m_cr, pattern);
    cairo_paint(m_cr);
}

template <class CastShadow, class AddClip, class Paint>
void GraphicsContextCairo::FillGradient(const GradientRef& gradient, const CastShadow& castShadow,
                                        const AddClip& addClip, const Paint& paint)
{
    // The lock keeps the map alive until the fill is done. An expired map or one without stops
    // draws nothing, not even the shadow.
    const std::shared_ptr<GradientMap> map = gradient.lock();
    if (!m_cr || !map || map->GetStops().empty())
        return;
    // The shadow is cast before the clip is set; afterwards its parts outside the shape would be
    // cut off.
    if (IsShadowOn())
        castShadow();
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    addClip();
    cairo_clip(m_cr);
    paint(*map);
    // Restoring is what removes the clip, as Cairo can otherwise only narrow it. It also puts back
    // the source from before the gradient.
    cairo_restore(m_cr);
}

void GraphicsContextCairo::FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start,
                                              const TPoint<float>& end, const GradientRef& gradient)
{
    FillGradient(
        gradient, [&]() { FillShapeShadow(rect, Shape::Rectangle, 0); },
        [&]() { AddShape(Placed(rect), Shape::Rectangle, 0); },
        [&](GradientMap& map) { PaintLinearGradient(map, Placed(start), Placed(end)); });
}

void GraphicsContextCairo::FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                              const TPoint<float>& focusOffset, const GradientRef& gradient,
                                              float radius)
{
    FillGradient(
        gradient, [&]() { FillShapeShadow(rect, Shape::Rectangle, 0); },
        [&]() { AddShape(Placed(rect), Shape::Rectangle, 0); },
        [&](GradientMap& map) {
            const TPoint<float> placedCentre = Placed(centre);
            // The focus offset is a distance from the centre, so it is added to the placed centre
            // and doesn't go through Placed itself.
            PaintRadialGradient(map, placedCentre,
                                TPoint<float>(placedCentre.x + focusOffset.x, placedCentre.y + focusOffset.y), radius);
        });
}

void GraphicsContextCairo::FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start,
                                              const TPoint<float>& end, const GradientRef& gradient, float cornerRadius)
{
    if (std::fabs(cornerRadius) <= kFlatRadius) {
        FillLinearGradient(rect, start, end, gradient);
        return;
    }
    FillGradient(
        gradient, [&]() { FillShapeShadow(rect, Shape::RoundedRect, cornerRadius); },
        [&]() { AddShape(Placed(rect), Shape::RoundedRect, cornerRadius); },
        [&](GradientMap& map) { PaintLinearGradient(map, Placed(start), Placed(end)); });
}

// The corner radius comes before the gradient's radius. Both are floats, so swapped arguments
// compile, and the shorter overload takes the gradient's radius in the place where this one has
// the corner radius.
void GraphicsContextCairo::FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                              const TPoint<float>& focusOffset, const GradientRef& gradient,
                                              float cornerRadius, float radius)
{
    if (std::fabs(cornerRadius) <= kFlatRadius) {
        FillRadialGradient(rect, centre, focusOffset, gradient, radius);
        return;
    }
    FillGradient(
        gradient, [&]() { FillShapeShadow(rect, Shape::RoundedRect, cornerRadius); },
        [&]() { AddShape(Placed(rect), Shape::RoundedRect, cornerRadius); },
        [&](GradientMap& map) {
            const TPoint<float> placedCentre = Placed(centre);
            PaintRadialGradient(map, placedCentre,
                                TPoint<float>(placedCentre.x + focusOffset.x, placedCentre.y + focusOffset.y), radius);
        });
}

void GraphicsContextCairo::FillEllipseLinearGradient(const TRect<float>& bounds, const TPoint<float>& start,
                                                     const TPoint<float>& end, const GradientRef& gradient)
{
    FillGradient(
        gradient, [&]() { FillShapeShadow(bounds, Shape::Ellipse, 0); },
        [&]() { AddShape(Placed(bounds), Shape::Ellipse, 0); },
        [&](GradientMap& map) { PaintLinearGradient(map, Placed(start), Placed(end)); });
}

void GraphicsContextCairo::FillEllipseRadialGradient(const TRect<float>& bounds, const TPoint<float>& centre,
                                                     const TPoint<float>& focusOffset, const GradientRef& gradient,
                                                     float radius)
{
    FillGradient(
        gradient, [&]() { FillShapeShadow(bounds, Shape::Ellipse, 0); },
        [&]() { AddShape(Placed(bounds), Shape::Ellipse, 0); },
        [&](GradientMap& map) {
            const TPoint<float> placedCentre = Placed(centre);
            PaintRadialGradient(map, placedCentre,
                                TPoint<float>(placedCentre.x + focusOffset.x, placedCentre.y + focusOffset.y), radius);
        });
}

void GraphicsContextCairo::FillLinearGradient(const PointList& points, const TPoint<float>& start,
                                              const TPoint<float>& end, const GradientRef& gradient)
{
    if (points.empty())
        return;
    // Shadow and clip both use these placed points; the gradient's points are placed separately
    // when it is painted.
    const PointList placed = Placed(points);
    FillGradient(
        gradient, [&]() { DrawPolygonShadow(placed, true, true); },
        [&]() { CairoShapes::AddPolyline(m_cr, placed, true); },
        [&](GradientMap& map) { PaintLinearGradient(map, Placed(start), Placed(end)); });
}

void GraphicsContextCairo::FillRadialGradient(const PointList& points, const TPoint<float>& centre,
                                              const TPoint<float>& focusOffset, const GradientRef& gradient,
                                              float radius)
{
    if (points.empty())
        return;
    const PointList placed = Placed(points);
    FillGradient(
        gradient, [&]() { DrawPolygonShadow(placed, true, true); },
        [&]() { CairoShapes::AddPolyline(m_cr, placed, true); },
        [&](GradientMap& map) {
            const TPoint<float> placedCentre = Placed(centre);
            PaintRadialGradient(map, placedCentre,
                                TPoint<float>(placedCentre.x + focusOffset.x, placedCentre.y + focusOffset.y), radius);
        });
}

void GraphicsContextCairo::FillLinearGradient(const PathRef& path, const TPoint<float>& start, const TPoint<float>& end,
                                              const GradientRef& gradient)
{
    const std::shared_ptr<GraphicsContextPath> held = path.lock();
    if (!m_cr || !held)
        return;
    // This outer save belongs to the translation, and FillGradient nests its own inside it for the
    // clip. The early return has to stay above it so that each save meets its restore.
    cairo_save(m_cr);
    cairo_translate(m_cr, GetOrigin().x, GetOrigin().y); // paths take the origin as a translation
    FillGradient(
        gradient, [&]() { DrawPathShadow(*held, true); }, [&]() { CairoShapes::AddPath(m_cr, *held); },
        [&](GradientMap& map) { PaintLinearGradient(map, start, end); });
    // Without this the origin's translation would add to that of the next path drawn.
    cairo_restore(m_cr);
}

void GraphicsContextCairo::FillRadialGradient(const PathRef& path, const TPoint<float>& centre,
                                              const TPoint<float>& focusOffset, const GradientRef& gradient,
                                              float radius)
{
    const std::shared_ptr<GraphicsContextPath> held = path.lock();
    if (!m_cr || !held)
        return;
    cairo_save(m_cr);
    cairo_translate(m_cr, GetOrigin().x, GetOrigin().y);
    FillGradient(
        gradient, [&]() { DrawPathShadow(*held, true); }, [&]() { CairoShapes::AddPath(m_cr, *held); },
        [&](GradientMap& map) {
            // Centre and focus stay as given, because the translation already moves them with the
            // path; Placed would count the origin twice.
            PaintRadialGradient(map, centre, TPoint<float>(centre.x + focusOffset.x, centre.y + focusOffset.y), radius);
        });
    cairo_restore(m_cr);
}

// --- Paths ---

void GraphicsContextCairo::StrokePath(const PathRef& path, const SColour& colour, int dash, float width)
{
    const std::shared_ptr<GraphicsContextPath> held = path.lock();
    if (!m_cr || !held)
        return;
    // The save covers the stroke settings as well as the translation, so width and dash return to
    // their earlier values and no reset to 1 is needed. A dash set here therefore doesn't carry
    // over to later strokes.
    cairo_save(m_cr);
    cairo_translate(m_cr, GetOrigin().x, GetOrigin().y);
    ApplyStroke(dash, width);
    if (IsShadowOn())
        DrawPathShadow(*held, false);
    CairoShapes::SetSourceColour(m_cr, colour);
    // Cairo's save and restore don't cover the current path, so it is cleared explicitly before
    // the outline is added.
    cairo_new_path(m_cr);
    CairoShapes::AddPath(m_cr, *held);
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
}

void GraphicsContextCairo::FillPath(const PathRef& path, const SColour& colour)
{
    // Held for the whole call, so the path can't be destroyed between its shadow and its fill; an
    // expired path draws nothing.
    const std::shared_ptr<GraphicsContextPath> held = path.lock();
    if (!CanDraw(colour) || !held)
        return;
    cairo_save(m_cr);
    cairo_translate(m_cr, GetOrigin().x, GetOrigin().y);
    if (IsShadowOn())
        DrawPathShadow(*held, true);
    CairoShapes::SetSourceColour(m_cr, colour);
    cairo_new_path(m_cr);
    CairoShapes::AddPath(m_cr, *held);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

} // namespace VCtrl
