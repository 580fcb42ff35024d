#pragma once

#include "foundation/core/VObject.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/SString.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace VFoundation {

// A text in a fixed buffer of N bytes: at most N - 1 characters and a terminating zero.
template <unsigned N>
class TFixedString {
public:
    static_assert(N > 0, "a fixed string needs room for its terminator");

    TFixedString() = default;
    TFixedString(const char* text) { *this = text; }
    virtual ~TFixedString() = default;

    // Copies at most N - 1 characters; longer texts are cut.
    TFixedString& operator=(const char* text)
    {
        const size_t length = text ? strnlen(text, N - 1) : 0;
        std::memcpy(m_chars, text ? text : "", length);
        m_chars[length] = '\0';
        m_length = length;
        return *this;
    }

    uint64_t GetLength() const { return m_length; }
    const char* c_str() const { return m_chars; }

    uint64_t m_length = 0;
    char m_chars[N] = {};
};

// The fixed string as a registered object ("VFixedString_" + N) saved as the attribute "string".
template <unsigned N>
class VFixedString : public TFixedString<N>, public VObject {
public:
    explicit VFixedString(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}
    VFixedString(const VFixedString&) = delete;
    using TFixedString<N>::operator=;

    // Hides the base's: a template registers its own class on first use, so "no class given"
    // must mean this instance's class, not the base's.
    static VClass* ThisClassOr(VClass* cls) { return cls ? cls : GetStaticClass(); }

    static VClass* GetStaticClass()
    {
        VClass* cls = s_class.load(std::memory_order_acquire);
        if (cls)
            return cls;
        const std::string name = "VFixedString_" + std::to_string(N);
        cls = VClass::FindOrRegister(name.c_str(), VObject::GetStaticClass(), &CreateInstance, 0);
        s_class.store(cls, std::memory_order_release);
        return cls;
    }
    static void CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VFixedString<N>()); }

    void WriteToNode(SerializationNode* node) override { node->SetAttribute("string", this->m_chars, nullptr); }
    void ReadFromNode(SerializationNode* node) override { *this = node->GetAttribute("string").c_str(); }

private:
    static inline std::atomic<VClass*> s_class{nullptr};
};

} // namespace VFoundation
