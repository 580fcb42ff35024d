#pragma once

// The real application as a user meets it, for the display tests: started on the test's own X
// server (and session bus), watched through xdotool and screen pixels, and its log read back.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace ShellDisplayTest {

constexpr const char* kTitle = "Zarn Pellucor";
constexpr int kMenuBarHeight = 25;

// The application's own preference file, and writing or reading it whole.
std::string ConfigFile();
void WriteConfig(const std::string& preferencesGroupBody);
std::string ReadConfig();

// The application log's text.
std::string LogText();

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
};

// A session bus of the test's own, stopped with the object.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    const std::string& Address() const { return m_address; }

private:
    std::string m_address;
    pid_t m_pid = -1;
};

// The application, under dbus-run-session unless a bus is given (an empty address: no bus at
// all); killed when the test leaves it running.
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
    // The exit status within 30 s; -1 for a signal, -2 when it did not end.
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

} // namespace ShellDisplayTest
