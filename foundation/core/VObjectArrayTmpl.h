#pragma once

#include "foundation/core/VObject.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/SString.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace VFoundation {

// Common registry parent of every object array; it cannot be created by name.
class VObjectArrayBase : public VCopyableObject {
    V_DECLARE_CLASS(VObjectArrayBase)

    explicit VObjectArrayBase(VClass* cls = nullptr) : VCopyableObject(ThisClassOr(cls)) {}
};

// A list of references to objects of class T (or derived). Each instance registers its own
// class, "VObjectArray_" + T's class name, on first use, so arrays travel through object files.
// The list is public: callers read, clear, remove from and add to it directly.
template <class T>
class VObjectArrayTmpl : public VObjectArrayBase {
public:
    using Element = VObjectRef<T>;

    explicit VObjectArrayTmpl(size_t capacity = 0, VClass* cls = nullptr) : VObjectArrayBase(ThisClassOr(cls))
    {
        try {
            m_list.reserve(capacity);
        } catch (const std::exception&) {
            // Made all the same, empty and without room.
        }
    }
    VObjectArrayTmpl(const VObjectArrayTmpl&) = delete;
    VObjectArrayTmpl& operator=(const VObjectArrayTmpl&) = delete;

    ~VObjectArrayTmpl() override
    {
        while (!m_list.empty())
            m_list.pop_back();
    }

    // Hides the base's: a template registers its own class on first use, so "no class given"
    // must mean this instance's class, not the base's.
    static VClass* ThisClassOr(VClass* cls) { return cls ? cls : GetStaticClass(); }

    static VClass* GetStaticClass()
    {
        VClass* cls = s_class.load(std::memory_order_acquire);
        if (cls)
            return cls;
        const std::string name = std::string("VObjectArray_") + T::GetStaticClass()->GetName();
        cls = VClass::FindOrRegister(name.c_str(), VObjectArrayBase::GetStaticClass(), &CreateInstance, 0);
        s_class.store(cls, std::memory_order_release);
        return cls;
    }

    static void CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VObjectArrayTmpl<T>(0)); }

    static VObjectRef<VObjectArrayTmpl<T>> Create()
    {
        VObjectRef<VObject> object;
        VClass::CreateInstance(object, GetStaticClass());
        return VObjectRef<VObjectArrayTmpl<T>>::CastFrom(object);
    }

    // Adds a reference at the end. A non-null object that is not a T is refused.
    bool Append(const VObjectRef<VObject>& item)
    {
        if (item && !item->IsKindOf(T::GetStaticClass()))
            return false;
        try {
            m_list.push_back(Element(static_cast<T*>(item.Get())));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Adds every element of `other`, in order, without a class test.
    bool AppendArray(const VObjectArrayTmpl<T>& other)
    {
        try {
            m_list.reserve(m_list.size() + other.m_list.size());
        } catch (const std::exception&) {
            return false;
        }
        for (const Element& element : other.m_list)
            m_list.push_back(element);
        return true;
    }

    size_t GetCount() const { return m_list.size(); }
    T* GetAt(size_t index) const { return index < m_list.size() ? m_list[index].Get() : nullptr; }
    void Clear() { m_list.clear(); }

    void WriteToNode(SerializationNode* node) override
    {
        size_t count = 0;
        for (const Element& element : m_list) {
            if (!element)
                continue;
            node->SerializeChildObject(SString(), element.Get(), kSerializeSave);
            ++count;
        }
        node->SetSizeAttribute("count", count);
    }

    void ReadFromNode(SerializationNode* node) override
    {
        VClass* elementClass = T::GetStaticClass();
        for (const auto& child : node->GetChildren()) {
            VClass* cls = VClass::FindClass(child->GetType().c_str());
            // A file names the class to create; only kinds of T are created at all, so a file
            // cannot make us build (and run the loading code of) an unrelated class.
            if (!cls || !cls->IsKindOf(elementClass))
                continue;
            VObjectRef<VObject> object;
            VClass::CreateInstance(object, cls);
            if (!object)
                continue;
            object->Serialize(child.get(), kSerializeLoad);
            Append(object);
        }
    }

    VObjectRef<VCopyableObject> Clone() const override
    {
        auto* copy = new VObjectArrayTmpl<T>(0);
        VObjectRef<VCopyableObject> result(copy);
        copy->m_list = m_list;
        return result;
    }

    std::vector<Element> m_list;

private:
    static inline std::atomic<VClass*> s_class{nullptr};
};

} // namespace VFoundation
