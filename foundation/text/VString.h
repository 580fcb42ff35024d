#pragma once

#include <string>
#include <vector>

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"

namespace VFoundation {

// Text as a reference-counted, serialisable, copyable object.
class VString : public VCopyableObject, public SString {
    V_DECLARE_CLASS(VString)

    explicit VString(VClass* cls = nullptr);
    explicit VString(int capacity, VClass* cls = nullptr);
    VString(const char* text, VClass* cls = nullptr);
    VString(const char* text, int maxLength, VClass* cls = nullptr);
    VString(const SString& text, VClass* cls = nullptr);
    VString(const VString& other);
    VString(SString&& text, VClass* cls = nullptr);
    VString(VString&& other);
    ~VString() override = default;

    // Assign the text only: class and reference count stay.
    VString& operator=(const char* text);
    VString& operator=(const SString& text);
    VString& operator=(const VString& text);
    VString& operator=(SString&& text);
    VString& operator=(char c);
    using SString::operator=;

    using SString::operator==;
    using SString::operator!=;
    // Two VStrings compare as their texts. Declared here because C++20 also tries each comparison
    // with its operands swapped, and between two VStrings the inherited ones then match both
    // ways equally well.
    bool operator==(const VString& other) const { return SString::operator==(other); }
    bool operator!=(const VString& other) const { return SString::operator!=(other); }
    using SString::operator<;
    using SString::operator>;
    using SString::operator<=;
    using SString::operator>=;

    // Writes the text as the attribute "string"; loads from "child-text" or "string".
    void Serialize(SerializationNode* node, int direction) override;
    // True when other is exactly a VString with the same text.
    bool IsEqual(const VObject* other) const override;
    VObjectRef<VCopyableObject> Clone() const override;

    // A new VString holding one reference; null gives the empty text.
    static VObjectRef<VString> Create(const char* text);
    // The one shared empty string (borrowed, never modified).
    static VString* EmptyString();
};

// Every piece between separators, in order, empty pieces included.
std::vector<std::string> SplitString(const char* text, char separator);

} // namespace VFoundation
