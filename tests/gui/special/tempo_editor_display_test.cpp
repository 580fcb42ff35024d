// The tempo box's in-place editor in a real window on the test's own Xvfb, driven by xdotool: a
// double-click opens the native field over the box, typed tempi are taken within the range,
// and Escape hides the editor so that the next release raises the action again.

#include "gui/controls/text/CtrlTextBox.h"
#include "gui/special/SpecialisedControls.h"
#include "gui/special/sliders/CtrlTempoBox.h"
#include "tests/gui/controls/WindowOnDisplay.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/gui/special/SpecialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VCtrl;
using ZpTest::PumpUntil;

namespace {

class TempoOnDisplay : public ZpTest::WindowOnDisplay {
protected:
    static void SetUpTestSuite()
    {
        RegisterSpecialisedControlClasses();
        WindowOnDisplay::SetUpTestSuite();
    }

    void SetUp() override
    {
        WindowOnDisplay::SetUp();
        box = VObjectRef<CtrlTempoBox>(new CtrlTempoBox());
        box->Setup(1, TRect<int>(40, 40, 100, 30), &Root(), nullptr);
        box->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { ++actions; });
    }

    // Double-clicks the box and waits for its editor. Each call aims at another point of the box:
    // "mousemove --sync" to where the pointer already is would wait for a move that never comes.
    bool OpenEditor()
    {
        m_aimX = m_aimX == 70 ? 110 : 70;
        return At(m_aimX, 55, {"click", "--repeat", "2", "--delay", "60", "1"}) &&
               PumpUntil([this] { return box->IsEditing() && box->GetEditor()->IsEditing(); });
    }
    // Replaces the field's text by typed, then presses key; true once the editor is gone. Each
    // xdotool command runs alone ("type" takes every word after it as text).
    bool Type(const std::string& typed, const std::string& key)
    {
        auto& display = ZpTest::XvfbDisplay::Get();
        if (!display.Xdotool({"key", "ctrl+a"}))
            return false;
        if (!typed.empty() && !display.Xdotool({"type", "--delay", "10", "--", typed}))
            return false;
        return display.Xdotool({"key", key}) && PumpUntil([this] { return !box->IsEditing(); });
    }

    VObjectRef<CtrlTempoBox> box;
    int actions = 0;

private:
    int m_aimX = 70;
};

} // namespace

TEST_F(TempoOnDisplay, TypedTempiAreTakenWithinTheRange)
{
    ASSERT_TRUE(ShowFocused());
    struct Row {
        const char* typed;
        float tempo;
    };
    const Row rows[] = {{"300", 250.0f}, {"-5", 20.0f}, {"tempo", 20.0f}, {"98.765", 98.765f}};
    for (const Row& row : rows) {
        ASSERT_TRUE(OpenEditor()) << row.typed;
        const int before = actions;
        ASSERT_TRUE(Type(row.typed, "Return")) << row.typed;
        EXPECT_FLOAT_EQ(box->GetTempo(), row.tempo) << row.typed;
        EXPECT_GT(actions, before) << row.typed;
        EXPECT_FALSE(box->GetEditor()->IsVisible());
    }
    EXPECT_EQ(VFoundation::SString(box->GetEditor()->GetText()), "98.765");
    ControlsTest::MeasuringContext gc;
    SpecialTest::Record(*box, gc);
    EXPECT_EQ(SpecialTest::TextsOf(gc), (std::vector<std::string>{".", "98", "76"}));
}

TEST_F(TempoOnDisplay, EscapeHidesTheEditorAndTheNextReleaseRaisesTheAction)
{
    ASSERT_TRUE(ShowFocused());
    ASSERT_TRUE(OpenEditor());
    ASSERT_TRUE(Type("77", "Escape"));
    EXPECT_FLOAT_EQ(box->GetTempo(), 120.0f);
    EXPECT_FALSE(box->GetEditor()->IsVisible());

    const int before = actions;
    ASSERT_TRUE(At(90, 60, {"click", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return actions > before; })) << "the release after the edit";
}
