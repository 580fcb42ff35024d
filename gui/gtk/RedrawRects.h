#pragma once

// The rectangles of a GTK redraw in root units. GTK hands the "draw" handler a cairo context
// clipped to the region to repaint, in view points with y measured down from the view's top;
// the root wants root units (points divided by the window's scale factor).

#include "gui/graphics/Geometry.h"

#include <cairo.h>

#include <optional>
#include <vector>

namespace VCtrl {

// The whole area of a redraw (the clip's extents): left and top rounded down, the width rounded
// up and the height rounded down.
TRect<int> RedrawAreaInRoot(double x, double y, double w, double h, float scaleFactor);

// One rectangle of a redraw: left and top rounded down, the width rounded up and the height to
// the nearest whole unit (halves away from zero). None when the height comes to 0 or less; a
// height of 1 becomes 2.
std::optional<TRect<int>> RedrawRectInRoot(double x, double y, double w, double h, float scaleFactor);

// The redraw area of the context's clip.
TRect<int> RedrawAreaOfClip(cairo_t* cr, float scaleFactor);
// Every rectangle of the context's clip, converted and filtered as RedrawRectInRoot does; the
// clip's extents stand for a clip that cairo cannot list as rectangles.
std::vector<TRect<int>> RedrawRectsOfClip(cairo_t* cr, float scaleFactor);

} // namespace VCtrl
