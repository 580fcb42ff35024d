#pragma once

#include "foundation/core/VObject.h"
#include "foundation/serialization/SerializationNode.h"

namespace VCtrl {

// A whole-number setting in a skin, both directions: written unless it equals defaultValue, and
// read back as defaultValue when the attribute is missing.
inline void SerializeIntAttribute(VFoundation::SerializationNode* node, const char* name, int& value, int direction,
                                  int defaultValue)
{
    if (VFoundation::IsSaving(direction))
        node->SetIntAttribute(name, value, defaultValue);
    else
        value = node->HasAttribute(name) ? node->GetIntAttribute(name) : defaultValue;
}

// The same for a setting that skins carry as unsigned decimal text (spacings, counts, sizes).
inline void SerializeUIntAttribute(VFoundation::SerializationNode* node, const char* name, int& value, int direction,
                                   int defaultValue)
{
    if (VFoundation::IsSaving(direction))
        node->SetUIntAttribute(name, static_cast<unsigned>(value), static_cast<unsigned>(defaultValue));
    else
        value = node->HasAttribute(name) ? static_cast<int>(node->GetUIntAttribute(name)) : defaultValue;
}

} // namespace VCtrl
