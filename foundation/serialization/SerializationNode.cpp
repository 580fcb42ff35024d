/*
 * Turns values into text attributes and objects into child nodes, and reads both back. Typed
 * setters format their value and end in the SetAttribute overload that takes a shared default
 * text; numeric getters fetch the text with GetAttribute and parse its leading number. The object
 * helpers call AddChild when saving and FindChild when loading, then hand that child to the
 * object's own Serialize, which can go deeper in the same way. m_children keeps the children in
 * the order added, and m_childrenByType, once built, holds further references to the same
 * children, which AddChild keeps in step.
 */
#include "foundation/serialization/SerializationNode.h"

#include "foundation/core/VClass.h"
#include "foundation/text/VString.h"

#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

namespace VFoundation {

namespace {

// Reads the leading number of `text` the way a text stream in the classic locale does (whole
// numbers without building one: skins read thousands): leading white space skipped, an optional sign,
// then decimal digits up to the first character that cannot continue the number; no number
// gives 0, a number beyond the type's range gives the nearest limit, and a negative number read
// into an unsigned type wraps around, as the extraction stores them.
template <class Number>
Number ParseWholeNumber(const char* p)
{
    using Limits = std::numeric_limits<Number>;
    // The range from '\t' to '\r' also takes in line feed, vertical tab and form feed. The text
    // must end in a zero character, which stops each of the loops here.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    // The sign is noted before it is skipped. One sign is accepted, so "+-5" fails the digit test
    // below and gives 0.
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return Number{};
    // The largest magnitude allowed for this sign. For int16_t that is 32767, or 32768 when
    // negative: -(min + 1) + 1, because negating the minimum itself can overflow.
    const uint64_t limit = negative && Limits::is_signed ? static_cast<uint64_t>(-(Limits::min() + 1)) + 1
                                                         : static_cast<uint64_t>(Limits::max());
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so magnitude cannot wrap. With the int limit 2147483647 and
        // magnitude 214748364, a 7 still fits, while for an 8 the quotient is 214748363 and the
        // number overflows.
        if (magnitude > (limit - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // A clamped result follows the sign for signed types: "-99999" as int16_t gives -32768. An
    // unsigned type gets its maximum even for a negative text.
    if (overflow)
        return negative && Limits::is_signed ? Limits::min() : Limits::max();
    if (!negative)
        return static_cast<Number>(magnitude);
    // A magnitude equal to the limit is returned as the minimum directly, since for 64 bits it
    // does not fit the signed type that is negated. Unsigned types wrap: "-1" as a 32-bit unsigned
    // gives 4294967295.
    if constexpr (Limits::is_signed)
        return magnitude == limit ? Limits::min() : static_cast<Number>(-static_cast<int64_t>(magnitude));
    else
        return static_cast<Number>(0 - magnitude);
}

template <class Number>
Number ParseLeadingNumber(const SString& text)
{
    // Both branches start from c_str(), so the text counts up to its first zero character
    // whichever type is asked for.
    if constexpr (std::is_integral_v<Number>) {
        return ParseWholeNumber<Number>(text.c_str());
    } else {
        std::istringstream stream(text.c_str());
        // A new stream starts with the global locale, which may expect a comma as decimal point
        // and would then stop reading "0.5" at the dot.
        stream.imbue(std::locale::classic());
        Number value{};
        stream >> value;
        return value;
    }
}

template <class Number>
SString FormatInteger(Number value)
{
    std::ostringstream stream;
    // Without the classic locale, digit grouping could write 12345 as "12,345", which
    // ParseWholeNumber would read back as 12.
    stream.imbue(std::locale::classic());
    stream << value;
    return SString(stream.str());
}

} // namespace

SString FormatNodeNumber(double value, int precision)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    // Precision counts significant digits, not decimals: with 6, the value 1234567 becomes
    // "1.23457e+06". Nine digits bring any finite float back unchanged, and 17 any finite double.
    stream.precision(precision);
    stream << value;
    return SString(stream.str());
}

SerializationNode::SerializationNode(const SString& type, const SString& name, unsigned version)
    : m_type(type),
      m_name(name),
      m_version(version)
{
    // GetValue hands out the node's own address, so the value is valid for as long as the node
    // itself.
    m_value = this;
}

SerializationNode::~SerializationNode() = default;

SerializationNode* SerializationNode::AddChild(const SString& type, const SString& name, unsigned version)
{
    auto child = std::make_shared<SerializationNode>(type, name, version);
    // Taken before the move below empties `child`. The caller gets a plain pointer; this node owns
    // the child.
    SerializationNode* added = child.get();
    added->m_parent = this;
    // Keep an index that was already built in step with the children.
    if (m_childrenByType)
        (*m_childrenByType)[type].push_back(child);
    m_children.push_back(std::move(child));
    return added;
}

// Returns non-owning pointers to the children of one type, in the order they were added. The first
// call indexes all children; from then on AddChild is what keeps the index current, so later
// children must be added through it.
std::vector<SerializationNode*> SerializationNode::GetChildrenOfType(const SString& type)
{
    if (!m_childrenByType) {
        m_childrenByType = std::make_unique<std::map<SString, std::vector<ChildRef>>>();
        for (const ChildRef& child : m_children)
            (*m_childrenByType)[child->m_type].push_back(child);
    }
    std::vector<SerializationNode*> result;
    // Looks up with find because operator[] would leave an empty entry in the index for every
    // unknown type asked about.
    auto found = m_childrenByType->find(type);
    if (found == m_childrenByType->end())
        return result;
    result.reserve(found->second.size());
    for (const ChildRef& child : found->second)
        result.push_back(child.get());
    return result;
}

// Reads the children in order and returns the first whose type and name both match; a later
// duplicate is not reached from here.
SerializationNode* SerializationNode::FindChild(const SString& type, const SString& name) const
{
    for (const ChildRef& child : m_children)
        if (child->m_type == type && child->m_name == name)
            return child.get();
    return nullptr;
}

// Adds a child without looking for an existing one. Saving two objects of the same class under one
// name gives two children, of which LoadChildObject finds the first.
SerializationNode* SerializationNode::SaveChildObject(const SString& name, VObject* object)
{
    if (!object)
        return nullptr;
    SerializationNode* child = AddChild(SString(object->GetClassName()), name, 1);
    object->Serialize(child, kSerializeSave);
    return child;
}

bool SerializationNode::LoadChildObject(const SString& name, VObject* object)
{
    if (!object)
        return false;
    // The key is the class name the object reports, as in SaveChildObject. Without a matching
    // child the object is left untouched.
    SerializationNode* child = FindChild(SString(object->GetClassName()), name);
    if (!child)
        return false;
    object->Serialize(child, kSerializeLoad);
    return true;
}

bool SerializationNode::SerializeChildObject(const SString& name, VObject* object, int direction)
{
    if (!object)
        return false;
    if (IsSaving(direction))
        return SaveChildObject(name, object) != nullptr;
    return LoadChildObject(name, object);
}

bool SerializationNode::SerializeChildObject(const SString& name, VObject& object, int direction)
{
    return SerializeChildObject(name, &object, direction);
}

bool SerializationNode::LoadChildObjectOfClass(const SString& name, VObjectRef<VObject>& out, VClass* cls)
{
    if (!cls)
        return false;
    // The child is looked up before anything is created, so when it is missing `out` keeps what it
    // held.
    SerializationNode* child = FindChild(SString(cls->GetName()), name);
    if (!child)
        return false;
    VObjectRef<VObject> created;
    VClass::CreateInstance(created, cls);
    // From here on `out` is overwritten: if no instance was created it ends up null and the result
    // is false.
    out = created;
    if (!out)
        return false;
    out->Serialize(child, kSerializeLoad);
    return true;
}

// Like SerializeChildObject, but the caller chooses the child's type instead of the object's class
// name, so saving and loading must pass the same one.
bool SerializationNode::SerializeChild(const SString& type, const SString& name, ISerializable* object, int direction)
{
    if (!object)
        return false;
    if (IsSaving(direction)) {
        object->Serialize(AddChild(type, name, 1), kSerializeSave);
        return true;
    }
    SerializationNode* child = FindChild(type, name);
    if (!child)
        return false;
    object->Serialize(child, kSerializeLoad);
    return true;
}

void SerializationNode::SetAttribute(const SString& name, const SString& value, std::shared_ptr<SString> defaultText)
{
    auto found = m_attributes.find(name);
    // Replacing in place moves no entry, so references to other attributes stay valid. The default
    // text is replaced as well: passing null drops one stored earlier.
    if (found != m_attributes.end()) {
        found->second.value = value;
        found->second.defaultText = std::move(defaultText);
        return;
    }
    // Name and value are copied before the others move: either may be one of theirs.
    m_attributes.insert_or_assign(name, Attribute{value, std::move(defaultText)});
}

void SerializationNode::SetAttribute(const SString& name, const SString& value, const char* defaultText)
{
    // The conditional yields a shared_ptr, which selects the overload above rather than this one
    // again.
    SetAttribute(name, value, defaultText ? std::make_shared<SString>(defaultText) : nullptr);
}

void SerializationNode::SetAttribute(const SString& name, const char* value, const char* defaultText)
{
    // A null value is stored as a default-constructed text; the attribute still exists, and
    // HasAttribute reports it.
    SetAttribute(name, value ? SString(value) : SString(), defaultText);
}

const SString& SerializationNode::GetAttribute(AttributeMap::Key name)
{
    // The cast selects the const overload; without it this method would call itself forever.
    return static_cast<const SerializationNode*>(this)->GetAttribute(name);
}

// The reference points into the stored entry, so it must not be kept past the next attribute added
// or erased; a missing name gives the shared empty text instead.
const SString& SerializationNode::GetAttribute(AttributeMap::Key name) const
{
    auto found = m_attributes.find(name);
    return found == m_attributes.end() ? *VString::EmptyString() : found->second.value;
}

const SString& SerializationNode::GetAttribute(AttributeMap::Key name, const SString& fallback) const
{
    auto found = m_attributes.find(name);
    // May return `fallback` itself, so a caller passing a temporary must copy the result within
    // the same expression.
    return found == m_attributes.end() ? fallback : found->second.value;
}

bool SerializationNode::HasAttribute(AttributeMap::Key name) const
{
    return m_attributes.find(name) != m_attributes.end();
}

// Leaves `out` alone when the attribute is missing, which lets a loader keep the member's present
// value.
bool SerializationNode::ReadAttribute(AttributeMap::Key name, SString& out) const
{
    auto found = m_attributes.find(name);
    if (found == m_attributes.end())
        return false;
    out = found->second.value;
    return true;
}

bool SerializationNode::SerializeAttribute(const SString& name, SString& value, int direction)
{
    if (IsSaving(direction)) {
        SetAttribute(name, value, std::shared_ptr<SString>());
        return true;
    }
    return ReadAttribute(name, value);
}

// Unlike the overload without a fallback, loading assigns `value` in every case. Saving stores the
// fallback beside the value as its default text.
void SerializationNode::SerializeAttribute(const SString& name, SString& value, int direction, const SString& fallback)
{
    if (IsSaving(direction))
        SetAttribute(name, value, std::make_shared<SString>(fallback));
    else
        value = GetAttribute(name, fallback);
}

// The value is written even when it equals the default: value 0 with default 0 stores "0" for
// both.
void SerializationNode::SetIntAttribute(const SString& name, int value, int defaultValue)
{
    SetAttribute(name, FormatInteger(value),
                 defaultValue == INT_MAX ? nullptr : std::make_shared<SString>(FormatInteger(defaultValue)));
}

void SerializationNode::SetShortAttribute(const SString& name, int16_t value, int16_t defaultValue)
{
    SetAttribute(name, FormatInteger(value),
                 defaultValue == INT16_MAX ? nullptr : std::make_shared<SString>(FormatInteger(defaultValue)));
}

void SerializationNode::SetUIntAttribute(const SString& name, unsigned value, unsigned defaultValue)
{
    SetAttribute(name, FormatInteger(value),
                 defaultValue == UINT_MAX ? nullptr : std::make_shared<SString>(FormatInteger(defaultValue)));
}

void SerializationNode::SetSizeAttribute(const SString& name, size_t value, size_t defaultValue)
{
    SetAttribute(name, FormatInteger(value),
                 defaultValue == SIZE_MAX ? nullptr : std::make_shared<SString>(FormatInteger(defaultValue)));
}

void SerializationNode::SetInt64Attribute(const SString& name, int64_t value, int64_t defaultValue)
{
    SetAttribute(name, FormatInteger(value),
                 defaultValue == INT64_MAX ? nullptr : std::make_shared<SString>(FormatInteger(defaultValue)));
}

// Value and default share one precision, so equal numbers give equal texts. 0.1f comes out as
// "0.1" with 6 digits and as "0.100000001" with 9.
void SerializationNode::SetFloatAttribute(const SString& name, int precision, float value, float defaultValue)
{
    // A NaN default is not FLT_MAX, so it is stored like any other default.
    SetAttribute(name, FormatNodeNumber(static_cast<double>(value), precision),
                 defaultValue == FLT_MAX
                     ? nullptr
                     : std::make_shared<SString>(FormatNodeNumber(static_cast<double>(defaultValue), precision)));
}

void SerializationNode::SetDoubleAttribute(const SString& name, int precision, double value, double defaultValue)
{
    SetAttribute(name, FormatNodeNumber(value, precision),
                 defaultValue == DBL_MAX ? nullptr
                                         : std::make_shared<SString>(FormatNodeNumber(defaultValue, precision)));
}

void SerializationNode::SetBoolAttribute(const SString& name, bool value)
{
    SetAttribute(name, value ? "true" : "false", nullptr);
}

void SerializationNode::SetBoolAttribute(const SString& name, bool value, bool defaultValue)
{
    SetAttribute(name, value ? "true" : "false", defaultValue ? "true" : "false");
}

// Whatever follows the leading digits is ignored: "12.7" reads as 12 and "0x10" as 0.
int SerializationNode::GetIntAttribute(AttributeMap::Key name) const
{
    return ParseLeadingNumber<int>(GetAttribute(name));
}

int16_t SerializationNode::GetShortAttribute(AttributeMap::Key name) const
{
    return ParseLeadingNumber<int16_t>(GetAttribute(name));
}

unsigned SerializationNode::GetUIntAttribute(AttributeMap::Key name) const
{
    return ParseLeadingNumber<unsigned>(GetAttribute(name));
}

size_t SerializationNode::GetSizeAttribute(AttributeMap::Key name) const
{
    return ParseLeadingNumber<size_t>(GetAttribute(name));
}

float SerializationNode::GetFloatAttribute(AttributeMap::Key name) const
{
    return ParseLeadingNumber<float>(GetAttribute(name));
}

double SerializationNode::GetDoubleAttribute(AttributeMap::Key name) const
{
    return ParseLeadingNumber<double>(GetAttribute(name));
}

bool SerializationNode::GetBoolAttribute(AttributeMap::Key name) const
{
    auto found = m_attributes.find(name);
    // Only the exact text "true" counts, so "1" reads as false, just like a missing attribute.
    return found != m_attributes.end() && found->second.value == "true";
}

bool SerializationNode::SerializeBoolAttribute(const SString& name, bool& value, int direction)
{
    if (IsSaving(direction)) {
        SetBoolAttribute(name, value);
        return true;
    }
    // Tells a missing attribute (false returned, `value` kept) from one that is present but reads
    // as false.
    if (!HasAttribute(name))
        return false;
    value = GetBoolAttribute(name);
    return true;
}

void SerializationNode::SerializeBoolAttribute(const SString& name, bool& value, int direction, bool defaultValue)
{
    if (IsSaving(direction))
        SetBoolAttribute(name, value, defaultValue);
    else
        value = HasAttribute(name) ? GetBoolAttribute(name) : defaultValue;
}

} // namespace VFoundation
