// Standard controls in a real window on the test's own Xvfb, driven by xdotool: a click turns a
// toggle button on and raises its action, and hovering a control with a tooltip text brings up
// the root's tooltip on the root's timer, which also takes it away again.

#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/tooltips/CtrlToolTip.h"
#include "gui/core/CtrlEvent.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/WindowBackEnd.h"
#include "tests/gui/controls/WindowOnDisplay.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/gui/TestFonts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

using namespace VCtrl;
using ZpTest::Pump;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

constexpr int kTicksPerSecond = 30;

using ControlsOnDisplay = ZpTest::WindowOnDisplay;

} // namespace

TEST_F(ControlsOnDisplay, AClickTurnsAToggleButtonOnAndRaisesItsAction)
{
    VObjectRef<CtrlButton> button = CtrlButton::New();
    button->Setup(7, TRect<int>(50, 60, 120, 30), &Root(), nullptr);
    button->SetMomentary(false);
    int actions = 0;
    button->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent&) { ++actions; });
    ASSERT_TRUE(ShowFocused());
    ASSERT_FALSE(button->GetBoolValue());

    ASSERT_TRUE(At(110, 75, {"click", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return actions > 0; }));
    Pump();
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(button->GetBoolValue());

    // A click beside it changes nothing; a second click on it turns it off again.
    ASSERT_TRUE(At(250, 200, {"click", "1"}));
    ASSERT_TRUE(At(60, 65, {"click", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return actions > 1; }));
    Pump();
    EXPECT_EQ(actions, 2);
    EXPECT_FALSE(button->GetBoolValue());
}

TEST_F(ControlsOnDisplay, HoveringAControlWithATooltipTextShowsTheTooltipOnTheRootsTimer)
{
    VObjectRef<CtrlToolTip> tooltip(new CtrlToolTip());
    Root().SetToolTipControl(tooltip);
    VObjectRef<Ctrl> owner(new Ctrl());
    owner->Setup(3, TRect<int>(100, 40, 80, 24), &Root(), nullptr);
    owner->SetToolTipFunction(
        [](const CToolTipProviderRequest*, VString& text, TRect<int>&, unsigned&) { text = "Install the product"; });
    ASSERT_TRUE(ShowFocused());
    ASSERT_TRUE(At(300, 250));
    ASSERT_TRUE(PumpUntil([&] { return Root().GetLastMouseMovePoint() == TPoint<int>(300, 250); }));
    ASSERT_FALSE(tooltip->IsShown());

    ASSERT_TRUE(At(140, 52));
    ASSERT_TRUE(PumpUntil([&] { return Root().GetLastMouseMovePoint() == TPoint<int>(140, 52); }));
    // About two seconds of the root's timer, stepped here rather than waited for.
    for (int tick = 0; tick < 2 * kTicksPerSecond && !tooltip->IsShown(); ++tick) {
        Pump();
        CStaticTimer::GetInstance()->Tick();
    }
    ASSERT_TRUE(tooltip->IsShown());
    EXPECT_EQ(tooltip->GetParent(), &Root());
    EXPECT_EQ(tooltip->GetOwner(), owner.Get());
    const TRect<int> box = tooltip->GetAbsoluteRect();
    EXPECT_GE(box.y, 64) << "below its control";
    EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= 400 && box.y + box.h <= 300) << "inside the root";

    // The root's timer takes it away again while the pointer rests.
    for (int tick = 0; tick < 6 * kTicksPerSecond && tooltip->IsShown(); ++tick)
        CStaticTimer::GetInstance()->Tick();
    EXPECT_FALSE(tooltip->IsShown());
    Root().SetToolTipControl(VObjectRef<Ctrl>());
}
