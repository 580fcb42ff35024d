#pragma once

// Shared pieces of the standard controls' tests: the framework started once per program with
// the standard controls registered, a root that counts the repaints that reach it, a listener
// that writes down every event, and a fixed-width text measurer.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/StandardControls.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/graphics/Geometry.h"
#include "tests/support/gui/ManualClock.h"
#include "tests/support/gui/RecordingContext.h"
#include "tests/support/gui/TestFonts.h"

namespace ControlsTest {

// Starts the framework for the whole test program.
class Framework : public ::testing::Environment {
public:
    void SetUp() override
    {
        ZpTest::UseTestFonts();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::InitializeLibrary();
    }
    void TearDown() override { VCtrl::UninitializeLibrary(); }
};

// A window root 400 x 300 that counts the rectangles invalidated under it.
class CountingRoot : public VCtrl::CtrlRoot {
public:
    CountingRoot() : CtrlRoot(nullptr, VCtrl::TRect<int>(0, 0, 400, 300)) {}

    using Ctrl::InvalidateRect;
    void InvalidateRect(int x, int y, int w, int h, VCtrl::Ctrl* source) override
    {
        ++repaints;
        last = VCtrl::TRect<int>(x, y, w, h);
        CtrlRoot::InvalidateRect(x, y, w, h, source);
    }

    int repaints = 0;
    VCtrl::TRect<int> last;
};

using ZpTest::ManualClock;

// Gives root a manual clock, started, and answers it; Step advances it and steps the root's
// animations by that much.
inline ManualClock* InstallManualClock(VCtrl::CtrlRoot& root)
{
    auto clock = std::make_unique<ManualClock>();
    ManualClock* held = clock.get();
    root.SetAnimationClock(std::move(clock));
    root.StepAnimations(); // starts the clock
    return held;
}

inline void Step(VCtrl::CtrlRoot& root, ManualClock* clock, double ms)
{
    clock->Advance(ms);
    root.StepAnimations();
}

// A left click at a root point as the window sends it: the pointer arrives, presses, releases.
inline void ClickThroughRoot(VCtrl::CtrlRoot& root, const VCtrl::TPoint<int>& at)
{
    root.OnMouseMove(at, 0);
    root.OnMouseLButtonDown(at, 0);
    root.OnMouseLButtonUp(at, 0);
}

// Writes every event it hears as its type in hex ("2", "8000000").
class EventLog : public VCtrl::ICtrlListener {
public:
    void HandleControlEvent(const VCtrl::CtrlEvent& event) override
    {
        char type[16];
        std::snprintf(type, sizeof type, "%x", event.GetType());
        events.push_back(type);
        if (react)
            react(event);
    }
    // Listens to every event type of control.
    void Attach(VCtrl::Ctrl& control) { control.AddListener(this, 0xFFFFFFFFu); }
    int Count(const std::string& type) const
    {
        int n = 0;
        for (const std::string& e : events)
            n += e == type ? 1 : 0;
        return n;
    }
    std::string Joined() const
    {
        std::string text;
        for (const std::string& e : events)
            text += (text.empty() ? "" : " ") + e;
        return text;
    }

    std::vector<std::string> events;
    std::function<void(const VCtrl::CtrlEvent&)> react;
};

// Every byte 10 pixels wide, every line 14 high (an empty text measures 0 x 0, as MeasureText).
inline VCtrl::TSize<int> FixedWidth(const VFoundation::SString& text, const VCtrl::VFont*)
{
    return text.IsEmpty() ? VCtrl::TSize<int>() : VCtrl::TSize<int>(10 * static_cast<int>(text.Length()), 14);
}

// A recording context that measures with FixedWidth, so shortening is exact.
class MeasuringContext : public ZpTest::RecordingContext {
public:
    VCtrl::TSize<int> MeasureString(const VFoundation::SString& text, VCtrl::VFont* font) override
    {
        return FixedWidth(text, font);
    }
    // The recorded calls named name, in order.
    std::vector<ZpTest::RecordedCall> CallsNamed(const std::string& name) const
    {
        std::vector<ZpTest::RecordedCall> found;
        for (const ZpTest::RecordedCall& call : Calls()) {
            if (call.name == name)
                found.push_back(call);
        }
        return found;
    }
};

// The first four recorded values as a rectangle.
inline VCtrl::TRect<float> RectOf(const ZpTest::RecordedCall& call, size_t first = 0)
{
    return VCtrl::TRect<float>(call.values.at(first), call.values.at(first + 1), call.values.at(first + 2),
                               call.values.at(first + 3));
}

// A colour as "r,g,b,a".
inline std::string ColourText(const VCtrl::SColour& colour)
{
    return std::to_string(colour.GetRed()) + "," + std::to_string(colour.GetGreen()) + "," +
           std::to_string(colour.GetBlue()) + "," + std::to_string(colour.GetAlpha());
}

// Four recorded values from first on as "r,g,b,a".
inline std::string ColourText(const ZpTest::RecordedCall& call, size_t first)
{
    std::string text;
    for (size_t i = first; i < first + 4; ++i)
        text += (i == first ? "" : ",") + std::to_string(static_cast<int>(call.values.at(i)));
    return text;
}

} // namespace ControlsTest
