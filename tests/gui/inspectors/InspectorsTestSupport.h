#pragma once

// The framework the inspector tests run in: test fonts, every control class of the standard,
// specialised and inspector layers registered, the library started once per test program.

#include <gtest/gtest.h>

#include "foundation/system/Preferences.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/support/gui/TestFonts.h"

namespace ZpTest {

class InspectorsFramework : public ::testing::Environment {
public:
    explicit InspectorsFramework(const char* applicationIdentifier) : m_identifier(applicationIdentifier) {}
    void SetUp() override
    {
        VFoundation::SetApplicationIdentifier(m_identifier);
        UseTestFonts();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::RegisterSpecialisedControlClasses();
        VCtrl::RegisterInspectorClasses();
        VCtrl::InitializeLibrary();
    }
    void TearDown() override { VCtrl::UninitializeLibrary(); }

private:
    const char* m_identifier;
};

} // namespace ZpTest
