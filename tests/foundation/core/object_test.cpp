// Object model, references, conversions and the class registry.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/VException.h"
#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/VFixedString.h"
#include "foundation/text/VString.h"
#include "foundation/values/VData.h"

using namespace VFoundation;

namespace {

// Counts its destructions and records which node operation Serialize reached.
class Probe : public VObject {
    V_DECLARE_CLASS(Probe)
    explicit Probe(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}
    // Copies only the VObject part, so a copy starts with an empty m_lastCall.
    Probe(const Probe& other) : VObject(other) {}
    Probe& operator=(const Probe&) = default;
    // Counts for the whole process, stack objects and DerivedProbe included, so a test compares
    // against a value it read earlier.
    ~Probe() override { ++s_destroyed; }
    void WriteToNode(SerializationNode*) override { m_lastCall = "write"; }
    void ReadFromNode(SerializationNode*) override { m_lastCall = "read"; }
    std::string m_lastCall;
    static inline int s_destroyed = 0;
};
// Registers the class as one that can be made by name, which Probe::Create and the shared instance
// rely on.
V_IMPLEMENT_CREATABLE_CLASS(Probe, VObject)

class DerivedProbe : public Probe {
    // The constructor passes its class down to Probe, whose ThisClassOr keeps a class it is given,
    // so VObject records the most derived one.
    V_DECLARE_CLASS(DerivedProbe)
    explicit DerivedProbe(VClass* cls = nullptr) : Probe(ThisClassOr(cls)) {}
};
// Naming Probe as the parent is what lets IsKindOf and CastFrom climb from DerivedProbe to it.
V_IMPLEMENT_CREATABLE_CLASS(DerivedProbe, Probe)

class NotCreatable : public VObject {
    V_DECLARE_CLASS(NotCreatable)
    explicit NotCreatable(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}
};
// The class is registered and has a descriptor, but asking the registry for an instance yields
// null.
V_IMPLEMENT_ABSTRACT_CLASS(NotCreatable, VObject)

} // namespace

// A new object starts at zero and belongs to nobody until the first VObjectRef takes it; from then
// on the count equals the references alive.
TEST(ObjectModel, ReferenceCountLifecycle)
{
    int before = Probe::s_destroyed;
    Probe* probe = new Probe();
    EXPECT_EQ(probe->GetReferenceCount(), 0);
    {
        VObjectRef<Probe> ref(probe);
        EXPECT_EQ(probe->GetReferenceCount(), 1);
        VObjectRef<Probe> copy = ref;
        EXPECT_EQ(probe->GetReferenceCount(), 2);
        VObjectRef<Probe> moved = std::move(copy);
        EXPECT_TRUE(copy.IsNull());
        EXPECT_EQ(probe->GetReferenceCount(), 2) << "a move changes no count";
        // Both sides already hold the probe, so what the assignment takes and releases must cancel
        // out, without the count touching zero on the way.
        moved = ref; // self-aliasing assignment: same target
        EXPECT_EQ(probe->GetReferenceCount(), 2);
    }
    // Two references, ref and moved, end with the block, yet the object is destroyed once.
    EXPECT_EQ(Probe::s_destroyed, before + 1) << "the last reference deletes the object";
}

// The probe lives on the stack, so a release that tried to delete it would be undefined behaviour.
// At a count of zero a release must neither delete nor go negative.
TEST(ObjectModel, StrayReleaseOfUnreferencedObjectIsHarmless)
{
    Probe local;
    local.ReleaseReference();
    local.ReleaseReference();
    EXPECT_EQ(local.GetReferenceCount(), 0);
    local.m_lastCall = "alive"; // still usable: no deletion happened
    EXPECT_EQ(local.m_lastCall, "alive");
}

TEST(ObjectModel, AssignmentAndCopyKeepClassAndStartAtZero)
{
    VObjectRef<DerivedProbe> derived(new DerivedProbe());
    Probe plain;
    // Assigns a derived object to a plain one: the target keeps its own class and count, and the
    // source keeps its single reference.
    plain = *derived;
    EXPECT_EQ(plain.GetClass(), Probe::GetStaticClass()) << "assignment copies no class";
    EXPECT_EQ(plain.GetReferenceCount(), 0);
    EXPECT_EQ(derived->GetReferenceCount(), 1);
    Probe copy(*derived);
    EXPECT_EQ(copy.GetReferenceCount(), 0) << "a copy never copies the count";
}

TEST(ObjectModel, MostDerivedClassIsRecordedAndCounted)
{
    VClass* derivedClass = DerivedProbe::GetStaticClass();
    VClass* probeClass = Probe::GetStaticClass();
    int probeExisting = probeClass->GetExistingCount();
    int created = derivedClass->GetCreatedCount();
    int existing = derivedClass->GetExistingCount();
    // The maximum covers the whole life of the descriptor. With none alive and an earlier peak of
    // 1, the two objects below raise it to 2; with an earlier peak of 5 it stays 5.
    const int most = std::max(derivedClass->GetMaxSimultaneous(), existing + 2);
    {
        DerivedProbe a, b;
        EXPECT_STREQ(a.GetClassName(), "DerivedProbe");
        EXPECT_TRUE(a.IsClass(derivedClass));
        EXPECT_FALSE(a.IsClass(probeClass));
        EXPECT_TRUE(a.IsKindOf(probeClass));
        EXPECT_TRUE(a.IsKindOf(VObject::GetStaticClass()));
        EXPECT_EQ(derivedClass->GetExistingCount(), existing + 2);
        // Probe's constructor runs for both objects too, but must not add to Probe's own count.
        EXPECT_EQ(probeClass->GetExistingCount(), probeExisting) << "only the exact class counts";
    }
    EXPECT_EQ(derivedClass->GetCreatedCount(), created + 2) << "created only grows";
    EXPECT_EQ(derivedClass->GetExistingCount(), existing);
    // One more object after the two are gone stays below the peak, so the maximum must not move.
    DerivedProbe alone;
    EXPECT_EQ(derivedClass->GetMaxSimultaneous(), most) << "the most that lived at once";
}

TEST(ObjectModel, SerializeDispatchesOnDirection)
{
    struct Case {
        int direction;
        const char* reached;
    } cases[] = {
        {kSerializeSave, "write"}, {kSerializeLoad, "read"}, {2, "read"}, {-1, "read"}}; // any other value loads
    for (const Case& c : cases) {
        Probe probe;
        // A null node will do, because Probe's overrides ignore it and only note which of them was
        // called.
        probe.Serialize(nullptr, c.direction);
        EXPECT_EQ(probe.m_lastCall, c.reached) << "direction " << c.direction;
    }
}

// A cast is decided by the class the object really has, not by the type of the reference that
// holds it. Success adds a reference; failure gives a null one and leaves the count alone.
TEST(ObjectModel, CastFromChecksTheClassTree)
{
    VObjectRef<VString> text = VString::Create("x");
    VObjectRef<VObject> asObject = VObjectRef<VObject>::CastFrom(text);
    ASSERT_TRUE(asObject);
    EXPECT_EQ(text->GetReferenceCount(), 2);

    EXPECT_TRUE(VObjectRef<VString>::CastFrom(asObject)) << "downcast of a real VString";
    EXPECT_FALSE(VObjectRef<VData>::CastFrom(asObject)) << "unrelated class";
    EXPECT_FALSE(VObjectRef<Probe>::CastFrom(text));
    // The successful downcast above was a temporary that has already let go, so only text and
    // asObject remain.
    EXPECT_EQ(text->GetReferenceCount(), 2) << "failed conversions take no reference";
    EXPECT_TRUE(VObjectRef<VCopyableObject>::CastFrom(asObject));
    EXPECT_FALSE(VObjectRef<VCopyableObject>::CastFrom(VObjectRef<VObject>(new Probe())));
    // A null reference casts to null without any class being looked at.
    EXPECT_FALSE(VObjectRef<VString>::CastFrom(VObjectRef<VObject>()));

    VObjectRef<VObject> derived(new DerivedProbe());
    EXPECT_TRUE(VObjectRef<Probe>::CastFrom(derived));
    VObjectRef<VObject> base(new Probe());
    EXPECT_FALSE(VObjectRef<DerivedProbe>::CastFrom(base));
}

TEST(Registry, FindClassIsExactAndCaseSensitiveAndResortsAfterRegistration)
{
    // A class registers on the first call of GetStaticClass, so this makes sure VString is there
    // whichever test runs first.
    VString::GetStaticClass();
    ASSERT_NE(VClass::FindClass("VString"), nullptr);
    // Registering a new class clears the sorted order; lookups still work.
    class LateClass : public VObject {
    public:
        static VClass* GetStaticClass()
        {
            // Keeps the descriptor between calls: Obtain registers the class the first time and
            // hands back the same descriptor afterwards.
            static std::atomic<VClass*> holder{nullptr};
            return VClass::Obtain(holder, "ZZLateClass", &VObject::GetStaticClass, nullptr, nullptr, nullptr, 0);
        }
    };
    // Registered after the lookup above has sorted the registry, so the lookups below have to cope
    // with a new entry.
    VClass* late = LateClass::GetStaticClass();
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"VString", true},     {"vstring", false}, {"VStrin", false}, {"VStringX", false},
                 {"ZZLateClass", true}, {"", false},        {"VObject", true}};
    for (const Case& c : cases)
        EXPECT_EQ(VClass::FindClass(c.name) != nullptr, c.found) << c.name;
    EXPECT_EQ(VClass::FindClass("ZZLateClass"), late);
    EXPECT_EQ(VClass::FindClass(nullptr), nullptr);

    // After a lookup the registry is in name order.
    int count = VClass::GetClassCount();
    // Strictly less also rules out two entries of one name. Wrapping one side in std::string makes
    // the comparison go by text rather than by pointer.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(std::string(VClass::GetClassAt(i - 1)->GetName()), VClass::GetClassAt(i)->GetName());
    // Indexes run from 0 to count - 1; one step outside on either side gives null.
    EXPECT_EQ(VClass::GetClassAt(-1), nullptr);
    EXPECT_EQ(VClass::GetClassAt(count), nullptr);
}

TEST(Registry, CreateByNameAndSharedInstances)
{
    VObjectRef<VObject> made;
    VClass::CreateInstance(made, VClass::FindClass("VString"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetReferenceCount(), 1) << "creation hands out exactly one reference";
    EXPECT_STREQ(made->GetClassName(), "VString");

    // made still holds the string from before, so the failed creation also has to clear it.
    VClass::CreateInstance(made, NotCreatable::GetStaticClass());
    EXPECT_FALSE(made);
    VClass::CreateInstance(made, VObject::GetStaticClass());
    EXPECT_FALSE(made) << "the root class cannot be created by name";
    EXPECT_FALSE(Probe::Create().IsNull());

    EXPECT_EQ(VClass::GetSharedInstance(NotCreatable::GetStaticClass()), nullptr);
    EXPECT_EQ(VClass::GetSharedInstance(NotCreatable::GetStaticClass()), nullptr) << "tries again, stays null";
    // A borrowed pointer: the registry holds the instance, and the pointer is dead after
    // ReleaseSharedInstances.
    VObject* shared = VClass::GetSharedInstance(Probe::GetStaticClass());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(VClass::GetSharedInstance(Probe::GetStaticClass()), shared);
    int destroyed = Probe::s_destroyed;
    VClass::ReleaseSharedInstances();
    EXPECT_EQ(Probe::s_destroyed, destroyed + 1);
    EXPECT_NE(VClass::GetSharedInstance(Probe::GetStaticClass()), nullptr) << "a fresh one after release";
    // The check above has made a new shared Probe; it is released so that it does not stay alive
    // into later tests.
    VClass::ReleaseSharedInstances();
}

// The list of derived classes includes the class asked about. FindOrRegister goes by name, so the
// second call returns the first descriptor and the class count grows by one, not two.
TEST(Registry, DerivedClassesAndTemplateDescriptorsAreShared)
{
    std::vector<VClass*> derived;
    VClass::GetDerivedClasses(Probe::GetStaticClass(), derived);
    EXPECT_NE(std::find(derived.begin(), derived.end(), Probe::GetStaticClass()), derived.end());
    EXPECT_NE(std::find(derived.begin(), derived.end(), DerivedProbe::GetStaticClass()), derived.end());
    EXPECT_EQ(std::find(derived.begin(), derived.end(), VString::GetStaticClass()), derived.end());

    int count = VClass::GetClassCount();
    VClass* first = VClass::FindOrRegister("ZZTemplate_VString", VObject::GetStaticClass(), nullptr, 0);
    VClass* second = VClass::FindOrRegister("ZZTemplate_VString", VObject::GetStaticClass(), nullptr, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(VClass::GetClassCount(), count + 1);
    EXPECT_TRUE(VClass::IsKindOf(first, VObject::GetStaticClass()));
    // A null class is a kind of nothing, and asking is allowed.
    EXPECT_FALSE(VClass::IsKindOf(nullptr, VObject::GetStaticClass()));
}

// Templates register their own class on first use; an instance made without a class is of that
// class, not of the template's registered base.
TEST(Registry, TemplateInstancesCarryTheirOwnClass)
{
    VObjectRef<VObjectArrayTmpl<VString>> array = VObjectArrayTmpl<VString>::Create();
    ASSERT_NE(array, nullptr);
    // The name is put together from the template and its element class; the fixed string below
    // uses its size in the same way.
    EXPECT_STREQ(array->GetClass()->GetName(), "VObjectArray_VString");

    VObjectRef<VFixedString<16>> text(new VFixedString<16>());
    EXPECT_STREQ(text->GetClass()->GetName(), "VFixedString_16");
}

namespace {
// Not a VException, so it has to be wrapped on its way out: code 0 and a message made of "~VClass:
// " and the class name.
void ThrowForeign() { throw std::runtime_error("hook failed"); }
// Already a VException, so it must pass through with its code 9 and message unchanged.
void ThrowFramework() { throw VException(9, nullptr, "from hook", -1); }
} // namespace

TEST(Registry, ExitHookExceptionsLeaveTheDescriptorAsVException)
{
    struct Case {
        VClassHook hook;
        int code;
        const char* message;
    } cases[] = {{&ThrowForeign, 0, "~VClass: ZZThrowingExit"}, {&ThrowFramework, 9, "from hook"}};
    // Both rounds use the same name, so the second also depends on the first descriptor having
    // left the registry although its hook threw.
    for (const Case& c : cases) {
        VClass* cls = new VClass("ZZThrowingExit", VObject::GetStaticClass(), nullptr, nullptr, c.hook, 0, nullptr);
        EXPECT_EQ(VClass::FindClass("ZZThrowingExit"), cls);
        try {
            // The hook runs inside the destructor, which must let the exception out; a noexcept
            // destructor would end the process instead.
            delete cls;
            // Reached only when the delete throws nothing. An exception of another type would pass
            // the handler and fail the test.
            ADD_FAILURE() << "no exception";
        } catch (const VException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetMessage(), c.message);
        }
        EXPECT_EQ(VClass::FindClass("ZZThrowingExit"), nullptr) << "a destroyed descriptor leaves the registry";
    }
}

namespace {
int g_countedExitRuns = 0;
void CountExit() { ++g_countedExitRuns; }
} // namespace

// A library above the foundation may terminate a class early; the descriptor's own destruction
// (and registry teardown) then leaves the hook alone.
TEST(Registry, ExitHookRunsOnceWhoeverRunsItFirst)
{
    // The counter is global, so it is reset in case the test is repeated within one process.
    g_countedExitRuns = 0;
    VClass* cls = new VClass("ZZCountedExit", VObject::GetStaticClass(), nullptr, nullptr, &CountExit, 0, nullptr);
    EXPECT_TRUE(cls->HasExitHook());
    cls->RunExitHook();
    // The first call used the hook up; this one and the destruction below must both find nothing
    // left to run.
    cls->RunExitHook();
    EXPECT_EQ(g_countedExitRuns, 1);
    delete cls;
    EXPECT_EQ(g_countedExitRuns, 1);
}
