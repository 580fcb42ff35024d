/*
 * Stands in for a real drawing surface in tests: code draws through the GraphicsContext interface,
 * and the test then inspects a list of entries instead of pixels. The overrides and the private
 * Record helper work on one list held by the object. A test reads it through Calls or, when only
 * the sequence matters, through Names, and empties it with Clear between two phases of drawing.
 */
#pragma once

// A drawing context that draws nothing and records every terminal call that reaches it, with
// its arguments as floats, so tests see exactly what the overloads and the scopes forward.

#include "gui/graphics/drawing/GraphicsContext.h"

#include <ostream>
#include <string>
#include <vector>

namespace ZpTest {

// Arguments of very different signatures are flattened into one list of floats, so a single
// comparison works for every call. The numbers carry no labels, and name is what tells a reader
// how to interpret their positions. For example, a gradient with two stops takes 1 + 2 × 5 = 11
// values: the count, then five numbers for each stop.
struct RecordedCall {
    std::string name;
    // Geometry in argument order; a colour as red, green, blue, alpha (0..255); a dash kind,
    // flags and counts as numbers; a gradient as its stop count, then position, red, green,
    // blue, alpha of each stop; a path as its bounds x, y, w, h; a text request as its
    // position, box width and height, colour, horizontal and vertical alignment.
    std::vector<float> values;
    // The text of a text request.
    std::string text;
};
// Lives in the same namespace as RecordedCall so that GoogleTest finds it by argument-dependent
// lookup and prints a failed comparison as text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const RecordedCall& call);

// In C++ an override hides every base overload of the same name, even those with other parameters.
// The using declarations make them visible again, so a test can call a base overload directly on
// this class. An override added later under an overloaded name needs its own using line, or calls
// to the base forms stop compiling or convert silently to another overload.
class RecordingContext : public VCtrl::GraphicsContext {
public:
    using GraphicsContext::ClipRect;
    using GraphicsContext::DrawImage;
    using GraphicsContext::DrawLayoutString;
    using GraphicsContext::DrawLine;
    using GraphicsContext::DrawPolyline;
    using GraphicsContext::FillEllipse;
    using GraphicsContext::FillEllipseLinearGradient;
    using GraphicsContext::FillEllipseRadialGradient;
    using GraphicsContext::FillLinearGradient;
    using GraphicsContext::FillPolygon;
    using GraphicsContext::FillRadialGradient;
    using GraphicsContext::FillRect;
    using GraphicsContext::FillRoundedRect;
    using GraphicsContext::StrokeArc;
    using GraphicsContext::StrokeEllipse;
    using GraphicsContext::StrokeRect;
    using GraphicsContext::StrokeRoundedRect;

    // This is the live list, not a copy: further recording changes it, growth can invalidate
    // references to its elements, and Clear empties it. Copy it to compare two phases.
    const std::vector<RecordedCall>& Calls() const { return m_calls; }
    // The names of the calls in order, joined by spaces.
    std::string Names() const;
    // Empties the list only; state held by the base class stays as it is.
    void Clear() { m_calls.clear(); }

    // Begins a drawing without a target.
    void BeginDraw(cairo_t* target, const VCtrl::TSize<int>& size, float scale) override;
    void EndDraw() override;
    void SetScale(float scale) override;
    void BeginTransparencyLayer(float alpha) override;
    void EndTransparencyLayer(float alpha) override;
    bool SaveState() override;
    bool RestoreState() override;
    bool ClipRect(const VCtrl::TRect<float>& rect) override;
    bool ClipPath(const VCtrl::PathRef& path) override;
    void Rotate(const VCtrl::TPoint<float>& centre, float degrees) override;

    void DrawImage(VCtrl::VImage* image, const VCtrl::TRect<float>& source, const VCtrl::TRect<float>& destination,
                   float alpha) override;
    // Told apart from the version above by its arguments: one rectangle and a transform here, two
    // rectangles there.
    void DrawImage(VCtrl::VImage* image, const VCtrl::TRect<float>& destination,
                   const VCtrl::GraphicsTransform& transform, float alpha) override;
    void StrokeRect(const VCtrl::TRect<float>& rect, const VCtrl::SColour& colour, int dash, float width) override;
    void StrokeRoundedRect(const VCtrl::TRect<float>& rect, const VCtrl::SColour& colour, int dash, float radius,
                           float width) override;
    void StrokeEllipse(const VCtrl::TRect<float>& bounds, const VCtrl::SColour& colour, int dash, float width) override;
    // The start angle, sweep and width are three floats in a row, and bool, int and float convert
    // to one another without an error, so swapped arguments still compile. Keep this order in step
    // with the base class; override checks the types but not the meaning.
    void StrokeArc(const VCtrl::TRect<float>& bounds, bool forward, const VCtrl::SColour& colour, int dash,
                   float startDegrees, float sweepDegrees, float width) override;
    void DrawLine(const VCtrl::TPoint<float>& from, const VCtrl::TPoint<float>& to, const VCtrl::SColour& colour,
                  int dash, float width) override;
    void DrawPolyline(const VCtrl::PointList& points, const VCtrl::SColour& colour, int dash, float width) override;
    void FillRect(const VCtrl::TRect<float>& rect, const VCtrl::SColour& colour) override;
    void FillRoundedRect(const VCtrl::TRect<float>& rect, const VCtrl::SColour& colour, float radius) override;
    void FillEllipse(const VCtrl::TRect<float>& bounds, const VCtrl::SColour& colour) override;
    void FillPolygon(const VCtrl::PointList& points, const VCtrl::SColour& colour) override;

    // The name is shared by four overrides: a rectangle, a rectangle with a corner radius, a point
    // list and a path. The first argument picks the shape, and the extra trailing float picks the
    // rounded rectangle.
    void FillLinearGradient(const VCtrl::TRect<float>& rect, const VCtrl::TPoint<float>& start,
                            const VCtrl::TPoint<float>& end, const VCtrl::GradientRef& gradient) override;
    void FillRadialGradient(const VCtrl::TRect<float>& rect, const VCtrl::TPoint<float>& centre,
                            const VCtrl::TPoint<float>& focusOffset, const VCtrl::GradientRef& gradient,
                            float radius) override;
    void FillLinearGradient(const VCtrl::TRect<float>& rect, const VCtrl::TPoint<float>& start,
                            const VCtrl::TPoint<float>& end, const VCtrl::GradientRef& gradient,
                            float cornerRadius) override;
    // Two floats end this version, the corner radius first and the gradient radius second, while
    // the plain rectangle version ends with the gradient radius alone. Dropping one float
    // therefore selects the other overload without an error.
    void FillRadialGradient(const VCtrl::TRect<float>& rect, const VCtrl::TPoint<float>& centre,
                            const VCtrl::TPoint<float>& focusOffset, const VCtrl::GradientRef& gradient,
                            float cornerRadius, float radius) override;
    void FillEllipseLinearGradient(const VCtrl::TRect<float>& bounds, const VCtrl::TPoint<float>& start,
                                   const VCtrl::TPoint<float>& end, const VCtrl::GradientRef& gradient) override;
    void FillEllipseRadialGradient(const VCtrl::TRect<float>& bounds, const VCtrl::TPoint<float>& centre,
                                   const VCtrl::TPoint<float>& focusOffset, const VCtrl::GradientRef& gradient,
                                   float radius) override;
    void FillLinearGradient(const VCtrl::PointList& points, const VCtrl::TPoint<float>& start,
                            const VCtrl::TPoint<float>& end, const VCtrl::GradientRef& gradient) override;
    void FillRadialGradient(const VCtrl::PointList& points, const VCtrl::TPoint<float>& centre,
                            const VCtrl::TPoint<float>& focusOffset, const VCtrl::GradientRef& gradient,
                            float radius) override;
    void FillLinearGradient(const VCtrl::PathRef& path, const VCtrl::TPoint<float>& start,
                            const VCtrl::TPoint<float>& end, const VCtrl::GradientRef& gradient) override;
    void FillRadialGradient(const VCtrl::PathRef& path, const VCtrl::TPoint<float>& centre,
                            const VCtrl::TPoint<float>& focusOffset, const VCtrl::GradientRef& gradient,
                            float radius) override;

    void DrawLayoutString(const VCtrl::LayoutString& request, const VCtrl::TPoint<float>& position) override;
    // Unlike the drawing calls around it, this one hands a path back to its caller, so it owes a
    // result even though nothing is drawn.
    VCtrl::PathRef CreateTransformedPath(const VCtrl::PathRef& source,
                                         const VCtrl::GraphicsTransform& transform) override;
    void StrokePath(const VCtrl::PathRef& path, const VCtrl::SColour& colour, int dash, float width) override;
    void FillPath(const VCtrl::PathRef& path, const VCtrl::SColour& colour) override;
    void ReleaseImage(VCtrl::VImage* image) override;
    void UseShadowColour() override;

private:
    // Takes the numbers by value, so an override can pass a braced list or a vector it has built
    // up, such as the stops of a gradient. It has no parameter for the text of a text request.
    void Record(const std::string& name, std::vector<float> values);

    // Entries stay in the order of the calls, which tests of nested scopes depend on.
    std::vector<RecordedCall> m_calls;
};

} // namespace ZpTest
