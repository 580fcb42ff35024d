// The real application on the test's own X server and its own session bus: the window opens
// centred at its stored size with the menu bar, the main panel and the connection check drawn, resizing stores
// "WindowSize", and closing it, Ctrl+Q and SIGTERM each end the process with status 0.

#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: its macros clash with the test framework's names.
#include <X11/Xlib.h>

extern char** environ;

using ZpTest::XvfbDisplay;

namespace {

constexpr const char* kTitle = "Zarn Pellucor";
constexpr int kMenuBarHeight = 25;

std::string ConfigFile() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.zarnworks.zarnpellucor.conf"; }

void StoreWindowSize(const std::string& value)
{
    std::filesystem::create_directories(std::getenv("XDG_CONFIG_HOME"));
    std::ofstream(ConfigFile()) << "[Preferences]\nWindowSize=" << value << "\n";
}

std::string ReadConfig()
{
    std::ifstream in(ConfigFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The output of a command run through the shell (xdotool against the test's display).
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
            text.append(chunk, n);
        pclose(pipe);
    }
    return text;
}

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
};

// A session bus of the test's own, stopped with the object.
class SessionBus {
public:
    SessionBus()
    {
        std::istringstream lines(Output("dbus-daemon --session --fork --print-address=1 --print-pid=1"));
        lines >> m_address >> m_pid;
    }
    ~SessionBus()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
    }
    const std::string& Address() const { return m_address; }

private:
    std::string m_address;
    pid_t m_pid = -1;
};

// The application, under dbus-run-session unless a bus is given (an empty address: no bus at
// all); killed when the test leaves it running.
class Application {
public:
    explicit Application(std::vector<std::string> arguments = {}, const std::string* busAddress = nullptr)
        : Application(busAddress ? std::vector<std::string>{ZARN_PELLUCOR}
                                 : std::vector<std::string>{"dbus-run-session", "--", ZARN_PELLUCOR},
                      std::move(arguments), busAddress)
    {}
    // The program of the command line's first word, as a launcher of the application.
    Application(std::vector<std::string> words, std::vector<std::string> arguments, const std::string* busAddress)
    {
        XvfbDisplay::Get();
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string savedBus =
            std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
        if (busAddress && !busAddress->empty())
            setenv("DBUS_SESSION_BUS_ADDRESS", busAddress->c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // GTK's own caches outlive the process
        EXPECT_EQ(posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        unsetenv("ASAN_OPTIONS");
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    }
    ~Application()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The window id, once the window is mapped ("" when it never is).
    std::string Window()
    {
        if (m_window.empty()) {
            std::istringstream ids(Output("timeout 120 xdotool search --sync --onlyvisible --name '^" +
                                          std::string(kTitle) + "$' 2>/dev/null"));
            ids >> m_window;
        }
        return m_window;
    }

    Geometry GetGeometry()
    {
        Geometry g;
        const std::string text = Output("xdotool getwindowgeometry --shell " + Window());
        std::sscanf(text.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.w, &g.h);
        return g;
    }

    pid_t ApplicationPid() { return std::atoi(Output("xdotool getwindowpid " + Window()).c_str()); }

    // Asks the window to close as a window manager's close button does.
    void Close()
    {
        Display* display = XOpenDisplay(XvfbDisplay::Get().Name().c_str());
        ASSERT_NE(display, nullptr);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = std::stoul(Window());
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // A window that has just gone is no error of the test's: Xlib's default handler would end
        // the test program.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
    }

    // The exit status within 30 s; -1 for a signal, -2 when it did not end.
    int WaitForExit()
    {
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -2;
    }

private:
    pid_t m_pid = -1;
    std::string m_window;
};

// One pixel of the screen, as red, green, blue.
struct Rgb {
    int r, g, b;
};

Rgb ScreenPixel(int x, int y)
{
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!shot)
        return {-1, -1, -1};
    const guchar* p = gdk_pixbuf_read_pixels(shot);
    const Rgb rgb{p[0], p[1], p[2]};
    g_object_unref(shot);
    return rgb;
}

testing::AssertionResult Near(const Rgb& actual, const Rgb& expected)
{
    if (std::abs(actual.r - expected.r) <= 4 && std::abs(actual.g - expected.g) <= 4 &&
        std::abs(actual.b - expected.b) <= 4)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") is not ("
                                       << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

std::string LogText()
{
    std::ifstream in(std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the first frames

    const int top = g.y + kMenuBarHeight;
    EXPECT_TRUE(Near(ScreenPixel(g.x + 1100, g.y + 12), Rgb{246, 245, 244})) << "the menu bar";
    EXPECT_TRUE(Near(ScreenPixel(g.x + 1100, top + 30), Rgb{230, 233, 237})) << "the toolbar";
    EXPECT_TRUE(Near(ScreenPixel(g.x + 370, top + 100), Rgb{248, 249, 250})) << "the connection check's dialog";
    EXPECT_TRUE(Near(ScreenPixel(g.x + 600, top + 300), Rgb{255, 255, 255})) << "the page area";
    EXPECT_TRUE(Near(ScreenPixel(g.x + 600, top + 590), Rgb{230, 233, 237})) << "the footer";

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
    for (int i = 0; i < 50 && ReadConfig().find("WindowSize=0, 0, 1300, 800") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
        if (byKeys)
            ASSERT_TRUE(XvfbDisplay::Get().Xdotool(
                {"windowfocus", "--sync", app.Window(), "key", "--window", app.Window(), "ctrl+q"}));
        else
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
    }
}

// Whether a process names the text on its command line.
bool AnyProcessNames(const std::string& text)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline");
        std::string line;
        std::getline(in, line, '\0');
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if ((line + all).find(text) != std::string::npos)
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
