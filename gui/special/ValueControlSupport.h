#pragma once

// Small rules the value controls share: clamping to 0..1, rounding halves away from zero, the
// fine drag's factor, and float and unsigned skin attributes that fall back to their defaults.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/serialization/SerializationNode.h"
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
