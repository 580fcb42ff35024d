#pragma once

#include <cstdint>

#include "foundation/core/VObject.h"
#include "foundation/serialization/SerializationNode.h"

namespace VCtrl {

// The digits a float setting keeps in a skin.
inline constexpr int kSkinFloatPrecision = 16;

// A float setting in a skin, both directions: written with kSkinFloatPrecision unless it equals
// defaultValue, and read back as defaultValue when the attribute is missing.
inline void SerializeFloatAttribute(VFoundation::SerializationNode* node, const char* name, float& value,
                                    int direction, float defaultValue)
{
    if (VFoundation::IsSaving(direction))
        node->SetFloatAttribute(name, kSkinFloatPrecision, value, defaultValue);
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
