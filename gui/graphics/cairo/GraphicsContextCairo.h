#pragma once

#include "gui/graphics/drawing/GraphicsContext.h"

#include <map>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace VCtrl {

// The drawing interface on Cairo. A drawing begins on a Cairo context (a window's, or one over an
// image surface) and leaves the context's state as it found it when it ends. Cairo's y axis
// already points down, so a point (x, y) lands at (x·s, y·s) of the target for scale s. The
// integer drawing origin is added to every coordinate; paths are drawn with the origin as a
// translation instead.
//
// Every drawing call outside a drawing does nothing. A call with a colour of alpha 0 draws
// nothing, not even its shadow (StrokePath and text excepted). While a shadow is current, each shape first
// paints its shadow copies. Each context keeps, per image, one copy of the picture made for its
// target; a VImage that lets go of its picture tells every live context to drop it.
class GraphicsContextCairo : public GraphicsContext {
public:
    GraphicsContextCairo();
    ~GraphicsContextCairo() override;

    // The drawing calls of every overload family stay visible beside the terminals below.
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

    // Begins nothing for a null target (or one in an error state). States and layers the drawing
    // leaves open are closed by EndDraw; a restore or layer end without its beginning is ignored,
    // so the target never falls into an error state.
    void BeginDraw(cairo_t* target, const TSize<int>& size, float scale) override;
    void EndDraw() override;
    // Multiplies: scaling twice scales twice.
    void SetScale(float scale) override;

    void BeginTransparencyLayer(float alpha) override;
    void EndTransparencyLayer(float alpha) override;
    bool SaveState() override;
    bool RestoreState() override;
    // A width or height of exactly 0 clips nothing. At a scale that is not whole the rectangle
    // grows by one unit on each side, so no edge pixel is lost to rounding.
    bool ClipRect(const TRect<float>& rect) override;
    bool ClipPath(const PathRef& path) override;
    void Rotate(const TPoint<float>& centre, float degrees) override;

    void DrawImage(VImage* image, const TRect<float>& source, const TRect<float>& destination, float alpha) override;
    void DrawImage(VImage* image, const TRect<float>& destination, const GraphicsTransform& transform,
                   float alpha) override;
    void ReleaseImage(VImage* image) override;

    void StrokeRect(const TRect<float>& rect, const SColour& colour, int dash, float width) override;
    void StrokeRoundedRect(const TRect<float>& rect, const SColour& colour, int dash, float radius,
                           float width) override;
    void StrokeEllipse(const TRect<float>& bounds, const SColour& colour, int dash, float width) override;
    void StrokeArc(const TRect<float>& bounds, bool forward, const SColour& colour, int dash, float startDegrees,
                   float sweepDegrees, float width) override;
    void DrawLine(const TPoint<float>& from, const TPoint<float>& to, const SColour& colour, int dash,
                  float width) override;
    void DrawPolyline(const PointList& points, const SColour& colour, int dash, float width) override;

    void FillRect(const TRect<float>& rect, const SColour& colour) override;
    void FillRoundedRect(const TRect<float>& rect, const SColour& colour, float radius) override;
    void FillEllipse(const TRect<float>& bounds, const SColour& colour) override;
    void FillPolygon(const PointList& points, const SColour& colour) override;

    void FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                            const GradientRef& gradient) override;
    void FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const GradientRef& gradient, float radius) override;
    void FillLinearGradient(const TRect<float>& rect, const TPoint<float>& start, const TPoint<float>& end,
                            const GradientRef& gradient, float cornerRadius) override;
    void FillRadialGradient(const TRect<float>& rect, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const GradientRef& gradient, float cornerRadius, float radius) override;
    void FillEllipseLinearGradient(const TRect<float>& bounds, const TPoint<float>& start, const TPoint<float>& end,
                                   const GradientRef& gradient) override;
    void FillEllipseRadialGradient(const TRect<float>& bounds, const TPoint<float>& centre,
                                   const TPoint<float>& focusOffset, const GradientRef& gradient,
                                   float radius) override;
    void FillLinearGradient(const PointList& points, const TPoint<float>& start, const TPoint<float>& end,
                            const GradientRef& gradient) override;
    void FillRadialGradient(const PointList& points, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const GradientRef& gradient, float radius) override;
    void FillLinearGradient(const PathRef& path, const TPoint<float>& start, const TPoint<float>& end,
                            const GradientRef& gradient) override;
    void FillRadialGradient(const PathRef& path, const TPoint<float>& centre, const TPoint<float>& focusOffset,
                            const GradientRef& gradient, float radius) override;

    // Expired when the source has gone.
    PathRef CreateTransformedPath(const PathRef& source, const GraphicsTransform& transform) override;
    // Draws even a fully transparent colour's shadow.
    void StrokePath(const PathRef& path, const SColour& colour, int dash, float width) override;
    void FillPath(const PathRef& path, const SColour& colour) override;

    void UseShadowColour() override;

    // Text on Pango: the request's line is laid out once into its cached TextLayout and redrawn
    // from it until the request (or its font) changes. A current shadow is drawn first as
    // copies of the text in the shadow's colour, scaled a little about the box's centre.
    void DrawLayoutString(const LayoutString& request, const TPoint<float>& position) override;
    // As MeasureText: the same on every context.
    TSize<int> MeasureString(const VFoundation::SString& text, VFont* font) override;

    // The Cairo context of the drawing in progress (null between drawings).
    cairo_t* GetTarget() const { return m_cr; }
    // How many image copies the context holds.
    size_t GetImageLayerCount() const { return m_imageLayers.size(); }

    // Every live context drops what it made of the image's picture (VImage calls this before it
    // releases a picture).
    static void ReleaseImageInLiveContexts(VImage* image);

protected:
    // The platform half of laying a request out: its line, the line's ascent and descent, and
    // its measured size (TextLayout::SetLine, SetSize). False when the text or the font cannot
    // be used; nothing is drawn then and the layout stays dirty.
    virtual bool LayOutLine(const LayoutString& request, TextLayout& layout);
    // Draws the laid-out line in its colour, the left end of its baseline at the point (target
    // space, origin added).
    virtual void ShowLine(const TextLayout& layout, const TPoint<float>& baselineStart);

private:
    enum class Shape { Rectangle, RoundedRect, Ellipse };

    // A copy of a shadowed polygon, path or text is scaled by 1 + shadow size × this.
    static constexpr float kShadowScaleShare = 0.02f * 0.25f;
    // That scale for a shape of the given bounds, held where the copy stays within the geometry
    // bound: a larger copy shows nothing more on any screen, and Cairo outlines its curves in more
    // segments the larger they are.
    double ShadowCopyScale(const TRect<float>& bounds) const;

    std::shared_ptr<TextLayout> FindOrCreateTextLayout(const LayoutString& request);
    bool RebuildTextLayout(const LayoutString& request, TextLayout& layout);
    void DrawTextShadow(const LayoutString& request, const TPoint<float>& position, const TRect<float>& placedBox);

    bool CanDraw(const SColour& colour) const;
    TRect<float> Placed(const TRect<float>& rect) const;
    TPoint<float> Placed(const TPoint<float>& point) const;
    PointList Placed(const PointList& points) const;

    void ApplyStroke(int dash, float width);
    void AddShape(const TRect<float>& placedRect, Shape shape, float radius);

    // Shadow passes: the current shadow's copies, in its colour.
    template <class PaintCopy>
    void ForEachShadowCopy(const PaintCopy& paintCopy);
    void FillShapeShadow(const TRect<float>& rect, Shape shape, float radius);
    void StrokeShapeShadow(const TRect<float>& rect, Shape shape, int dash, float radius, float width);
    void DrawPolygonShadow(const PointList& placedPoints, bool close, bool fill);
    void DrawPathShadow(const GraphicsContextPath& path, bool fill);
    template <class AddPath>
    void DrawScaledShadowCopies(const TRect<float>& bounds, const AddPath& addPath, bool fill);

    // Gradients: paints the ramp into the current clip.
    void PaintLinearGradient(GradientMap& map, const TPoint<float>& start, const TPoint<float>& end);
    void PaintRadialGradient(GradientMap& map, const TPoint<float>& centre, const TPoint<float>& focus, float radius);
    void PaintLastStop(const GradientMap& map);
    // Clips to what addClip adds to the path, runs the shadow and paints the ramp.
    template <class CastShadow, class AddClip, class Paint>
    void FillGradient(const GradientRef& gradient, const CastShadow& castShadow, const AddClip& addClip,
                      const Paint& paint);

    cairo_surface_t* FindOrCreateImageLayer(VImage* image);

    // What the drawing opened and has not closed yet, innermost last; EndDraw closes it all.
    enum class Opened { State, Layer };
    std::vector<Opened> m_opened;
    cairo_t* m_cr = nullptr;
    // Per image: the image's picture (one reference held) → this context's copy of it (owned).
    std::map<cairo_surface_t*, cairo_surface_t*> m_imageLayers;
};

} // namespace VCtrl
