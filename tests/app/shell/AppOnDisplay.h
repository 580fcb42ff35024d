#pragma once

// The real application as a user meets it, for the display tests: started on the test's own X
// server (and session bus), watched through xdotool and screen pixels, and its log read back.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ShellDisplayTest {

constexpr const char* kTitle = "Zarn Pellucor";
constexpr int kMenuBarHeight = 25;

// The application's own preference file, and writing or reading it whole.
std::string ConfigFile();
void WriteConfig(const std::string& preferencesGroupBody);
std::string ReadConfig();

// The application log's text, and whether it holds a text.
std::string LogText();
bool LogHas(const std::string& text);

// Polls until done() holds; false once the bound has passed. The bound only keeps a broken test
// from hanging: it lies far above what a busy machine needs.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(120));

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
};

// A session bus of the test's own, stopped with the object.
class SessionBus {
public:
    // Starts, on demand, every session service of the machine.
    SessionBus();
    // Starts only the named ones (e.g. "org.a11y.Bus"): none that could wait for a person, as
    // a keyring that asks for its password does.
    explicit SessionBus(const std::vector<std::string>& onlyServices);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    const std::string& Address() const { return m_address; }

private:
    void Start(const std::string& configuration);

    std::string m_address;
    pid_t m_pid = -1;
};

// The application, under dbus-run-session unless a bus is given (an empty address: no bus at
// all); killed, with all its launcher started, when the test leaves it running.
class Application {
public:
    explicit Application(std::vector<std::string> arguments = {}, const std::string* busAddress = nullptr);
    // The program of the command line's first word, as a launcher of the application.
    Application(std::vector<std::string> words, std::vector<std::string> arguments, const std::string* busAddress);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The window id, once the window is mapped ("" when it never is).
    std::string Window();
    Geometry GetGeometry();
    pid_t ApplicationPid();
    // Asks the window to close as a window manager's close button does.
    void Close();
    // The exit status (within two minutes); -1 for a signal, -2 when it did not end.
    int WaitForExit();

private:
    pid_t m_pid = -1;
    std::string m_window;
};

// One pixel of the screen, as red, green, blue (GTK must be initialised on the test's display).
struct Rgb {
    int r, g, b;
};
Rgb ScreenPixel(int x, int y);
// The window's content below the menu bar as it is on the screen, compared with a reference PNG
// (relative to the source tree) as the drawing tests compare theirs.
testing::AssertionResult ContentMatchesReference(const Geometry& window, const std::string& referencePath);
// The same for any rectangle of the screen.
testing::AssertionResult ScreenMatchesReference(const Geometry& area, const std::string& referencePath);

testing::AssertionResult Near(const Rgb& actual, const Rgb& expected, int tolerance = 4);
// Pixels of a screen rectangle far from the background colour: text or a drawing there.
int MarkedPixels(int x, int y, int w, int h, const Rgb& background);
// With ZP_SHOT_DIR set, a screenshot of the display as <dir>/<name>.png, to look at.
void Shot(const std::string& name);

// The middle of the sign-in dialog's "Log in with browser" button: the dialog is 440 wide and
// centred, the button 120..320 x 70..102 in it.
struct Point {
    int x, y;
};
Point SignInButton(const Geometry& window);
// True once the sign-in dialog has come down: the button's colour where its left part is.
bool SignInButtonShown(const Geometry& window);

} // namespace ShellDisplayTest
