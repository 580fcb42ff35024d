// The real application started as `make run` starts it, against the local service rig, with the
// rig's test browser signing in through headless Chromium: the window's way from the connection
// check through the sign-in and the scan to the products page (compared with a reference image),
// a product's file downloaded onto the downloads page, the page shortcuts, Help, its installer
// run from the package's row and from the history dialog, a detailed log
// that holds no secret; then two restarts: against the same rig (still signed in) and against a
// rig that forgot the session (asked to sign in again, no error box).

#include "tests/app/shell/AppOnDisplay.h"
#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

using namespace ShellDisplayTest;
using namespace std::chrono_literals;
using ZpTest::XvfbDisplay;

namespace {

class SignInOnDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
};

} // namespace

TEST_F(SignInOnDisplay, SignsInThroughTheBrowserShowsTheUserAndKeepsSecretsOutOfTheDetailedLog)
{
    WriteConfig("ZRNPLEnableDetailedErrorLogs=True\n");
    const std::filesystem::path runDir = std::filesystem::path(std::getenv("HOME")) / "run";
    const std::string noBus;
    const std::string marker = (std::filesystem::path(std::getenv("HOME")) / "installer-runs.txt").string();
    setenv("ZP_TEST_INSTALLER_MARKER", marker.c_str(), 1); // the started application passes it on
    Application run({(ZpTest::SourceDir() / "scripts" / "run").string()},
                    {"--run-dir", runDir.string(), "--app", ZARN_PELLUCOR}, &noBus);
    ASSERT_FALSE(run.Window().empty()) << "no window appeared";
    auto rig = ZpTest::OidcRig::Attach(runDir / "oidc");
    rig->InstallBrowserHandler();
    rig->SetBrowser({ZpTest::OidcBrowserMode::Chromium, "alice", "", false});
    const Geometry g = run.GetGeometry();
    const int top = g.y + kMenuBarHeight;

    // The connection check passes, nobody is signed in: the sign-in dialog comes down.
    // "Log in with browser", once the sign-in dialog has come down.
    ASSERT_TRUE(WaitFor([] { return LogHas("User details response"); })) << LogText();
    ASSERT_TRUE(WaitFor([&] { return SignInButtonShown(g); })) << "no sign-in dialog";
    const Point button = SignInButton(g);
    const int footerUserX = g.x + 550, footerUserY = top + 570;
    const int signedOutFooter = MarkedPixels(footerUserX, footerUserY, 400, 18, Rgb{230, 233, 237});

    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(button.x), std::to_string(button.y), "click", "1"}));
    ASSERT_TRUE(WaitFor([&] { return !rig->Log("browser-outcome").empty(); }, 150s))
        << testing::PrintToString(rig->Log("browser"));
    EXPECT_EQ(rig->CountLog("browser-outcome", "redirected"), 1) << testing::PrintToString(rig->Log("browser-outcome"));
    ASSERT_TRUE(WaitFor([] { return LogHas("LoginFromBrowser response (status code, error, success)\n200\n"); }))
        << LogText();
    const auto footerNamesUser = [&](const Geometry& window) {
        return MarkedPixels(window.x + 550, window.y + kMenuBarHeight + 570, 400, 18, Rgb{230, 233, 237}) >
               signedOutFooter + 20;
    };
    EXPECT_TRUE(WaitFor([&] { return footerNamesUser(g); })) << "the footer names the user";
    Shot("signed-in");

    // The scan after the sign-in fills the products page with the account's products.
    const Rgb white{255, 255, 255};
    const auto firstProductMarked = [&] { return MarkedPixels(g.x + 20, top + 80, 200, 14, white); };
    ASSERT_TRUE(WaitFor([&] { return firstProductMarked() > 10; })) << "no product listed";
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(g.x + 100), std::to_string(top + 87), "click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return MarkedPixels(g.x + 30, top + 255, 300, 14, white) > 10; }))
        << "the selected product's files are listed";
    Shot("selected");
    // The window as the user sees it now, the pointer moved off the rows and their tooltips.
    ASSERT_TRUE(
        XvfbDisplay::Get().Xdotool({"mousemove", "--sync", std::to_string(g.x + 800), std::to_string(top + 150)}));
    const char* const reference = "tests/app/shell/golden/main-window-products.png";
    WaitFor([&] { return static_cast<bool>(ContentMatchesReference(g, reference)); });
    EXPECT_TRUE(ContentMatchesReference(g, reference));

    // Download on the product's first file: the downloads page comes up and the package arrives
    // from the content server, ending in the history log.
    const std::string history = std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor History.log";
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(g.x + 710), std::to_string(top + 277), "click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return ZpTest::ReadFileBytes(history).find("Quellan") != std::string::npos; }))
        << "no finished package in the history log";
    const auto downloadsSelected = [&] {
        return !Near(ScreenPixel(g.x + 150, top + 22), ScreenPixel(g.x + 20, top + 22), 40);
    };
    const auto packageRowShown = [&] { return MarkedPixels(g.x + 12, top + 50, 600, 14, white) > 50; };
    WaitFor([&] { return downloadsSelected() && packageRowShown(); });
    Shot("downloaded");
    const Rgb selectedPageButton = ScreenPixel(g.x + 150, top + 22);
    EXPECT_TRUE(downloadsSelected()) << "the Downloads button is the selected one";
    EXPECT_TRUE(packageRowShown()) << "the package's row";

    // Ctrl+D and Ctrl+L switch the pages while online.
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"windowfocus", "--sync", run.Window(), "key", "ctrl+l"}));
    EXPECT_TRUE(WaitFor([&] { return static_cast<bool>(Near(ScreenPixel(g.x + 20, top + 22), selectedPageButton)); }))
        << "My Products is selected";
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"windowfocus", "--sync", run.Window(), "key", "ctrl+d"}));
    EXPECT_TRUE(WaitFor([&] { return static_cast<bool>(Near(ScreenPixel(g.x + 150, top + 22), selectedPageButton)); }))
        << "Downloads is selected";

    // Help: the manual on the content server, blanks as "%20", opened in the browser.
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"windowfocus", "--sync", run.Window(), "key", "--delay", "200", "F10", "Left", "Down", "Return"}));
    EXPECT_TRUE(rig->WaitForLog("browser", "/manuals/ZRNPL/Zarn%20Pellucor%20User%20Manual.pdf", 120s))
        << testing::PrintToString(rig->Log("browser"));

    // The row's Run starts the package's installer, the rig's script, which adds a line to the
    // marker file at each start; the history dialog's Run icon starts it once more.
    const auto markerLines = [&] {
        const std::string text = ZpTest::ReadFileBytes(marker);
        return std::count(text.begin(), text.end(), '\n');
    };
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(g.x + g.w - 148), std::to_string(top + 80), "click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return markerLines() == 1; })) << "the row's Run started no installer";
    // Ctrl+J: the history dialog (600 wide, centred) slides down; it is in place once the Done
    // button's lower border is at its last row.
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"windowfocus", "--sync", run.Window(), "key", "ctrl+j"}));
    const int dialogX = g.x + (g.w - 600) / 2;
    EXPECT_TRUE(WaitFor([&] {
        return Near(ScreenPixel(dialogX + 530, top + 377), Rgb{52, 120, 198}, 20) &&
               Near(ScreenPixel(dialogX + 530, top + 378), Rgb{30, 80, 150}, 20);
    })) << "the history dialog did not come in";
    Shot("history");
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(dialogX + 508), std::to_string(top + 83), "click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return markerLines() == 2; })) << "the history's Run started no installer";
    EXPECT_EQ(ZpTest::ReadFileBytes(marker), "Quellan 1.2.0.0\nQuellan 1.2.0.0\n");
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(dialogX + 530), std::to_string(top + 365), "click", "1"}));

    run.Close();
    EXPECT_EQ(run.WaitForExit(), 0);

    // Detailed logging was on: the account's answers are there, its secrets are not.
    const std::string log = LogText();
    EXPECT_NE(log.find("LoginFromBrowser response"), std::string::npos);
    for (const char* secret : {R"(eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})", R"([?&]code=[^&\s\[]{8,})",
                               R"("(access|refresh|id)_token"\s*:\s*"[^"\[])", R"(code_verifier=[^&\s\[])"}) {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(log, found, std::regex(secret))) << secret << " found: " << found.str();
    }

    // Started again as `make run` starts it: the rig kept its grants and sessions in its store
    // file, so the user is still signed in and the scan lists the products without a sign-in.
    {
        Application again({(ZpTest::SourceDir() / "scripts" / "run").string()},
                          {"--run-dir", runDir.string(), "--app", ZARN_PELLUCOR}, &noBus);
        ASSERT_FALSE(again.Window().empty()) << "no window appeared";
        auto restarted = ZpTest::OidcRig::Attach(runDir / "oidc");
        restarted->InstallBrowserHandler(); // a sign-in the application asked for would show here
        const Geometry h = again.GetGeometry();
        const int hTop = h.y + kMenuBarHeight;
        EXPECT_TRUE(WaitFor([&] { return MarkedPixels(h.x + 20, hTop + 80, 200, 14, white) > 10; }))
            << "no product listed after the restart\n"
            << LogText();
        Shot("restarted");
        EXPECT_TRUE(WaitFor([&] { return footerNamesUser(h); })) << "the footer still names the user";
        EXPECT_TRUE(restarted->Log("browser").empty()) << "no new sign-in was needed";
        again.Close();
        EXPECT_EQ(again.WaitForExit(), 0);
    }

    // A rig that forgot every session: the stored tokens are refused, and the application asks
    // for a sign-in (its button starts one) with the footer signed out and no error box.
    std::filesystem::remove(runDir / "oidc" / "store.json");
    {
        Application forgotten({(ZpTest::SourceDir() / "scripts" / "run").string()},
                              {"--run-dir", runDir.string(), "--app", ZARN_PELLUCOR}, &noBus);
        ASSERT_FALSE(forgotten.Window().empty()) << "no window appeared";
        auto fresh = ZpTest::OidcRig::Attach(runDir / "oidc");
        fresh->InstallBrowserHandler(); // records the address it is given, signs nobody in
        const Geometry h = forgotten.GetGeometry();
        const int hTop = h.y + kMenuBarHeight;
        const auto footerSignedOut = [&] {
            return MarkedPixels(h.x + 550, hTop + 570, 400, 18, Rgb{230, 233, 237}) <= signedOutFooter + 5;
        };
        ASSERT_TRUE(WaitFor([&] { return LogHas("User details response") && footerSignedOut(); })) << LogText();
        // Whatever runs ends, and the sign-in dialog comes down.
        EXPECT_TRUE(WaitFor([&] { return SignInButtonShown(h); })) << "no sign-in dialog";
        Shot("forgotten");
        EXPECT_TRUE(footerSignedOut()) << "the footer says nobody is signed in";
        const std::string windows =
            ZpTest::CommandOutput("xdotool search --onlyvisible --pid " + std::to_string(forgotten.ApplicationPid()));
        EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << "only the main window, no box: " << windows;
        EXPECT_FALSE(LogHas("Failed to get registered software")) << LogText();
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"mousemove", "--sync", std::to_string(SignInButton(h).x),
                                                std::to_string(SignInButton(h).y), "click", "1"}));
        EXPECT_TRUE(fresh->WaitForLog("browser", "/oauth2/auth", 120s))
            << "the sign-in dialog's button starts a sign-in: " << testing::PrintToString(fresh->Log("browser"));
        forgotten.Close();
        EXPECT_EQ(forgotten.WaitForExit(), 0);
    }
}
