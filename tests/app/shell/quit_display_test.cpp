// A quit as the user meets it, the real application against the rig's account server, while a
// renewal of the sign-in is on its way (its answer held back by the server): the window goes at
// once whatever ends the run, none comes back while the quit waits for the answer, a start
// meanwhile waits for the run to end and opens, and the display's end (a desktop logout) quits
// as a quit does. Each time the renewal is stored: the next start is signed in, and no spent
// refresh token is ever sent.

#include "tests/app/shell/AppOnDisplay.h"
#include "tests/support/OidcRig.h"
#include "tests/support/RigProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ShellDisplayTest;
using namespace std::chrono_literals;
using ZpTest::XvfbDisplay;

namespace {

constexpr const char* kRenewal = "POST /oauth2/token refresh_token";
constexpr const char* kSignedIn = "User details response (status code, error, success)\n200\n";
// What the quit waits for the held answer: long enough that a window left on the screen shows.
constexpr auto kHeldFor = 4s;
// How long a quit waits for a renewal under way at most.
constexpr auto kQuitBound = 10s;
// An X server of the test's own that it can end, as tests/support's does it for the program.
constexpr const char* kXvfbLauncher = "Xvfb -displayfd 1 -screen 0 1440x900x24 -nolisten tcp -noreset "
                                      "</dev/null 2>\"$1\" & server=$!; "
                                      "read -r _; kill $server 2>/dev/null; wait $server";

// True once the process has ended (a zombie too: the test reaps it later).
bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}

// Whether a window of the process is viewable on the test's display.
bool HasViewableWindow(pid_t pid)
{
    return !ZpTest::CommandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null").empty();
}

enum class Trigger { CtrlQ, Sigterm, Sighup, CloseButton };

// Asks the application to quit as the trigger does.
void Quit(Application& app, pid_t pid, Trigger trigger)
{
    switch (trigger) {
    case Trigger::CtrlQ:
        // The window goes on the key's press, which may leave xdotool without the window for the
        // releases: the keys are let go on their own, or they would repeat into the next window.
        XvfbDisplay::Get().Xdotool({"windowfocus", "--sync", app.Window(), "key", "ctrl+q"});
        XvfbDisplay::Get().Xdotool({"keyup", "ctrl+q"});
        break;
    case Trigger::Sigterm: ASSERT_EQ(kill(pid, SIGTERM), 0); break;
    case Trigger::Sighup: ASSERT_EQ(kill(pid, SIGHUP), 0); break;
    case Trigger::CloseButton: app.Close(); break;
    }
}

// The rig as `make run` starts it alone, a session bus of the test's own, and alice signed in
// through the browser step with access tokens short enough that every start renews first. Made
// once for the program's tests.
class QuitFixture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (s_rig)
            return;
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        WriteConfig("ZRNPLEnableDetailedErrorLogs=True\n");
        const std::filesystem::path runDir = std::filesystem::path(std::getenv("HOME")) / "rig";
        const std::string noBus;
        s_services =
            std::make_unique<Application>(std::vector<std::string>{(ZpTest::SourceDir() / "scripts" / "run").string()},
                                          std::vector<std::string>{"--rig-only", "--run-dir", runDir.string()}, &noBus);
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(runDir / "run.conf"); })) << "the rig did not start";
        setenv("ZARNPELLUCOR_RUN_CONFIG", (runDir / "run.conf").c_str(), 1);
        s_rig = ZpTest::OidcRig::Attach(runDir / "oidc");
        s_rig->InstallBrowserHandler();
        s_rig->SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
        s_rig->SetAccessTokenLifetime(120s); // under the renewal's margin
        s_bus = std::make_unique<SessionBus>(std::vector<std::string>{});

        Application first({}, &s_bus->Address());
        ASSERT_FALSE(first.Window().empty()) << "no window appeared";
        const Geometry g = first.GetGeometry();
        ASSERT_TRUE(WaitFor([&] { return SignInButtonShown(g); })) << "no sign-in dialog\n" << LogText();
        const Point button = SignInButton(g);
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
            {"mousemove", "--sync", std::to_string(button.x), std::to_string(button.y), "click", "1"}));
        ASSERT_TRUE(WaitFor([] { return LogHas("LoginFromBrowser response (status code, error, success)\n200\n"); }))
            << LogText();
        first.Close();
        ASSERT_EQ(first.WaitForExit(), 0);
    }

    static ZpTest::OidcRig& Rig() { return *s_rig; }
    static const std::string& Bus() { return s_bus->Address(); }

    // Arms the hold of the next renewal's answer; its request then shows in the rig's log.
    static void HoldTheNextRenewal()
    {
        Rig().Admin("POST", "/admin/provider/hold", R"({"answer":")" + std::string(kRenewal) + R"("})");
    }
    static bool RenewalSent(int renewalsBefore) { return Rig().CountLog("provider", kRenewal) > renewalsBefore; }
    static void LetTheAnswerGo(std::chrono::milliseconds after)
    {
        Rig().Admin("POST", "/admin/provider/release", R"({"afterMs":)" + std::to_string(after.count()) + "}");
    }

    // The run's log says it is signed in; no spent refresh token was ever sent.
    static void ExpectSignedIn()
    {
        EXPECT_TRUE(WaitFor([] { return LogHas(kSignedIn) || LogHas("Not logged in"); }, 60s)) << LogText();
        EXPECT_TRUE(LogHas(kSignedIn)) << LogText();
        EXPECT_EQ(Rig().CountLog("provider", "refresh_token 400"), 0) << "a spent refresh token was sent";
    }

    // A start after the quit: signed in with what the quit stored.
    static void ExpectTheNextStartSignedIn()
    {
        Application next({}, &Bus());
        ASSERT_FALSE(next.Window().empty()) << "no window appeared";
        ExpectSignedIn();
        next.Close();
        EXPECT_EQ(next.WaitForExit(), 0);
    }

private:
    static inline std::unique_ptr<Application> s_services;
    static inline std::unique_ptr<ZpTest::OidcRig> s_rig;
    static inline std::unique_ptr<SessionBus> s_bus;
};

struct QuitRow {
    const char* name;
    Trigger trigger;
    bool renewalHeld;
};

class QuitOnDisplay : public QuitFixture, public testing::WithParamInterface<QuitRow> {};

struct StartRow {
    const char* name;
    bool sessionBus; // else the instance lock decides
};

class StartDuringQuit : public QuitFixture, public testing::WithParamInterface<StartRow> {};

} // namespace

// However the quit begins, its window is off the screen within a second and stays off while the
// quit waits for the renewal's answer; with nothing under way the whole quit is as prompt.
TEST_P(QuitOnDisplay, TheWindowGoesAtOnceAndTheRenewalIsStored)
{
    const QuitRow& row = GetParam();
    const int renewalsBefore = Rig().CountLog("provider", kRenewal);
    if (row.renewalHeld)
        HoldTheNextRenewal();
    Application app({}, &Bus());
    ASSERT_FALSE(app.Window().empty()) << "no window appeared";
    const pid_t pid = app.ApplicationPid();
    if (row.renewalHeld) {
        ASSERT_TRUE(WaitFor([&] { return RenewalSent(renewalsBefore); })) << "no renewal went out\n" << LogText();
    } else {
        ASSERT_TRUE(WaitFor([] { return LogHas(kSignedIn); })) << LogText();
    }

    Quit(app, pid, row.trigger);
    const auto quitAt = std::chrono::steady_clock::now();
    if (row.renewalHeld)
        LetTheAnswerGo(kHeldFor);
    ASSERT_TRUE(WaitFor([&] { return !HasViewableWindow(pid); }, 30s)) << "the window stayed";
    const auto gone = std::chrono::steady_clock::now() - quitAt;
    EXPECT_LT(gone, 1s) << "the window went " << std::chrono::duration_cast<std::chrono::milliseconds>(gone).count()
                        << " ms into the quit";
    bool cameBack = false;
    WaitFor([&] {
        cameBack = cameBack || HasViewableWindow(pid);
        return Ended(pid);
    });
    EXPECT_FALSE(cameBack) << "a window came back while the quit waited";
    EXPECT_EQ(app.WaitForExit(), 0);
    if (!row.renewalHeld) {
        EXPECT_LT(std::chrono::steady_clock::now() - quitAt, 5s) << "a quit with nothing under way waited";
    }
    ExpectTheNextStartSignedIn();
}

INSTANTIATE_TEST_SUITE_P(Triggers, QuitOnDisplay,
                         testing::Values(QuitRow{"CtrlQ", Trigger::CtrlQ, true},
                                         QuitRow{"Sigterm", Trigger::Sigterm, true},
                                         QuitRow{"Sighup", Trigger::Sighup, true},
                                         QuitRow{"CloseButton", Trigger::CloseButton, true},
                                         QuitRow{"NothingUnderWay", Trigger::CtrlQ, false}),
                         [](const testing::TestParamInfo<QuitRow>& info) { return info.param.name; });

// A start one second into such a quit waits for that run to end and opens, signed in with the
// renewal the run stored before it let the start go.
TEST_P(StartDuringQuit, OpensOnceTheQuittingRunHasEnded)
{
    const std::string noBus;
    const std::string& bus = GetParam().sessionBus ? Bus() : noBus;
    const int renewalsBefore = Rig().CountLog("provider", kRenewal);
    HoldTheNextRenewal();
    Application first({}, &bus);
    ASSERT_FALSE(first.Window().empty()) << "no window appeared";
    ASSERT_TRUE(WaitFor([&] { return RenewalSent(renewalsBefore); })) << "no renewal went out\n" << LogText();
    Quit(first, first.ApplicationPid(), Trigger::CtrlQ);
    LetTheAnswerGo(kHeldFor);
    std::this_thread::sleep_for(1s); // the start comes one second into the quit, by its definition

    const auto startedAt = std::chrono::steady_clock::now();
    Application second({}, &bus);
    ASSERT_FALSE(second.Window().empty()) << "the second start opened no window";
    const auto opened = std::chrono::steady_clock::now() - startedAt;
    EXPECT_LT(opened, kQuitBound + 5s) << "its window came "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(opened).count()
                                       << " ms after the start";
    EXPECT_EQ(first.WaitForExit(), 0);
    ExpectSignedIn();
    second.Close();
    EXPECT_EQ(second.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Instances, StartDuringQuit,
                         testing::Values(StartRow{"SessionBus", true}, StartRow{"InstanceLock", false}),
                         [](const testing::TestParamInfo<StartRow>& info) { return info.param.name; });

// The desktop session's end takes the display with it while the renewal's answer is on its way:
// the run quits as a quit does, and the renewal is stored.
TEST_F(QuitFixture, TheDisplayEndingDuringARenewalKeepsTheSignIn)
{
    ZpTest::RigProcess display;
    const std::string log = (ZpTest::MakeScratchDir("ending-xvfb") / "xvfb.log").string();
    const std::string number = display.Start("Xvfb", {"sh", "-c", kXvfbLauncher, "xvfb", log}, 20s);
    const std::string testDisplay = std::getenv("DISPLAY");
    setenv("DISPLAY", (":" + number).c_str(), 1);
    const int renewalsBefore = Rig().CountLog("provider", kRenewal);
    HoldTheNextRenewal();
    Application app({}, &Bus());
    setenv("DISPLAY", testDisplay.c_str(), 1);
    ASSERT_TRUE(WaitFor([&] { return RenewalSent(renewalsBefore); })) << "no renewal went out\n" << LogText();

    display.Stop();
    LetTheAnswerGo(kHeldFor);
    EXPECT_EQ(app.WaitForExit(), 0);
    ExpectTheNextStartSignedIn();
}
