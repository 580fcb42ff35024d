/*
 * Holds colour stops and the one Cairo pattern reference built from them. Changed stops only mark
 * the map dirty; the old pattern stays held until SetGradient replaces it or the map is destroyed.
 */
#include "gui/graphics/drawing/GradientMap.h"

#include <cairo.h>

namespace VCtrl {

namespace {

bool SameStop(const GradientStop& a, const GradientStop& b)
{
    return a.position == b.position && a.colour.GetRed() == b.colour.GetRed() &&
           a.colour.GetGreen() == b.colour.GetGreen() && a.colour.GetBlue() == b.colour.GetBlue() &&
           a.colour.GetAlpha() == b.colour.GetAlpha();
}

} // namespace

GradientMap::~GradientMap()
{
    if (m_gradient)
        cairo_pattern_destroy(m_gradient);
}

void GradientMap::SetStops(const std::vector<GradientStop>& stops)
{
    if (stops.size() == m_stops.size()) {
        bool same = true;
        for (size_t i = 0; i < stops.size() && same; ++i)
            same = SameStop(stops[i], m_stops[i]);
        if (same)
            return;
    }
    m_stops = stops;
    SetDirty(true);
}

bool GradientMap::IsDirty() const { return CachedGraphicsPrimitive::IsDirty() || !m_gradient; }

void GradientMap::SetGradient(cairo_pattern_t* gradient)
{
    if (m_gradient)
        cairo_pattern_destroy(m_gradient);
    m_gradient = gradient;
    // Null leaves the flag alone; the map reads as dirty anyway, because IsDirty also tests for a
    // missing gradient.
    if (gradient)
        SetDirty(false);
}

} // namespace VCtrl
