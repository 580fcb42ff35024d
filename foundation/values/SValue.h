#pragma once

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"

#include <cstdint>

namespace VFoundation {

class VString;

// A tagged value: boolean, character, integer, float, double, text, object or untyped pointer.
// Text and object values hold one reference each; every change of type or value releases it.
class SValue {
public:
    enum Type {
        kUnknown = 0,
        kBool = 1,
        kChar = 2,
        kInt = 3,
        kFloat = 4,
        kDouble = 5,
        kString = 6,
        kObject = 7,
        kPointer = 8,
    };

    SValue() = default;
    SValue(const SValue& other);
    SValue& operator=(const SValue& other);
    ~SValue();

    void SetBool(bool value);
    void SetChar(int8_t value);
    void SetInt(int value);
    void SetFloat(float value);
    void SetDouble(double value);
    void SetString(const SString& text);
    void SetObject(VObject* object);
    void SetPointer(void* pointer);

    int GetType() const { return m_type; }
    bool GetBool() const { return m_type == kBool && m_payload.b; }
    int8_t GetChar() const { return m_type == kChar ? m_payload.c : 0; }
    int GetInt() const { return m_type == kInt ? m_payload.i : 0; }
    float GetFloat() const { return m_type == kFloat ? m_payload.f : 0.0f; }
    double GetDouble() const { return m_type == kDouble ? m_payload.d : 0.0; }
    // The held text object (type 6) or object (type 7), borrowed; null otherwise.
    VString* GetStringObject() const { return m_type == kString ? m_payload.s : nullptr; }
    VObject* GetObject() const { return m_type == kObject ? m_payload.o : nullptr; }
    void* GetPointer() const { return m_type == kPointer ? m_payload.p : nullptr; }

    int ToInt() const;
    void ToText(SString& out) const;
    VObjectRef<VString> ToString() const;

    // The type code whose name equals `name` exactly; anything else gives 0.
    static int TypeFromName(const char* name);
    // The name of a type code ("unknown" for codes outside the table).
    static const char* TypeName(int type);

protected:
    // Releases a held text or object and forgets the payload; the type is left to the caller.
    void ReleaseHeld();

    int32_t m_type = kUnknown;
    // The 8-byte member comes first: value-initialising the union (Payload{}) zeroes only its
    // first member, and every reader must see a null text, object or pointer after a reset.
    union Payload {
        uint64_t bits;
        bool b;
        int8_t c;
        int32_t i;
        float f;
        double d;
        VString* s;
        VObject* o;
        void* p;
    } m_payload{};
};

} // namespace VFoundation
