#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ZpTest {

// A service rig run as a child process for the length of one test program. Its standard input
// is a pipe from us (the "lifeline"): when we close it, or die, the rig sees end of input and
// stops everything it started. It announces readiness with one line on its standard output.
class RigProcess {
public:
    RigProcess() = default;
    ~RigProcess() { Stop(); }
    RigProcess(const RigProcess&) = delete;
    RigProcess& operator=(const RigProcess&) = delete;

    // Starts argv[0] (looked up on PATH) and returns its first output line. Throws
    // std::runtime_error, naming the rig by `what`, when it cannot start or is not ready in time.
    std::string Start(const std::string& what, const std::vector<std::string>& argv, std::chrono::seconds readyTimeout);

    // Closes the lifeline and waits up to five seconds for the rig to leave, then ends it (SIGTERM,
    // then SIGKILL when it is still there ten seconds later).
    void Stop();

private:
    int m_pid = -1;
    int m_lifeline = -1;
};

} // namespace ZpTest
