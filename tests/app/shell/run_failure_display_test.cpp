// The real application started as `make run` starts it, signed in through the rig's test
// browser, with a package downloaded from the content server: Run on its finished row, for an
// installer that cannot start (its program is missing) and for one changed since the download,
// shows the message box with the reason (read back through the accessibility bus), OK closes it,
// and the package's folder is shown.

#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/shell/AppOnDisplay.h"
#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ShellDisplayTest;
using namespace std::chrono_literals;
using ZpTest::XvfbDisplay;

namespace {

namespace fs = std::filesystem;

// The message box the process shows, as the accessibility bus reads it: its texts, and where
// its OK button is.
struct BoxOnScreen {
    std::vector<std::string> texts;
    int okX = -1, okY = -1;
};

BoxOnScreen ReadMessageBox(pid_t pid)
{
    const fs::path helper = ZpTest::SourceDir() / "tests" / "app" / "shell" / "message_box_on_screen.py";
    std::istringstream lines(ZpTest::CommandOutput(helper.string() + " " + std::to_string(pid)));
    BoxOnScreen box;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("OK ", 0) == 0)
            std::istringstream(line.substr(3)) >> box.okX >> box.okY;
        else
            box.texts.push_back(line);
    }
    return box;
}

// Pixels of a screen rectangle darker than grey text: black text there.
int DarkPixels(int x, int y, int w, int h)
{
    int dark = 0;
    for (int row = y; row < y + h; row += 2)
        for (int column = x; column < x + w; column += 2) {
            const Rgb pixel = ScreenPixel(column, row);
            dark += pixel.r < 90 && pixel.g < 90 && pixel.b < 90 ? 1 : 0;
        }
    return dark;
}

// The process's visible windows.
int VisibleWindows(pid_t pid)
{
    const std::string ids = ZpTest::CommandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid));
    return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
}

// A stand-in file manager, the desktop's default for folders: it adds each folder it is given
// to a file, one line each.
fs::path InstallFolderHandler()
{
    const fs::path home = std::getenv("HOME");
    const fs::path shown = home / "folders-shown.txt";
    const fs::path script = home / "file-manager";
    ZpTest::WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + shown.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    ZpTest::WriteFileBytes(fs::path(std::getenv("XDG_DATA_HOME")) / "applications" / "zp-test-files.desktop",
                           "[Desktop Entry]\nType=Application\nName=Zarn Pellucor test files\nNoDisplay=true\n"
                           "Exec=\"" +
                               script.string() + "\" %f\nMimeType=inode/directory;\n");
    const fs::path mimeApps = fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
    ZpTest::WriteFileBytes(mimeApps, ZpTest::ReadFileBytes(mimeApps) + "inode/directory=zp-test-files.desktop\n");
    return shown;
}

class RunFailureOnDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
};

} // namespace

TEST_F(RunFailureOnDisplay, RunOnAFinishedRowShowsTheReasonInABoxThatOkCloses)
{
    WriteConfig("ZRNPLEnableDetailedErrorLogs=True\n");
    const fs::path runDir = fs::path(std::getenv("HOME")) / "run";
    // The application's boxes are read through the accessibility bus; no keyring on this bus
    // (it would ask for a password nobody gives): the account library keeps its key in a file.
    SessionBus bus({"org.a11y.Bus"});
    unsetenv("NO_AT_BRIDGE");
    Application run({(ZpTest::SourceDir() / "scripts" / "run").string()},
                    {"--run-dir", runDir.string(), "--app", ZARN_PELLUCOR}, &bus.Address());
    ASSERT_FALSE(run.Window().empty()) << "no window appeared";
    const pid_t pid = run.ApplicationPid();
    auto rig = ZpTest::OidcRig::Attach(runDir / "oidc");
    rig->InstallBrowserHandler();
    rig->SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
    const fs::path foldersShown = InstallFolderHandler();
    const Geometry g = run.GetGeometry();
    const int top = g.y + kMenuBarHeight;

    // Signed in through the sign-in dialog's button, once the dialog has come down.
    ASSERT_TRUE(WaitFor([&] { return SignInButtonShown(g); })) << "no sign-in dialog\n" << LogText();
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"mousemove", "--sync", std::to_string(SignInButton(g).x), std::to_string(SignInButton(g).y), "click", "1"}));
    ASSERT_TRUE(WaitFor([] { return LogHas("LoginFromBrowser response (status code, error, success)\n200\n"); }))
        << LogText() << testing::PrintToString(rig->Log("browser"))
        << testing::PrintToString(rig->Log("browser-outcome"));

    // A package whose installer is a script for an interpreter nobody has, from the content
    // server, opened as a double-clicked descriptor would be (a second start hands it over).
    const auto content = nlohmann::json::parse(ZpTest::ReadFileBytes(runDir / "content" / "rig.json"));
    const std::string installerBytes = "#!/nonexistent/interpreter\n";
    ZpTest::WriteFileBytes(fs::path(content.at("www").get<std::string>()) / "broken" / "setup.sh", installerBytes);
    const fs::path descriptor = fs::path(std::getenv("HOME")) / "Broken.zarndownload";
    ZpTest::WriteFileBytes(
        descriptor, ZpTest::DescriptorXml(content.at("base_url").get<std::string>() + "/broken", "Broken", "setup.sh",
                                          {{"setup.sh", true, ZpTest::ZlibCrc(installerBytes)}}, "Broken installer"));
    {
        Application handOver({ZARN_PELLUCOR}, {descriptor.string()}, &bus.Address());
        EXPECT_EQ(handOver.WaitForExit(), 0);
    }
    const std::string history = std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor History.log";
    ASSERT_TRUE(WaitFor([&] { return ZpTest::ReadFileBytes(history).find("Broken installer") != std::string::npos; }))
        << "the package did not arrive\n"
        << LogText();
    const fs::path folder = fs::path(std::getenv("HOME")) / "Downloads" / "Zarnworks" / "Broken";
    const fs::path installer = folder / "setup.sh";
    // The downloads page, through one click on its button once that is enabled (its label dark,
    // grey before): clicks repeated while the page was switching kept it from ever showing on a
    // loaded machine.
    const Rgb selectedPageButton{52, 120, 198};
    const auto downloadsSelected = [&] {
        return static_cast<bool>(Near(ScreenPixel(g.x + 150, top + 22), selectedPageButton, 20));
    };
    ASSERT_TRUE(WaitFor([&] { return downloadsSelected() || DarkPixels(g.x + 165, top + 16, 80, 12) > 5; }))
        << "the Downloads button stays disabled";
    if (!downloadsSelected()) {
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
            {"mousemove", "--sync", std::to_string(g.x + 150), std::to_string(top + 22), "click", "1"}));
    }
    // The pointer off the button: hovered, it has another colour.
    ASSERT_TRUE(
        XvfbDisplay::Get().Xdotool({"mousemove", "--sync", std::to_string(g.x + 600), std::to_string(top + 400)}));
    const auto downloadsPageShown = [&] {
        return downloadsSelected() && MarkedPixels(g.x + 12, top + 50, 600, 14, Rgb{255, 255, 255}) > 50;
    };
    const bool downloadsPage = WaitFor(downloadsPageShown);
    Shot("run-failure-downloads");
    ASSERT_TRUE(downloadsPage) << "no downloads page with the package's row";

    const struct {
        const char* what;
        std::function<void()> before;
        std::string text;
    } cases[] = {
        {"cannot start: its program is missing", [] {},
         "Zarn Pellucor could not run \"" + installer.string() +
             "\". It was not started: the program that runs it, \"/nonexistent/interpreter\", is not installed."},
        {"refused: changed since the download",
         [&] { ZpTest::WriteFileBytes(installer, installerBytes + "echo changed\n"); },
         "Zarn Pellucor could not run \"" + installer.string() + "\". It was not started: its CRC does not match."},
    };
    int shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // The first row's Run button.
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
            {"mousemove", "--sync", std::to_string(g.x + g.w - 148), std::to_string(top + 80), "click", "1"}));
        const BoxOnScreen box = ReadMessageBox(pid);
        Shot(std::string("run-failure-") + (box.texts.empty() ? "no-box" : "box"));
        EXPECT_EQ(box.texts, (std::vector<std::string>{"Something went wrong!", c.text})) << LogText();
        ASSERT_GE(box.okX, 0) << "no OK button";
        EXPECT_EQ(VisibleWindows(pid), 2) << "the window and the box";
        ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
            {"mousemove", "--sync", std::to_string(box.okX), std::to_string(box.okY), "click", "1"}));
        EXPECT_TRUE(WaitFor([&] { return VisibleWindows(pid) == 1; })) << "OK closes the box";
        // Then the package's folder is shown, for the user to look at.
        ++shown;
        EXPECT_TRUE(WaitFor([&] {
            const std::string lines = ZpTest::ReadFileBytes(foldersShown);
            return std::count(lines.begin(), lines.end(), '\n') == shown;
        })) << "the folder was not shown";
    }
    EXPECT_EQ(ZpTest::ReadFileBytes(foldersShown), folder.string() + "\n" + folder.string() + "\n");

    run.Close();
    EXPECT_EQ(run.WaitForExit(), 0);
}
