#pragma once

// The one-line text forms of points and rectangles used by skin attributes, style attributes
// and the stored window size: "10, 20, 300, 40" and "50, 100".

#include "foundation/text/SString.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

// "x, y, w, h" in decimal: the form ParseRect reads back.
VFoundation::SString FormatRect(const TRect<int>& rect);
// "x, y" in decimal: the form ParsePoint reads back.
VFoundation::SString FormatPoint(const TPoint<int>& point);

// Reads up to four integers x, y, w, h and replaces the whole rectangle with them. Brackets,
// braces, parentheses, "x" and ":" are ignored and "y", "w", "h" separate like commas, so
// "10, 20, 300, 40", "[10,20,300,40]" and "x10 y20 w300 h40" all give (10, 20, 300, 40).
// Missing or unreadable numbers give 0, and so do negative ones; numbers beyond kMaxGeometry
// give kMaxGeometry, so that the sums the framework makes of skin geometry stay inside int.
void ParseRect(TRect<int>& rect, const VFoundation::SString& text);

// The same for a point: up to two integers x, y ("5, 7", "(5, 7)", "x5 y7").
void ParsePoint(TPoint<int>& point, const VFoundation::SString& text);

} // namespace VCtrl
