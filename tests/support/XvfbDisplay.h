#pragma once

// An X server of the test program's own: Xvfb with one 1440x900x24 screen on a display number
// it picks itself, started on first use and stopped when the program ends (also when the
// program dies: it runs behind a lifeline). DISPLAY and GDK_BACKEND point at it once it is up,
// so GTK initialised afterwards opens its windows there.

#include "tests/support/RigProcess.h"

#include <string>
#include <vector>

namespace ZpTest {

class XvfbDisplay {
public:
    // The program's display, started on first call. Throws std::runtime_error when Xvfb cannot
    // start (its log is in the message).
    static XvfbDisplay& Get();

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N".
    const std::string& Name() const { return m_name; }

    // Runs xdotool with the arguments against this display and waits for it; true when it exits
    // with status 0. xdotool input goes through the XTEST extension, as a user's would.
    bool Xdotool(const std::vector<std::string>& arguments) const;

private:
    XvfbDisplay();

    RigProcess m_server;
    std::string m_name;
};

} // namespace ZpTest
