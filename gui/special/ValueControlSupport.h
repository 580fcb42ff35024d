#pragma once

// Small rules the value controls share: clamping to 0..1, rounding halves away from zero, the
// fine drag's factor.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gui/core/KeyFlags.h"
#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

inline float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The nearest integer, halves away from zero.
inline int RoundHalfAway(float value) { return static_cast<int>(std::lround(value)); }

// floor(x x 100): how the modulation controls' cache keys name a value.
inline int CacheKeyPercent(float x) { return static_cast<int>(std::floor(x * 100.0f)); }

// How much slower a slider's drag runs: realMacroValueScalar x 0.1 (200 without a style, so 20
// times) with Shift alone, else 1.
inline float SliderDragFactor(const CtrlStyle* style, int modifiers)
{
    constexpr float kFineDragShare = 0.1f;
    constexpr float kDefaultMacroScalar = 200.0f;
    if (!IsShiftAlone(modifiers))
        return 1.0f;
    return (style ? style->GetReal(CtrlStyle::kRealMacroValueScalar) : kDefaultMacroScalar) * kFineDragShare;
}

} // namespace VCtrl
