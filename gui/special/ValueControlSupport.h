#pragma once

// Small rules the value controls share: clamping to 0..1, rounding halves away from zero, the
// Shift-alone test of a fine drag, and float and unsigned skin attributes that fall back to their
// defaults.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/serialization/SerializationNode.h"

namespace VCtrl {

// The modifier flags that count for a drag (Shift 1, Super 2, Alt 4, Ctrl 8).
inline constexpr int kDragModifierMask = 0xF;
inline constexpr int kShiftFlag = 1;
inline constexpr int kAltFlag = 4;

inline float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The nearest integer, halves away from zero.
inline int RoundHalfAway(float value) { return static_cast<int>(std::lround(value)); }

// Shift held without Super, Alt or Ctrl: the fine drag.
inline bool IsShiftAlone(int modifiers) { return (modifiers & kDragModifierMask) == kShiftFlag; }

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
