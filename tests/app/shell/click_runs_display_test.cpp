// One click run across the application's windows on the test's own X server, under a window
// manager that gives them title bars, clicked with xdotool as a user clicks: a double-click on the
// message box's OK, whose first click closes the box, does not press the control beneath it in the
// main window; nor does a double-click on the close button of the title bar of the message box, the
// question, the folder chooser or the inspector, nor a click where the pointer was when a key
// closed a box; a double-click whose first click opens a question does not answer it; four quick
// presses on a control that acts once per run act twice, the fourth beginning a new run. GTK's own
// question and folder chooser closed by their own buttons have their rows in tests/gui/gtk
// (gtk_dialogs).

#include "app/ApplicationStartup.h"
#include "app/InspectorWindow.h"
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
#include "tests/support/XvfbWindowManager.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using VCtrl::TPoint;
using VCtrl::TRect;
using VFoundation::VObjectRef;
using ZpTest::Pump;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

using ZpTest::BoxButton;
using ZpTest::BoxTitleBarClose;
using ZpTest::ClickAt;
using ZpTest::ScreenSpot;
using ZpTest::TitleBarClose;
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
        ZpTest::XvfbWindowManager::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
        SetDoubleClickTime(kDoubleClickTimeMs);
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
        inspector.Reset();
        window.Reset();
        Pump();
        SetDoubleClickTime(kDoubleClickTimeMs);
    }

    static void SetDoubleClickTime(int ms)
    {
        g_object_set(gtk_settings_get_default(), "gtk-double-click-time", ms, nullptr);
    }

    // Opens the inspector over the control and returns once it has closed.
    void OpenInspectorUntilClosed()
    {
        inspector = VObjectRef<InspectorWindow>(new InspectorWindow(window.Get()));
        ASSERT_TRUE(inspector->Open());
        // There is no room beside the main window on this screen: over it, its title bar over the
        // control.
        gtk_window_move(GTK_WINDOW(inspector->GetWindowHandle().window), 200, 150);
        ASSERT_TRUE(PumpUntil([this] { return !inspector->IsOpen(); }));
    }

    std::optional<TPoint<int>> InspectorTitleBarClose() const
    {
        if (!inspector)
            return std::nullopt;
        return TitleBarClose(static_cast<GtkWidget*>(inspector->GetWindowHandle().window));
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
    VObjectRef<InspectorWindow> inspector;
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

// A window of the application over the control, closed without a press the application sees: by
// the close button of its title bar, which the window manager takes, or by a key. The closing
// counts as a press where the pointer is, so the second click of a double-click there acts on
// nothing beneath; a click elsewhere afterwards starts as ever.
TEST_F(ClickRunsOnDisplay, ADoubleClickOnAWindowsTitleBarCloseDoesNotPressWhatLiesBeneath)
{
    const std::vector<std::string> click{"click", "1"};
    const auto question = [] { EXPECT_FALSE(ConfirmYesNo("Do you want to log out?")); };
    const struct {
        const char* name;
        ScreenSpot closeButton;
        std::function<void()> showUntilClosed;
        // What closes it, the pointer on its title bar's close (xdotool's words).
        std::vector<std::string> input;
    } windows[] = {
        {"the message box", BoxTitleBarClose,
         [] { ShowMessageBox("Your download location cannot be used", "The folder is not there."); }, click},
        {"the question", BoxTitleBarClose, question, click},
        {"the folder chooser", BoxTitleBarClose,
         [] {
             VFoundation::SString chosen;
             EXPECT_FALSE(ChooseFolder("Choose a download location", "Download location", "/tmp", chosen));
         },
         click},
        {"the inspector", [this] { return InspectorTitleBarClose(); }, [this] { OpenInspectorUntilClosed(); }, click},
        {"the question closed by Escape", BoxTitleBarClose, question, {"key", "Escape"}},
        {"the question closed by the window manager's key", BoxTitleBarClose, question, {"key", "alt+F4"}},
    };
    for (const auto& shown : windows) {
        SCOPED_TRACE(shown.name);
        starts = 0;
        {
            const WhenBoxShows firstClick(shown.closeButton, [&](const TPoint<int>& at) {
                std::vector<std::string> input{"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)};
                input.insert(input.end(), shown.input.begin(), shown.input.end());
                ASSERT_TRUE(XvfbDisplay::Get().Xdotool(input));
            });
            shown.showUntilClosed();
            ASSERT_TRUE(firstClick.Where()) << "the close button never showed";
        }
        Pump();
        EXPECT_EQ(starts, 0) << "the closing pressed the control";
        ASSERT_TRUE(ZpTest::ClickAgainOnceTheBoxHasGone());
        ClickElsewhereAndSettle();
        EXPECT_EQ(starts, 1) << "only the click elsewhere started something";
    }
}

// The closing counts as a press for the double-click time only: a click there after it acts.
TEST_F(ClickRunsOnDisplay, AClickAfterTheDoubleClickTimeOfATitleBarCloseActs)
{
    const WhenBoxShows firstClick(BoxTitleBarClose, [](const TPoint<int>& at) { ASSERT_TRUE(ClickAt(at)); });
    ShowMessageBox("Your download location cannot be used", "The folder is not there.");
    ASSERT_TRUE(firstClick.Where()) << "the close button never showed";
    // The desktop's double-click time made shorter than xdotool takes to start.
    SetDoubleClickTime(1);
    ASSERT_TRUE(ZpTest::ClickAgainOnceTheBoxHasGone());
    EXPECT_TRUE(PumpUntil([this] { return starts > 0; })) << "the click after the double-click time did nothing";
    Pump();
    EXPECT_EQ(starts, 1);
}

// A window the application closes on its own (no press, no key, no window manager's close) is no
// press of a run: a click at the pointer at once after it acts on the control beneath.
TEST_F(ClickRunsOnDisplay, AWindowTheApplicationClosesOnItsOwnIsNoPress)
{
    // A run of its own, whatever the test before it clicked last.
    ClickElsewhereAndSettle();
    const int before = starts;
    const WhenBoxShows closeIt(BoxTitleBarClose, [](const TPoint<int>& at) {
        // The pointer onto the box (by way of a spot beside it: xdotool's wait for a move to where the
        // pointer already is lasts until its own time-out).
        ASSERT_TRUE(
            XvfbDisplay::Get().Xdotool({"mousemove", "--sync", std::to_string(at.x - 40), std::to_string(at.y + 40),
                                        "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)}));
        GList* windows = gtk_window_list_toplevels();
        for (GList* entry = windows; entry; entry = entry->next)
            if (GTK_IS_DIALOG(entry->data) && gtk_widget_get_mapped(GTK_WIDGET(entry->data)))
                gtk_dialog_response(GTK_DIALOG(entry->data), GTK_RESPONSE_CLOSE);
        g_list_free(windows);
    });
    ShowMessageBox("Your download location cannot be used", "The folder is not there.");
    ASSERT_TRUE(closeIt.Where()) << "the box never showed";
    ASSERT_TRUE(ZpTest::ClickAgainOnceTheBoxHasGone());
    EXPECT_TRUE(PumpUntil([&] { return starts > before; })) << "the click after the box went did nothing";
    Pump();
    EXPECT_EQ(starts, before + 1);
}
