#pragma once

#include "gui/graphics/SColour.h"
#include "gui/graphics/drawing/CachedGraphicsPrimitive.h"

#include <vector>

typedef struct _cairo_pattern cairo_pattern_t;

namespace VCtrl {

// One colour of a ramp: position 0 at the start of the ramp, 1 at its end.
struct GradientStop {
    GradientStop() = default;
    GradientStop(float stopPosition, const SColour& stopColour) : position(stopPosition), colour(stopColour) {}

    float position = 0.0f;
    SColour colour;
};

// A colour ramp and the platform gradient (a Cairo pattern) the drawing context built from it.
// Setting the same stops again keeps the built gradient, so a ramp drawn every frame is built
// once.
class GradientMap : public CachedGraphicsPrimitive {
public:
    GradientMap() = default;
    ~GradientMap() override;

    // Replaces the stops and marks the map dirty, unless the new stops equal the current ones
    // (same count, positions and components; a position that is not a number never equals).
    void SetStops(const std::vector<GradientStop>& stops);
    const std::vector<GradientStop>& GetStops() const { return m_stops; }

    // Dirty, or no gradient built yet.
    bool IsDirty() const override;

    // Takes over the caller's reference; the previous gradient is released. A gradient clears
    // the dirty flag.
    void SetGradient(cairo_pattern_t* gradient);
    cairo_pattern_t* GetGradient() const { return m_gradient; }

private:
    std::vector<GradientStop> m_stops;
    cairo_pattern_t* m_gradient = nullptr;
};

} // namespace VCtrl
