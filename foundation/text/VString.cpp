/*
 * Joins SString's text handling to the object system, so a text can be reference-counted, cloned,
 * compared and serialized. Constructors settle the object's class first, and the assignments
 * forward to SString and change only the text. SplitString stands apart and works on plain C
 * strings.
 */
#include "foundation/text/VString.h"

#include <cstring>

#include "foundation/serialization/SerializationNode.h"

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VString, VCopyableObject)

VString::VString(VClass* cls) : VCopyableObject(ThisClassOr(cls)) {}

// A negative capacity becomes 0, since a cast of -1 to unsigned would ask for about 4 billion
// bytes.
VString::VString(int capacity, VClass* cls)
    : VCopyableObject(ThisClassOr(cls)),
      SString(static_cast<unsigned>(capacity > 0 ? capacity : 0))
{}

VString::VString(const char* text, VClass* cls) : VCopyableObject(ThisClassOr(cls)), SString(text) {}

VString::VString(const char* text, int maxLength, VClass* cls)
    : VCopyableObject(ThisClassOr(cls)),
      SString(text, static_cast<unsigned>(maxLength > 0 ? maxLength : 0))
{}

VString::VString(const SString& text, VClass* cls) : VCopyableObject(ThisClassOr(cls)), SString(text) {}

VString::VString(const VString& other) : VCopyableObject(GetStaticClass()), SString(other) {}

// The temporaries are copied, not taken over: the source keeps its text.
VString::VString(SString&& text, VClass* cls) : VCopyableObject(ThisClassOr(cls)), SString(text) {}

VString::VString(VString&& other) : VCopyableObject(GetStaticClass()), SString(static_cast<const SString&>(other)) {}

VString& VString::operator=(const char* text)
{
    SString::operator=(text);
    return *this;
}

VString& VString::operator=(const SString& text)
{
    SString::operator=(text);
    return *this;
}

VString& VString::operator=(const VString& text)
{
    SString::operator=(static_cast<const SString&>(text));
    return *this;
}

VString& VString::operator=(SString&& text)
{
    // The const cast selects the copying assignment, so the source keeps its text here too.
    SString::operator=(static_cast<const SString&>(text));
    return *this;
}

VString& VString::operator=(char c)
{
    SString::operator=(c);
    return *this;
}

// A null node leaves the text unchanged.
void VString::Serialize(SerializationNode* node, int direction)
{
    if (!node)
        return;
    if (IsSaving(direction)) {
        node->SetAttribute("string", *this);
        return;
    }
    // Object files put an element's character data into "child-text".
    const char* attribute = node->HasAttribute("child-text") ? "child-text" : "string";
    SString::operator=(node->GetAttribute(attribute));
}

bool VString::IsEqual(const VObject* other) const
{
    // Demanding this exact class makes the downcast below valid; an object of a derived class
    // compares unequal.
    if (!other || other->GetClass() != GetStaticClass())
        return false;
    return SString::operator==(static_cast<const SString&>(*static_cast<const VString*>(other)));
}

// Goes through a C string, so the clone ends at the first NUL byte.
VObjectRef<VCopyableObject> VString::Clone() const { return Create(c_str()); }

VObjectRef<VString> VString::Create(const char* text)
{
    VObjectRef<VString> string = Create();
    if (string)
        *string = text;
    return string;
}

VString* VString::EmptyString()
{
    // Created once and held until process exit; never modified.
    static VString* empty = [] {
        VString* s = new VString();
        // This reference belongs to the static pointer, so balanced use by callers cannot bring
        // the count to zero.
        s->AddReference();
        return s;
    }();
    return empty;
}

// Unlike StringTokenizer, keeps an empty piece after a final separator: "a," gives "a" and "", and
// an empty text gives one empty piece. The text must not be null.
std::vector<std::string> SplitString(const char* text, char separator)
{
    std::vector<std::string> pieces;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == separator || *p == 0) {
            // Storing the piece before testing for the terminator is what keeps the last one.
            pieces.emplace_back(start, p);
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
    return pieces;
}

} // namespace VFoundation
