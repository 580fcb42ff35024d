#pragma once

// Small rules the value controls share: finite values, clamping to 0..1, coordinates Cairo can
// hold, rounding halves away from zero, the Shift-alone test of a fine drag, and float and
// unsigned skin attributes that fall back to their defaults.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The modifier flags that count for a drag (Shift 1, Super 2, Alt 4, Ctrl 8).
inline constexpr int kDragModifierMask = 0xF;
inline constexpr int kShiftFlag = 1;
inline constexpr int kAltFlag = 4;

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

// Shift held without Super, Alt or Ctrl: the fine drag.
inline bool IsShiftAlone(int modifiers) { return (modifiers & kDragModifierMask) == kShiftFlag; }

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

// A float setting in a skin, both directions: written with precision digits, read back as
// defaultValue when the attribute is missing.
inline void SerializeFloatAttribute(VFoundation::SerializationNode* node, const char* name, float& value, int direction,
                                    float defaultValue, int precision = 16)
{
    if (VFoundation::IsSaving(direction))
        node->SetFloatAttribute(name, precision, value, defaultValue);
    else
        value = node->HasAttribute(name) ? node->GetFloatAttribute(name) : defaultValue;
}

// An unsigned 32-bit setting (durations in milliseconds), with the same rules.
inline void SerializeUInt32Attribute(VFoundation::SerializationNode* node, const char* name, uint32_t& value,
                                     int direction, uint32_t defaultValue)
{
    if (VFoundation::IsSaving(direction))
        node->SetUIntAttribute(name, value, defaultValue);
    else
        value = node->HasAttribute(name) ? node->GetUIntAttribute(name) : defaultValue;
}

} // namespace VCtrl
