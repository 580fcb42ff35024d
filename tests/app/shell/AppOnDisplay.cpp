#include "tests/app/shell/AppOnDisplay.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/gui/VisualTest.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

// Last: its macros clash with the test framework's names.
#include <X11/Xlib.h>

extern char** environ;

using ZpTest::XvfbDisplay;

namespace ShellDisplayTest {

std::string ConfigFile() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.zarnworks.zarnpellucor.conf"; }

void WriteConfig(const std::string& preferencesGroupBody)
{
    ZpTest::WriteFileBytes(ConfigFile(), "[Preferences]\n" + preferencesGroupBody);
}

std::string ReadConfig() { return ZpTest::ReadFileBytes(ConfigFile()); }

std::string LogText()
{
    return ZpTest::ReadFileBytes(std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor.log");
}

SessionBus::SessionBus()
{
    std::istringstream lines(ZpTest::CommandOutput("dbus-daemon --session --fork --print-address=1 --print-pid=1"));
    lines >> m_address >> m_pid;
}

SessionBus::~SessionBus()
{
    if (m_pid > 0)
        kill(m_pid, SIGTERM);
}

Application::Application(std::vector<std::string> arguments, const std::string* busAddress)
    : Application(busAddress ? std::vector<std::string>{ZARN_PELLUCOR}
                             : std::vector<std::string>{"dbus-run-session", "--", ZARN_PELLUCOR},
                  std::move(arguments), busAddress)
{}

Application::Application(std::vector<std::string> words, std::vector<std::string> arguments,
                         const std::string* busAddress)
{
    XvfbDisplay::Get();
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    if (busAddress && !busAddress->empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", busAddress->c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // GTK's own caches outlive the process
    EXPECT_EQ(posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    unsetenv("ASAN_OPTIONS");
    setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
}

Application::~Application()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string Application::Window()
{
    if (m_window.empty()) {
        std::istringstream ids(ZpTest::CommandOutput("timeout 120 xdotool search --sync --onlyvisible --name '^" +
                                                     std::string(kTitle) + "$' 2>/dev/null"));
        ids >> m_window;
    }
    return m_window;
}

Geometry Application::GetGeometry()
{
    Geometry g;
    const std::string text = ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + Window());
    std::sscanf(text.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.w, &g.h);
    return g;
}

pid_t Application::ApplicationPid()
{
    return std::atoi(ZpTest::CommandOutput("xdotool getwindowpid " + Window()).c_str());
}

void Application::Close()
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

int Application::WaitForExit()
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

testing::AssertionResult ContentMatchesReference(const Geometry& window, const std::string& referencePath)
{
    return ScreenMatchesReference(Geometry{window.x, window.y + kMenuBarHeight, window.w, window.h - kMenuBarHeight},
                                  referencePath);
}

testing::AssertionResult ScreenMatchesReference(const Geometry& area, const std::string& referencePath)
{
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.w, area.h);
    if (!shot)
        return testing::AssertionFailure() << "the screen could not be read";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.w, area.h);
    cairo_t* cr = cairo_create(surface);
    gdk_cairo_set_source_pixbuf(cr, shot, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    g_object_unref(shot);
    // Text is drawn by the same fonts on every run; a few pixels of antialiasing may differ.
    auto result = ZpTest::MatchesReference(surface, referencePath, ZpTest::ImageTolerance{8, 0.002});
    cairo_surface_destroy(surface);
    return result;
}

testing::AssertionResult Near(const Rgb& actual, const Rgb& expected, int tolerance)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") is not ("
                                       << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

} // namespace ShellDisplayTest
