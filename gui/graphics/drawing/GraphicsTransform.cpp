/*
 * Builds affine matrices and combines a list of operations into one. GraphicsTransform records
 * rotations and scalings in the order they are added, and its GetMatrix chains their matrices with
 * Then, so the first added acts first. Nothing is cached: the product is worked out again on each
 * call.
 */
#include "gui/graphics/drawing/GraphicsTransform.h"

#include <cmath>

namespace VCtrl {

AffineMatrix AffineMatrix::Translation(const TPoint<float>& offset)
{
    AffineMatrix m;
    m.tx = offset.x;
    m.ty = offset.y;
    return m;
}

AffineMatrix AffineMatrix::Rotation(float radians, const TPoint<float>& centre)
{
    AffineMatrix turn;
    turn.a = std::cos(radians);
    turn.b = std::sin(radians);
    turn.c = -turn.b;
    turn.d = turn.a;
    // Moves the centre to the origin, turns, and moves back. A quarter turn about (10, 10) takes
    // (11, 10) through (1, 0) and (0, 1) to (10, 11).
    return Translation({-centre.x, -centre.y}).Then(turn).Then(Translation(centre));
}

AffineMatrix AffineMatrix::Scaling(const TPoint<float>& factors, const TPoint<float>& centre)
{
    AffineMatrix scale;
    scale.a = factors.x;
    scale.d = factors.y;
    return Translation({-centre.x, -centre.y}).Then(scale).Then(Translation(centre));
}

// The result applies this matrix first and next second. A shift by 5 followed by a doubling gives
// tx = 2 * 5 = 10, so x = 1 goes to 12; the other order would give 7.
AffineMatrix AffineMatrix::Then(const AffineMatrix& next) const
{
    AffineMatrix m;
    m.a = next.a * a + next.c * b;
    m.b = next.b * a + next.d * b;
    m.c = next.a * c + next.c * d;
    m.d = next.b * c + next.d * d;
    m.tx = next.a * tx + next.c * ty + next.tx;
    m.ty = next.b * tx + next.d * ty + next.ty;
    return m;
}

TPoint<float> AffineMatrix::Apply(const TPoint<float>& point) const
{
    return TPoint<float>(a * point.x + c * point.y + tx, b * point.x + d * point.y + ty);
}

GraphicsAffineTransform::GraphicsAffineTransform(int type, float angle, const TPoint<float>& scale,
                                                 const TPoint<float>& offset, const TPoint<float>& centre)
    : m_type(type),
      m_angle(angle),
      m_scale(scale),
      m_offset(offset),
      m_centre(centre)
{}

AffineMatrix GraphicsAffineTransform::GetMatrix() const
{
    // The type decides which of the stored parameters count; a type not listed gives the default
    // matrix.
    switch (m_type) {
    case kRotation: return AffineMatrix::Rotation(m_angle, m_centre);
    case kScaling: return AffineMatrix::Scaling(m_scale, m_centre);
    case kTranslation: return AffineMatrix::Translation(m_offset);
    default: return AffineMatrix();
    }
}

GraphicsTransform& GraphicsTransform::AddRotation(const TPoint<float>& centre, float radians)
{
    m_operations.emplace_back(GraphicsAffineTransform::kRotation, radians, TPoint<float>(1.0f, 1.0f), TPoint<float>(),
                              centre);
    return *this;
}

// The centre comes last here but first in AddRotation. Both arguments have the same type, so
// swapping them still compiles.
GraphicsTransform& GraphicsTransform::AddScale(const TPoint<float>& factors, const TPoint<float>& centre)
{
    m_operations.emplace_back(GraphicsAffineTransform::kScaling, 0.0f, factors, TPoint<float>(), centre);
    return *this;
}

AffineMatrix GraphicsTransform::GetMatrix() const
{
    AffineMatrix matrix;
    for (const GraphicsAffineTransform& operation : m_operations)
        matrix = matrix.Then(operation.GetMatrix());
    return matrix;
}

} // namespace VCtrl
