#pragma once

#include "gui/graphics/Geometry.h"
#include "gui/graphics/SColour.h"
#include "gui/graphics/drawing/GraphicsContextPath.h"
#include "gui/graphics/drawing/GraphicsTransform.h"

#include <cairo.h>

#include <vector>

namespace VCtrl::CairoShapes {

// Shape outlines added to the current Cairo path, in the coordinates given.

// All four corners rounded, one arc per corner; the radius is limited to half the shorter side.
// The outline starts at the middle of the left side (where a dash pattern begins).
void AddRoundedRect(cairo_t* cr, const TRect<float>& rect, float radius);
// An ellipse in the rectangle, from the middle of its right side through increasing angles.
void AddEllipse(cairo_t* cr, const TRect<float>& rect);
// The points in order; when closed, a last segment back to the first point. Nothing for none.
void AddPolyline(cairo_t* cr, const std::vector<TPoint<float>>& points, bool close);
// The commands of a path.
void AddPath(cairo_t* cr, const GraphicsContextPath& path);

// A shadow's size as its copies are grown or scaled by it: within the geometry bound, not a
// number as none. A style may give any float, and a copy grown or scaled further would only
// reach further past the screen, while Cairo outlines its curves in ever more segments and its
// coordinates leave the range Cairo holds.
float BoundedShadowSize(float size);

cairo_matrix_t ToCairoMatrix(const AffineMatrix& matrix);

void SetSourceColour(cairo_t* cr, const SColour& colour);

} // namespace VCtrl::CairoShapes
