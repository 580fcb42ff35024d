/*
 * Starts a rig as a child process tied to this one by two pipes, and ends it again. Start spawns
 * the child, keeps its process id and the write end of its standard input, then blocks until a
 * whole first line arrives on its standard output. Stop closes that write end and moves on to
 * signals if the child stays. A Start that fails while waiting calls Stop itself, so no child is
 * left behind.
 */
#include "tests/support/RigProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace ZpTest {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& why) { throw std::runtime_error(what + ": " + why); }

std::string ReadReadyLine(const std::string& what, int fd, std::chrono::seconds timeout)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        // Worked out anew each round, so output arriving in pieces cannot stretch the total wait.
        // It is checked before poll, which would take a negative time as no limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            Fail(what, "not ready in time (output: '" + line + "')");
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            Fail(what, "ended before it was ready (output: '" + line + "'; has scripts/install-deps run?)");
        line.append(buffer, static_cast<std::size_t>(n));
    }
    // Whatever came after the newline in the same read is dropped: "ready\nmore" gives "ready".
    return line.substr(0, line.find('\n'));
}

// True when the child has ended (and is reaped) within the time.
bool Reaped(int pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Zero means still running. The child's id and an error, such as no such child, both end
        // the wait.
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

std::string RigProcess::Start(const std::string& what, const std::vector<std::string>& argv,
                              std::chrono::seconds readyTimeout)
{
    int toRig[2], fromRig[2];
    // Close-on-exec keeps our ends out of the rig. If it inherited the write end of its own input,
    // closing ours would never give it end of input. The dup2 copies below do not carry the flag.
    if (pipe2(toRig, O_CLOEXEC) != 0)
        Fail(what, "pipe failed");
    if (pipe2(fromRig, O_CLOEXEC) != 0) {
        close(toRig[0]);
        close(toRig[1]);
        Fail(what, "pipe failed");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toRig[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromRig[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. While we held the output's write end, a rig that died early
    // would not show as end of file.
    close(toRig[0]);
    close(fromRig[1]);
    if (rc != 0) {
        close(toRig[1]);
        close(fromRig[0]);
        Fail(what, "cannot start " + argv[0]);
    }
    // Stored before the wait, because Stop in the catch block needs both.
    m_pid = pid;
    m_lifeline = toRig[1];

    try {
        std::string line = ReadReadyLine(what, fromRig[0], readyTimeout);
        close(fromRig[0]);
        return line;
    } catch (...) {
        close(fromRig[0]);
        Stop();
        throw;
    }
}

void RigProcess::Stop()
{
    if (m_lifeline >= 0)
        close(m_lifeline); // end of input: the rig stops what it started
    m_lifeline = -1;
    if (m_pid <= 0)
        return;
    // A rig that does not leave when asked is ended; one that ignores that too is killed, so a
    // test program never hangs in its teardown.
    if (!Reaped(m_pid, std::chrono::seconds(5))) {
        kill(m_pid, SIGTERM);
        if (!Reaped(m_pid, std::chrono::seconds(10))) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // With both members at -1, a second Stop, such as the destructor's, does nothing.
    m_pid = -1;
}

} // namespace ZpTest
