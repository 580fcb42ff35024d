// The real application on the test's own X server and its own session bus: the window opens
// centred at its stored size with the menu bar, the main panel and the connection check drawn, resizing stores
// "WindowSize", and closing it, Ctrl+Q and SIGTERM each end the process with status 0.

#include "tests/app/shell/AppOnDisplay.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace ShellDisplayTest;
using ZpTest::XvfbDisplay;

namespace {

std::filesystem::path RunningDownloadsFolder()
{
    return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Zarnworks" / "Zarn Pellucor" / "RunningDownloads";
}

// The kept packages' copies, not the records of their folders kept beside them.
size_t UnfinishedDownloads()
{
    std::error_code ignored;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RunningDownloadsFolder(), ignored))
        count += entry.is_regular_file() && entry.path().extension() != ".location" ? 1 : 0;
    return count;
}

void StoreWindowSize(const std::string& value) { WriteConfig("WindowSize=" + value + "\n"); }

class MainWindowOnDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
    void SetUp() override { std::filesystem::remove(ConfigFile()); }
};

} // namespace

TEST_F(MainWindowOnDisplay, OpensCentredWithMenuBarAndMainPanelAndClosingEndsWithStatus0)
{
    Application app;
    ASSERT_FALSE(app.Window().empty()) << "no window appeared";
    const Geometry g = app.GetGeometry();
    EXPECT_EQ(g.x, 145);
    EXPECT_EQ(g.y, 150);
    EXPECT_EQ(g.w, 1150);
    EXPECT_EQ(g.h, 600 + kMenuBarHeight) << "the content is 1150 x 600 below the menu bar";
    const int top = g.y + kMenuBarHeight;
    const struct {
        const char* what;
        int x, y;
        Rgb colour;
    } probes[] = {
        {"the menu bar", g.x + 1100, g.y + 12, {246, 245, 244}},
        {"the toolbar", g.x + 1100, top + 30, {230, 233, 237}},
        {"the connection check's dialog", g.x + 370, top + 100, {248, 249, 250}},
        {"the page area", g.x + 600, top + 300, {255, 255, 255}},
        {"the footer", g.x + 600, top + 590, {230, 233, 237}},
    };
    // Once the first frames are on the screen.
    WaitFor([&] {
        return std::all_of(std::begin(probes), std::end(probes),
                           [](const auto& p) { return Near(ScreenPixel(p.x, p.y), p.colour); });
    });
    for (const auto& p : probes)
        EXPECT_TRUE(Near(ScreenPixel(p.x, p.y), p.colour)) << p.what;

    app.Close();
    EXPECT_EQ(app.WaitForExit(), 0);
    EXPECT_NE(LogText().find("Operating system:"), std::string::npos) << "the start-up lines reached the log\n"
                                                                      << LogText();
}

TEST_F(MainWindowOnDisplay, OpensAtTheStoredSizeWithNegativeNumbersAs0)
{
    const struct {
        const char* stored;
        int w, h;
    } cases[] = {
        {"0, 0, 1300, 800", 1300, 800},
        {"0, 0, -1300, 700", 900, 700}, // no smaller than the minimum
        {"-20, -30, 1000, 650", 1000, 650},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreWindowSize(c.stored);
        Application app;
        ASSERT_FALSE(app.Window().empty());
        const Geometry g = app.GetGeometry();
        EXPECT_EQ(g.w, c.w);
        EXPECT_EQ(g.h, c.h + kMenuBarHeight);
        kill(app.ApplicationPid(), SIGTERM);
        EXPECT_EQ(app.WaitForExit(), 0);
    }
}

TEST_F(MainWindowOnDisplay, ResizingStoresTheContentSize)
{
    Application app;
    ASSERT_FALSE(app.Window().empty());
    ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
        {"windowsize", "--sync", app.Window(), "1300", std::to_string(800 + kMenuBarHeight)}));
    WaitFor([] { return ReadConfig().find("WindowSize=0, 0, 1300, 800") != std::string::npos; });
    EXPECT_NE(ReadConfig().find("WindowSize=0, 0, 1300, 800"), std::string::npos) << ReadConfig();
    app.Close();
    EXPECT_EQ(app.WaitForExit(), 0);
}

TEST_F(MainWindowOnDisplay, CtrlQAndSigtermRunTheQuitPath)
{
    for (const bool byKeys : {true, false}) {
        SCOPED_TRACE(byKeys ? "Ctrl+Q" : "SIGTERM");
        Application app;
        ASSERT_FALSE(app.Window().empty());
        if (byKeys) {
            ASSERT_TRUE(XvfbDisplay::Get().Xdotool({"windowfocus", "--sync", app.Window()}));
            // The application quits on the key's press and takes its window with it before the
            // releases are sent, which xdotool reports as a failure: the exit status tells. The keys
            // are let go here, or they would repeat into the next window and quit it.
            XvfbDisplay::Get().Xdotool({"key", "--window", app.Window(), "ctrl+q"});
            XvfbDisplay::Get().Xdotool({"keyup", "ctrl+q"});
        } else
            kill(app.ApplicationPid(), SIGTERM);
        EXPECT_EQ(app.WaitForExit(), 0);
    }
}

TEST_F(MainWindowOnDisplay, ASecondInstanceHandsItsFilesToTheFirstAndEndsWith0)
{
    const SessionBus bus;
    ASSERT_FALSE(bus.Address().empty());
    const std::string noBus;
    // A real descriptor (its one file from an address that refuses connections): the first
    // instance's downloads page takes it without a word.
    const std::filesystem::path ticket = ZpTest::MakeScratchDir("second-instance") / "a.ZARNDOWNLOAD";
    ZpTest::WriteFileBytes(ticket, "<root>\n  <VString name=\"WebLocation\" string=\"https://127.0.0.1:9/none\"/>\n"
                                   "  <VString name=\"DownloadFolderName\" string=\"Handed\"/>\n"
                                   "  <VObjectArray_FileStructure name=\"Structures\" count=\"1\">\n"
                                   "    <FileStructure><VString name=\"FilePath\" string=\"a.bin\"/></FileStructure>\n"
                                   "  </VObjectArray_FileStructure>\n</root>\n");
    for (const std::string* address : {&bus.Address(), &noBus}) {
        SCOPED_TRACE(address->empty() ? "without a session bus" : "with a session bus");
        Application first({}, address);
        ASSERT_FALSE(first.Window().empty());
        for (const std::vector<std::string>& files :
             {std::vector<std::string>{ticket.string()}, std::vector<std::string>{ticket.string(), "b.txt"}}) {
            Application second(files, address);
            EXPECT_EQ(second.WaitForExit(), 0) << files.size() << " file(s)";
        }
        EXPECT_GT(first.ApplicationPid(), 0) << "the first runs on";
        first.Close();
        EXPECT_EQ(first.WaitForExit(), 0);
        // The package the first took is kept for its next start; "b.txt" spoilt the second hand-over.
        const size_t kept = UnfinishedDownloads();
        EXPECT_EQ(kept, address->empty() ? 0u : 1u) << "packages the first instance kept";
        std::filesystem::remove_all(RunningDownloadsFolder());
    }
}

// Whether a process names the text on its command line. Processes end while their command
// lines are read (on a busy machine, all the time): one gone mid-read names nothing.
bool AnyProcessNames(const std::string& text)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::string commandLine = ZpTest::ReadFileBytes(it->path() / "cmdline");
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        if (commandLine.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(MainWindowOnDisplay, ScriptsRunOpensTheWindowAndStopsTheRigWhenItCloses)
{
    const std::filesystem::path runDir = std::filesystem::path(std::getenv("HOME")) / "run";
    const std::string noBus;
    Application run({(ZpTest::SourceDir() / "scripts" / "run").string()},
                    {"--run-dir", runDir.string(), "--app", ZARN_PELLUCOR}, &noBus);
    ASSERT_FALSE(run.Window().empty()) << "no window appeared";
    EXPECT_TRUE(std::filesystem::exists(runDir / "run.conf"));
    EXPECT_TRUE(AnyProcessNames(runDir.string())) << "the rig runs";
    run.Close();
    EXPECT_EQ(run.WaitForExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(runDir / "run.conf"));
    EXPECT_FALSE(AnyProcessNames(runDir.string())) << "no rig process is left";
}
