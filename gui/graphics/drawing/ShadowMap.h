#pragma once

#include "gui/graphics/Geometry.h"
#include "gui/graphics/SColour.h"
#include "gui/graphics/drawing/GradientMap.h"

#include <functional>
#include <vector>

namespace VCtrl {

// The shadow attributes of a control's style, as the control framework reads them (its
// "optDrawShadow", "realShadowOpacity", "realShadowAngle", "realShadowSize",
// "realShadowDistance", "realShadowBlur" and "enumShadowStyle"); the defaults are those of the
// style table.
struct ShadowAttributes {
    // The style sets "optDrawShadow" and it is true.
    bool drawShadow = false;
    float opacity = 1.0f;
    float angle = 135.0f; // degrees; the direction the shadow falls: 0 up, 90 right, 180 down
    float size = 3.0f;
    float distance = 3.0f;
    float blur = 0.25f;
    int style = 0; // 0 soft (one faint copy per offset); any other value one copy
};

// A soft drop shadow without a blur filter: the attributes become a sorted list of small offsets
// scattered around one main offset, and a drawing context paints the shape once per offset in a
// very faint colour (style 0), or once at half opacity (other styles). The scatter comes from a
// generator seeded alike at every build, so equal attributes always give equal offsets.
class ShadowMap {
public:
    ShadowMap() = default;
    ShadowMap(const ShadowMap& other) { CopyFrom(other); }
    // Copies every value, then Finish runs on the target, so its colour matches its own
    // opacity and style (and an inner shadow rebuilds its stops).
    ShadowMap& operator=(const ShadowMap& other);
    virtual ~ShadowMap() = default;

    // Stores the attributes and rebuilds when one of the five reals changed by 1e-6 or more (a
    // new style alone is no change). Returns whether it changed.
    bool UpdateFromStyle(const ShadowAttributes& attributes);

    virtual void Build();
    virtual void Finish();

    // How far a control's shadow reaches: rect united with the grown, offset copy and its
    // scatter. Rect unchanged when the attributes draw no shadow (or there are none).
    static TRect<int> GetShadowBounds(const ShadowAttributes* attributes, const TRect<int>& rect);

    // The source colour (only its components are used; opaque black by default).
    void SetSourceColour(const SColour& colour) { m_sourceColour = colour; }

    const SColour& GetColour() const { return m_colour; }
    float GetSize() const { return m_size; }
    int GetStyle() const { return m_style; }
    const std::vector<TPoint<float>>& GetOffsets() const { return m_offsets; }
    const TPoint<float>& GetDirection() const { return m_direction; }
    const TPoint<float>& GetMainOffset() const { return m_mainOffset; }

protected:
    // Direction (sin a, -cos a) and main offset from the angle and distance.
    void ComputeDirection();
    // The scattered offsets, each random number taken from draw: per ring four angle jitters
    // (clamped to ±5 degrees), then four horizontal and four vertical radii (clamped to ±the
    // spread); each ring's base angles turn by a step that shrinks by 0.75 a ring.
    using ScatterSource = std::function<float()>;
    void ScatterOffsets(const ScatterSource& draw);

    SColour m_sourceColour{0, 0, 0, 255};
    float m_opacity = -1.0f;
    float m_angle = -135.0f;
    float m_size = -5.0f;
    float m_distance = -5.0f;
    float m_blur = -0.25f;
    int m_style = 1;
    TPoint<float> m_direction;
    TPoint<float> m_mainOffset;
    std::vector<TPoint<float>> m_offsets;
    SColour m_colour;

private:
    void CopyFrom(const ShadowMap& other);
};

// A shadow painted inside a box (text boxes): three gradient stops and an axis from the side the
// shadow falls towards to the opposite side.
class InnerShadowMap : public ShadowMap {
public:
    InnerShadowMap() = default;
    InnerShadowMap(const InnerShadowMap& other) : ShadowMap(other) { Build(); }
    InnerShadowMap& operator=(const ShadowMap& other)
    {
        ShadowMap::operator=(other);
        return *this;
    }

    void Build() override;
    void Finish() override { Build(); }

    const std::vector<GradientStop>& GetGradientStops() const { return m_stops; }
    void UpdateGradientPoints(const TRect<int>& rect);
    const TPoint<float>& GetGradientStart() const { return m_gradientStart; }
    const TPoint<float>& GetGradientEnd() const { return m_gradientEnd; }

    // Where the ray from the centre of rect along the direction leaves rect.
    static TPoint<float> FindBoundaryPoint(const TRect<int>& rect, const TPoint<float>& direction);

private:
    std::vector<GradientStop> m_stops;
    TPoint<float> m_gradientStart;
    TPoint<float> m_gradientEnd;
};

} // namespace VCtrl
