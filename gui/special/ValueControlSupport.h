#pragma once

// Small rules the value controls share: clamping to 0..1, rounding halves away from zero, and the
// percent that names a value in a cache key.

#include <algorithm>
#include <cmath>

namespace VCtrl {

inline float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The nearest integer, halves away from zero.
inline int RoundHalfAway(float value) { return static_cast<int>(std::lround(value)); }

// floor(x x 100): how the modulation controls' cache keys name a value.
inline int CacheKeyPercent(float x) { return static_cast<int>(std::floor(x * 100.0f)); }

} // namespace VCtrl
