/*
 * Stores one value of changing type in a union, with a type code saying which member is valid. A
 * setter that replaces the payload releases the old one before it changes the code, because the
 * release looks at the old code to find the reference. Conversions to number and text switch on
 * the same code, and a table maps codes to names and back.
 */
#include "foundation/values/SValue.h"

#include "foundation/text/VString.h"

#include <cstring>

namespace VFoundation {

namespace {

// Indexed by the type code, so the order must match the Type enum: TypeName(3) gives "int" and
// TypeFromName("int") gives 3.
const char* const kTypeNames[] = {"unknown", "bool", "char", "int", "float", "double", "string", "object", "pvoid"};
constexpr int kTypeCount = sizeof kTypeNames / sizeof kTypeNames[0];

} // namespace

// Member initialisers have already made this an empty value of unknown type, so the assignment
// finds nothing to release.
SValue::SValue(const SValue& other) { *this = other; }

SValue::~SValue() { ReleaseHeld(); }

void SValue::ReleaseHeld()
{
    if (m_type == kString && m_payload.s)
        m_payload.s->ReleaseReference();
    else if (m_type == kObject && m_payload.o)
        m_payload.o->ReleaseReference();
    m_payload = Payload{};
}

void SValue::SetBool(bool value)
{
    ReleaseHeld();
    m_type = kBool;
    m_payload.b = value;
}

void SValue::SetChar(int8_t value)
{
    ReleaseHeld();
    m_type = kChar;
    m_payload.c = value;
}

void SValue::SetInt(int value)
{
    ReleaseHeld();
    m_type = kInt;
    m_payload.i = value;
}

void SValue::SetFloat(float value)
{
    ReleaseHeld();
    m_type = kFloat;
    m_payload.f = value;
}

void SValue::SetDouble(double value)
{
    ReleaseHeld();
    m_type = kDouble;
    m_payload.d = value;
}

void SValue::SetString(const SString& text)
{
    // A held text object is overwritten in place, so a pointer borrowed from GetStringObject stays
    // valid and shows the new text.
    if (m_type != kString || !m_payload.s) {
        ReleaseHeld();
        m_payload.s = VString::Create(nullptr).Detach();
        m_type = kString;
    }
    // Copy through a temporary: `text` may be the held string itself.
    SString copy(text);
    *static_cast<SString*>(m_payload.s) = copy;
}

void SValue::SetObject(VObject* object)
{
    if (m_type == kObject && m_payload.o == object)
        return;
    // Taken before the old reference is dropped: the held object might own the last other
    // reference to the new one.
    if (object)
        object->AddReference();
    ReleaseHeld();
    m_type = kObject;
    m_payload.o = object;
}

void SValue::SetPointer(void* pointer)
{
    ReleaseHeld();
    m_type = kPointer;
    m_payload.p = pointer;
}

SValue& SValue::operator=(const SValue& other)
{
    if (this == &other)
        return *this;
    switch (other.m_type) {
    // Text is copied into an object of this value's own, whereas the next case shares the object;
    // later text changes in one value therefore leave the other alone.
    case kString: SetString(other.m_payload.s ? static_cast<const SString&>(*other.m_payload.s) : SString()); break;
    case kObject: SetObject(other.m_payload.o); break;
    default:
        ReleaseHeld();
        m_type = other.m_type;
        m_payload = other.m_payload;
        break;
    }
    return *this;
}

int SValue::ToInt() const
{
    switch (m_type) {
    case kBool: return m_payload.b ? 1 : 0;
    case kChar: return m_payload.c;
    case kInt: return m_payload.i;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    case kFloat: return static_cast<int>(m_payload.f);
    case kDouble: return static_cast<int>(m_payload.d);
    case kString: {
        // Texts come from files and user input: one that is not a number gives 0, it never throws.
        int value = 0;
        if (!m_payload.s || !m_payload.s->TryToInt(value, false))
            return 0;
        return value;
    }
    // A VString held as an object lands here too and gives 0, though ToText would give its text.
    default: return 0;
    }
}

void SValue::ToText(SString& out) const
{
    switch (m_type) {
    case kUnknown: out = "<unknown>"; break;
    case kBool: out = m_payload.b ? "true" : "false"; break;
    case kChar: out = static_cast<int>(m_payload.c); break;
    case kInt: out = static_cast<int>(m_payload.i); break;
    case kFloat: out = static_cast<double>(m_payload.f); break;
    case kDouble: out = m_payload.d; break;
    case kString: out = m_payload.s ? static_cast<const SString&>(*m_payload.s) : SString(); break;
    case kObject:
        if (!m_payload.o)
            out = SString();
        else if (m_payload.o->IsKindOf(VString::GetStaticClass()))
            out = static_cast<const SString&>(*static_cast<VString*>(m_payload.o));
        else
            out = m_payload.o->GetClassName();
        break;
    default: break; // an untyped pointer has no text: out stays as it is
    }
}

VObjectRef<VString> SValue::ToString() const
{
    // Starts empty, so an untyped pointer, for which ToText writes nothing, yields empty text.
    VObjectRef<VString> text = VString::Create(nullptr);
    ToText(*text);
    return text;
}

int SValue::TypeFromName(const char* name)
{
    if (!name)
        return kUnknown;
    for (int type = 0; type < kTypeCount; ++type)
        if (std::strcmp(kTypeNames[type], name) == 0)
            return type;
    return kUnknown;
}

const char* SValue::TypeName(int type)
{
    return type >= 0 && type < kTypeCount ? kTypeNames[type] : kTypeNames[kUnknown];
}

} // namespace VFoundation
