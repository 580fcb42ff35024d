/*
 * Converts the clip of a cairo redraw from view points to root units by multiplying with the
 * inverse of the scale factor. RedrawAreaOfClip reduces the clip to its extents, while
 * RedrawRectsOfClip converts its rectangles one by one and drops those that become too flat. Both
 * only read the context, but they must run before the caller scales it, since cairo reports the
 * clip in current user coordinates.
 */
#include "gui/gtk/RedrawRects.h"

#include <cmath>

namespace VCtrl {

namespace {

// A scale factor of zero or less counts as 1, so the conversions never divide by zero.
double Inverse(float scaleFactor) { return scaleFactor > 0 ? 1.0 / scaleFactor : 1.0; }

// Rounds down before the cast, which alone would truncate toward zero: -0.5 becomes -1, not 0.
int Floor(double value) { return static_cast<int>(std::floor(value)); }

int Ceil(double value) { return static_cast<int>(std::ceil(value)); }

} // namespace

TRect<int> RedrawAreaInRoot(double x, double y, double w, double h, float scaleFactor)
{
    const double inverse = Inverse(scaleFactor);
    return TRect<int>(Floor(x * inverse), Floor(std::floor(y) * inverse), Ceil(w * inverse), Floor(h * inverse));
}

std::optional<TRect<int>> RedrawRectInRoot(double x, double y, double w, double h, float scaleFactor)
{
    const double inverse = Inverse(scaleFactor);
    // At scale 2 a height of 3 gives 1.5 and rounds to 2; a height of 1 gives 0.5, rounds to 1 and
    // is then raised to 2; a height of 0.8 gives 0.4, rounds to 0 and the rectangle is dropped.
    int height = static_cast<int>(std::round(h * inverse));
    if (height <= 0)
        return std::nullopt;
    if (height == 1)
        height = 2;
    return TRect<int>(Floor(x * inverse), Floor(std::floor(y) * inverse), Ceil(w * inverse), height);
}

TRect<int> RedrawAreaOfClip(cairo_t* cr, float scaleFactor)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return RedrawAreaInRoot(x1, y1, x2 - x1, y2 - y1, scaleFactor);
}

std::vector<TRect<int>> RedrawRectsOfClip(cairo_t* cr, float scaleFactor)
{
    std::vector<TRect<int>> rects;
    // Cairo returns a list even on failure, with the reason in its status, so the list is
    // destroyed on both paths.
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    if (list->status == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < list->num_rectangles; ++i) {
            const cairo_rectangle_t& r = list->rectangles[i];
            if (auto rect = RedrawRectInRoot(r.x, r.y, r.width, r.height, scaleFactor))
                rects.push_back(*rect);
        }
    } else {
        // An empty clip has extents of zero height, which RedrawRectInRoot turns into no
        // rectangle.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        if (auto rect = RedrawRectInRoot(x1, y1, x2 - x1, y2 - y1, scaleFactor))
            rects.push_back(*rect);
    }
    cairo_rectangle_list_destroy(list);
    return rects;
}

} // namespace VCtrl
