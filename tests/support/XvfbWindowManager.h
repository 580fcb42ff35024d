#pragma once

// A window manager on the test program's own X server (XvfbDisplay), for the rows that need a
// desktop whose windows have title bars with a close button: openbox with the configuration
// Debian installs. Started on first use, once the display is up, and stopped when the program
// ends (behind a lifeline, as the display). Windows opened afterwards are framed and placed by it;
// a click on the close button of a title bar goes to it, and it asks the window to close.

#include "tests/support/RigProcess.h"

namespace ZpTest {

class XvfbWindowManager {
public:
    // The window manager of the program's display, started on first call and managing the display
    // when it returns. Throws std::runtime_error when it cannot start (its log is in the message).
    static XvfbWindowManager& Get();

    XvfbWindowManager(const XvfbWindowManager&) = delete;
    XvfbWindowManager& operator=(const XvfbWindowManager&) = delete;

private:
    XvfbWindowManager();

    RigProcess m_manager;
};

} // namespace ZpTest
