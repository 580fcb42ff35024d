#include "app/InstallerWatch.h"

#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using VFoundation::SString;
using VFoundation::VString;

namespace InstallerWatch {

namespace {

// A line longer than this is cut: the log is for reading.
constexpr size_t kLineLimit = 400;

// The last lines of a program's output, as they arrive in pieces. A private key its output
// spreads over lines is never kept: the log's filter sees one line at a time, and the lines kept
// may begin inside the key.
class OutputTail {
public:
    void Add(const char* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] == '\n') {
                AddLine(std::move(m_open));
                m_open.clear();
            } else if (m_open.size() < kLineLimit) {
                m_open.push_back(bytes[i]);
            }
        }
    }

    // The kept lines, the unfinished last one included.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines(m_lines.begin(), m_lines.end());
        if (!m_open.empty())
            lines.push_back(m_inKey ? std::string(kKeyLine) : m_open);
        if (lines.size() > kTailLines)
            lines.erase(lines.begin());
        return lines;
    }

private:
    static constexpr const char* kKeyLine = "[private key redacted]";

    void AddLine(std::string line)
    {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (m_inKey) {
            m_inKey = line.find("-----END ") == std::string::npos;
            if (m_inKey)
                line = kKeyLine;
        } else if (line.find("-----BEGIN ") != std::string::npos &&
                   line.find("PRIVATE KEY-----") != std::string::npos && line.find("-----END ") == std::string::npos) {
            m_inKey = true;
        }
        m_lines.push_back(std::move(line));
        if (m_lines.size() > kTailLines)
            m_lines.pop_front();
    }

    std::deque<std::string> m_lines;
    std::string m_open;
    bool m_inKey = false;
};

// One installer followed: it is forgotten once it has ended and its output is closed (a program
// it left running may hold the output open long after; it is read, so that it never writes into
// a closed pipe, and let go).
struct Followed {
    pid_t pid = 0;
    int output = -1;
    SString installer;
    std::chrono::steady_clock::time_point started;
    OutputTail tail;
    bool ended = false;
    std::function<void(const SString&)> tellUser;
};

// Reads what is waiting; false once the output is closed (every writer gone) or fails.
bool ReadOutput(Followed& followed)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(followed.output, chunk, sizeof chunk);
        if (got > 0) {
            if (!followed.ended)
                followed.tail.Add(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void ForgetWhenDone(Followed* followed)
{
    if (followed->ended && followed->output < 0)
        delete followed;
}

gboolean OnOutput(gint, GIOCondition, gpointer data)
{
    auto* followed = static_cast<Followed*>(data);
    if (ReadOutput(*followed))
        return G_SOURCE_CONTINUE;
    close(followed->output);
    followed->output = -1;
    ForgetWhenDone(followed);
    return G_SOURCE_REMOVE;
}

// How it ended, for the log and the user: "exit status 1", "signal 9 (Killed)".
std::string EndOf(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}

// What the shells' own exit statuses say.
std::string MeaningOf(int status)
{
    if (!WIFEXITED(status))
        return std::string();
    if (WEXITSTATUS(status) == 127)
        return ": a program it needs is not installed";
    if (WEXITSTATUS(status) == 126)
        return ": a program it needs cannot be started";
    return std::string();
}

void Report(const Followed& followed, int status)
{
    const std::string name = "\"" + PackagePaths::Printable(followed.installer).Str() + "\"";
    const std::vector<std::string> lines = followed.tail.Lines();
    IShellServices& shell = ShellServices();
    shell.WriteLogLine(SString("The installer " + name + " (process " + std::to_string(followed.pid) + ") ended with " +
                               EndOf(status) + (lines.empty() ? ". It wrote nothing." : ". The last lines it wrote:")));
    std::string lastSaid;
    for (const std::string& line : lines) {
        const std::string printable = PackagePaths::Printable(SString(line)).Str();
        shell.WriteLogLine(SString("    " + printable));
        if (printable.find_first_not_of(" \t") != std::string::npos)
            lastSaid = printable;
    }
    const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (!failed || std::chrono::steady_clock::now() - followed.started > kEarlyFailure || !followed.tellUser)
        return;
    std::string text =
        "The installer " + name + " ended as it started, with " + EndOf(status) + MeaningOf(status) + ".";
    if (!lastSaid.empty())
        text += " Its last words: \"" + lastSaid + "\". The application log holds the lines before them.";
    followed.tellUser(SString(text));
}

void OnEnded(GPid pid, gint status, gpointer data)
{
    auto* followed = static_cast<Followed*>(data);
    g_spawn_close_pid(pid);
    // Whatever it wrote before it ended is waiting in the pipe by now.
    if (followed->output >= 0)
        ReadOutput(*followed);
    Report(*followed, status);
    followed->ended = true;
    ForgetWhenDone(followed);
}

} // namespace

pid_t Start(const InstallerRule::CheckedInstaller& checked, const SString& installer, SString& reason,
            std::function<void(const SString& text)> tellUser)
{
    int output[2] = {-1, -1};
    if (pipe2(output, O_CLOEXEC) != 0) {
        reason = SString(std::strerror(errno));
        return 0;
    }
    const pid_t pid = VFoundation::LaunchApplicationFile(checked.FolderDescriptor(), checked.Descriptor(),
                                                         VString(checked.Name()), VString(), &reason, output[1]);
    close(output[1]);
    if (pid == 0) {
        close(output[0]);
        return 0;
    }
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    auto* followed = new Followed;
    followed->pid = pid;
    followed->output = output[0];
    followed->installer = installer;
    followed->started = std::chrono::steady_clock::now();
    followed->tellUser = std::move(tellUser);
    g_unix_fd_add(output[0], static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnOutput, followed);
    g_child_watch_add(pid, OnEnded, followed);
    return pid;
}

} // namespace InstallerWatch
