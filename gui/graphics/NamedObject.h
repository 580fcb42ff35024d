#pragma once

// The name part of objects that skins and styles refer to by name (colours, fonts, styles),
// and the process-wide registry of such objects for each class T: an ordered map from the
// exact, case-sensitive name to a shared T. Used on the GUI thread only; no lock.

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"

#include <map>

namespace VCtrl {

// Registration modes. Start-up registers with kRegisterReplace; skins register with
// kRegisterCopyValues, so that a skin that redefines a name updates the registered object
// in place and every holder of that object sees the new values.
inline constexpr int kRegisterReplace = 0;
inline constexpr int kRegisterCopyValues = 1;

template <class T>
class NamedObject {
public:
    using Registry = std::map<VFoundation::SString, VFoundation::VObjectRef<T>>;

    NamedObject() = default;
    // A copy gets a name string of its own with the same text.
    NamedObject(const NamedObject& other)
    {
        if (other.m_name)
            m_name = VFoundation::VString::Create(other.m_name->c_str());
    }
    NamedObject& operator=(const NamedObject& other)
    {
        if (this != &other)
            SetName(other.GetName());
        return *this;
    }
    // Releases the name only: a registered object is kept alive by the registry's reference.
    virtual ~NamedObject() = default;

    // The name; the shared empty string when there is none.
    const VFoundation::SString& GetName() const
    {
        return m_name ? static_cast<const VFoundation::SString&>(*m_name)
                      : static_cast<const VFoundation::SString&>(*VFoundation::VString::EmptyString());
    }
    bool HasName() const { return m_name && !m_name->IsEmpty(); }

    // Assigns the text into the existing name string, or makes one. The registry is not
    // touched: a registered object stays under the name it was registered with.
    void SetName(const VFoundation::SString& name)
    {
        if (m_name)
            *m_name = name;
        else
            m_name = VFoundation::VString::Create(name.c_str());
    }

    // Enters the object under its name. Null objects and empty names are ignored. When the
    // name is taken, kRegisterCopyValues copies the object into the registered one (which
    // stays), kRegisterReplace makes the registry refer to the new object; other modes do
    // nothing.
    static void Register(const VFoundation::VObjectRef<T>& object, int mode)
    {
        if (!object || object->GetName().IsEmpty())
            return;
        if (!s_registry)
            s_registry = new Registry();
        const VFoundation::SString name = object->GetName();
        auto found = s_registry->find(name);
        if (found == s_registry->end()) {
            s_registry->emplace(name, object);
            return;
        }
        if (mode == kRegisterCopyValues)
            *found->second = *object;
        else if (mode == kRegisterReplace)
            found->second = object;
    }

    // Erases the entry under the object's name, whatever object it holds.
    static void Unregister(const T& object)
    {
        if (s_registry && !object.GetName().IsEmpty())
            s_registry->erase(object.GetName());
    }

    // The registered object (borrowed), or null: empty name, no registry or no such name.
    static T* Find(const VFoundation::SString& name)
    {
        if (!s_registry || name.IsEmpty())
            return nullptr;
        auto found = s_registry->find(name);
        return found == s_registry->end() ? nullptr : found->second.Get();
    }

    // The registry, or null before the first registration and after ClearRegistry.
    static const Registry* GetRegistry() { return s_registry; }

    // Frees the registry, releasing every registered object. Safe to call repeatedly.
    static void ClearRegistry()
    {
        Registry* registry = s_registry;
        s_registry = nullptr; // released objects must not find a half-torn registry
        delete registry;
    }

private:
    VFoundation::VObjectRef<VFoundation::VString> m_name;

    static inline Registry* s_registry = nullptr;
};

} // namespace VCtrl
