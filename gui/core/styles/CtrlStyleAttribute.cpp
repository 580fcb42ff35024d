/*
 * Keeps one style value as a type tag beside a separate field for each kind of value. A setter
 * moves the tag and writes its own field only, so values set earlier under other types stay in
 * theirs. The getters here read their field without looking at the tag, while comparison goes by
 * the tag first. CtrlStyle::SetAttribute relies on the tag to choose which getter and setter carry
 * a value across.
 */
#include "gui/core/styles/CtrlStyleAttribute.h"

#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::VObject;
using VFoundation::VObjectRef;

namespace {

// The getters return references, so what they answer for storage never made has to outlive the
// call.
const TRect<int> kNoRect(-1, -1, -1, -1);
const TPoint<int> kNoPoint(-1, -1);
const SColour kNoColour(0, 0, 0, 0);

// Copies value into the storage, making the storage on first use.
template <class T>
void Store(std::unique_ptr<T>& storage, const T& value)
{
    // Overwriting in place keeps a reference handed out earlier by a getter valid; it then shows
    // the new value.
    if (storage)
        *storage = value;
    else
        storage = std::make_unique<T>(value);
}

} // namespace

std::optional<CtrlStyleAttribute::eType> CtrlStyleAttribute::TypeOfCode(int32_t code)
{
    // A type missing from this list is answered with nullopt, so a new eType value must be added
    // here too.
    for (eType type : {kInt, kReal, kBool, kRect, kPoint, kColour, kImage, kFont, kObject, kEnum}) {
        if (type == code)
            return type;
    }
    return std::nullopt;
}

CtrlStyleAttribute::CtrlStyleAttribute() = default;

CtrlStyleAttribute::~CtrlStyleAttribute() = default;

void CtrlStyleAttribute::SetInt(int value)
{
    m_type = kInt;
    m_int = value;
}

void CtrlStyleAttribute::SetEnum(int value)
{
    m_type = kEnum;
    // Only the low byte is kept: 300 is stored as 44, and -1 as 255.
    m_enum = static_cast<uint8_t>(value & 0xFF);
}

void CtrlStyleAttribute::SetBool(bool value)
{
    m_type = kBool;
    m_bool = value;
}

void CtrlStyleAttribute::SetReal(float value)
{
    m_type = kReal;
    m_real = value;
}

void CtrlStyleAttribute::SetRect(const TRect<int>& value)
{
    m_type = kRect;
    Store(m_rect, value);
}

void CtrlStyleAttribute::SetPoint(const TPoint<int>& value)
{
    m_type = kPoint;
    Store(m_point, value);
}

void CtrlStyleAttribute::SetColour(const SColour& value)
{
    m_type = kColour;
    Store(m_colour, value);
}

void CtrlStyleAttribute::SetImage(VObjectRef<VImage> value)
{
    m_type = kImage;
    m_image = std::move(value);
}

void CtrlStyleAttribute::SetFont(VObjectRef<VFont> value)
{
    m_type = kFont;
    m_font = std::move(value);
}

void CtrlStyleAttribute::SetObject(VObjectRef<VObject> value)
{
    m_type = kObject;
    m_object = std::move(value);
}

// After SetRect and then SetInt this still answers the rectangle, so callers check the type first
// if it matters.
const TRect<int>& CtrlStyleAttribute::GetRect() const { return m_rect ? *m_rect : kNoRect; }

const TPoint<int>& CtrlStyleAttribute::GetPoint() const { return m_point ? *m_point : kNoPoint; }

const SColour& CtrlStyleAttribute::GetColour() const { return m_colour ? *m_colour : kNoColour; }

bool CtrlStyleAttribute::operator==(const CtrlStyleAttribute& other) const
{
    // Makes an attribute equal to itself even where the field test below would deny it, as for a
    // stored rectangle or a NaN real.
    if (this == &other)
        return true;
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case kInt: return m_int == other.m_int;
    case kEnum: return m_enum == other.m_enum;
    case kBool: return m_bool == other.m_bool;
    case kReal: return m_real == other.m_real;
    // Storage is never shared between attributes, so only "neither has any" is equal.
    case kRect: return !m_rect && !other.m_rect;
    case kPoint: return !m_point && !other.m_point;
    case kColour: return !m_colour && !other.m_colour;
    case kImage: return m_image == other.m_image;
    case kFont: return m_font == other.m_font;
    case kObject: return m_object == other.m_object;
    default: return false;
    }
}

} // namespace VCtrl
