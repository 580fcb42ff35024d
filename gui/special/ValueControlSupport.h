#pragma once

// Small rules the value controls share: finite values, clamping to 0..1, coordinates Cairo can
// hold, rounding halves away from zero, and the percent that names a value in a cache key.

#include <algorithm>
#include <cmath>

namespace VCtrl {

// A value as a control stores it: not a number becomes low, the start of the control's range,
// and the infinities its ends; a finite value stays as it is, inside the range or not. Every
// value a control takes passes here first, so nothing it computes from it turns into NaN.
inline float Finite(float value, float low, float high)
{
    if (std::isnan(value))
        return low;
    if (std::isinf(value))
        return value < 0.0f ? low : high;
    return value;
}

// Also for NaN, which std::clamp hands back unchanged.
inline float Clamp01(float value) { return std::clamp(Finite(value, 0.0f, 1.0f), 0.0f, 1.0f); }

// Cairo holds coordinates as 24.8 fixed-point numbers, which wrap around beyond 8 million: a
// value or a skin's length far out of range is drawn a million pixels outside the control
// instead (NaN at 0), which leaves room for sums of a few of them.
inline constexpr float kFarPixels = 1048576.0f;
inline float FarClamped(float coordinate)
{
    return std::isnan(coordinate) ? 0.0f : std::clamp(coordinate, -kFarPixels, kFarPixels);
}
// The same for a coordinate computed in double, which may lie beyond every float.
inline float FarClamped(double coordinate)
{
    constexpr double kFar = kFarPixels;
    return std::isnan(coordinate) ? 0.0f : static_cast<float>(std::clamp(coordinate, -kFar, kFar));
}
// The whole pixel of a coordinate, truncated toward zero, for any float or double.
inline int FarPixel(float coordinate) { return static_cast<int>(FarClamped(coordinate)); }
inline int FarPixel(double coordinate) { return static_cast<int>(FarClamped(coordinate)); }

// The nearest integer, halves away from zero.
inline int RoundHalfAway(float value) { return static_cast<int>(std::lround(value)); }

// floor(x x 100): how the modulation controls' cache keys name a value.
inline int CacheKeyPercent(float x) { return static_cast<int>(std::floor(x * 100.0f)); }

} // namespace VCtrl
