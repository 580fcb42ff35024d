/*
 * Turns drawing calls into a list of names and numbers that a test can compare, instead of
 * painting them. An override streams its arguments into a Values object, which flattens them to
 * floats, and Record appends the result to m_calls. Names and the stream operator turn that list
 * into text. BeginDraw, EndDraw and SetScale also go on to the base class, and
 * CreateTransformedPath makes a real path, since its result can be drawn later. Calls pile up in
 * the order made; BeginDraw does not clear earlier ones.
 */
#include "tests/support/gui/RecordingContext.h"

#include "gui/graphics/text/LayoutString.h"

#include <initializer_list>
#include <sstream>

namespace ZpTest {

using namespace VCtrl;

namespace {

// Builds the value list of one call.
class Values {
public:
    // The other overloads end up here, so a call's values are one flat list whose positions follow
    // the order of streaming. Changing that order in a method shifts the indices a test reads.
    Values& operator<<(float value)
    {
        m_values.push_back(value);
        return *this;
    }
    Values& operator<<(const TRect<float>& rect) { return *this << rect.x << rect.y << rect.w << rect.h; }
    Values& operator<<(const TPoint<float>& point) { return *this << point.x << point.y; }
    Values& operator<<(const SColour& colour)
    {
        return *this << static_cast<float>(colour.GetRed()) << static_cast<float>(colour.GetGreen())
                     << static_cast<float>(colour.GetBlue()) << static_cast<float>(colour.GetAlpha());
    }
    // The count goes first, so a reader can tell where the points stop: (1,2) and (3,4) become 2,
    // 1, 2, 3, 4.
    Values& operator<<(const PointList& points)
    {
        *this << static_cast<float>(points.size());
        for (const TPoint<float>& point : points)
            *this << point;
        return *this;
    }
    // A live gradient gives its stop count and then five values a stop, so two stops take 11
    // values. An expired one gives a single -1, which no count can be, so it differs from a
    // gradient without stops.
    Values& operator<<(const GradientRef& gradient)
    {
        const auto map = gradient.lock();
        if (!map)
            return *this << -1.0f;
        *this << static_cast<float>(map->GetStops().size());
        for (const GradientStop& stop : map->GetStops())
            *this << stop.position << stop.colour;
        return *this;
    }
    // A live path is reduced to the four values of its bounds, so two shapes with equal bounds
    // record alike. An expired path gives a single -1, which moves what follows three places
    // forward.
    Values& operator<<(const PathRef& path)
    {
        const auto held = path.lock();
        return held ? *this << held->GetBounds() : *this << -1.0f;
    }

    // Moves the list out, so it has to be the last call on the object; the methods below use it on
    // a temporary.
    std::vector<float> Take() { return std::move(m_values); }

private:
    std::vector<float> m_values;
};

float AsFloat(int value) { return static_cast<float>(value); }
float AsFloat(bool value) { return value ? 1.0f : 0.0f; }

} // namespace

// Prints a call as it might be written in code, such as ClipRect(1, 2, 3, 4) or EndDraw(); a text,
// when there is one, comes first in quotes.
std::ostream& operator<<(std::ostream& out, const RecordedCall& call)
{
    out << call.name << "(";
    if (!call.text.empty())
        out << '"' << call.text << "\", ";
    for (size_t i = 0; i < call.values.size(); ++i)
        out << (i ? ", " : "") << call.values[i];
    return out << ")";
}

// Joins the names with single spaces, as in "BeginDraw FillRect EndDraw", and gives an empty
// string when nothing was recorded.
std::string RecordingContext::Names() const
{
    std::ostringstream names;
    for (size_t i = 0; i < m_calls.size(); ++i)
        names << (i ? " " : "") << m_calls[i].name;
    return names.str();
}

// The text starts out empty; DrawLayoutString fills it in afterwards.
void RecordingContext::Record(const std::string& name, std::vector<float> values)
{
    m_calls.push_back(RecordedCall{name, std::move(values), std::string()});
}

void RecordingContext::BeginDraw(cairo_t* target, const TSize<int>& size, float scale)
{
    SetSize(size);
    GraphicsContext::BeginDraw(target, size, scale);
    Record("BeginDraw", (Values() << AsFloat(size.w) << AsFloat(size.h) << scale).Take());
}

void RecordingContext::EndDraw()
{
    // Recorded before the base class ends the drawing, while BeginDraw records after the base
    // class has begun it, so both entries are made between the two base calls.
    Record("EndDraw", {});
    GraphicsContext::EndDraw();
}

void RecordingContext::SetScale(float scale)
{
    GraphicsContext::SetScale(scale);
    Record("SetScale", {scale});
}

void RecordingContext::BeginTransparencyLayer(float alpha) { Record("BeginTransparencyLayer", {alpha}); }

void RecordingContext::EndTransparencyLayer(float alpha) { Record("EndTransparencyLayer", {alpha}); }

// No stack of states is kept, and RestoreState succeeds without a matching save, so a test that
// cares about balance must look at the recorded names.
bool RecordingContext::SaveState()
{
    Record("SaveState", {});
    return true;
}

bool RecordingContext::RestoreState()
{
    Record("RestoreState", {});
    return true;
}

bool RecordingContext::ClipRect(const TRect<float>& rect)
{
    Record("ClipRect", (Values() << rect).Take());
    return true;
}

bool RecordingContext::ClipPath(const PathRef& path)
{
    Record("ClipPath", (Values() << path).Take());
    // An expired path is still recorded, with -1, but the caller is told that the clip failed.
    return !path.expired();
}

void RecordingContext::Rotate(const TPoint<float>& centre, float degrees)
{
    Record("Rotate", (Values() << centre << degrees).Take());
}

// The image pointer is neither followed nor recorded, so a null one will do here, and two images
// drawn to the same place give equal entries.
void RecordingContext::DrawImage(VImage* image, const TRect<float>& source, const TRect<float>& destination,
                                 float alpha)
{
    Record("DrawImage", (Values() << source << destination << alpha).Take());
}

// Has a name of its own to tell it from the overload above. Of the transform it keeps just the
// number of operations, so two rotations by different angles look the same.
void RecordingContext::DrawImage(VImage* image, const TRect<float>& destination, const GraphicsTransform& transform,
                                 float alpha)
{
    Record("DrawImageTransformed",
           (Values() << destination << AsFloat(static_cast<int>(transform.GetOperations().size())) << alpha).Take());
}

void RecordingContext::StrokeRect(const TRect<float>& rect, const SColour& colour, int dash, float width)
{
    Record("StrokeRect", (Values() << rect << colour << AsFloat(dash) << width).Take());
}

// The radius comes before the width: rect at 0 to 3, colour at 4 to 7, dash at 8, radius at 9,
// width at 10.
void RecordingContext::StrokeRoundedRect(const TRect<float>& rect, const SColour& colour, int dash, float radius,
                                         float width)
{
    Record("StrokeRoundedRect", (Values() << rect << colour << AsFloat(dash) << radius << width).Take());
}

void RecordingContext::StrokeEllipse(const TRect<float>& bounds, const SColour& colour, int dash, float width)
{
    Record("StrokeEllipse", (Values() << bounds << colour << AsFloat(dash) << width).Take());
}

// The direction sits between bounds and colour as 1 or 0, which puts the colour at 5 to 8 and the
// two angles at 10 and 11.
void RecordingContext::StrokeArc(const TRect<float>& bounds, bool forward, const SColour& colour, int dash,
                                 float startDegrees, float sweepDegrees, float width)
{
    Record("StrokeArc",
           (Values() << bounds << AsFloat(forward) << colour << AsFloat(dash) << startDegrees << sweepDegrees << width)
               .Take());
}

void RecordingContext::DrawLine(const TPoint<float>& from, const TPoint<float>& to, const SColour& colour, int dash,
                                float width)
{
    Record("DrawLine", (Values() << from << to << colour << AsFloat(dash) << width).Take());
}

// The colour's position depends on the number of points: with three it starts at index 7, after
// the count and six coordinates.
void RecordingContext::DrawPolyline(const PointList& points, const SColour& colour, int dash, float width)
{
    Record("DrawPolyline", (Values() << points << colour << AsFloat(dash) << width).Take());
}

void RecordingContext::FillRect(const TRect<float>& rect, const SColour& colour)
{
    Record("FillRect", (Values() << rect << colour).Take());
}

void RecordingContext::FillRoundedRect(const TRect<float>& rect, const SColour& colour, float radius)
{
    Record("FillRoundedRect", (Values() << rect << colour << radius).Take());
}

void RecordingContext::FillEllipse(const TRect<float>& bounds, const SColour& colour)
{
    Record("FillEllipse", (Values() << bounds << colour).Take());
}

void RecordingContext::FillPolygon(const PointList& points, const SColour& colour)
{
    Record("FillPolygon", (Values() << points << colour).Take());
}

// The overloads of this name differ in the shape they fill, so each records a suffix (Rect,
// RoundedRect, Polygon, Path) that keeps them apart in Names.
void RecordingContext::FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start,
                                          const TPoint<float>& end, const GradientRef& gradient)
{
    Record("FillLinearGradientRect", (Values() << rect << start << end << gradient).Take());
}

// The radius follows the gradient, so its index varies: the gradient starts at 8, and the radius
// is at 19 with two stops but at 9 when the gradient has expired. Reading it as the last value
// works for both.
void RecordingContext::FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                          const TPoint<float>& focusOffset, const GradientRef& gradient, float radius)
{
    Record("FillRadialGradientRect", (Values() << rect << centre << focusOffset << gradient << radius).Take());
}

void RecordingContext::FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start,
                                          const TPoint<float>& end, const GradientRef& gradient, float cornerRadius)
{
    Record("FillLinearGradientRoundedRect", (Values() << rect << start << end << gradient << cornerRadius).Take());
}

// Two radii close the list, the corner's first and the gradient's last.
void RecordingContext::FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                          const TPoint<float>& focusOffset, const GradientRef& gradient,
                                          float cornerRadius, float radius)
{
    Record("FillRadialGradientRoundedRect",
           (Values() << rect << centre << focusOffset << gradient << cornerRadius << radius).Take());
}

void RecordingContext::FillEllipseLinearGradient(const TRect<float>& bounds, const TPoint<float>& start,
                                                 const TPoint<float>& end, const GradientRef& gradient)
{
    Record("FillEllipseLinearGradient", (Values() << bounds << start << end << gradient).Take());
}

void RecordingContext::FillEllipseRadialGradient(const TRect<float>& bounds, const TPoint<float>& centre,
                                                 const TPoint<float>& focusOffset, const GradientRef& gradient,
                                                 float radius)
{
    Record("FillEllipseRadialGradient", (Values() << bounds << centre << focusOffset << gradient << radius).Take());
}

void RecordingContext::FillLinearGradient(const PointList& points, const TPoint<float>& start, const TPoint<float>& end,
                                          const GradientRef& gradient)
{
    Record("FillLinearGradientPolygon", (Values() << points << start << end << gradient).Take());
}

void RecordingContext::FillRadialGradient(const PointList& points, const TPoint<float>& centre,
                                          const TPoint<float>& focusOffset, const GradientRef& gradient, float radius)
{
    Record("FillRadialGradientPolygon", (Values() << points << centre << focusOffset << gradient << radius).Take());
}

// The start point is at index 4 after a live path but at index 1 after an expired one.
void RecordingContext::FillLinearGradient(const PathRef& path, const TPoint<float>& start, const TPoint<float>& end,
                                          const GradientRef& gradient)
{
    Record("FillLinearGradientPath", (Values() << path << start << end << gradient).Take());
}

void RecordingContext::FillRadialGradient(const PathRef& path, const TPoint<float>& centre,
                                          const TPoint<float>& focusOffset, const GradientRef& gradient, float radius)
{
    Record("FillRadialGradientPath", (Values() << path << centre << focusOffset << gradient << radius).Take());
}

void RecordingContext::DrawLayoutString(const LayoutString& request, const TPoint<float>& position)
{
    const TSize<float>& box = request.GetSize();
    Record("DrawLayoutString",
           (Values() << position << box.w << box.h << request.GetColour() << AsFloat(request.GetHorizontalAlignment())
                     << AsFloat(request.GetVerticalAlignment()))
               .Take());
    // Sets the text on the entry just added, so no other call may be recorded between Record and
    // this line.
    m_calls.back().text = request.GetText().Str();
}

// Records the bounds of the source, not the transform. The call is noted even when the source has
// expired, and the caller then gets an empty reference.
PathRef RecordingContext::CreateTransformedPath(const PathRef& source, const GraphicsTransform& transform)
{
    Record("CreateTransformedPath", (Values() << source).Take());
    const auto held = source.lock();
    if (!held)
        return PathRef();
    // The path is really built, so drawing the result later records the transformed bounds. A
    // PathRef has to be locked before use and does not keep its path alive, so the new path is
    // handed to AdoptPath rather than left to the local pointer.
    return AdoptPath(std::make_shared<GraphicsContextPath>(held->GetTransformedCommands(transform.GetMatrix())));
}

void RecordingContext::StrokePath(const PathRef& path, const SColour& colour, int dash, float width)
{
    Record("StrokePath", (Values() << path << colour << AsFloat(dash) << width).Take());
}

void RecordingContext::FillPath(const PathRef& path, const SColour& colour)
{
    Record("FillPath", (Values() << path << colour).Take());
}

// The entry tells that an image was released and when, but not which one.
void RecordingContext::ReleaseImage(VImage* image) { Record("ReleaseImage", {}); }

void RecordingContext::UseShadowColour() { Record("UseShadowColour", {}); }

} // namespace ZpTest
