// The colours' part in the framework's life, seen in a fresh process: the first request of the
// "VColour" class record builds the standard colours (framework start-up makes that request),
// and the foundation library's teardown of the class registry frees them with the registry.

#include "foundation/core/VFoundationLibrary.h"
#include "gui/graphics/SColour.h"
#include "gui/graphics/VColour.h"

#include <gtest/gtest.h>

using namespace VCtrl;

TEST(ColourLifecycle, ClassRecordBuildsAndRegistryTeardownFreesTheStandardColours)
{
    VFoundation::InitializeLibrary(0);
    ASSERT_TRUE(VColour::GetStandardColours().empty());
    ASSERT_EQ(NamedObject<VColour>::GetRegistry(), nullptr);

    VFoundation::VClass* cls = VColour::GetStaticClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(VColour::GetStandardColours().size(), 47u);
    EXPECT_EQ(SColour(VFoundation::SString("Orange")).ToString(), "255, 128, 0, 255");

    // A later start-up's request finds the record and builds nothing twice.
    EXPECT_EQ(VColour::GetStaticClass(), cls);
    EXPECT_EQ(NamedObject<VColour>::GetRegistry()->size(), 47u);

    // The registry teardown runs the term hook with the colours still alive; framework
    // shut-down may already have run it, so a further run is harmless.
    VFoundation::UninitializeLibrary(true, false, true);
    EXPECT_TRUE(VColour::GetStandardColours().empty());
    EXPECT_EQ(NamedObject<VColour>::GetRegistry(), nullptr);
    VColour::ReleaseStandardColours();
}
