/*
 * Turns a control's shadow attributes into values ready for painting: a scattered list of offsets
 * with one faint colour for a drop shadow, or three gradient stops with an axis for a shadow
 * inside a box. UpdateFromStyle stores the attributes and, when one of the reals has changed,
 * calls the virtual Build, which derives the direction first and the rest from it. Nothing is
 * painted here; a drawing context reads the results. For the inner kind, UpdateGradientPoints has
 * to follow Build, because it uses the direction computed there.
 */
#include "gui/graphics/drawing/ShadowMap.h"

#include "gui/graphics/VColour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace VCtrl {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kChangeTolerance = 1e-6f;
constexpr float kSameOffsetTolerance = 1e-6f;
// Every build starts the generator afresh with this seed, so equal attributes scatter alike.
constexpr std::mt19937::result_type kScatterSeed = 5489;
// A blur of 25.6 already gives this many rings (1024 copies); a larger value from a style
// would only cost memory and time.
constexpr int kMostRings = 256;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Clamps like min(max(v, lo), hi), which stays defined when a negative blur makes lo > hi.
float Clamp(float value, float lo, float hi) { return std::min(std::max(value, lo), hi); }

bool Differs(float a, float b) { return std::fabs(a - b) >= kChangeTolerance; }

// Ten rings per unit of blur, and at least one: the default blur 0.25 gives floor(2.5) = 2 rings,
// so 8 offsets before duplicates are dropped.
int RingCount(float blur)
{
    const float tenths = std::floor(10.0f * blur);
    if (!(tenths >= 2.0f)) // NaN too
        return 1;
    // The cap is tested as a float, because converting a float beyond the range of int is
    // undefined.
    return tenths >= static_cast<float>(kMostRings) ? kMostRings : static_cast<int>(tenths);
}

// The standard colour "Transparent" (a skin may redefine it); clear black before start-up.
SColour TransparentColour()
{
    if (VColour::GetStandardColours().size() == static_cast<size_t>(VColour::kStandardColourCount))
        return VColour::Transparent();
    return SColour(0, 0, 0, 0);
}

bool SameOffset(const TPoint<float>& a, const TPoint<float>& b)
{
    return std::fabs(a.x - b.x) <= kSameOffsetTolerance && std::fabs(a.y - b.y) <= kSameOffsetTolerance;
}

} // namespace

// Covers the members of ShadowMap alone. An inner shadow's stops are not among them, so its copy
// constructor calls Build and its assignment relies on the virtual Finish. A member added to
// ShadowMap needs a line here.
void ShadowMap::CopyFrom(const ShadowMap& other)
{
    m_sourceColour = other.m_sourceColour;
    m_opacity = other.m_opacity;
    m_angle = other.m_angle;
    m_size = other.m_size;
    m_distance = other.m_distance;
    m_blur = other.m_blur;
    m_direction = other.m_direction;
    m_mainOffset = other.m_mainOffset;
    m_offsets = other.m_offsets;
    m_colour = other.m_colour;
    m_style = other.m_style;
}

ShadowMap& ShadowMap::operator=(const ShadowMap& other)
{
    if (this != &other)
        CopyFrom(other);
    Finish();
    return *this;
}

bool ShadowMap::UpdateFromStyle(const ShadowAttributes& attributes)
{
    // Compared before the fields are overwritten. A new object holds values such as opacity -1 and
    // size -5, so a first call with the default attributes (1 and 3) does build.
    const bool changed = Differs(attributes.opacity, m_opacity) || Differs(attributes.angle, m_angle) ||
                         Differs(attributes.size, m_size) || Differs(attributes.distance, m_distance) ||
                         Differs(attributes.blur, m_blur);
    m_size = attributes.size;
    m_distance = attributes.distance;
    m_blur = attributes.blur;
    m_angle = attributes.angle;
    m_opacity = attributes.opacity;
    m_style = attributes.style;
    if (changed)
        Build();
    return changed;
}

void ShadowMap::ComputeDirection()
{
    const float a = Radians(m_angle);
    // 90 degrees gives (1, 0), to the right; the minus sign makes 0 point up, as y grows
    // downwards. The defaults, 135 degrees and distance 3, give a main offset of about (2.12,
    // 2.12).
    m_direction = TPoint<float>(std::sin(a), -std::cos(a));
    m_mainOffset = TPoint<float>(m_direction.x * m_distance, m_direction.y * m_distance);
}

void ShadowMap::Build()
{
    // Comes first because ScatterOffsets adds m_mainOffset to each offset.
    ComputeDirection();
    std::mt19937 generator(kScatterSeed);
    std::normal_distribution<float> scatter(0.5f, 0.5f);
    ScatterOffsets([&]() { return scatter(generator); });
    Finish();
}

void ShadowMap::ScatterOffsets(const ScatterSource& draw)
{
    const int rings = RingCount(m_blur);
    // With blur 0.25 the limit is 5.75 and the base 1.25; draws centre on 0.5, so radii lie around
    // 1.75.
    const float spreadLimit = 19.0f * m_blur + 1.0f;
    const float radiusBase = 5.0f * m_blur;

    m_offsets.clear();
    m_offsets.reserve(static_cast<size_t>(rings) * 4);
    float baseAngles[4] = {0.0f, 90.0f, 180.0f, 270.0f};
    float step = 45.0f;
    for (int ring = 0; ring < rings; ++ring) {
        float theta[4];
        float rx[4];
        float ry[4];
        // The seeded sequence is consumed in this order, angles before radii, so swapping the
        // loops would give other offsets for the same attributes.
        for (int k = 0; k < 4; ++k)
            theta[k] = Radians(baseAngles[k] + Clamp(draw(), -5.0f, 5.0f));
        for (float& radius : rx)
            radius = Clamp(draw(), -spreadLimit, spreadLimit) + radiusBase;
        for (float& radius : ry)
            radius = Clamp(draw(), -spreadLimit, spreadLimit) + radiusBase;
        for (int k = 0; k < 4; ++k) {
            m_offsets.emplace_back(rx[k] * std::sin(theta[k]) + m_mainOffset.x,
                                   ry[k] * std::cos(theta[k]) + m_mainOffset.y);
        }
        // The step goes 45, 33.75 and so on, so the first base angle runs 0, 45, 78.75 over three
        // rings.
        for (float& angle : baseAngles)
            angle += step;
        step *= 0.75f;
    }
    std::sort(m_offsets.begin(), m_offsets.end(),
              [](const TPoint<float>& a, const TPoint<float>& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // std::unique compares neighbours only, hence the sort before it. Each offset left is one more
    // copy to paint.
    m_offsets.erase(std::unique(m_offsets.begin(), m_offsets.end(), SameOffset), m_offsets.end());
}

// SetSourceColour does not touch m_colour; a new source colour shows after the next Finish.
void ShadowMap::Finish()
{
    m_colour = m_sourceColour;
    // Opacity 1 gives alpha 0.5, or 0.0375 for style 0, whose cube fades faster: opacity 0.5 gives
    // about 0.0056. The added 0.001 keeps alpha above zero at opacity 0.
    const float alpha =
        m_style != 0 ? m_opacity * 0.499f + 0.001f : m_opacity * m_opacity * m_opacity * 0.0365f + 0.001f;
    m_colour.SetAlphaF(alpha);
}

TRect<int> ShadowMap::GetShadowBounds(const ShadowAttributes* attributes, const TRect<int>& rect)
{
    if (!attributes || !attributes->drawShadow)
        return rect;
    const float a = Radians(attributes->angle);
    const float grow = -0.1f * attributes->size;
    // The copies scatter around the main offset by about five times the blur, on every side.
    const float spread = 5.0f * std::fabs(attributes->blur);
    // With the default attributes and drawShadow set, the rectangle (10, 10, 100, 20) has grow
    // -0.3 and spread 1.25: x and y are floor(10.57) = 10, the width ceil(103.1) = 104, the height
    // ceil(23.1) = 24.
    const float shadowX = std::floor(static_cast<float>(rect.x) + attributes->distance * std::sin(a) - spread + grow);
    const float shadowY = std::floor(static_cast<float>(rect.y) - attributes->distance * std::cos(a) - spread + grow);
    const float shadowW = std::ceil(static_cast<float>(rect.w) - 2.0f * grow + 2.0f * spread);
    const float shadowH = std::ceil(static_cast<float>(rect.h) - 2.0f * grow + 2.0f * spread);
    // One infinite or NaN term makes the whole sum non-finite, so a single test covers all four.
    if (!std::isfinite(shadowX + shadowY + shadowW + shadowH))
        return rect;
    // A style's shadow distance or blur may be any float: the shadow's edges stay within the
    // bound the rest of the geometry keeps.
    const TRect<int> shadow(TruncateToGeometry(shadowX), TruncateToGeometry(shadowY), TruncateToGeometry(shadowW),
                            TruncateToGeometry(shadowH));
    return rect.Union(shadow);
}

// Must not call Finish, which in this class calls Build and would recurse without end. The stops
// are cleared first because a rebuild appends to the same list.
void InnerShadowMap::Build()
{
    m_stops.clear();
    ComputeDirection();
    m_colour = m_sourceColour.WithAlpha(m_opacity * 0.3f);
    m_stops.emplace_back(0.0f, m_colour);
    // With opacity 1 and blur 0.25 the alpha is 0.3 at position 0 and 0.15 at 0.0375, and the last
    // stop sits at 0.075.
    m_stops.emplace_back(m_blur * 0.15f, m_colour.WithAlpha(m_colour.GetAlphaF() * 0.5f));
    m_stops.emplace_back(m_blur * 0.3f, TransparentColour());
}

TPoint<float> InnerShadowMap::FindBoundaryPoint(const TRect<int>& rect, const TPoint<float>& direction)
{
    const float cx = static_cast<float>(rect.x + rect.w / 2);
    const float cy = static_cast<float>(rect.y + rect.h / 2);
    // Each entry is the distance along the ray to one edge's line; negative ones lie behind the
    // centre. A zero component gives an infinity or NaN, which the loop passes over: for (0, 0,
    // 100, 40) and direction (0, 1) the nearest is 20, so the result is (50, 40).
    const float distances[4] = {
        (static_cast<float>(rect.x) - cx) / direction.x,
        (static_cast<float>(rect.x + rect.w) - cx) / direction.x,
        (static_cast<float>(rect.y) - cy) / direction.y,
        (static_cast<float>(rect.y + rect.h) - cy) / direction.y,
    };
    float nearest = std::numeric_limits<float>::infinity();
    for (float t : distances) {
        if (t >= 0.0f && t < nearest)
            nearest = t;
    }
    // Reached with a zero direction, where no edge is ever hit.
    if (!std::isfinite(nearest))
        return TPoint<float>(cx, cy);
    return TPoint<float>(cx + nearest * direction.x, cy + nearest * direction.y);
}

// Build leaves the two points alone, so call this again after the angle or the rectangle changes.
void InnerShadowMap::UpdateGradientPoints(const TRect<int>& rect)
{
    m_gradientStart = FindBoundaryPoint(rect, m_direction);
    m_gradientEnd = FindBoundaryPoint(rect, TPoint<float>(-m_direction.x, -m_direction.y));
}

} // namespace VCtrl
