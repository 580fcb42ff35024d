#include "foundation/core/VClass.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>

#include "foundation/core/VException.h"
#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "foundation/threads/VCriticalSection.h"

namespace VFoundation {

namespace {

// Registry state. Plain pointers so that they are valid before any static constructor runs.
std::vector<VClass*>* g_registry = nullptr;
std::vector<VClass*>* g_pending = nullptr;
bool g_sorted = false;
bool g_creating = false;
VCriticalSection* g_registryLock = nullptr; // holds one reference
std::atomic<VClass*> g_classClass{nullptr}; // the "VClass" descriptor's holder

// Descriptors that teardown leaves alone because nothing else owns them (template classes
// registered without holder); kept reachable so they are not mistaken for leaks.
std::vector<VClass*>* g_retained = nullptr;

// Serialises first-use creation of descriptors. Recursive: creating a descriptor creates its
// parent's, and the very first one creates the registry lock's.
std::recursive_mutex& CreationMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Descriptors whose constructor is running (guarded by the creation mutex). A getter that is
// re-entered while its own descriptor is being built answers with that descriptor.
std::vector<VClass*>& UnderConstruction()
{
    static std::vector<VClass*> list;
    return list;
}

std::mutex& SharedMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::map<VClass*, VObjectRef<VObject>>* g_shared = nullptr;

class RegistryLocker {
public:
    RegistryLocker() : m_lock(g_registryLock)
    {
        if (m_lock)
            m_lock->Enter();
    }
    ~RegistryLocker()
    {
        if (m_lock)
            m_lock->Leave();
    }

private:
    VCriticalSection* m_lock;
};

void AppendUnique(std::vector<VClass*>& list, VClass* cls)
{
    if (std::find(list.begin(), list.end(), cls) == list.end())
        list.push_back(cls);
}

void SortUnlocked()
{
    std::sort(g_registry->begin(), g_registry->end(),
              [](const VClass* a, const VClass* b) { return std::strcmp(a->GetName(), b->GetName()) < 0; });
    g_sorted = true;
}

VClass* FindUnlocked(const char* name)
{
    if (!g_sorted)
        SortUnlocked();
    auto it = std::lower_bound(g_registry->begin(), g_registry->end(), name,
                               [](const VClass* c, const char* n) { return std::strcmp(c->GetName(), n) < 0; });
    if (it != g_registry->end() && std::strcmp((*it)->GetName(), name) == 0)
        return *it;
    return nullptr;
}

// The first registration of the process creates the registry: its lock (whose own descriptor
// goes to the pending list meanwhile), the array, the "VClass" descriptor, then the pending ones.
void CreateRegistry()
{
    g_creating = true;
    g_pending = new std::vector<VClass*>();
    VCriticalSection* lock = new VCriticalSection();
    lock->AddReference();
    g_registryLock = lock;
    g_registry = new std::vector<VClass*>();
    g_sorted = false;

    VClass* classClass = g_classClass.load(std::memory_order_acquire);
    if (!classClass) {
        classClass = VClass::GetStaticClass(); // registers itself into the new array
    }
    AppendUnique(*g_registry, classClass);
    for (VClass* cls : *g_pending) {
        if (std::find(g_registry->begin(), g_registry->end(), cls) != g_registry->end())
            continue;
        g_registry->push_back(cls);
        g_sorted = false;
        classClass->InstanceCreated();
    }
    delete g_pending;
    g_pending = nullptr;
    g_creating = false;
}

[[noreturn]] void RethrowAsVException(const char* className)
{
    try {
        throw;
    } catch (const VException& e) {
        throw VException(e);
    } catch (...) {
        SString message = FormatString("~VClass: %s", className ? className : "<unknown>\n");
        message.Truncate(255);
        throw VException(0, nullptr, message.c_str(), -1);
    }
}

} // namespace

VClass::VClass(const char* name, VClass* parent, VCreateFunction create, VClassHook init, VClassHook exit,
               size_t instanceSize, std::atomic<VClass*>* holder)
    : m_name(StrDup(name ? name : "")),
      m_parent(parent),
      m_holder(holder),
      m_create(create),
      m_init(init),
      m_exit(exit),
      m_instanceSize(instanceSize)
{
    std::lock_guard<std::recursive_mutex> guard(CreationMutex());
    UnderConstruction().push_back(this);
    Register(this);
    UnderConstruction().pop_back();
}

VClass::~VClass() noexcept(false)
{
    if (VClass* classClass = g_classClass.load(std::memory_order_acquire); classClass && classClass != this)
        classClass->m_existing.fetch_sub(1, std::memory_order_relaxed);
    ClearHolder();
    // A descriptor destroyed outside teardown must not stay behind as a dangling entry.
    if (g_registry) {
        RegistryLocker locker;
        g_registry->erase(std::remove(g_registry->begin(), g_registry->end(), this), g_registry->end());
    }
    std::string name = m_name ? m_name : "";
    delete[] m_name;
    m_name = nullptr;
    try {
        RunExitHook();
    } catch (...) {
        RethrowAsVException(name.c_str());
    }
}

void VClass::RunExitHook()
{
    if (m_exit && !m_exitRan.exchange(true, std::memory_order_acq_rel))
        m_exit();
}

void VClass::ClearHolder()
{
    if (m_holder) {
        VClass* expected = this;
        m_holder->compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        m_holder = nullptr;
    }
}

VClass* VClass::Register(VClass* cls)
{
    if (!g_registry && !g_creating)
        CreateRegistry();
    if (g_registry) {
        RegistryLocker locker;
        if (std::find(g_registry->begin(), g_registry->end(), cls) == g_registry->end()) {
            g_registry->push_back(cls);
            g_sorted = false;
        }
    } else if (g_pending) {
        AppendUnique(*g_pending, cls);
    }
    VClass* classClass = g_classClass.load(std::memory_order_acquire);
    if (classClass) {
        classClass->InstanceCreated();
        return classClass;
    }
    return nullptr;
}

VClass* VClass::FindClass(const char* name)
{
    if (!name || !g_registry)
        return nullptr;
    RegistryLocker locker;
    return FindUnlocked(name);
}

bool VClass::IsKindOf(const VClass* cls, const VClass* ancestor)
{
    for (const VClass* c = cls; c; c = c->m_parent) {
        if (c == ancestor)
            return true;
    }
    return false;
}

void VClass::CreateInstance(VObjectRef<VObject>& out, VClass* cls)
{
    out.Reset();
    if (cls && cls->m_create)
        cls->m_create(out);
}

VObject* VClass::GetSharedInstance(VClass* cls)
{
    if (!cls)
        return nullptr;
    {
        std::lock_guard<std::mutex> guard(SharedMutex());
        if (!g_shared)
            g_shared = new std::map<VClass*, VObjectRef<VObject>>();
        auto it = g_shared->find(cls);
        if (it != g_shared->end())
            return it->second.Get();
    }
    // Created outside the lock: the constructor may register classes or ask for other shared
    // instances. Should two threads race, the first stored instance wins.
    VObjectRef<VObject> instance;
    CreateInstance(instance, cls);
    if (!instance)
        return nullptr;
    std::lock_guard<std::mutex> guard(SharedMutex());
    auto [it, inserted] = g_shared->emplace(cls, instance);
    return it->second.Get();
}

void VClass::ReleaseSharedInstances()
{
    std::map<VClass*, VObjectRef<VObject>>* shared = nullptr;
    {
        std::lock_guard<std::mutex> guard(SharedMutex());
        shared = g_shared;
        g_shared = nullptr;
    }
    delete shared; // releases outside the lock: destructors may log or look up classes
}

int VClass::GetClassCount()
{
    if (!g_registry)
        return 0;
    RegistryLocker locker;
    return static_cast<int>(g_registry->size());
}

VClass* VClass::GetClassAt(int index)
{
    if (!g_registry || index < 0)
        return nullptr;
    RegistryLocker locker;
    if (index >= static_cast<int>(g_registry->size()))
        return nullptr;
    return (*g_registry)[index];
}

void VClass::GetDerivedClasses(VClass* ancestor, std::vector<VClass*>& out)
{
    out.clear();
    if (!g_registry)
        return;
    RegistryLocker locker;
    for (VClass* cls : *g_registry) {
        if (cls && IsKindOf(cls, ancestor))
            out.push_back(cls);
    }
}

void VClass::SortRegistry()
{
    if (!g_registry)
        return;
    RegistryLocker locker;
    SortUnlocked();
}

VClass* VClass::GetStaticClass()
{
    // The descriptor of descriptors: no parent, no create function, no hooks.
    return Obtain(g_classClass, "VClass", nullptr, nullptr, nullptr, nullptr, sizeof(VClass));
}

VCriticalSection* VClass::GetRegistryLock() { return g_registryLock; }

VClass* VClass::Obtain(std::atomic<VClass*>& holder, const char* name, VClassGetter parentGetter,
                       VCreateFunction create, VClassHook init, VClassHook exit, size_t instanceSize)
{
    VClass* cls = holder.load(std::memory_order_acquire);
    if (cls)
        return cls;
    std::lock_guard<std::recursive_mutex> guard(CreationMutex());
    cls = holder.load(std::memory_order_acquire);
    if (cls)
        return cls;
    for (VClass* c : UnderConstruction()) {
        if (c->m_holder == &holder)
            return c;
    }
    VClass* parent = parentGetter ? parentGetter() : nullptr;
    cls = holder.load(std::memory_order_acquire); // the parent chain may have built it meanwhile
    if (cls)
        return cls;
    cls = new VClass(name, parent, create, init, exit, instanceSize, &holder);
    holder.store(cls, std::memory_order_release);
    if (init)
        init();
    return cls;
}

VClass* VClass::FindOrRegister(const char* name, VClass* parent, VCreateFunction create, size_t instanceSize)
{
    std::lock_guard<std::recursive_mutex> guard(CreationMutex());
    if (VClass* found = FindClass(name))
        return found;
    return new VClass(name, parent, create, nullptr, nullptr, instanceSize, nullptr);
}

void VClass::InstanceCreated()
{
    m_created.fetch_add(1, std::memory_order_relaxed);
    const int32_t existing = m_existing.fetch_add(1, std::memory_order_relaxed) + 1;
    // Raised only past the maximum: one load on the usual path.
    int32_t maximum = m_maxSimultaneous.load(std::memory_order_relaxed);
    while (existing > maximum &&
           !m_maxSimultaneous.compare_exchange_weak(maximum, existing, std::memory_order_relaxed)) {
    }
}

bool VClass::InstanceDestroyed()
{
    int32_t before = m_existing.fetch_sub(1, std::memory_order_acq_rel);
    return before == 1 && IsOrphaned();
}

void VClass::DestroyOrphan(VClass* cls)
{
    cls->ClearHolder();
    delete cls;
}

bool VClass::DestroyRegistry()
{
    if (!g_registry)
        return false;
    VCriticalSection* lock = g_registryLock;
    std::vector<VClass*> survivors;
    {
        RegistryLocker locker;
        ReleaseSharedInstances();
        VClass* classClass = g_classClass.load(std::memory_order_acquire);
        VClass* objectClass = VObject::GetStaticClass();
        VClass* sectionClass = VCriticalSection::GetStaticClass();
        try {
            while (!g_registry->empty()) {
                VClass* cls = g_registry->back();
                g_registry->pop_back();
                if (!cls || cls == classClass)
                    continue;
                if (!cls->m_holder || !cls->m_holder->load(std::memory_order_acquire)) {
                    if (!g_retained)
                        g_retained = new std::vector<VClass*>();
                    AppendUnique(*g_retained, cls);
                    continue;
                }
                if (cls == objectClass)
                    continue; // freed as the last step of library shut-down
                if (cls->GetExistingCount() <= 0) {
                    cls->ClearHolder();
                    delete cls;
                    continue;
                }
                if (cls == sectionClass && cls->GetExistingCount() == 1) {
                    survivors.push_back(cls); // the registry lock itself
                    continue;
                }
                cls->RunExitHook();
                if (cls->GetExistingCount() <= 0) {
                    cls->ClearHolder();
                    delete cls;
                } else {
                    survivors.push_back(cls);
                }
            }
        } catch (...) {
            // An exit hook that throws ends the walk; teardown goes on.
        }
        for (VClass* cls : survivors)
            cls->SetOrphaned();
    }
    delete g_registry;
    g_registry = nullptr;
    g_sorted = false;
    g_registryLock = nullptr;
    lock->ReleaseReference(); // frees the orphaned "VCriticalSection" descriptor with it
    if (VClass* classClass = g_classClass.load(std::memory_order_acquire)) {
        classClass->ClearHolder();
        delete classClass;
    }
    return true;
}

} // namespace VFoundation
