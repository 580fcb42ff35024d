#pragma once

// Shared pieces of the specialised controls' tests: the framework started once per program with
// the standard and the specialised controls registered, drawing onto a test canvas, and the
// helpers of the standard controls' tests (counting root, event log, recording context).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/special/SpecialisedControls.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/core/CanvasDrawing.h"

namespace SpecialTest {

class Framework : public ::testing::Environment {
public:
    void SetUp() override
    {
        ZpTest::UseTestFonts();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::RegisterSpecialisedControlClasses();
        VCtrl::InitializeLibrary();
    }
    void TearDown() override { VCtrl::UninitializeLibrary(); }
};

// The texts of the recorded text requests, in order.
inline std::vector<std::string> TextsOf(const ControlsTest::MeasuringContext& gc)
{
    std::vector<std::string> texts;
    for (const ZpTest::RecordedCall& call : gc.CallsNamed("DrawLayoutString"))
        texts.push_back(call.text);
    return texts;
}

// Draws control into a recording context covering it.
inline void Record(VCtrl::Ctrl& control, ControlsTest::MeasuringContext& gc)
{
    gc.BeginDraw(nullptr, control.GetSize(), 1.0f);
    const VCtrl::TRect<int> whole = control.GetLocalRect();
    gc.SetDirtyRect(whole);
    gc.SetLocalDirtyRect(whole);
    control.Draw(gc);
    gc.EndDraw();
}

} // namespace SpecialTest
