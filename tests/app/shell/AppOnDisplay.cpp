/*
 * Runs the built application as a separate process on the Xvfb display and lets a test drive and
 * observe it from outside. A test prepares the preference file, may start a private D-Bus daemon,
 * then constructs an Application, which spawns the program with its environment set for the
 * occasion. Window() finds the X window belonging to that process group and caches its id; the
 * geometry, pid and close calls all go through it. Results come back as log text, exit status or
 * pixels read from the root window, in screen coordinates.
 */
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
#include <filesystem>
#include <sstream>
#include <thread>

// Last: its macros clash with the test framework's names.
#include <X11/Xlib.h>

extern char** environ;

using ZpTest::XvfbDisplay;

namespace ShellDisplayTest {

// Needs XDG_CONFIG_HOME to be set, since a std::string cannot be built from the null pointer
// getenv returns otherwise.
std::string ConfigFile() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.zarnworks.zarnpellucor.conf"; }

// The group header is added here, so callers pass just the lines below it: "a=1\n" is written as
// "[Preferences]\na=1\n".
void WriteConfig(const std::string& preferencesGroupBody)
{
    ZpTest::WriteFileBytes(ConfigFile(), "[Preferences]\n" + preferencesGroupBody);
}

std::string ReadConfig() { return ZpTest::ReadFileBytes(ConfigFile()); }

std::string LogText()
{
    return ZpTest::ReadFileBytes(std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor.log");
}

bool LogHas(const std::string& text) { return LogText().find(text) != std::string::npos; }

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound)
{
    // done() is tested before the deadline, so a condition that already holds returns without
    // sleeping, and one that comes true during the last sleep still counts.
    for (const auto deadline = std::chrono::steady_clock::now() + bound; !done();
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

SessionBus::SessionBus() { Start("--session"); }

SessionBus::SessionBus(const std::vector<std::string>& onlyServices)
{
    const std::filesystem::path folder = ZpTest::MakeScratchDir("session-bus");
    std::filesystem::create_directories(folder / "services");
    // The bus can start only what lies in its service directory, so copying the chosen files is
    // what limits it. copy_file throws when the machine lacks one of them.
    for (const std::string& service : onlyServices)
        std::filesystem::copy_file("/usr/share/dbus-1/services/" + service + ".service",
                                   folder / "services" / (service + ".service"));
    // The configuration includes no standard service directories, and its policy lets any client
    // own any name and send to any destination.
    ZpTest::WriteFileBytes(
        folder / "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n  <type>session</type>\n  <listen>unix:tmpdir=/tmp</listen>\n"
        "  <servicedir>" +
            (folder / "services").string() +
            "</servicedir>\n"
            "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    Start("--config-file=" + (folder / "bus.conf").string());
}

void SessionBus::Start(const std::string& configuration)
{
    // With --fork the command returns while the daemon lives on; it prints its address first and
    // its pid second, which is the order read below. If it prints nothing, both extractions fail
    // and m_pid keeps its -1.
    std::istringstream lines(
        ZpTest::CommandOutput("dbus-daemon " + configuration + " --fork --print-address=1 --print-pid=1"));
    lines >> m_address >> m_pid;
}

SessionBus::~SessionBus()
{
    // The check matters because kill(-1) would signal every process the user may signal. The
    // forked daemon is no child of the test, so there is nothing to wait for.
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
    // argv will point into the strings of words, so the vector must be complete before the
    // pointers are taken and stay unchanged until the spawn.
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The child gets a copy of the environment as it stands at the spawn, so the variables are
    // changed just around it and then put back for the test program. An empty bus address leaves
    // the inherited value in place.
    const std::string savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    if (busAddress && !busAddress->empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", busAddress->c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // GTK's own caches outlive the process
    // A process group of its own: whatever the launcher started goes with it when the test ends.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child's own pid its group id, so m_pid names the process and the group
    // alike; Window() and the destructor rely on that. The attribute takes effect only with the
    // flag set below.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    EXPECT_EQ(posix_spawnp(&m_pid, argv[0], nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    unsetenv("ASAN_OPTIONS");
    setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
}

Application::~Application()
{
    // After WaitForExit() m_pid is -1, and -m_pid would then address process 1.
    if (m_pid > 0) {
        kill(-m_pid, SIGKILL); // a failed test leaves nothing that holds the test's output open
        waitpid(m_pid, nullptr, 0);
    }
}

// The window of this application's process group. A test before may have left its own window on
// the display, under the same title, for a moment after its process ended: that one is passed by.
std::string Application::Window()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // A cached id ends the loop at once. The deadline is looked at only between searches, each of
    // which may itself block up to its own timeout.
    while (m_window.empty() && std::chrono::steady_clock::now() < deadline) {
        std::istringstream ids(ZpTest::CommandOutput("timeout 120 xdotool search --sync --onlyvisible --name '^" +
                                                     std::string(kTitle) + "$' 2>/dev/null"));
        for (std::string id; m_window.empty() && ids >> id;) {
            const pid_t owner = std::atoi(ZpTest::CommandOutput("xdotool getwindowpid " + id + " 2>/dev/null").c_str());
            // Under dbus-run-session the window's owner is a descendant with another pid, but it
            // inherits the group. Failed output makes atoi give 0, which is refused first because
            // getpgid(0) means the test's own group.
            if (owner > 0 && getpgid(owner) == m_pid)
                m_window = id;
        }
        if (m_window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return m_window;
}

Geometry Application::GetGeometry()
{
    Geometry g;
    const std::string text = ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + Window());
    // The blanks in the format also match line breaks, and %*d skips the window id. Fields that
    // cannot be read keep their -1.
    std::sscanf(text.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.w, &g.h);
    return g;
}

// Differs from m_pid when a launcher was spawned: this is the process that owns the window.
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
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    // Waits for the server to handle the request, so that an error for a vanished window arrives
    // while the ignoring handler is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}

int Application::WaitForExit()
{
    int status = 0;
    // With WNOHANG waitpid returns 0 while the process runs, which keeps the polling going; the
    // pid comes back once, when it is reaped.
    if (!WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }))
        return -2;
    // The pid is reaped and may be reused, so the destructor must no longer signal it.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Rgb ScreenPixel(int x, int y)
{
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!shot)
        return {-1, -1, -1};
    const guchar* p = gdk_pixbuf_read_pixels(shot);
    // The values are copied out before the pixbuf that owns the bytes is released.
    const Rgb rgb{p[0], p[1], p[2]};
    g_object_unref(shot);
    return rgb;
}

testing::AssertionResult ContentMatchesReference(const Geometry& window, const std::string& referencePath)
{
    // Cuts the menu bar off the top: a window at y 100 with height 600 is compared from y 125 over
    // 575 rows.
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

// The tolerance is inclusive and applies to each channel by itself: with 4, an expected 160
// accepts 156 to 164.
testing::AssertionResult Near(const Rgb& actual, const Rgb& expected, int tolerance)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") is not ("
                                       << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// Samples every second column of every second row, so a 10 x 4 area gives at most 10, not 40. Each
// sample is a screen read of its own, which makes large areas slow.
int MarkedPixels(int x, int y, int w, int h, const Rgb& background)
{
    int marked = 0;
    for (int row = y; row < y + h; row += 2)
        for (int column = x; column < x + w; column += 2)
            marked += Near(ScreenPixel(column, row), background, 40) ? 0 : 1;
    return marked;
}

void Shot(const std::string& name)
{
    if (const char* dir = std::getenv("ZP_SHOT_DIR"))
        std::system(
            ("import -display " + XvfbDisplay::Get().Name() + " -window root " + dir + "/" + name + ".png").c_str());
}

Point SignInButton(const Geometry& window)
{
    // For a window at (100, 50) that is 1000 wide, the dialog starts at x 380 and the point is
    // (600, 160).
    return {window.x + (window.w - 440) / 2 + 220, window.y + kMenuBarHeight + 85};
}

bool SignInButtonShown(const Geometry& window)
{
    const Point button = SignInButton(window);
    // 80 left of the middle is x 140 within the dialog, 20 inside the button's left edge.
    return Near(ScreenPixel(button.x - 80, button.y), Rgb{160, 189, 221});
}

} // namespace ShellDisplayTest
