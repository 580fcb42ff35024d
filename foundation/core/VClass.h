#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VFoundation {

class VClass;
class VObject;
class VCriticalSection;
template <class T>
class VObjectRef;

// Makes a new instance holding one reference (or leaves `out` null for classes that
// cannot be created by name).
using VCreateFunction = void (*)(VObjectRef<VObject>& out);
// Class-level initialisation and termination hooks.
using VClassHook = void (*)();
// A class's descriptor getter (X::GetStaticClass).
using VClassGetter = VClass* (*)();

// Runtime descriptor of one registered class. All descriptors live in one process-wide
// registry that can be searched by name, listed and torn down.
class VClass {
public:
    VClass(const char* name, VClass* parent, VCreateFunction create, VClassHook init, VClassHook exit,
           size_t instanceSize, std::atomic<VClass*>* holder);
    // Runs the exit hook, which may throw; a foreign exception leaves as a VException.
    ~VClass() noexcept(false);

    VClass(const VClass&) = delete;
    VClass& operator=(const VClass&) = delete;

    // --- Registry ---
    static VClass* Register(VClass* cls);
    static VClass* FindClass(const char* name);
    static bool IsKindOf(const VClass* cls, const VClass* ancestor);
    static void CreateInstance(VObjectRef<VObject>& out, VClass* cls);
    static VObject* GetSharedInstance(VClass* cls);
    static void ReleaseSharedInstances();
    static int GetClassCount();
    static VClass* GetClassAt(int index);
    static void GetDerivedClasses(VClass* ancestor, std::vector<VClass*>& out);
    static void SortRegistry();
    static VClass* GetStaticClass();
    static bool DestroyRegistry();
    // The registry's recursive lock (borrowed; null before the registry exists). Callers
    // that walk the registry (statistics) hold it across their walk.
    static VCriticalSection* GetRegistryLock();

    // --- Getter support (used by the class macros below) ---
    // Double-checked first use: returns the holder's descriptor, creating and registering it
    // under the class-creation lock when it is missing. Safe from any thread.
    static VClass* Obtain(std::atomic<VClass*>& holder, const char* name, VClassGetter parentGetter,
                          VCreateFunction create, VClassHook init, VClassHook exit, size_t instanceSize);
    // For template classes that share one descriptor per name and have no holder: returns the
    // registered descriptor of that name, or registers a new one.
    static VClass* FindOrRegister(const char* name, VClass* parent, VCreateFunction create, size_t instanceSize);

    // --- Accessors ---
    const char* GetName() const { return m_name; }
    VClass* GetParent() const { return m_parent; }
    int32_t GetCreatedCount() const { return m_created.load(std::memory_order_relaxed); }
    int32_t GetExistingCount() const { return m_existing.load(std::memory_order_relaxed); }
    // The most instances that existed at once.
    int32_t GetMaxSimultaneous() const { return m_maxSimultaneous.load(std::memory_order_relaxed); }
    size_t GetInstanceSize() const { return m_instanceSize; }
    VCreateFunction GetCreateFunction() const { return m_create; }
    bool IsOrphaned() const { return m_orphaned.load(std::memory_order_acquire); }
    bool IsKindOf(const VClass* ancestor) const { return IsKindOf(this, ancestor); }

    // --- Instance bookkeeping (VObject's constructor and destructor) ---
    void InstanceCreated();
    // Returns true when this was the last instance of an orphaned descriptor; the caller then
    // frees the descriptor with DestroyOrphan.
    bool InstanceDestroyed();
    static void DestroyOrphan(VClass* cls);
    // Marks the descriptor so that its last instance frees it.
    void SetOrphaned() { m_orphaned.store(true, std::memory_order_release); }
    // Clears the static variable that caches this descriptor.
    void ClearHolder();

    // --- Class termination ---
    bool HasExitHook() const { return m_exit != nullptr; }
    // Runs the exit hook unless it has already run: a class is terminated once, whether by a
    // library shut-down above this one, by registry teardown or by the descriptor's
    // destruction. An exception thrown by the hook passes to the caller; the hook still
    // counts as run.
    void RunExitHook();

private:
    std::atomic<bool> m_orphaned{false};
    std::atomic<bool> m_exitRan{false}; // beside the orphan mark: fills its padding
    char* m_name = nullptr;
    std::atomic<int32_t> m_created{0};
    std::atomic<int32_t> m_existing{0};
    std::atomic<int32_t> m_maxSimultaneous{0};
    VClass* m_parent = nullptr;
    std::atomic<VClass*>* m_holder = nullptr;
    VCreateFunction m_create = nullptr;
    VClassHook m_init = nullptr;
    VClassHook m_exit = nullptr;
    size_t m_instanceSize = 0;
};

} // namespace VFoundation

// ---------------------------------------------------------------------------------------------
// Class registration macros.
//
// In the class body (it leaves the access at public):
//     V_DECLARE_CLASS(MyClass)
// In the .cpp, one of:
//     V_IMPLEMENT_CREATABLE_CLASS(MyClass, ParentClass)   // created by name with `new MyClass()`
//     V_IMPLEMENT_ABSTRACT_CLASS(MyClass, ParentClass)    // create function yields null
//     V_IMPLEMENT_CLASS(MyClass, "Name", &Parent::GetStaticClass, initHook, exitHook)
//         // full form: registered name, parent getter (nullptr for a root), hooks (or nullptr);
//         // the .cpp then defines MyClass::CreateInstance itself.
// Constructors take `VClass* cls = nullptr` last and pass `ThisClassOr(cls)` (declared by
// V_DECLARE_CLASS) to the base, so every object records its most-derived class.
//
// Example: a class that skins and files create by name.
//     // Knob.h
//     class Knob : public VObject {
//         V_DECLARE_CLASS(Knob)
//         explicit Knob(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}
//     };
//     // Knob.cpp
//     V_IMPLEMENT_CREATABLE_CLASS(Knob, VObject)
//     // anywhere
//     VObjectRef<Knob> knob = Knob::Create();                   // through the registry
//     VObjectRef<VObject> made;
//     VClass::CreateInstance(made, VClass::FindClass("Knob"));  // by the name a file gives
//     if (VObjectRef<Knob> asKnob = VObjectRef<Knob>::CastFrom(made)) { ... }
// The descriptor is registered on first use of GetStaticClass; the library's own classes are
// registered in a fixed order at library start (InitializeLibrary).
// ---------------------------------------------------------------------------------------------
#define V_DECLARE_CLASS(ThisClass)                                                                                     \
public:                                                                                                                \
    static ::VFoundation::VClass* GetStaticClass();                                                                    \
    static void CreateInstance(::VFoundation::VObjectRef<::VFoundation::VObject>& out);                                \
    [[maybe_unused]] static ::VFoundation::VObjectRef<ThisClass> Create();                                             \
    /* What a constructor hands its base: the subclass's record when one was passed, else this class's. */             \
    static ::VFoundation::VClass* ThisClassOr(::VFoundation::VClass* cls) { return cls ? cls : GetStaticClass(); }     \
                                                                                                                       \
private:                                                                                                               \
    static inline std::atomic<::VFoundation::VClass*> s_staticClass{nullptr};                                          \
                                                                                                                       \
public:

#define V_IMPLEMENT_CLASS(ThisClass, NameText, ParentGetter, InitHook, ExitHook)                                       \
    ::VFoundation::VClass* ThisClass::GetStaticClass()                                                                 \
    {                                                                                                                  \
        ::VFoundation::VClass* cls = s_staticClass.load(std::memory_order_acquire);                                    \
        if (cls)                                                                                                       \
            return cls;                                                                                                \
        return ::VFoundation::VClass::Obtain(s_staticClass, NameText, ParentGetter, &ThisClass::CreateInstance,        \
                                             InitHook, ExitHook, sizeof(ThisClass));                                   \
    }                                                                                                                  \
    ::VFoundation::VObjectRef<ThisClass> ThisClass::Create()                                                           \
    {                                                                                                                  \
        ::VFoundation::VObjectRef<::VFoundation::VObject> object;                                                      \
        ::VFoundation::VClass::CreateInstance(object, ThisClass::GetStaticClass());                                    \
        return ::VFoundation::VObjectRef<ThisClass>::CastFrom(object);                                                 \
    }

#define V_IMPLEMENT_CREATABLE_CLASS(ThisClass, ParentClass)                                                            \
    void ThisClass::CreateInstance(::VFoundation::VObjectRef<::VFoundation::VObject>& out)                             \
    {                                                                                                                  \
        out = ::VFoundation::VObjectRef<::VFoundation::VObject>(new ThisClass());                                      \
    }                                                                                                                  \
    V_IMPLEMENT_CLASS(ThisClass, #ThisClass, &ParentClass::GetStaticClass, nullptr, nullptr)

#define V_IMPLEMENT_ABSTRACT_CLASS(ThisClass, ParentClass)                                                             \
    void ThisClass::CreateInstance(::VFoundation::VObjectRef<::VFoundation::VObject>& out) { out.Reset(); }            \
    V_IMPLEMENT_CLASS(ThisClass, #ThisClass, &ParentClass::GetStaticClass, nullptr, nullptr)

// The same for classes registered under a name other than their C++ spelling (nested classes).
#define V_IMPLEMENT_CREATABLE_CLASS_NAMED(ThisClass, NameText, ParentClass)                                            \
    void ThisClass::CreateInstance(::VFoundation::VObjectRef<::VFoundation::VObject>& out)                             \
    {                                                                                                                  \
        out = ::VFoundation::VObjectRef<::VFoundation::VObject>(new ThisClass());                                      \
    }                                                                                                                  \
    V_IMPLEMENT_CLASS(ThisClass, NameText, &ParentClass::GetStaticClass, nullptr, nullptr)

#define V_IMPLEMENT_ABSTRACT_CLASS_NAMED(ThisClass, NameText, ParentClass)                                             \
    void ThisClass::CreateInstance(::VFoundation::VObjectRef<::VFoundation::VObject>& out) { out.Reset(); }            \
    V_IMPLEMENT_CLASS(ThisClass, NameText, &ParentClass::GetStaticClass, nullptr, nullptr)
