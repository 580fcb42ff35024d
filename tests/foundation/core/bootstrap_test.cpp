// Runs in its own process: it observes the very first registration and the registry teardown.

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/core/VObject.h"
#include "foundation/text/VString.h"
#include "foundation/threads/VCriticalSection.h"

using namespace VFoundation;

namespace {

bool g_exitHookRan = false;

class TornDown : public VObject {
    V_DECLARE_CLASS(TornDown)
    explicit TornDown(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}
    static void Exit() { g_exitHookRan = true; }
};

void TornDown::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new TornDown()); }
V_IMPLEMENT_CLASS(TornDown, "TornDown", &VObject::GetStaticClass, nullptr, &TornDown::Exit)

} // namespace

TEST(Bootstrap, FirstRegistrationBuildsRegistryInOrderThenTeardownOrphansLivingClasses)
{
    ASSERT_EQ(VClass::GetClassCount(), 0) << "nothing may register before this test";
    ASSERT_EQ(VClass::FindClass("VObject"), nullptr);

    VClass* objectClass = VObject::GetStaticClass();
    ASSERT_EQ(VClass::GetClassCount(), 3);
    EXPECT_STREQ(VClass::GetClassAt(0)->GetName(), "VClass");
    EXPECT_STREQ(VClass::GetClassAt(1)->GetName(), "VCriticalSection");
    EXPECT_STREQ(VClass::GetClassAt(2)->GetName(), "VObject");
    EXPECT_EQ(VClass::GetClassAt(2), objectClass);
    VClass* classClass = VClass::GetStaticClass();
    EXPECT_EQ(classClass->GetCreatedCount(), 2) << "the descriptor of descriptors does not count itself";
    EXPECT_EQ(classClass->GetExistingCount(), 2);
    // The registry lock is the one living critical section; its class sits under VObject.
    VClass* sectionClass = VCriticalSection::GetStaticClass();
    EXPECT_EQ(sectionClass->GetExistingCount(), 1);
    EXPECT_EQ(sectionClass->GetParent(), objectClass);

    // Teardown while a VString lives: its descriptor survives orphaned, and the string frees
    // it when it goes. A class without instances is destroyed, running its exit hook.
    VClass* tornDownClass = TornDown::GetStaticClass();
    ASSERT_NE(tornDownClass, nullptr);
    VObjectRef<VString> survivor = VString::Create("still here");
    VClass* stringClass = survivor->GetClass();
    EXPECT_EQ(classClass->GetExistingCount(), 5) << "TornDown, VCopyableObject and VString joined";

    ASSERT_TRUE(VClass::DestroyRegistry());
    EXPECT_FALSE(VClass::DestroyRegistry()) << "a second teardown finds no registry";
    EXPECT_TRUE(g_exitHookRan);
    EXPECT_EQ(VClass::GetClassCount(), 0);
    EXPECT_EQ(VClass::FindClass("VString"), nullptr);
    EXPECT_TRUE(stringClass->IsOrphaned());
    EXPECT_EQ(VString::GetStaticClass(), stringClass) << "the holder still points at the orphan";
    EXPECT_STREQ(survivor->GetClassName(), "VString");

    survivor.Reset(); // frees the orphaned descriptor and clears its holder

    // A later registration builds a fresh registry and a fresh "VString" descriptor.
    VObjectRef<VString> again = VString::Create("again");
    EXPECT_STREQ(again->GetClassName(), "VString");
    EXPECT_EQ(VClass::FindClass("VString"), again->GetClass());
    EXPECT_EQ(again->GetClass()->GetCreatedCount(), 1);
}
