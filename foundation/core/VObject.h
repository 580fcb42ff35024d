#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "foundation/core/VClass.h"

namespace VFoundation {

class SerializationNode;
class VObject;

// The direction argument of every Serialize call. Any value other than kSerializeSave loads.
inline constexpr int kSerializeLoad = 0;
inline constexpr int kSerializeSave = 1;
inline constexpr bool IsSaving(int direction) { return direction == kSerializeSave; }

// Interface of everything that can be saved into and loaded from a serialization node.
class ISerializable {
public:
    virtual ~ISerializable() = default;
    // kSerializeSave writes into the node; any other direction reads from it.
    virtual void Serialize(SerializationNode* node, int direction) = 0;
    virtual bool IsEqual(const VObject* other) const = 0;
    virtual void WriteToNode(SerializationNode* node) = 0;
    virtual void ReadFromNode(SerializationNode* node) = 0;
};

// Root of every shared, serialisable or creatable-by-name object. Carries its runtime class
// and an intrusive, atomic reference count that starts at 0: objects on the stack or inside
// other objects are never referenced, heap objects live as long as their last VObjectRef.
class VObject : public ISerializable {
    V_DECLARE_CLASS(VObject)

    explicit VObject(VClass* cls = nullptr);
    // A copy is a new object of the other's class with its own count of 0.
    VObject(const VObject& other);
    ~VObject() override;
    // Copies nothing: class and reference count stay.
    VObject& operator=(const VObject&) { return *this; }

    void AddReference() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the release that reaches 0 deletes the object. A release of an
    // object whose count is 0 is ignored.
    void ReleaseReference();
    int32_t GetReferenceCount() const { return m_refCount.load(std::memory_order_relaxed); }

    VClass* GetClass() const { return m_class; }
    const char* GetClassName() const;
    bool IsKindOf(VClass* ancestor) const { return VClass::IsKindOf(m_class, ancestor); }
    bool IsClass(VClass* cls) const { return m_class == cls; }

    void Serialize(SerializationNode* node, int direction) override;
    bool IsEqual(const VObject* other) const override { return other == this; }
    void WriteToNode(SerializationNode* node) override {}
    void ReadFromNode(SerializationNode* node) override {}

    // Frees the "VObject" descriptor at the very end of library shut-down; while plain
    // VObject instances still live it is orphaned instead and freed by the last of them.
    static void DestroyStaticClass();

private:
    VClass* m_class;
    std::atomic<int32_t> m_refCount{0};
};

template <class T>
class VObjectRef;

// A VObject that can make an independent copy of itself.
class VCopyableObject : public VObject {
    V_DECLARE_CLASS(VCopyableObject)

    explicit VCopyableObject(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}
    VCopyableObject(const VCopyableObject& other) : VObject(other) {}
    VCopyableObject& operator=(const VCopyableObject&) { return *this; }

    // A new object of the same class with the same value, holding one reference.
    virtual VObjectRef<VCopyableObject> Clone() const = 0;
};

// Intrusive owning pointer: while it points to an object it holds exactly one reference.
// The count lives in the object, so a raw pointer can be turned back into a reference at any
// time; raw pointers are borrowed, a VObjectRef owns.
//
//   VObjectRef<VString> name(new VString("Quellan"));      // count 1
//   VObjectRef<VObject> any = name;                        // count 2, an upcast
//   VObjectRef<VString> back = VObjectRef<VString>::CastFrom(any); // checked against the class tree
//   VObjectRef<VData> wrong = VObjectRef<VData>::CastFrom(any);    // null: not a VData
//   any.Reset();                                           // count 2 (name and back)
//   // the VString is deleted when the last reference goes
//
// Objects on the stack or inside other objects keep the count 0 and must never be wrapped.
template <class T>
class VObjectRef {
public:
    VObjectRef() = default;
    VObjectRef(std::nullptr_t) {}
    VObjectRef(T* object) : m_ptr(object) { AddRef(m_ptr); }
    VObjectRef(const VObjectRef& other) : m_ptr(other.m_ptr) { AddRef(m_ptr); }
    VObjectRef(VObjectRef&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    VObjectRef(const VObjectRef<U>& other) : m_ptr(other.Get())
    {
        AddRef(m_ptr);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    VObjectRef(VObjectRef<U>&& other) noexcept : m_ptr(other.Detach())
    {}
    ~VObjectRef() { Release(m_ptr); }

    VObjectRef& operator=(const VObjectRef& other)
    {
        // Reference the new target first so self-assignment and aliasing stay safe.
        T* old = m_ptr;
        m_ptr = other.m_ptr;
        AddRef(m_ptr);
        Release(old);
        return *this;
    }
    VObjectRef& operator=(VObjectRef&& other) noexcept
    {
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            Release(old);
        }
        return *this;
    }
    VObjectRef& operator=(T* object)
    {
        T* old = m_ptr;
        m_ptr = object;
        AddRef(m_ptr);
        Release(old);
        return *this;
    }
    VObjectRef& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    void Reset()
    {
        T* old = m_ptr;
        m_ptr = nullptr;
        Release(old);
    }
    void Swap(VObjectRef& other) noexcept { std::swap(m_ptr, other.m_ptr); }
    // Gives up ownership without releasing: the caller now owns the reference.
    T* Detach()
    {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }
    // Wraps an object that already carries the reference this handle is to own.
    static VObjectRef Adopt(T* object)
    {
        VObjectRef ref;
        ref.m_ptr = object;
        return ref;
    }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    operator T*() const { return m_ptr; }
    bool IsNull() const { return m_ptr == nullptr; }

    // Converts with a kind test against the runtime class tree: an upcast always passes,
    // otherwise the object's own class must be To or derive from it; else null.
    template <class From>
    static VObjectRef<T> CastFrom(const VObjectRef<From>& src)
    {
        From* object = src.Get();
        if (!object)
            return VObjectRef<T>();
        VClass* toClass = T::GetStaticClass();
        VClass* fromClass = From::GetStaticClass();
        if (!VClass::IsKindOf(fromClass, toClass) && !VClass::IsKindOf(object->GetClass(), toClass))
            return VObjectRef<T>();
        return VObjectRef<T>(static_cast<T*>(static_cast<VObject*>(object)));
    }

private:
    static void AddRef(T* p)
    {
        if (p)
            static_cast<VObject*>(p)->AddReference();
    }
    static void Release(T* p)
    {
        if (p)
            static_cast<VObject*>(p)->ReleaseReference();
    }

    T* m_ptr = nullptr;
};

template <class T, class U>
bool operator==(const VObjectRef<T>& a, const VObjectRef<U>& b)
{
    return static_cast<const VObject*>(a.Get()) == static_cast<const VObject*>(b.Get());
}
template <class T, class U>
bool operator!=(const VObjectRef<T>& a, const VObjectRef<U>& b)
{
    return !(a == b);
}
template <class T>
bool operator==(const VObjectRef<T>& a, std::nullptr_t)
{
    return a.Get() == nullptr;
}
template <class T>
bool operator!=(const VObjectRef<T>& a, std::nullptr_t)
{
    return a.Get() != nullptr;
}

} // namespace VFoundation

template <class T>
struct std::hash<VFoundation::VObjectRef<T>> {
    size_t operator()(const VFoundation::VObjectRef<T>& ref) const noexcept { return std::hash<T*>()(ref.Get()); }
};
