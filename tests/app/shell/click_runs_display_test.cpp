// One click run across the application's windows on the test's own X server, clicked with xdotool
// as a user clicks: a double-click on the message box's OK, whose first click closes the box, does
// not press the control beneath it in the main window; a double-click whose first click opens a
// question does not answer it; four quick presses on a control that acts once per run act twice,
// the fourth beginning a new run. GTK's own question and folder chooser, which the application
// shows through its seam, have their rows in tests/gui/gtk (gtk_dialogs).

#include "app/ApplicationStartup.h"
#include "app/MessageBox.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/WindowBackEnd.h"
#include "tests/gui/gtk/BoxOnScreen.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

using VCtrl::TPoint;
using VCtrl::TRect;
using VFoundation::VObjectRef;
using ZpTest::Pump;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

using ZpTest::BoxButton;
using ZpTest::ClickAt;
using ZpTest::WhenBoxShows;

// Long enough for a box to open or close and xdotool to start again between the two clicks of a
// double-click on a loaded machine.
constexpr int kDoubleClickTimeMs = 5000;
// A spot of the main window far from every box and from the spots the tests click: a click there
// begins a new run, whatever the time.
const TPoint<int> kElsewhere(20, 800);

class ClickRunsOnDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
        g_object_set(gtk_settings_get_default(), "gtk-double-click-time", kDoubleClickTimeMs, nullptr);
        VCtrl::RegisterWindowBackEndClasses();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::InitializeLibrary();
        InstallNativeDialogs();
    }
    static void TearDownTestSuite()
    {
        SetMessageBoxFunction(nullptr);
        SetConfirmFunction(nullptr);
        SetChooseFolderFunction(nullptr);
        VCtrl::UninitializeLibrary();
    }

    // The main window nearly as large as the screen, a control that starts something over the
    // whole of it: whatever box opens lies over that control.
    void SetUp() override
    {
        window = VObjectRef<VCtrl::VWindow>(new VCtrl::VWindow());
        VCtrl::VWindowAttributes attributes;
        attributes.Set("Zarn Pellucor", 0, TRect<int>(0, 0, 1400, 860), VCtrl::TSize<int>(-1, -1));
        ASSERT_TRUE(window->Create(attributes, false));
        VCtrl::CtrlRoot* root = window->GetRoot();
        starter = VCtrl::CtrlButton::New();
        starter->SetMomentary(true);
        starter->SetOneActionPerClickRun(true);
        starter->SetBounds(0, 0, root->GetWidth(), root->GetHeight());
        starter->SetEventHandler(VCtrl::CtrlEvent::eAction, [this](const VCtrl::CtrlEvent&) {
            ++starts;
            if (onStart)
                onStart();
        });
        root->AddChild(starter.Get());
        ASSERT_TRUE(window->Show());
        ASSERT_TRUE(PumpUntil([this] { return gtk_widget_get_mapped(Native()) != FALSE; }));
        gdk_window_focus(gtk_widget_get_window(Native()), GDK_CURRENT_TIME);
        Pump();
    }
    void TearDown() override
    {
        window.Reset();
        Pump();
    }

    GtkWidget* Native() const { return static_cast<GtkWidget*>(window->GetWindowHandle().window); }

    // Waits until a click made after everything else has reached the control: what came before it
    // has been handled too.
    void ClickElsewhereAndSettle()
    {
        const int before = starts;
        ASSERT_TRUE(ClickAt(kElsewhere));
        ASSERT_TRUE(PumpUntil([&] { return starts > before; }));
        Pump();
    }

    VObjectRef<VCtrl::VWindow> window;
    VObjectRef<VCtrl::CtrlButton> starter;
    int starts = 0;
    std::function<void()> onStart;
};

} // namespace

// The box closes at the first click of a double-click on its OK; the second press lands on the
// main window's control beneath, sooner than the double-click time and at the same spot: it acts on
// nothing there. A click elsewhere afterwards starts as ever.
TEST_F(ClickRunsOnDisplay, ADoubleClickOnTheMessageBoxsOkDoesNotPressWhatLiesBeneath)
{
    const WhenBoxShows firstClick("OK", [](const TPoint<int>& at) { ASSERT_TRUE(ClickAt(at)); });
    ShowMessageBox("Your download location cannot be used", "The folder is not there.");
    ASSERT_TRUE(firstClick.Where()) << "the box's OK never showed";
    ASSERT_TRUE(ZpTest::ClickAgainOnceTheBoxHasGone());
    ClickElsewhereAndSettle();
    EXPECT_EQ(starts, 1) << "only the click elsewhere started something";
}

// The first click of a double-click on the control opens a question whose "Yes" lies where the
// second press lands: the question stays up, unanswered by it, and takes the user's own answer.
TEST_F(ClickRunsOnDisplay, ADoubleClickWhoseFirstClickOpensAQuestionDoesNotAnswerIt)
{
    // Where the question's "Yes" shows: it shows there again.
    std::optional<TPoint<int>> yes;
    {
        const WhenBoxShows learn("No", [&](const TPoint<int>& no) {
            yes = BoxButton("Yes");
            ASSERT_TRUE(ClickAt(no));
        });
        ASSERT_FALSE(ConfirmYesNo("Do you want to log out?"));
    }
    ASSERT_TRUE(yes);
    std::optional<bool> answer;
    onStart = [&] {
        if (answer)
            return; // the question is asked once
        const WhenBoxShows answerIt("No", [](const TPoint<int>& no) {
            // The double-click's second click, on "Yes", then the user's own on "No".
            ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"click", "1"}));
            ASSERT_TRUE(ClickAt(no));
        });
        answer = ConfirmYesNo("Do you want to log out?");
    };
    ASSERT_TRUE(ClickAt(*yes));
    ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer) << "answered by the double-click's second press";
    Pump();
    EXPECT_EQ(starts, 1) << "the user's click on No went to the question";
}

// Four quick presses at one spot on a control that acts once per click run: GTK counts a triple
// click and a new press, and the control acts at the first and the fourth.
TEST_F(ClickRunsOnDisplay, TheFourthQuickPressBeginsANewRun)
{
    const TPoint<int> at(200, 600);
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click",
                                            "--repeat", "4", "--delay", "60", "1"}));
    ClickElsewhereAndSettle();
    EXPECT_EQ(starts, 3) << "the first press, the fourth and the click elsewhere";
}
