#pragma once

#include "foundation/core/VObject.h"
#include "gui/graphics/Geometry.h"
#include "gui/graphics/SColour.h"
#include "gui/graphics/drawing/GradientMap.h"
#include "gui/graphics/drawing/GraphicsContextPath.h"
#include "gui/graphics/drawing/GraphicsTransform.h"
#include "gui/graphics/drawing/ShadowMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;

namespace VFoundation {
class SString;
}

namespace VCtrl {

class LayoutString;
class TextLayout;
class VFont;
class VImage;

using PointList = std::vector<TPoint<float>>;
using IntPointList = std::vector<TPoint<int>>;
using GradientStops = std::vector<GradientStop>;
// Drawing code keeps only weak references to the primitives a context owns.
using PathRef = std::weak_ptr<GraphicsContextPath>;
using GradientRef = std::weak_ptr<GradientMap>;

// How many primitives a context holds; a count that only grows shows a holder that never lets go.
struct CachedPrimitiveCounts {
    size_t paths = 0;
    size_t gradientMaps = 0;
    size_t textLayouts = 0;
};

// The one drawing interface of the framework: every control, renderer and panel paints through
// it. The origin of the drawing space is its top-left corner and y grows downwards; one drawing
// unit is `scale` units of the target. The integer drawing origin is added to every coordinate,
// so a control draws in its own coordinates.
//
// Each drawing family has overloads for integer and float geometry, two colours or a stop list;
// they convert and forward to one virtual terminal operation, which a platform context
// implements. Integer rectangles that are stroked are first aligned to half pixels, and integer
// line points move by 0.5 to pixel centres. Here the terminals draw nothing.
//
// The base class keeps what every context shares: origin, dirty rectangles, size and scale, the
// current shadow, and three caches of primitives (paths, gradient maps, text layouts) that
// survive from one drawing to the next until their holders mark them used up.
class GraphicsContext {
public:
    // Dash kinds of the strokes; the platform keeps the current dash for any other value.
    static constexpr int kDashSolid = 0;
    static constexpr int kDashDashed = 1;
    static constexpr int kDashDotted = 2;

    GraphicsContext() = default;
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    virtual ~GraphicsContext() = default;

    // --- The drawing bracket ---
    // Begins a drawing on the target: the root offset goes back to (0, 0); origin and dirty
    // rectangles stay. A platform context may refuse (and stays idle).
    virtual void BeginDraw(cairo_t* target, const TSize<int>& size, float scale);
    // Ends the drawing and drops every cached primitive its holder has marked used up.
    virtual void EndDraw();
    bool IsDrawing() const { return m_drawing; }

    TSize<int> GetSize() const { return m_size; }
    void SetSize(const TSize<int>& size) { m_size = size; }
    virtual void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }

    // --- Where the drawing happens (set by the root, the offscreen context and the scopes) ---
    void SetDirtyRect(const TRect<int>& rect) { m_dirtyRect = rect; }
    const TRect<int>& GetDirtyRect() const { return m_dirtyRect; }
    void SetLocalDirtyRect(const TRect<int>& rect) { m_localDirtyRect = rect; }
    const TRect<int>& GetLocalDirtyRect() const { return m_localDirtyRect; }
    void SetOrigin(const TPoint<int>& origin) { m_origin = origin; }
    void SetOrigin(int x, int y) { m_origin = TPoint<int>(x, y); }
    const TPoint<int>& GetOrigin() const { return m_origin; }
    void OffsetOrigin(const TPoint<int>& offset)
    {
        m_origin = TPoint<int>(m_origin.x + offset.x, m_origin.y + offset.y);
    }
    void SetRootOffset(const TPoint<int>& offset) { m_rootOffset = offset; }
    const TPoint<int>& GetRootOffset() const { return m_rootOffset; }

    // --- State, layers, clips (used in pairs through the scope objects) ---
    virtual void BeginTransparencyLayer(float alpha) {}
    virtual void EndTransparencyLayer(float alpha) {}
    virtual bool SaveState() { return false; }
    virtual bool RestoreState() { return false; }

    bool ClipRect(const TRect<int>& rect) { return ClipRect(TRect<float>(rect)); }
    bool ClipRect(const TPoint<int>& position, const TSize<int>& size) { return ClipRect(TRect<int>(position, size)); }
    bool ClipRect(int x, int y, int w, int h) { return ClipRect(TRect<int>(x, y, w, h)); }
    bool ClipRect(float x, float y, float w, float h) { return ClipRect(TRect<float>(x, y, w, h)); }
    virtual bool ClipRect(const TRect<float>& rect) { return false; }
    bool EndClipRect() { return true; }
    virtual bool ClipPath(const PathRef& path) { return true; }
    virtual bool EndClipPath() { return true; }

    // --- The current shadow: shapes drawn while it is on cast it ---
    // The context keeps its own copy of the map.
    void SetShadow(const ShadowMap& map);
    void ClearShadow() { m_shadowOn = false; }
    bool IsShadowOn() const { return m_shadowOn; }
    const ShadowMap& GetShadow() const { return m_shadow; }

    virtual void Rotate(const TPoint<float>& centre, float degrees) {}

    // --- Images (source rectangles in image pixels) ---
    // The whole image at (0, 0), or at a point, at its own size.
    void DrawImage(VImage* image);
    void DrawImage(VImage* image, const TPoint<int>& at);
    void DrawImage(VImage* image, int x, int y);
    void DrawImage(VImage* image, const TPoint<int>& destPosition, const TSize<int>& destSize,
                   const TPoint<int>& sourcePosition, const TSize<int>& sourceSize, float alpha = 1.0f);
    void DrawImage(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, float alpha = 1.0f);
    virtual void DrawImage(VImage* image, const TRect<float>& source, const TRect<float>& destination, float alpha) {}
    virtual void DrawImage(VImage* image, const TRect<float>& destination, const GraphicsTransform& transform,
                           float alpha)
    {}

    // --- Strokes ---
    void StrokeRect(const TRect<int>& rect, const SColour& colour, int dash, float width);
    void StrokeRect(const TPoint<int>& position, const TSize<int>& size, const SColour& colour, int dash, float width);
    void StrokeRect(int x, int y, int w, int h, const SColour& colour, int dash, float width);
    virtual void StrokeRect(const TRect<float>& rect, const SColour& colour, int dash, float width) {}

    void StrokeRoundedRect(const TRect<int>& rect, int radius, const SColour& colour, int dash, float width);
    void StrokeRoundedRect(const TPoint<int>& position, const TSize<int>& size, int radius, const SColour& colour,
                           int dash, float width);
    void StrokeRoundedRect(int x, int y, int w, int h, int radius, const SColour& colour, int dash, float width);
    virtual void StrokeRoundedRect(const TRect<float>& rect, const SColour& colour, int dash, float radius, float width)
    {}

    void StrokeEllipse(const TRect<int>& bounds, const SColour& colour, int dash, float width);
    void StrokeEllipse(const TPoint<int>& position, const TSize<int>& size, const SColour& colour, int dash,
                       float width);
    void StrokeEllipse(int x, int y, int w, int h, const SColour& colour, int dash, float width);
    virtual void StrokeEllipse(const TRect<float>& bounds, const SColour& colour, int dash, float width) {}

    // An arc of the circle centred in the bounds, from startDegrees over sweepDegrees, forward
    // through increasing angles (clockwise on screen) or backward.
    void StrokeArc(const TRect<int>& bounds, bool forward, const SColour& colour, int dash, float startDegrees,
                   float sweepDegrees, float width);
    void StrokeArc(const TPoint<int>& position, const TSize<int>& size, bool forward, const SColour& colour, int dash,
                   float startDegrees, float sweepDegrees, float width);
    void StrokeArc(int x, int y, int w, int h, bool forward, const SColour& colour, int dash, float startDegrees,
                   float sweepDegrees, float width);
    virtual void StrokeArc(const TRect<float>& bounds, bool forward, const SColour& colour, int dash,
                           float startDegrees, float sweepDegrees, float width)
    {}

    void DrawLine(const TPoint<int>& from, const TPoint<int>& to, const SColour& colour, int dash, float width);
    void DrawLine(int x1, int y1, int x2, int y2, const SColour& colour, int dash, float width);
    virtual void DrawLine(const TPoint<float>& from, const TPoint<float>& to, const SColour& colour, int dash,
                          float width)
    {}

    void DrawPolyline(const IntPointList& points, const SColour& colour, int dash, float width);
    void DrawPolyline(const int* xs, const int* ys, unsigned count, const SColour& colour, int dash, float width);
    void DrawPolyline(const float* xs, const float* ys, unsigned count, const SColour& colour, int dash, float width);
    virtual void DrawPolyline(const PointList& points, const SColour& colour, int dash, float width) {}

    // --- Fills ---
    void FillRect(const TRect<int>& rect, const SColour& colour);
    void FillRect(const TPoint<int>& position, const TSize<int>& size, const SColour& colour);
    void FillRect(int x, int y, int w, int h, const SColour& colour);
    virtual void FillRect(const TRect<float>& rect, const SColour& colour) {}

    void FillRoundedRect(const TRect<int>& rect, int radius, const SColour& colour);
    void FillRoundedRect(const TPoint<int>& position, const TSize<int>& size, int radius, const SColour& colour);
    void FillRoundedRect(int x, int y, int w, int h, int radius, const SColour& colour);
    virtual void FillRoundedRect(const TRect<float>& rect, const SColour& colour, float radius) {}

    void FillEllipse(const TRect<int>& bounds, const SColour& colour);
    void FillEllipse(const TPoint<int>& position, const TSize<int>& size, const SColour& colour);
    void FillEllipse(int x, int y, int w, int h, const SColour& colour);
    virtual void FillEllipse(const TRect<float>& bounds, const SColour& colour) {}

    void FillPolygon(const IntPointList& points, const SColour& colour);
    void FillPolygon(const int* xs, const int* ys, unsigned count, const SColour& colour);
    void FillPolygon(const float* xs, const float* ys, unsigned count, const SColour& colour);
    virtual void FillPolygon(const PointList& points, const SColour& colour) {}

    // --- Gradients ---
    // A linear gradient runs from start to end; a radial one from the circle (centre, radius),
    // where position 1 lies, inwards to the focus point centre + focusOffset, where position 0
    // lies. The end colours extend beyond both ends. The two-colour and stop-list forms build a
    // temporary map for the call; code that repaints a ramp often keeps its own map from
    // CreateGradientMap, so the ramp is built once.

    // Rectangle.
    void FillLinearGradient(int x, int y, int w, int h, const TPoint<int>& start, const TPoint<int>& end,
                            const SColour& from, const SColour& to);
    void FillLinearGradient(int x, int y, int w, int h, const TPoint<int>& start, const TPoint<int>& end,
                            const GradientStops& stops);
    void FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                            const SColour& from, const SColour& to);
    void FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                            const GradientStops& stops);
    virtual void FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                                    const GradientRef& gradient)
    {}
    void FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const SColour& from, const SColour& to, float radius);
    void FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const GradientStops& stops, float radius);
    virtual void FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                    const TPoint<float>& focusOffset, const GradientRef& gradient, float radius)
    {}

    // Rounded rectangle (all four corners).
    void FillLinearGradient(int x, int y, int w, int h, int cornerRadius, const TPoint<int>& start,
                            const TPoint<int>& end, const SColour& from, const SColour& to);
    void FillLinearGradient(int x, int y, int w, int h, int cornerRadius, const TPoint<int>& start,
                            const TPoint<int>& end, const GradientStops& stops);
    void FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                            const SColour& from, const SColour& to, float cornerRadius);
    void FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                            const GradientStops& stops, float cornerRadius);
    virtual void FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                                    const GradientRef& gradient, float cornerRadius)
    {}
    void FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const SColour& from, const SColour& to, float cornerRadius, float radius);
    void FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const GradientStops& stops, float cornerRadius, float radius);
    virtual void FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre,
                                    const TPoint<float>& focusOffset, const GradientRef& gradient, float cornerRadius,
                                    float radius)
    {}

    // Ellipse (its bounds); named apart, as its arguments are those of the rectangle.
    void FillEllipseLinearGradient(int x, int y, int w, int h, const TPoint<int>& start, const TPoint<int>& end,
                                   const SColour& from, const SColour& to);
    void FillEllipseLinearGradient(int x, int y, int w, int h, const TPoint<int>& start, const TPoint<int>& end,
                                   const GradientStops& stops);
    void FillEllipseLinearGradient(const TRect<float>& bounds, const TPoint<float>& start, const TPoint<float>& end,
                                   const SColour& from, const SColour& to);
    void FillEllipseLinearGradient(const TRect<float>& bounds, const TPoint<float>& start, const TPoint<float>& end,
                                   const GradientStops& stops);
    virtual void FillEllipseLinearGradient(const TRect<float>& bounds, const TPoint<float>& start,
                                           const TPoint<float>& end, const GradientRef& gradient)
    {}
    void FillEllipseRadialGradient(const TRect<float>& bounds, const TPoint<float>& centre,
                                   const TPoint<float>& focusOffset, const SColour& from, const SColour& to,
                                   float radius);
    void FillEllipseRadialGradient(const TRect<float>& bounds, const TPoint<float>& centre,
                                   const TPoint<float>& focusOffset, const GradientStops& stops, float radius);
    virtual void FillEllipseRadialGradient(const TRect<float>& bounds, const TPoint<float>& centre,
                                           const TPoint<float>& focusOffset, const GradientRef& gradient, float radius)
    {}

    // Polygon.
    void FillLinearGradient(const IntPointList& points, const TPoint<int>& start, const TPoint<int>& end,
                            const SColour& from, const SColour& to);
    void FillLinearGradient(const int* xs, const int* ys, unsigned count, const TPoint<int>& start,
                            const TPoint<int>& end, const SColour& from, const SColour& to);
    void FillLinearGradient(const float* xs, const float* ys, unsigned count, const TPoint<float>& start,
                            const TPoint<float>& end, const SColour& from, const SColour& to);
    void FillLinearGradient(const PointList& points, const TPoint<float>& start, const TPoint<float>& end,
                            const SColour& from, const SColour& to);
    void FillLinearGradient(const IntPointList& points, const TPoint<int>& start, const TPoint<int>& end,
                            const GradientStops& stops);
    void FillLinearGradient(const int* xs, const int* ys, unsigned count, const TPoint<int>& start,
                            const TPoint<int>& end, const GradientStops& stops);
    void FillLinearGradient(const float* xs, const float* ys, unsigned count, const TPoint<float>& start,
                            const TPoint<float>& end, const GradientStops& stops);
    void FillLinearGradient(const PointList& points, const TPoint<float>& start, const TPoint<float>& end,
                            const GradientStops& stops);
    virtual void FillLinearGradient(const PointList& points, const TPoint<float>& start, const TPoint<float>& end,
                                    const GradientRef& gradient)
    {}
    void FillRadialGradient(const IntPointList& points, const TPoint<int>& centre, const TPoint<int>& focusOffset,
                            const SColour& from, const SColour& to, float radius);
    void FillRadialGradient(const int* xs, const int* ys, unsigned count, const TPoint<int>& centre,
                            const TPoint<int>& focusOffset, const SColour& from, const SColour& to, float radius);
    void FillRadialGradient(const float* xs, const float* ys, unsigned count, const TPoint<float>& centre,
                            const TPoint<float>& focusOffset, const SColour& from, const SColour& to, float radius);
    void FillRadialGradient(const PointList& points, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const SColour& from, const SColour& to, float radius);
    void FillRadialGradient(const IntPointList& points, const TPoint<int>& centre, const TPoint<int>& focusOffset,
                            const GradientStops& stops, float radius);
    void FillRadialGradient(const int* xs, const int* ys, unsigned count, const TPoint<int>& centre,
                            const TPoint<int>& focusOffset, const GradientStops& stops, float radius);
    void FillRadialGradient(const float* xs, const float* ys, unsigned count, const TPoint<float>& centre,
                            const TPoint<float>& focusOffset, const GradientStops& stops, float radius);
    void FillRadialGradient(const PointList& points, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const GradientStops& stops, float radius);
    virtual void FillRadialGradient(const PointList& points, const TPoint<float>& centre,
                                    const TPoint<float>& focusOffset, const GradientRef& gradient, float radius)
    {}

    // Path.
    void FillLinearGradient(const PathRef& path, const TPoint<float>& start, const TPoint<float>& end,
                            const SColour& from, const SColour& to);
    void FillLinearGradient(const PathRef& path, const TPoint<float>& start, const TPoint<float>& end,
                            const GradientStops& stops);
    virtual void FillLinearGradient(const PathRef& path, const TPoint<float>& start, const TPoint<float>& end,
                                    const GradientRef& gradient)
    {}
    void FillRadialGradient(const PathRef& path, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const SColour& from, const SColour& to, float radius);
    void FillRadialGradient(const PathRef& path, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const GradientStops& stops, float radius);
    virtual void FillRadialGradient(const PathRef& path, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                                    const GradientRef& gradient, float radius)
    {}

    // --- Text ---
    // One line of text aligned in a box (horizontal 0 left, 1 centre, 2 right; vertical 0 top,
    // 1 centre, 2 bottom) and cut at its edges. The integer boxes are aligned to half pixels
    // first. Each call lays the text out anew; code that draws the same text on every redraw
    // keeps its own LayoutString and calls DrawLayoutString, so the layout is made once.
    void DrawText(const TRect<int>& box, const VFoundation::SString& text, const SColour& colour,
                  const VFoundation::VObjectRef<VFont>& font, uint8_t horizontalAlignment, uint8_t verticalAlignment);
    void DrawText(const TPoint<int>& position, const TSize<int>& size, const VFoundation::SString& text,
                  const SColour& colour, const VFoundation::VObjectRef<VFont>& font, uint8_t horizontalAlignment,
                  uint8_t verticalAlignment);
    void DrawText(int x, int y, int w, int h, const VFoundation::SString& text, const SColour& colour,
                  const VFoundation::VObjectRef<VFont>& font, uint8_t horizontalAlignment, uint8_t verticalAlignment);
    void DrawText(const TRect<float>& box, const VFoundation::SString& text, const SColour& colour,
                  const VFoundation::VObjectRef<VFont>& font, uint8_t horizontalAlignment, uint8_t verticalAlignment);
    // The request with the top-left corner of its box at the position. The integer position
    // moves by 0.5 to the pixel centre.
    void DrawLayoutString(const LayoutString& request, const TPoint<int>& position);
    virtual void DrawLayoutString(const LayoutString& request, const TPoint<float>& position) {}
    // The text's width and height set in one line in the font; (0, 0) here.
    virtual TSize<int> MeasureString(const VFoundation::SString& text, VFont* font) { return TSize<int>(); }
    // The text shortened by the algorithm (TextShortenAlgorithm) until it fits maxWidth, each
    // candidate measured with MeasureString; see FitText.
    VFoundation::SString FitString(const VFoundation::SString& text, float maxWidth, VFont* font, int algorithm);
    void FitString(int maxWidth, const VFoundation::SString& text, VFoundation::SString& result, VFont* font,
                   int algorithm);
    void FitString(const VFoundation::SString& text, VFoundation::SString& result, VFont* font, int algorithm,
                   float maxWidth);

    // --- Cached primitives ---
    GradientRef CreateGradientMap();
    // Hands a map back at once (an expired reference changes nothing).
    void ReleaseGradientMap(const GradientRef& gradient);
    PathRef CreatePath();
    // A new cached path holding the source through the transform; expired here.
    virtual PathRef CreateTransformedPath(const PathRef& source, const GraphicsTransform& transform)
    {
        return PathRef();
    }
    void ReleasePath(const PathRef& path);
    virtual void StrokePath(const PathRef& path, const SColour& colour, int dash, float width) {}
    virtual void FillPath(const PathRef& path, const SColour& colour) {}

    // Drops whatever the context made of the image's picture.
    virtual void ReleaseImage(VImage* image) {}

    // Releases every cached path and gradient map (text layouts stay).
    virtual void ClearPathAndGradientCaches();
    // Releases all three caches.
    void FlushCaches();
    CachedPrimitiveCounts GetCachedPrimitiveCounts() const;

    // Sets the stroke and fill colour to the current shadow's colour.
    virtual void UseShadowColour() {}

protected:
    // Turns the current shadow back on after ClearShadow, without copying the map again.
    void ResumeShadow() { m_shadowOn = true; }
    // For platform contexts: a primitive they made enters the cache like one from Create*.
    PathRef AdoptPath(std::shared_ptr<GraphicsContextPath> path);
    void AdoptTextLayout(std::shared_ptr<TextLayout> layout);

private:
    TPoint<int> m_origin;
    TRect<int> m_dirtyRect;
    TRect<int> m_localDirtyRect;
    TPoint<int> m_rootOffset;
    TSize<int> m_size;
    bool m_drawing = false;
    bool m_shadowOn = false;
    ShadowMap m_shadow;
    std::vector<std::shared_ptr<GraphicsContextPath>> m_paths;
    std::vector<std::shared_ptr<GradientMap>> m_gradientMaps;
    std::vector<std::shared_ptr<TextLayout>> m_textLayouts;
    float m_scale = 1.0f;
};

} // namespace VCtrl
