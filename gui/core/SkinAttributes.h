#pragma once

// A control's number settings in a skin, both directions in one call: written with their default
// beside them, and read back as that default when the skin leaves them out.
//
//     SerializeAttribute(node, "intIconicDim", m_iconicDim, direction, 20);
//     SerializeAttribute(node, "intNumberOfRows", m_rows, direction, 1, kUnsignedText);
//     SerializeAttribute(node, "intPeakHoldMsec", m_peakHoldMsec, direction, 500u);
//     SerializeAttribute(node, "realModDim", m_modDim, direction, 0.25f);
//     SerializeAttribute(node, "WheelDelta", m_wheelDelta, direction, 0.05f, 3); // 3 digits
//
// Switches and texts have the node's own SerializeBoolAttribute and SerializeAttribute.
//
// Numbers are read within the geometry bound (kMaxGeometry): most are lengths, spacings, counts
// or offsets that layout and drawing add and multiply, and none means more. Style numbers are
// kept within it too (CtrlStyle::SetInt and SetReal).

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "foundation/core/VObject.h"
#include "foundation/serialization/SerializationNode.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

// How a whole number kept in an int is written: signed decimal text, or the unsigned text that
// skins have always carried for spacings, counts and sizes.
enum eNumberText : int { kSignedText, kUnsignedText };
// Whether the written attribute carries its default beside it. A few settings are written
// without one, and a skin that leaves them out still reads the default.
enum eWrittenDefault : int { kWithDefault, kWithoutDefault };

// The digits a float setting is written with unless its control asks for fewer.
inline constexpr int kSkinFloatPrecision = 16;

// A real number from a skin, an editor or a program kept within the geometry bound, the
// infinities at its ends; not a number gives 0.
inline float ClampGeometryReal(float value)
{
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, -static_cast<float>(kMaxGeometry), static_cast<float>(kMaxGeometry));
}

inline void SerializeAttribute(VFoundation::SerializationNode* node, const char* name, int& value, int direction,
                               int defaultValue, eNumberText text = kSignedText, eWrittenDefault written = kWithDefault)
{
    const bool withDefault = written == kWithDefault;
    if (VFoundation::IsSaving(direction) && text == kUnsignedText)
        node->SetUIntAttribute(name, static_cast<unsigned>(value),
                               withDefault ? static_cast<unsigned>(defaultValue) : UINT_MAX);
    else if (VFoundation::IsSaving(direction))
        node->SetIntAttribute(name, value, withDefault ? defaultValue : INT_MAX);
    else if (!node->HasAttribute(name))
        value = defaultValue;
    else
        value = ClampGeometry(text == kUnsignedText ? static_cast<int>(node->GetUIntAttribute(name))
                                                    : node->GetIntAttribute(name));
}

inline void SerializeAttribute(VFoundation::SerializationNode* node, const char* name, unsigned& value, int direction,
                               unsigned defaultValue, eWrittenDefault written = kWithDefault)
{
    if (VFoundation::IsSaving(direction))
        node->SetUIntAttribute(name, value, written == kWithDefault ? defaultValue : UINT_MAX);
    else
        value =
            node->HasAttribute(name) ? std::min<unsigned>(node->GetUIntAttribute(name), kMaxGeometry) : defaultValue;
}

inline void SerializeAttribute(VFoundation::SerializationNode* node, const char* name, float& value, int direction,
                               float defaultValue, int precision = kSkinFloatPrecision,
                               eWrittenDefault written = kWithDefault)
{
    if (VFoundation::IsSaving(direction))
        node->SetFloatAttribute(name, precision, value, written == kWithDefault ? defaultValue : FLT_MAX);
    else
        value = node->HasAttribute(name) ? ClampGeometryReal(node->GetFloatAttribute(name)) : defaultValue;
}

} // namespace VCtrl
