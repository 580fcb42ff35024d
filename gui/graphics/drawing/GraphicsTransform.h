#pragma once

#include "gui/graphics/Geometry.h"

#include <vector>

namespace VCtrl {

// A 2-D affine map: (x, y) → (a·x + c·y + tx, b·x + d·y + ty).
struct AffineMatrix {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    static AffineMatrix Translation(const TPoint<float>& offset);
    // Rotation by radians about a centre; with y growing downwards a positive angle turns
    // clockwise on screen.
    static AffineMatrix Rotation(float radians, const TPoint<float>& centre);
    static AffineMatrix Scaling(const TPoint<float>& factors, const TPoint<float>& centre);

    // The map that applies this one first and then `next`.
    AffineMatrix Then(const AffineMatrix& next) const;
    TPoint<float> Apply(const TPoint<float>& point) const;
};

// One operation of a GraphicsTransform.
class GraphicsAffineTransform {
public:
    enum Type : int { kNone = 0, kRotation = 1, kScaling = 2, kTranslation = 3 };

    GraphicsAffineTransform() = default;
    GraphicsAffineTransform(int type, float angle, const TPoint<float>& scale, const TPoint<float>& offset,
                            const TPoint<float>& centre);
    virtual ~GraphicsAffineTransform() = default;

    int GetType() const { return m_type; }
    float GetAngle() const { return m_angle; }
    const TPoint<float>& GetScale() const { return m_scale; }
    const TPoint<float>& GetOffset() const { return m_offset; }
    const TPoint<float>& GetCentre() const { return m_centre; }

    // The operation as a matrix; type 0 (and any unknown type) is the identity.
    AffineMatrix GetMatrix() const;

private:
    int m_type = kNone;
    float m_angle = 0.0f; // radians
    TPoint<float> m_scale{1.0f, 1.0f};
    TPoint<float> m_offset;
    TPoint<float> m_centre;
};

// An ordered list of rotations and scalings about centre points, which image, text and path
// drawing accept (an arrow turned by π about its centre, an icon mirrored by (−1, 1)).
class GraphicsTransform {
public:
    GraphicsTransform() = default;
    virtual ~GraphicsTransform() = default;

    GraphicsTransform& AddRotation(const TPoint<float>& centre, float radians);
    GraphicsTransform& AddScale(const TPoint<float>& factors, const TPoint<float>& centre);

    const std::vector<GraphicsAffineTransform>& GetOperations() const { return m_operations; }

    // The operations as one matrix, each applied after the ones before it.
    AffineMatrix GetMatrix() const;

private:
    std::vector<GraphicsAffineTransform> m_operations;
};

} // namespace VCtrl
