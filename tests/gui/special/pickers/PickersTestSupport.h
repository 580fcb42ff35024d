#pragma once

// Shared pieces of the pickers' tests: the framework started once per program with the standard
// and specialised controls, the application domain the pickers keep their preferences in, a
// window root the pickers pop up in, and its drawing into an image.

#include <gtest/gtest.h>

#include "foundation/system/Preferences.h"
#include "foundation/text/SString.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

namespace PickersTest {

inline constexpr const char* kDomain = "com.zarnworks.pellucor.pickerstest";

class Framework : public ::testing::Environment {
public:
    void SetUp() override
    {
        VFoundation::SetApplicationIdentifier(kDomain);
        ZpTest::UseTestFonts();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::RegisterSpecialisedControlClasses();
        VCtrl::InitializeLibrary();
    }
    void TearDown() override { VCtrl::UninitializeLibrary(); }
};

inline VFoundation::SString Preference(const char* key)
{
    return VFoundation::GetPreferenceString(kDomain, key, "<missing>");
}

inline void SetPreference(const char* key, const char* value) { VFoundation::SetPreferenceString(kDomain, key, value); }

// A window root of the given size, without a window.
inline VFoundation::VObjectRef<VCtrl::CtrlRoot> MakeRoot(int w, int h)
{
    return VFoundation::VObjectRef<VCtrl::CtrlRoot>(new VCtrl::CtrlRoot(nullptr, VCtrl::TRect<int>(0, 0, w, h)));
}

// Draws the whole root into canvas.
inline void DrawRoot(VCtrl::CtrlRoot& root, ZpTest::TestCanvas& canvas)
{
    root.BeginDraw(canvas.GetCairo(), root.GetSize(), root.GetLocalRect());
    root.Draw(*root.GetGraphicsContext());
    root.EndDraw();
}

// Counts the action events a control raises.
struct ActionCounter {
    explicit ActionCounter(VCtrl::Ctrl& control)
    {
        control.SetEventHandler(VCtrl::CtrlEvent::eAction, [this](const VCtrl::CtrlEvent&) { ++count; });
    }
    int count = 0;
};

} // namespace PickersTest
