#pragma once

// Fixtures of the drawing tests: the framework started with every layer, a one-line text form
// of the calls a recording context received, and a context that also notes the path shapes.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/support/gui/RecordingContext.h"
#include "tests/support/gui/TestFonts.h"

namespace CtrlTest {

// The framework as the application starts it, for a whole test program.
class Framework : public testing::Environment {
public:
    void SetUp() override
    {
        ZpTest::UseTestFonts();
        VCtrl::RegisterWindowBackEndClasses();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::RegisterSpecialisedControlClasses();
        VCtrl::RegisterInspectorClasses();
        VCtrl::InitializeLibrary();
    }
    void TearDown() override { VCtrl::UninitializeLibrary(); }
};

// A button that paints its background layer as the standard button does (the provisional
// button in the standard controls paints nothing yet).
class BackgroundButton : public VCtrl::CtrlButton {
public:
    void DrawLayer(VCtrl::GraphicsContext& gc, int layer) override
    {
        if (layer == 0)
            DrawBackground(gc, VCtrl::CtrlStyle::kColFill, VCtrl::CtrlStyle::kColBorder, kNoShadow);
    }
    void Draw(VCtrl::GraphicsContext& gc) override { DrawLayer(gc, 0); }
};

// The calls from index first on, each as "Name(v1, v2, ...)", joined by " ".
inline std::string CallText(const ZpTest::RecordingContext& gc, size_t first = 0)
{
    std::ostringstream text;
    for (size_t i = first; i < gc.Calls().size(); ++i)
        text << (i > first ? " " : "") << gc.Calls()[i];
    return text.str();
}

// A recording context that also keeps the points of every path filled or stroked, as
// "x,y x,y ...", one entry per call (curves give their end points).
class PathRecordingContext : public ZpTest::RecordingContext {
public:
    void FillPath(const VCtrl::PathRef& path, const VCtrl::SColour& colour) override
    {
        RecordingContext::FillPath(path, colour);
        Note(path);
    }
    void StrokePath(const VCtrl::PathRef& path, const VCtrl::SColour& colour, int dash, float width) override
    {
        RecordingContext::StrokePath(path, colour, dash, width);
        Note(path);
    }

    std::vector<std::string> shapes;

private:
    void Note(const VCtrl::PathRef& path)
    {
        std::ostringstream text;
        if (auto held = path.lock()) {
            using Type = VCtrl::GraphicsContextPath::Command::Type;
            for (const auto& command : held->GetCommands()) {
                if (command.type == Type::Close)
                    continue;
                const VCtrl::TPoint<float>& end = command.points[command.type == Type::CurveTo ? 2 : 0];
                text << (text.tellp() > 0 ? " " : "") << end.x << "," << end.y;
            }
        }
        shapes.push_back(text.str());
    }
};

} // namespace CtrlTest
