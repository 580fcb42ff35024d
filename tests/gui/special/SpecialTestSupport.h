#pragma once

// Shared pieces of the specialised controls' tests: the framework started once per program with
// the standard and specialised controls registered, a root that holds capture and focus, a
// listener that writes down every event with its int value, a skin round trip, and a cursor
// target that writes down the cursors shown; and for drawing tests, a recording context's text
// requests and the drawing of one control into it; and two canvases compared pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/gtk/CursorTarget.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/core/CanvasDrawing.h"
#include "tests/support/gui/RecordingContext.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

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

using ControlsTest::CountingRoot;

// Writes every event as its type in hex, followed by ":<int value>" when it carries one
// ("2", "8000000:667").
class EventLog : public VCtrl::ICtrlListener {
public:
    void HandleControlEvent(const VCtrl::CtrlEvent& event) override
    {
        char text[32];
        const int value = event.GetIntValue();
        if (value != 0)
            std::snprintf(text, sizeof text, "%x:%d", event.GetType(), value);
        else
            std::snprintf(text, sizeof text, "%x", event.GetType());
        events.push_back(text);
    }
    void Attach(VCtrl::Ctrl& control) { control.AddListener(this, 0xFFFFFFFFu); }
    std::string Joined() const
    {
        std::string text;
        for (const std::string& e : events)
            text += (text.empty() ? "" : " ") + e;
        return text;
    }
    void Clear() { events.clear(); }

    std::vector<std::string> events;
};

// Saves control into a fresh element and answers it.
inline std::unique_ptr<VFoundation::SerializationNode> Save(VCtrl::Ctrl& control)
{
    auto node = std::make_unique<VFoundation::SerializationNode>(control.GetClass()->GetName(), "", 1);
    control.Serialize(node.get(), VFoundation::kSerializeSave);
    return node;
}

// The attribute's text in node; "<missing>" when absent.
inline std::string AttributeText(const VFoundation::SerializationNode& node, const char* name)
{
    return node.HasAttribute(name) ? std::string(node.GetAttribute(name).c_str()) : std::string("<missing>");
}

// The names of the native cursors shown, in order, while installed.
class CursorLog : public VCtrl::ICursorTarget {
public:
    CursorLog() { VCtrl::SetCursorTarget(this); }
    ~CursorLog() override { VCtrl::SetCursorTarget(nullptr); }
    bool IsShowing(VCtrl::NativeCursor& cursor) override { return false; }
    void Show(const std::shared_ptr<VCtrl::NativeCursor>& cursor) override
    {
        shown.push_back(cursor ? cursor->GetName() : std::string("<none>"));
    }

    std::vector<std::string> shown;
};

// The recorded calls of a context named name, in order.
inline std::vector<ZpTest::RecordedCall> CallsNamed(const ZpTest::RecordingContext& gc, const std::string& name)
{
    std::vector<ZpTest::RecordedCall> found;
    for (const ZpTest::RecordedCall& call : gc.Calls())
        if (call.name == name)
            found.push_back(call);
    return found;
}

// The first four recorded values from first on as a rectangle.
inline VCtrl::TRect<float> RectOf(const ZpTest::RecordedCall& call, size_t first = 0)
{
    return VCtrl::TRect<float>(call.values.at(first), call.values.at(first + 1), call.values.at(first + 2),
                               call.values.at(first + 3));
}

} // namespace SpecialTest

namespace SpecialTest {

// Draws the whole root into the canvas as the window does.
inline void RenderRoot(VCtrl::CtrlRoot& root, ZpTest::TestCanvas& canvas)
{
    const VCtrl::TRect<int> whole(0, 0, canvas.Width(), canvas.Height());
    root.BeginDraw(canvas.GetCairo(), root.GetSize(), whole);
    root.Draw(*root.GetGraphicsContext());
    root.EndDraw();
}

} // namespace SpecialTest

namespace SpecialTest {

// The texts of the recorded text requests, in order.
inline std::vector<std::string> TextsOf(const ControlsTest::MeasuringContext& gc)
{
    std::vector<std::string> texts;
    for (const ZpTest::RecordedCall& call : gc.CallsNamed("DrawLayoutString"))
        texts.push_back(call.text);
    return texts;
}

// The control named name below root, checked to be a T; null (with a failure) otherwise.
template <class T>
T* FindNamed(VCtrl::Ctrl& root, const char* name)
{
    VCtrl::Ctrl* found = root.FindChildByName(name, true);
    EXPECT_TRUE(found && found->IsKindOf(T::GetStaticClass())) << name;
    return found && found->IsKindOf(T::GetStaticClass()) ? static_cast<T*>(found) : nullptr;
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

namespace SpecialTest {

// The two canvases show the same picture: no more than the tolerance's share of pixels differ
// by more than its channel difference.
inline testing::AssertionResult SamePicture(const ZpTest::TestCanvas& actual, const ZpTest::TestCanvas& expected,
                                            ZpTest::ImageTolerance tolerance = ZpTest::ImageTolerance{})
{
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
        return testing::AssertionFailure() << "the canvases differ in size";
    long differing = 0;
    std::string first;
    for (int y = 0; y < actual.Height(); ++y) {
        for (int x = 0; x < actual.Width(); ++x) {
            const ZpTest::Rgba a = actual.PixelAt(x, y);
            const ZpTest::Rgba e = expected.PixelAt(x, y);
            const int largest =
                std::max({std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b), std::abs(a.a - e.a)});
            if (largest <= tolerance.channel)
                continue;
            if (differing++ == 0) {
                std::ostringstream where;
                where << "(" << x << ", " << y << ") is " << a << " instead of " << e;
                first = where.str();
            }
        }
    }
    const auto allowed = static_cast<long>(tolerance.differingFraction * actual.Width() * actual.Height());
    if (differing <= allowed)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ (" << allowed << " allowed), first " << first;
}

} // namespace SpecialTest
