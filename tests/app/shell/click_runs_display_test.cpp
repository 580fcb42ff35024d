// One click run across the application's windows on the test's own X server, under a window
// manager that gives them title bars, clicked and typed at with xdotool as a user clicks and types:
// a double-click on the message box's OK, whose first click closes the box, does not press the
// control beneath it in the main window; nor does a double-click on the close button of the title
// bar of the message box, the question, the folder chooser or the inspector; a click at once after
// a key closed one of them (Escape, Return, the window manager's close key) acts; a double-click
// whose first click opens a question does not answer it; four quick presses on a control that acts
// once per run act twice, the fourth beginning a new run. GTK's own question and folder chooser
// closed by their own buttons have their rows in tests/gui/gtk (gtk_dialogs).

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
#include <iterator>
#include <optional>
#include <string>
#include <utility>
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
// Two spots of the main window far from every box and from the spots the tests click, and from
// each other: a click at one begins a new run, whatever the time, as the click before was at the
// other or elsewhere.
const TPoint<int> kElsewhere[] = {{20, 800}, {20, 700}};
// A spot of the control outside every box, the folder chooser and the inspector.
const TPoint<int> kBesideTheBoxes(1320, 800);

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
        // Framed and given the keyboard by the window manager: clicks and keys reach it.
        ASSERT_TRUE(PumpUntil([this] { return gtk_window_is_active(GTK_WINDOW(Native())) != FALSE; }));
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

    // Whether the pointer is over the main window, no frame of a window that closed still between:
    // the window manager takes its frame away after the window has gone, and takes a click on it.
    bool PointerOverTheMainWindow() const
    {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        GdkWindow* under = gdk_device_get_window_at_position(gdk_seat_get_pointer(seat), nullptr, nullptr);
        return under && gdk_window_get_toplevel(under) == gtk_widget_get_window(Native());
    }

    // The spot once a window other than the main window has the keyboard, as the window manager
    // gives it to a window that opens: a key then goes to that window.
    ScreenSpot OnceItHasTheKeyboard(ScreenSpot spot) const
    {
        return [this, spot]() -> std::optional<TPoint<int>> {
            bool otherActive = false;
            GList* windows = gtk_window_list_toplevels();
            for (GList* entry = windows; entry; entry = entry->next)
                otherActive |= entry->data != Native() && gtk_window_is_active(GTK_WINDOW(entry->data));
            g_list_free(windows);
            return otherActive ? spot() : std::nullopt;
        };
    }

    // Waits until a click made after everything else has reached the control: what came before it
    // has been handled too.
    void ClickElsewhereAndSettle()
    {
        static size_t spot = 0;
        spot = (spot + 1) % std::size(kElsewhere);
        const int before = starts;
        ASSERT_TRUE(ClickAt(kElsewhere[spot]));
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

// A window of the application over the control, closed by the close button of its title bar, which
// the window manager takes: the application sees no press. The closing counts as a press where the
// pointer is, so the second click of a double-click there acts on nothing beneath; a click
// elsewhere afterwards starts as ever.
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
        // The window manager's word is the same for its close key as for its title bar's close:
        // with the pointer there, the closing can have been a press.
        {"the question closed by the window manager's key, the pointer on its title bar's close",
         OnceItHasTheKeyboard(BoxTitleBarClose),
         question,
         {"key", "alt+F4"}},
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

// A window the first click on the control opens (Run whose installer fails at once, a scan or a
// sign-in that fails, a question, the folder chooser, the inspector), closed by a key with the
// pointer still on the control outside it: a key is never half of a double-click, so one click
// there at once, well within the double-click time of the first, acts, and a drag begun there
// keeps its press. So with the pointer on the window's title bar's close, where a press could have
// closed it but none did. Every key on the message box; on the other windows the key their users
// close them with (the gate judges every window alike, and a folder chooser takes seconds here).
TEST_F(ClickRunsOnDisplay, AClickRightAfterAKeyClosedAWindowActs)
{
    const auto box = [](const char* title) { return [title] { ShowMessageBox(title, "It failed at once."); }; };
    const auto question = [] { ConfirmYesNo("Do you want to log out?"); };
    const auto chooser = [] {
        VFoundation::SString chosen;
        ChooseFolder("Choose a download location", "Download location", "/tmp", chosen);
    };
    const auto inspectorOpens = [this] {
        inspector = VObjectRef<InspectorWindow>(new InspectorWindow(window.Get()));
        ASSERT_TRUE(inspector->Open());
        gtk_window_move(GTK_WINDOW(inspector->GetWindowHandle().window), 200, 150);
    };
    const std::function<bool()> boxUp = [] { return IsBoxUp(); };
    const std::function<bool()> inspectorUp = [this] { return inspector && inspector->IsOpen(); };
    const ScreenSpot inspectorClose = [this] { return InspectorTitleBarClose(); };
    const std::vector<std::string> click{"click", "1"};
    const std::vector<std::string> drag{"mousedown", "1", "mousemove_relative", "--sync", "40", "0", "mouseup", "1"};
    const struct {
        const char* name;
        std::function<void()> show;
        // Where its title bar's close shows, and whether it is up.
        ScreenSpot close;
        std::function<bool()> isUp;
        const char* key;
        const std::vector<std::string>& then;
        bool pointerOnTitleBar = false;
    } rows[] = {
        {"the installer's failure box, Escape", box("Something went wrong!"), BoxTitleBarClose, boxUp, "Escape", click},
        {"the installer's failure box, Return", box("Something went wrong!"), BoxTitleBarClose, boxUp, "Return", click},
        {"the installer's failure box, the window manager's close key", box("Something went wrong!"), BoxTitleBarClose,
         boxUp, "alt+F4", click},
        {"the scan's failure box, Return, then a drag", box("There was an issue retrieving your list of products"),
         BoxTitleBarClose, boxUp, "Return", drag},
        {"the sign-in's Login Error box, Escape, then a drag", box("Login Error"), BoxTitleBarClose, boxUp, "Escape",
         drag},
        {"the question, Escape", question, BoxTitleBarClose, boxUp, "Escape", click},
        {"the question, Escape, the pointer on its title bar's close", question, BoxTitleBarClose, boxUp, "Escape",
         click, true},
        {"the folder chooser, Escape", chooser, BoxTitleBarClose, boxUp, "Escape", click},
        {"the inspector, the window manager's close key", inspectorOpens, inspectorClose, inspectorUp, "alt+F4", click},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        starts = 0;
        bool shown = false;
        onStart = [&] {
            if (!std::exchange(shown, true))
                row.show();
        };
        const WhenBoxShows closeIt(OnceItHasTheKeyboard(row.close), [&](const TPoint<int>& close) {
            std::vector<std::string> input;
            if (row.pointerOnTitleBar)
                input = {"mousemove", "--sync", std::to_string(close.x), std::to_string(close.y)};
            input.insert(input.end(), {"key", row.key});
            ASSERT_TRUE(XvfbDisplay::Get().Xdotool(input));
        });
        ASSERT_TRUE(ClickAt(kBesideTheBoxes));
        ASSERT_TRUE(PumpUntil([&] { return shown && closeIt.Where() && !row.isUp(); })) << "the key left it up";
        ASSERT_TRUE(PumpUntil([this] { return PointerOverTheMainWindow(); })) << "its frame stayed";
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(row.then));
        ClickElsewhereAndSettle();
        EXPECT_EQ(starts, 3) << "the click that opened it, the one after the key and the one elsewhere";
    }
    onStart = nullptr;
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
