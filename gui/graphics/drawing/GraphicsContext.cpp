/*
 * Turns the convenience forms of the drawing calls into the float-based ones a platform context
 * draws with, and owns the caches of paths, gradient maps and text layouts. Loose coordinates
 * become a rectangle or a point list, integer geometry becomes float (moved onto pixel centres for
 * strokes and text, left in place for fills), and two colours become stops and then a temporary
 * gradient map. BeginDraw and EndDraw bracket a drawing; primitives marked used up leave the
 * caches in EndDraw. Path and gradient references handed out are weak and do not keep their
 * primitive alive.
 */
#include "gui/graphics/drawing/GraphicsContext.h"

#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/LayoutString.h"
#include "gui/graphics/text/TextFitting.h"
#include "gui/graphics/text/VFont.h"
#include "gui/graphics/text/VisibleText.h"

#include <algorithm>

using VFoundation::SString;
using VFoundation::VObjectRef;

namespace VCtrl {

namespace {

// Integer rectangles that are stroked: their edges go onto pixel centres.
TRect<float> Aligned(const TRect<int>& rect)
{
    TRect<float> aligned(rect);
    aligned.AlignToHalfPixels();
    return aligned;
}

// Integer line points: the centre of their pixel.
TPoint<float> PixelCentre(const TPoint<int>& point)
{
    // At scale 1, a one-unit-wide horizontal line through (3, 7) is drawn at y = 7.5 and covers
    // exactly the row from 7 to 8; at y = 7 it would be spread over half of two rows.
    return TPoint<float>(static_cast<float>(point.x) + 0.5f, static_cast<float>(point.y) + 0.5f);
}

// Pairs two parallel arrays into points. A null array gives an empty list whatever the count;
// otherwise both arrays must hold at least count elements. The shift is 0.5 for stroked integer
// points and 0 for fills and for float input, which is taken as already placed.
template <class T>
PointList ToPointList(const T* xs, const T* ys, unsigned count, float shift)
{
    PointList points;
    if (!xs || !ys)
        return points;
    points.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        points.emplace_back(static_cast<float>(xs[i]) + shift, static_cast<float>(ys[i]) + shift);
    return points;
}

// The same for a list of integer points: with a shift of 0.5, (2, 5) becomes (2.5, 5.5). An empty
// list stays empty.
PointList ToPointList(const IntPointList& list, float shift)
{
    PointList points;
    points.reserve(list.size());
    for (const TPoint<int>& point : list)
        points.emplace_back(static_cast<float>(point.x) + shift, static_cast<float>(point.y) + shift);
    return points;
}

GradientStops TwoStops(const SColour& from, const SColour& to) { return {{0.0f, from}, {1.0f, to}}; }

// A map that lives for one call only: it never enters the cache.
std::shared_ptr<GradientMap> TemporaryMap(const GradientStops& stops)
{
    // The returned pointer is the map's only owner, and the GradientRef that callers make from it
    // is weak. Each caller therefore keeps it in a local variable until the fill returns; passing
    // the temporary straight into a GradientRef would leave the fill with an expired reference. A
    // new map starts dirty and without a gradient, so these forms build a gradient on each call,
    // while a map from CreateGradientMap can keep its own between drawings.
    auto map = std::make_shared<GradientMap>();
    map->SetStops(stops);
    return map;
}

// Goes through the integer rectangle and applies no half-unit shift, so it suits fills and images
// but not strokes.
TRect<float> RectOf(int x, int y, int w, int h) { return TRect<float>(TRect<int>(x, y, w, h)); }

// Works on lists of shared pointers and keeps the order of the entries that stay. Erasing an entry
// gives up the context's ownership; the primitive itself goes away once no one else holds it.
template <class List>
void DropUsedUp(List& list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& primitive) { return primitive->WasUsed(); }),
               list.end());
}

// Removes at most one entry, found by identity and not by equal content. An expired reference or
// one that is not in the list is ignored, so releasing the same primitive twice does no harm. The
// locked pointer keeps the primitive alive until the function returns, after the list has been
// changed.
template <class List, class Ref>
void EraseFirst(List& list, const Ref& reference)
{
    auto primitive = reference.lock();
    if (!primitive)
        return;
    auto found = std::find(list.begin(), list.end(), primitive);
    if (found != list.end())
        list.erase(found);
}

} // namespace

// --- Bracket, shadow, caches ---

void GraphicsContext::BeginDraw(cairo_t* target, const TSize<int>& size, float scale)
{
    // Child scopes add their paint rectangles to the root offset, so a new drawing has to start
    // again from (0, 0). The shadow and the caches are not reset here and carry over from the
    // previous drawing.
    m_rootOffset = TPoint<int>();
    m_scale = scale;
    m_drawing = true;
}

void GraphicsContext::EndDraw()
{
    m_drawing = false;
    // Used-up primitives are dropped only here, so one that is marked during the drawing stays in
    // its cache until the drawing ends. Entries not marked survive into the next drawing with what
    // was built for them.
    DropUsedUp(m_textLayouts);
    DropUsedUp(m_gradientMaps);
    DropUsedUp(m_paths);
}

void GraphicsContext::SetShadow(const ShadowMap& map)
{
    // A map without offsets still switches the shadow on; the text shadow then finds no copies to
    // draw and returns.
    m_shadowOn = true;
    m_shadow = map;
}

GradientRef GraphicsContext::CreateGradientMap()
{
    // The list holds the owning pointer and the caller gets a weak one. The new map has no stops
    // yet, so the caller sets them before filling with it.
    m_gradientMaps.push_back(std::make_shared<GradientMap>());
    return m_gradientMaps.back();
}

// Removes the map from the cache at once, whereas marking it used up leaves it there until
// EndDraw.
void GraphicsContext::ReleaseGradientMap(const GradientRef& gradient) { EraseFirst(m_gradientMaps, gradient); }

PathRef GraphicsContext::CreatePath() { return AdoptPath(std::make_shared<GraphicsContextPath>()); }

void GraphicsContext::ReleasePath(const PathRef& path) { EraseFirst(m_paths, path); }

// The cache takes over the caller's pointer, and the result is a weak reference to the entry just
// added. It stops resolving after ReleasePath, after a cache flush, or after the EndDraw that
// follows the path being marked used up, unless someone else owns the path too.
PathRef GraphicsContext::AdoptPath(std::shared_ptr<GraphicsContextPath> path)
{
    m_paths.push_back(std::move(path));
    return m_paths.back();
}

// FindOrCreateTextLayout calls this once for each layout it creates, right after setting the
// layout on its request. There is no check for duplicates, so a layout must not be handed in
// twice.
void GraphicsContext::AdoptTextLayout(std::shared_ptr<TextLayout> layout)
{
    m_textLayouts.push_back(std::move(layout));
}

// Drops the entries whether or not they are marked used up, so references still held outside
// expire and have to be created anew. Text layouts are kept; FlushCaches drops those as well.
void GraphicsContext::ClearPathAndGradientCaches()
{
    m_paths.clear();
    m_gradientMaps.clear();
}

void GraphicsContext::FlushCaches()
{
    ClearPathAndGradientCaches();
    m_textLayouts.clear();
}

CachedPrimitiveCounts GraphicsContext::GetCachedPrimitiveCounts() const
{
    // The values are given by position, so this order must follow the order of the fields in
    // CachedPrimitiveCounts. Primitives marked used up still count until EndDraw drops them.
    return CachedPrimitiveCounts{m_paths.size(), m_gradientMaps.size(), m_textLayouts.size()};
}

// --- Images ---

void GraphicsContext::DrawImage(VImage* image) { DrawImage(image, TPoint<int>()); }

void GraphicsContext::DrawImage(VImage* image, int x, int y) { DrawImage(image, TPoint<int>(x, y)); }

void GraphicsContext::DrawImage(VImage* image, const TPoint<int>& at)
{
    // The check has to come first, because the size is read from the image. A null image draws
    // nothing.
    if (!image)
        return;
    // One size serves as both source and destination, so the image is drawn unscaled: one of 64 ×
    // 32 at (10, 20) copies (0, 0, 64, 32) to (10, 20, 64, 32).
    const TSize<int> size(image->GetWidth(), image->GetHeight());
    DrawImage(image, at, size, TPoint<int>(), size);
}

void GraphicsContext::DrawImage(VImage* image, const TPoint<int>& destPosition, const TSize<int>& destSize,
                                const TPoint<int>& sourcePosition, const TSize<int>& sourceSize, float alpha)
{
    // The order turns round here: callers name the destination first, but the float form takes the
    // source rectangle first. Both are rectangles of the same type, so swapping them would still
    // compile.
    DrawImage(image, TRect<float>(TRect<int>(sourcePosition, sourceSize)),
              TRect<float>(TRect<int>(destPosition, destSize)), alpha);
}

void GraphicsContext::DrawImage(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                float alpha)
{
    // Again destination before source in the parameters and source before destination in the call.
    DrawImage(image, RectOf(sx, sy, sw, sh), RectOf(dx, dy, dw, dh), alpha);
}

// --- Strokes ---

void GraphicsContext::StrokeRect(const TRect<int>& rect, const SColour& colour, int dash, float width)
{
    // The shift onto pixel centres is applied at this step only. The forms taking a position and
    // size, or four numbers, pass through this one unshifted, so no edge is moved twice.
    StrokeRect(Aligned(rect), colour, dash, width);
}

void GraphicsContext::StrokeRect(const TPoint<int>& position, const TSize<int>& size, const SColour& colour, int dash,
                                 float width)
{
    StrokeRect(TRect<int>(position, size), colour, dash, width);
}

void GraphicsContext::StrokeRect(int x, int y, int w, int h, const SColour& colour, int dash, float width)
{
    StrokeRect(TRect<int>(x, y, w, h), colour, dash, width);
}

void GraphicsContext::StrokeRoundedRect(const TRect<int>& rect, int radius, const SColour& colour, int dash,
                                        float width)
{
    // The radius moves from before the colour to after the dash, where the float form expects it.
    // It is a length and not a position, so it is converted without a shift.
    StrokeRoundedRect(Aligned(rect), colour, dash, static_cast<float>(radius), width);
}

void GraphicsContext::StrokeRoundedRect(const TPoint<int>& position, const TSize<int>& size, int radius,
                                        const SColour& colour, int dash, float width)
{
    StrokeRoundedRect(TRect<int>(position, size), radius, colour, dash, width);
}

void GraphicsContext::StrokeRoundedRect(int x, int y, int w, int h, int radius, const SColour& colour, int dash,
                                        float width)
{
    StrokeRoundedRect(TRect<int>(x, y, w, h), radius, colour, dash, width);
}

void GraphicsContext::StrokeEllipse(const TRect<int>& bounds, const SColour& colour, int dash, float width)
{
    StrokeEllipse(Aligned(bounds), colour, dash, width);
}

void GraphicsContext::StrokeEllipse(const TPoint<int>& position, const TSize<int>& size, const SColour& colour,
                                    int dash, float width)
{
    StrokeEllipse(TRect<int>(position, size), colour, dash, width);
}

void GraphicsContext::StrokeEllipse(int x, int y, int w, int h, const SColour& colour, int dash, float width)
{
    StrokeEllipse(TRect<int>(x, y, w, h), colour, dash, width);
}

void GraphicsContext::StrokeArc(const TRect<int>& bounds, bool forward, const SColour& colour, int dash,
                                float startDegrees, float sweepDegrees, float width)
{
    // Only the bounds are moved onto pixel centres; the direction and both angles pass through
    // unchanged.
    StrokeArc(Aligned(bounds), forward, colour, dash, startDegrees, sweepDegrees, width);
}

void GraphicsContext::StrokeArc(const TPoint<int>& position, const TSize<int>& size, bool forward,
                                const SColour& colour, int dash, float startDegrees, float sweepDegrees, float width)
{
    StrokeArc(TRect<int>(position, size), forward, colour, dash, startDegrees, sweepDegrees, width);
}

void GraphicsContext::StrokeArc(int x, int y, int w, int h, bool forward, const SColour& colour, int dash,
                                float startDegrees, float sweepDegrees, float width)
{
    StrokeArc(TRect<int>(x, y, w, h), forward, colour, dash, startDegrees, sweepDegrees, width);
}

void GraphicsContext::DrawLine(const TPoint<int>& from, const TPoint<int>& to, const SColour& colour, int dash,
                               float width)
{
    // Both ends get the same shift, so length and direction stay as given: (0, 0) to (10, 0)
    // becomes (0.5, 0.5) to (10.5, 0.5).
    DrawLine(PixelCentre(from), PixelCentre(to), colour, dash, width);
}

void GraphicsContext::DrawLine(int x1, int y1, int x2, int y2, const SColour& colour, int dash, float width)
{
    DrawLine(TPoint<int>(x1, y1), TPoint<int>(x2, y2), colour, dash, width);
}

void GraphicsContext::DrawPolyline(const IntPointList& points, const SColour& colour, int dash, float width)
{
    // Each vertex goes to the centre of its pixel, as in DrawLine, so a polyline and single lines
    // through the same integer points coincide.
    DrawPolyline(ToPointList(points, 0.5f), colour, dash, width);
}

void GraphicsContext::DrawPolyline(const int* xs, const int* ys, unsigned count, const SColour& colour, int dash,
                                   float width)
{
    DrawPolyline(ToPointList(xs, ys, count, 0.5f), colour, dash, width);
}

void GraphicsContext::DrawPolyline(const float* xs, const float* ys, unsigned count, const SColour& colour, int dash,
                                   float width)
{
    // Float coordinates are not shifted. A caller that wants a crisp thin line has to add the half
    // unit itself.
    DrawPolyline(ToPointList(xs, ys, count, 0.0f), colour, dash, width);
}

// --- Fills ---

void GraphicsContext::FillRect(const TRect<int>& rect, const SColour& colour) { FillRect(TRect<float>(rect), colour); }

// Integer fills keep their whole coordinates, since a fill covers the area between its edges: (2,
// 2, 4, 4) covers exactly 4 × 4 units. A half-unit shift would leave partly covered pixels along
// the edges.
void GraphicsContext::FillRect(const TPoint<int>& position, const TSize<int>& size, const SColour& colour)
{
    FillRect(TRect<int>(position, size), colour);
}

void GraphicsContext::FillRect(int x, int y, int w, int h, const SColour& colour)
{
    FillRect(TRect<int>(x, y, w, h), colour);
}

void GraphicsContext::FillRoundedRect(const TRect<int>& rect, int radius, const SColour& colour)
{
    // The radius and the colour change places here: the integer forms take the radius first, the
    // float form takes it last.
    FillRoundedRect(TRect<float>(rect), colour, static_cast<float>(radius));
}

void GraphicsContext::FillRoundedRect(const TPoint<int>& position, const TSize<int>& size, int radius,
                                      const SColour& colour)
{
    FillRoundedRect(TRect<int>(position, size), radius, colour);
}

void GraphicsContext::FillRoundedRect(int x, int y, int w, int h, int radius, const SColour& colour)
{
    FillRoundedRect(TRect<int>(x, y, w, h), radius, colour);
}

void GraphicsContext::FillEllipse(const TRect<int>& bounds, const SColour& colour)
{
    // Unlike StrokeEllipse, this does not align the bounds, so the same integer rectangle gives
    // slightly different geometry for the fill and for its outline.
    FillEllipse(TRect<float>(bounds), colour);
}

void GraphicsContext::FillEllipse(const TPoint<int>& position, const TSize<int>& size, const SColour& colour)
{
    FillEllipse(TRect<int>(position, size), colour);
}

void GraphicsContext::FillEllipse(int x, int y, int w, int h, const SColour& colour)
{
    FillEllipse(TRect<int>(x, y, w, h), colour);
}

void GraphicsContext::FillPolygon(const IntPointList& points, const SColour& colour)
{
    // The points are corners of the area and not pixels to pass through: (0, 0), (4, 0), (4, 4),
    // (0, 4) fills 4 × 4 units. DrawPolyline shifts the same points by half a unit.
    FillPolygon(ToPointList(points, 0.0f), colour);
}

void GraphicsContext::FillPolygon(const int* xs, const int* ys, unsigned count, const SColour& colour)
{
    // If either array is null, the float form is still called, with an empty list.
    FillPolygon(ToPointList(xs, ys, count, 0.0f), colour);
}

void GraphicsContext::FillPolygon(const float* xs, const float* ys, unsigned count, const SColour& colour)
{
    FillPolygon(ToPointList(xs, ys, count, 0.0f), colour);
}

// --- Gradients: rectangle ---

void GraphicsContext::FillLinearGradient(int x, int y, int w, int h, const TPoint<int>& start, const TPoint<int>& end,
                                         const SColour& from, const SColour& to)
{
    // First step of the chain that the gradient forms share: two colours become stops at 0 and 1,
    // the stops become a temporary map, and the form taking a GradientRef does the filling.
    FillLinearGradient(x, y, w, h, start, end, TwoStops(from, to));
}

void GraphicsContext::FillLinearGradient(int x, int y, int w, int h, const TPoint<int>& start, const TPoint<int>& end,
                                         const GradientStops& stops)
{
    // The start and end of the ramp are converted without a shift, as the rectangle is, so a ramp
    // set on the rectangle's edges stays on them.
    FillLinearGradient(RectOf(x, y, w, h), TPoint<float>(start), TPoint<float>(end), stops);
}

void GraphicsContext::FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                                         const SColour& from, const SColour& to)
{
    FillLinearGradient(rect, start, end, TwoStops(from, to));
}

void GraphicsContext::FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                                         const GradientStops& stops)
{
    // The local variable keeps the map alive during the call below, because the GradientRef does
    // not own it.
    auto map = TemporaryMap(stops);
    FillLinearGradient(rect, start, end, GradientRef(map));
}

void GraphicsContext::FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const SColour& from, const SColour& to,
                                         float radius)
{
    FillRadialGradient(rect, centre, focusOffset, TwoStops(from, to), radius);
}

void GraphicsContext::FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const GradientStops& stops, float radius)
{
    auto map = TemporaryMap(stops);
    // The single float after the gradient is the radius of the ramp. The form with two floats is
    // the one for rounded rectangles.
    FillRadialGradient(rect, centre, focusOffset, GradientRef(map), radius);
}

// --- Gradients: rounded rectangle ---

void GraphicsContext::FillLinearGradient(int x, int y, int w, int h, int cornerRadius, const TPoint<int>& start,
                                         const TPoint<int>& end, const SColour& from, const SColour& to)
{
    FillLinearGradient(x, y, w, h, cornerRadius, start, end, TwoStops(from, to));
}

void GraphicsContext::FillLinearGradient(int x, int y, int w, int h, int cornerRadius, const TPoint<int>& start,
                                         const TPoint<int>& end, const GradientStops& stops)
{
    // The corner radius moves from before the start point to the end of the list. That trailing
    // float is what selects the rounded form; without it the call would still compile and fill a
    // rectangle with square corners.
    FillLinearGradient(RectOf(x, y, w, h), TPoint<float>(start), TPoint<float>(end), stops,
                       static_cast<float>(cornerRadius));
}

void GraphicsContext::FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                                         const SColour& from, const SColour& to, float cornerRadius)
{
    FillLinearGradient(rect, start, end, TwoStops(from, to), cornerRadius);
}

void GraphicsContext::FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                                         const GradientStops& stops, float cornerRadius)
{
    auto map = TemporaryMap(stops);
    FillLinearGradient(rect, start, end, GradientRef(map), cornerRadius);
}

void GraphicsContext::FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const SColour& from, const SColour& to,
                                         float cornerRadius, float radius)
{
    // The corner radius comes before the ramp's radius. Both are floats, so exchanging them
    // compiles silently, and leaving one out selects the plain rectangle form, which reads the
    // remaining value as the ramp's radius.
    FillRadialGradient(rect, centre, focusOffset, TwoStops(from, to), cornerRadius, radius);
}

void GraphicsContext::FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const GradientStops& stops,
                                         float cornerRadius, float radius)
{
    // The map's only owner, needed until the fill returns.
    auto map = TemporaryMap(stops);
    FillRadialGradient(rect, centre, focusOffset, GradientRef(map), cornerRadius, radius);
}

// --- Gradients: ellipse ---

void GraphicsContext::FillEllipseLinearGradient(int x, int y, int w, int h, const TPoint<int>& start,
                                                const TPoint<int>& end, const SColour& from, const SColour& to)
{
    // The ellipse forms have the same parameter types as the rectangle forms, so only the method
    // name tells them apart. A call that loses the word Ellipse still compiles and fills the whole
    // rectangle.
    FillEllipseLinearGradient(x, y, w, h, start, end, TwoStops(from, to));
}

void GraphicsContext::FillEllipseLinearGradient(int x, int y, int w, int h, const TPoint<int>& start,
                                                const TPoint<int>& end, const GradientStops& stops)
{
    // The bounds and both ramp points are converted unshifted, which keeps the ramp in place
    // relative to the ellipse.
    FillEllipseLinearGradient(RectOf(x, y, w, h), TPoint<float>(start), TPoint<float>(end), stops);
}

void GraphicsContext::FillEllipseLinearGradient(const TRect<float>& bounds, const TPoint<float>& start,
                                                const TPoint<float>& end, const SColour& from, const SColour& to)
{
    FillEllipseLinearGradient(bounds, start, end, TwoStops(from, to));
}

void GraphicsContext::FillEllipseLinearGradient(const TRect<float>& bounds, const TPoint<float>& start,
                                                const TPoint<float>& end, const GradientStops& stops)
{
    auto map = TemporaryMap(stops);
    FillEllipseLinearGradient(bounds, start, end, GradientRef(map));
}

void GraphicsContext::FillEllipseRadialGradient(const TRect<float>& bounds, const TPoint<float>& centre,
                                                const TPoint<float>& focusOffset, const SColour& from,
                                                const SColour& to, float radius)
{
    FillEllipseRadialGradient(bounds, centre, focusOffset, TwoStops(from, to), radius);
}

void GraphicsContext::FillEllipseRadialGradient(const TRect<float>& bounds, const TPoint<float>& centre,
                                                const TPoint<float>& focusOffset, const GradientStops& stops,
                                                float radius)
{
    // Same lifetime rule as for rectangles: the map must stay in a variable while the weak
    // reference is in use.
    auto map = TemporaryMap(stops);
    FillEllipseRadialGradient(bounds, centre, focusOffset, GradientRef(map), radius);
}

// --- Gradients: polygon ---

void GraphicsContext::FillLinearGradient(const IntPointList& points, const TPoint<int>& start, const TPoint<int>& end,
                                         const SColour& from, const SColour& to)
{
    // Only the colours are converted here. The points go on as integers and are turned into floats
    // once, in the form that takes stops.
    FillLinearGradient(points, start, end, TwoStops(from, to));
}

void GraphicsContext::FillLinearGradient(const int* xs, const int* ys, unsigned count, const TPoint<int>& start,
                                         const TPoint<int>& end, const SColour& from, const SColour& to)
{
    // The arrays are handed on as they are; their null check is made in ToPointList, further down
    // the chain.
    FillLinearGradient(xs, ys, count, start, end, TwoStops(from, to));
}

void GraphicsContext::FillLinearGradient(const float* xs, const float* ys, unsigned count, const TPoint<float>& start,
                                         const TPoint<float>& end, const SColour& from, const SColour& to)
{
    FillLinearGradient(xs, ys, count, start, end, TwoStops(from, to));
}

void GraphicsContext::FillLinearGradient(const PointList& points, const TPoint<float>& start, const TPoint<float>& end,
                                         const SColour& from, const SColour& to)
{
    FillLinearGradient(points, start, end, TwoStops(from, to));
}

void GraphicsContext::FillLinearGradient(const IntPointList& points, const TPoint<int>& start, const TPoint<int>& end,
                                         const GradientStops& stops)
{
    // Polygon corners and ramp points change to float together and without a shift, so a ramp
    // running from one corner to another still meets both exactly.
    FillLinearGradient(ToPointList(points, 0.0f), TPoint<float>(start), TPoint<float>(end), stops);
}

void GraphicsContext::FillLinearGradient(const int* xs, const int* ys, unsigned count, const TPoint<int>& start,
                                         const TPoint<int>& end, const GradientStops& stops)
{
    FillLinearGradient(ToPointList(xs, ys, count, 0.0f), TPoint<float>(start), TPoint<float>(end), stops);
}

void GraphicsContext::FillLinearGradient(const float* xs, const float* ys, unsigned count, const TPoint<float>& start,
                                         const TPoint<float>& end, const GradientStops& stops)
{
    // Null arrays become an empty point list, and the fill is still called with it.
    FillLinearGradient(ToPointList(xs, ys, count, 0.0f), start, end, stops);
}

void GraphicsContext::FillLinearGradient(const PointList& points, const TPoint<float>& start, const TPoint<float>& end,
                                         const GradientStops& stops)
{
    // The polygon forms that take colours or stops, from lists or arrays, meet here, so the
    // temporary map is made in one place for them.
    auto map = TemporaryMap(stops);
    FillLinearGradient(points, start, end, GradientRef(map));
}

void GraphicsContext::FillRadialGradient(const IntPointList& points, const TPoint<int>& centre,
                                         const TPoint<int>& focusOffset, const SColour& from, const SColour& to,
                                         float radius)
{
    FillRadialGradient(points, centre, focusOffset, TwoStops(from, to), radius);
}

void GraphicsContext::FillRadialGradient(const int* xs, const int* ys, unsigned count, const TPoint<int>& centre,
                                         const TPoint<int>& focusOffset, const SColour& from, const SColour& to,
                                         float radius)
{
    FillRadialGradient(xs, ys, count, centre, focusOffset, TwoStops(from, to), radius);
}

void GraphicsContext::FillRadialGradient(const float* xs, const float* ys, unsigned count, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const SColour& from, const SColour& to,
                                         float radius)
{
    FillRadialGradient(xs, ys, count, centre, focusOffset, TwoStops(from, to), radius);
}

void GraphicsContext::FillRadialGradient(const PointList& points, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const SColour& from, const SColour& to,
                                         float radius)
{
    FillRadialGradient(points, centre, focusOffset, TwoStops(from, to), radius);
}

void GraphicsContext::FillRadialGradient(const IntPointList& points, const TPoint<int>& centre,
                                         const TPoint<int>& focusOffset, const GradientStops& stops, float radius)
{
    // The focus offset is converted in the same way as the centre. Neither gets half a unit added,
    // which keeps the ramp aligned with the unshifted corners.
    FillRadialGradient(ToPointList(points, 0.0f), TPoint<float>(centre), TPoint<float>(focusOffset), stops, radius);
}

void GraphicsContext::FillRadialGradient(const int* xs, const int* ys, unsigned count, const TPoint<int>& centre,
                                         const TPoint<int>& focusOffset, const GradientStops& stops, float radius)
{
    // The count applies to both arrays, so the shorter one limits what may be passed.
    FillRadialGradient(ToPointList(xs, ys, count, 0.0f), TPoint<float>(centre), TPoint<float>(focusOffset), stops,
                       radius);
}

void GraphicsContext::FillRadialGradient(const float* xs, const float* ys, unsigned count, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const GradientStops& stops, float radius)
{
    FillRadialGradient(ToPointList(xs, ys, count, 0.0f), centre, focusOffset, stops, radius);
}

void GraphicsContext::FillRadialGradient(const PointList& points, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const GradientStops& stops, float radius)
{
    // Last step for the radial polygon forms, the counterpart of the linear one above.
    auto map = TemporaryMap(stops);
    FillRadialGradient(points, centre, focusOffset, GradientRef(map), radius);
}

// --- Gradients: path ---

void GraphicsContext::FillLinearGradient(const PathRef& path, const TPoint<float>& start, const TPoint<float>& end,
                                         const SColour& from, const SColour& to)
{
    FillLinearGradient(path, start, end, TwoStops(from, to));
}

void GraphicsContext::FillLinearGradient(const PathRef& path, const TPoint<float>& start, const TPoint<float>& end,
                                         const GradientStops& stops)
{
    // Two weak references reach the fill, but only the gradient map is kept alive here. The path
    // relies on its entry in the cache or on another owner.
    auto map = TemporaryMap(stops);
    FillLinearGradient(path, start, end, GradientRef(map));
}

void GraphicsContext::FillRadialGradient(const PathRef& path, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const SColour& from, const SColour& to,
                                         float radius)
{
    // The path reference is passed on without being locked or checked, so an expired one reaches
    // the form that does the filling.
    FillRadialGradient(path, centre, focusOffset, TwoStops(from, to), radius);
}

void GraphicsContext::FillRadialGradient(const PathRef& path, const TPoint<float>& centre,
                                         const TPoint<float>& focusOffset, const GradientStops& stops, float radius)
{
    auto map = TemporaryMap(stops);
    FillRadialGradient(path, centre, focusOffset, GradientRef(map), radius);
}

// --- Text ---

void GraphicsContext::DrawText(const TRect<int>& box, const SString& text, const SColour& colour,
                               const VObjectRef<VFont>& font, uint8_t horizontalAlignment, uint8_t verticalAlignment)
{
    // Text boxes are aligned like strokes and not like fills, so text in an integer box starts
    // from half-unit coordinates. The forms below pass through here and get the shift once.
    DrawText(Aligned(box), text, colour, font, horizontalAlignment, verticalAlignment);
}

void GraphicsContext::DrawText(const TPoint<int>& position, const TSize<int>& size, const SString& text,
                               const SColour& colour, const VObjectRef<VFont>& font, uint8_t horizontalAlignment,
                               uint8_t verticalAlignment)
{
    DrawText(TRect<int>(position, size), text, colour, font, horizontalAlignment, verticalAlignment);
}

void GraphicsContext::DrawText(int x, int y, int w, int h, const SString& text, const SColour& colour,
                               const VObjectRef<VFont>& font, uint8_t horizontalAlignment, uint8_t verticalAlignment)
{
    DrawText(TRect<int>(x, y, w, h), text, colour, font, horizontalAlignment, verticalAlignment);
}

void GraphicsContext::DrawText(const TRect<float>& box, const SString& text, const SColour& colour,
                               const VObjectRef<VFont>& font, uint8_t horizontalAlignment, uint8_t verticalAlignment)
{
    // The request's end marks its layout used up: the context drops it at the next EndDraw.
    const LayoutString request(text, font, TSize<float>(box.w, box.h), colour, horizontalAlignment, verticalAlignment);
    // The request lives for this call only, so its text is laid out on each call. A caller that
    // redraws the same text can keep a LayoutString and draw that, which lets its layout be
    // reused.
    DrawLayoutString(request, TPoint<float>(box.x, box.y));
}

void GraphicsContext::DrawLayoutString(const LayoutString& request, const TPoint<int>& position)
{
    // Only the position is moved to a pixel centre; the box size comes from the request and stays
    // as it is.
    DrawLayoutString(request, PixelCentre(position));
}

SString GraphicsContext::FitString(const SString& text, float maxWidth, VFont* font, int algorithm)
{
    // Without shortening the text comes back whole, even when it is wider than maxWidth, and
    // nothing is measured.
    if (algorithm == kShortenNone)
        return text;
    // Only what the width can show is measured: shortening in the middle keeps the line's two
    // ends, the others its start.
    const int fontSize = font ? font->GetSize() : 0;
    // Tested by exclusion, so a value that is neither of these two, even one not known here, keeps
    // both ends. Cutting to the start would lose the tail that shortening in the middle has to
    // show.
    const bool keepsBothEnds = algorithm != kShortenLessUsed && algorithm != kShortenEnd;
    const SString shown =
        keepsBothEnds ? VisibleEndsOfLine(text, maxWidth, fontSize) : VisiblePartOfLine(text, maxWidth, fontSize, 0);
    // Candidates are measured by this context's own MeasureString, and only the width is used. The
    // font pointer is passed on as given, so a null font, counted as size 0 above, reaches
    // MeasureString as null.
    return FitText(shown, maxWidth, algorithm,
                   [this, font](const SString& candidate) { return MeasureString(candidate, font).w; });
}

void GraphicsContext::FitString(int maxWidth, const SString& text, SString& result, VFont* font, int algorithm)
{
    // The shortened string is complete before it is assigned, so text and result may be the same
    // object.
    result = FitString(text, static_cast<float>(maxWidth), font, algorithm);
}

void GraphicsContext::FitString(const SString& text, SString& result, VFont* font, int algorithm, float maxWidth)
{
    // Differs from the form above in the place and type of the width: here it is a float at the
    // end, there an integer at the start.
    result = FitString(text, maxWidth, font, algorithm);
}

} // namespace VCtrl
