#pragma once

#include "gui/graphics/Geometry.h"
#include "gui/graphics/drawing/CachedGraphicsPrimitive.h"
#include "gui/graphics/drawing/GraphicsTransform.h"

#include <cstdint>
#include <vector>

namespace VCtrl {

// A path a drawing context keeps for the code that builds a shape: straight segments and cubic
// curves (arcs are turned into curves of at most a quarter circle each), held as our own command
// list, so bounds and transforms are exact and any back end can replay it. Angles are radians;
// the point at angle θ on a circle of centre c and radius r is (c.x + r·cos θ, c.y + r·sin θ),
// so with y growing downwards increasing angles run clockwise on screen.
class GraphicsContextPath : public CachedGraphicsPrimitive {
public:
    struct Command {
        enum class Type : uint8_t { MoveTo, LineTo, CurveTo, Close };
        Type type = Type::MoveTo;
        // MoveTo and LineTo use the first point; CurveTo two control points and its end point.
        TPoint<float> points[3];
    };

    GraphicsContextPath() = default;
    // Takes over a command list (a context makes one when it copies a path through a transform).
    explicit GraphicsContextPath(std::vector<Command> commands);

    void MoveTo(const TPoint<float>& point);
    void MoveTo(const TPoint<int>& point) { MoveTo(TPoint<float>(point)); }
    void LineTo(const TPoint<float>& point);
    void LineTo(const TPoint<int>& point) { LineTo(TPoint<float>(point)); }
    // A circular arc; when the path has a current point, a line joins it to the arc's start.
    // Increasing runs from start to end through increasing angles (end moves up by whole turns
    // until it is not below start), decreasing through decreasing ones.
    void AddArc(const TPoint<float>& centre, bool increasing, float radius, float startAngle, float endAngle);
    // A closed rectangle subpath: top-left, top-right, bottom-right, bottom-left.
    void AddRect(const TRect<float>& rect);
    // All four corners rounded with the radius (which is not limited to half a side); a radius of
    // at most 1e-6 gives the plain rectangle.
    void AddRoundedRect(const TRect<float>& rect, float radius);
    // Only the flagged corners rounded; no flag, or a radius of at most 1e-6, gives the plain
    // rectangle. Note the parameter order: top-left, top-right, bottom-left, bottom-right.
    void AddRoundedRectCorners(const TRect<float>& rect, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight,
                               float radius);
    // The same with the flags in one array, in the parameter order above (the order of the style
    // attributes "optRoundTopLeft", "optRoundTopRight", "optRoundBottomLeft", "optRoundBottomRight").
    void AddRoundedRectCornerFlags(const TRect<float>& rect, const bool flags[4], float radius);
    // Closes the current subpath; closing it again adds nothing.
    void CloseSubpath();
    void ClosePath() { CloseSubpath(); }

    // The exact bounding box of everything in the path; (0, 0, 0, 0) for an empty path.
    virtual TRect<float> GetBounds() const;

    const std::vector<Command>& GetCommands() const { return m_commands; }
    bool IsEmpty() const { return m_commands.empty(); }
    // The commands with every point mapped through the matrix.
    std::vector<Command> GetTransformedCommands(const AffineMatrix& matrix) const;

private:
    void ArcSegment(const TPoint<float>& centre, float radius, float from, float to);
    bool HasCurrentPoint() const { return !m_commands.empty(); }
    TPoint<float> CurrentPoint() const;

    std::vector<Command> m_commands;
};

} // namespace VCtrl
