// The termination handler in a process of its own (ending the process is its job): SIGTERM,
// SIGINT, the application's "quit" action and its shutdown all ask ShouldTerminate, and only
// a yes leads to WillTerminate and the end of the process with status 0.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The helper program with a pipe to its standard input and one from its standard output.
class Helper {
public:
    explicit Helper(const std::string& answers)
    {
        int toChild[2], fromChild[2];
        EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::string program = TERMINATE_HELPER;
        std::vector<char*> argv{program.data(), const_cast<char*>(answers.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_input = toChild[1];
        m_output = fromChild[0];
    }
    ~Helper()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_input);
        close(m_output);
    }

    void Send(const std::string& command) { ASSERT_GT(write(m_input, (command + "\n").data(), command.size() + 1), 0); }
    void Signal(int signal) { kill(m_pid, signal); }

    // The next line of output; "(none)" when nothing comes in time or the output ended.
    std::string ReadLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (const size_t end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_output, POLLIN, 0};
            char chunk[256];
            ssize_t n = 0;
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
                (n = read(m_output, chunk, sizeof chunk)) <= 0)
                return "(none)";
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    std::vector<std::string> ReadLines(size_t count)
    {
        std::vector<std::string> lines;
        while (lines.size() < count)
            lines.push_back(ReadLine());
        return lines;
    }

    // The exit status once the process ended; -1 when it ended by a signal.
    int WaitForExit()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Whether the process still answers.
    bool Alive()
    {
        Send("ping");
        return ReadLine() == "pong";
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

using Lines = std::vector<std::string>;

} // namespace

TEST(Termination, AgreedRequestsEndTheProcess)
{
    const struct {
        const char* name;
        int signal;          // a signal to send, or 0
        const char* command; // else a command
    } cases[] = {
        {"SIGTERM", SIGTERM, nullptr},
        {"SIGINT", SIGINT, nullptr},
        {"the quit action", 0, "quit"},
        {"a shutdown", 0, "stop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Helper helper("y");
        ASSERT_EQ(helper.ReadLine(), "ready");
        if (c.signal)
            helper.Signal(c.signal);
        else
            helper.Send(c.command);
        EXPECT_EQ(helper.ReadLines(3), (Lines{"ShouldTerminate", "WillTerminate", "(none)"}));
        EXPECT_EQ(helper.WaitForExit(), 0);
    }
}

TEST(Termination, RefusedRequestsAreCancelled)
{
    Helper helper("nny");
    ASSERT_EQ(helper.ReadLine(), "ready");
    helper.Signal(SIGTERM);
    EXPECT_EQ(helper.ReadLine(), "ShouldTerminate");
    EXPECT_TRUE(helper.Alive());
    helper.Send("quit");
    EXPECT_EQ(helper.ReadLine(), "ShouldTerminate");
    EXPECT_TRUE(helper.Alive());
    // Asked again, it agrees.
    helper.Signal(SIGINT);
    EXPECT_EQ(helper.ReadLines(3), (Lines{"ShouldTerminate", "WillTerminate", "(none)"}));
    EXPECT_EQ(helper.WaitForExit(), 0);
}

TEST(Termination, ARefusedShutdownStillEndsTheRunWithoutWillTerminate)
{
    Helper helper("n");
    ASSERT_EQ(helper.ReadLine(), "ready");
    helper.Send("stop");
    EXPECT_EQ(helper.ReadLines(2), (Lines{"ShouldTerminate", "run returned"}));
    EXPECT_EQ(helper.WaitForExit(), 3);
}

TEST(Termination, WithoutAHandlerNothingEnds)
{
    Helper helper("-");
    ASSERT_EQ(helper.ReadLine(), "ready");
    helper.Signal(SIGTERM);
    helper.Send("quit");
    EXPECT_TRUE(helper.Alive());
    helper.Send("stop");
    EXPECT_EQ(helper.ReadLine(), "run returned");
    EXPECT_EQ(helper.WaitForExit(), 3);
}
