#include "app/InstallerWatch.h"

#include "app/InstallerOutput.h"
#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using VFoundation::SString;
using VFoundation::VString;

namespace InstallerWatch {

namespace {

// How often the output files are kept within their limit: a file grows past it by what its
// installer writes in this time at most.
constexpr guint kBoundIntervalMs = 100;

// How often an ended installer's output file is looked for among the open files of every process,
// once its process group is empty: at first soon, then ever more rarely while a program holds it
// (a look reads every process's open files).
constexpr std::chrono::seconds kFirstHolderLookInterval{2};
constexpr std::chrono::seconds kLastHolderLookInterval{64};

// One installer followed. Once it has ended and been reported, it is kept while a program it
// left running (in its process group, or one that left it) may still write into its output file,
// which is kept within its limit meanwhile, then let go with the file. An earlier run's output
// file that a program still holds is followed as an ended installer's, without a process group.
struct Followed {
    pid_t pid = 0; // 0 for an earlier run's
    SString installer;
    std::chrono::steady_clock::time_point started;
    InstallerOutput output;
    SString unkept; // why its output could not be kept, when it could not
    bool ended = false;
    std::function<void(const SString&)> tellUser;
    std::chrono::steady_clock::time_point nextHolderLook;
    std::chrono::seconds holderLookInterval = kFirstHolderLookInterval;
};

std::vector<std::unique_ptr<Followed>>& Following()
{
    static std::vector<std::unique_ptr<Followed>> following;
    return following;
}

guint g_boundTimer = 0;
// Whether what earlier runs left in the logs folder is being looked at.
bool g_takingUpLeftOvers = false;

// Whether a process of the installer's process group is still there: the installer started in a
// session of its own, whose group the programs it starts share unless they leave it.
bool GroupLives(pid_t pid) { return kill(-pid, 0) == 0 || errno == EPERM; }

// Whether what the installer left behind may still write into its output file: a process of its
// group, or any other process that holds the file open. Its file is never taken away from under
// such a writer, where it would grow unseen and unbounded.
bool MayStillWrite(Followed& followed)
{
    if (followed.pid > 0 && GroupLives(followed.pid))
        return true;
    // The answer to the last look, asked on an earlier turn (a look takes long on a busy machine).
    if (followed.output.TakeHolders() == InstallerOutput::Holders::kNone)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < followed.nextHolderLook)
        return true;
    followed.nextHolderLook = now + followed.holderLookInterval;
    followed.holderLookInterval = std::min(followed.holderLookInterval * 2, kLastHolderLookInterval);
    followed.output.LookForHolders();
    return true;
}

// Lets go of every installer that has ended and left nothing writing, its output file with it.
void ForgetFinished()
{
    auto& following = Following();
    for (auto it = following.begin(); it != following.end();) {
        if ((*it)->ended && !MayStillWrite(**it)) {
            (*it)->output.Remove();
            it = following.erase(it);
        } else {
            ++it;
        }
    }
}

// An earlier run's output file that a program still writes into is followed as an ended
// installer's, once the look for them has answered.
void FollowLeftOvers()
{
    std::vector<InstallerOutput> stillHeld;
    if (!g_takingUpLeftOvers || !InstallerOutput::TakeLeftOvers(stillHeld))
        return;
    g_takingUpLeftOvers = false;
    for (InstallerOutput& leftOver : stillHeld) {
        auto followed = std::make_unique<Followed>();
        followed->output = std::move(leftOver);
        followed->ended = true;
        Following().push_back(std::move(followed));
    }
}

std::function<void()>& BoundRoundHook()
{
    static std::function<void()> hook;
    return hook;
}

gboolean OnBoundTick(gpointer)
{
    if (BoundRoundHook())
        BoundRoundHook()();
    FollowLeftOvers();
    ForgetFinished();
    for (const auto& followed : Following())
        followed->output.Bound();
    if (!Following().empty() || g_takingUpLeftOvers)
        return G_SOURCE_CONTINUE;
    g_boundTimer = 0;
    return G_SOURCE_REMOVE;
}

// Keeps the files of those followed within their bound from now on, while any is followed.
void KeepBounding()
{
    if (g_boundTimer == 0 && (!Following().empty() || g_takingUpLeftOvers))
        g_boundTimer = g_timeout_add(kBoundIntervalMs, OnBoundTick, nullptr);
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
    // Redacted as the log redacts, before the log and the box see them: the box must not show
    // what the log leaves out.
    const std::vector<std::string> lines = followed.output.LastLines(kTailLines);
    IShellServices& shell = ShellServices();
    // Nothing in a file on a drive too full to hold it may be writes the drive refused.
    const SString unkept =
        !followed.unkept.IsEmpty() || !lines.empty() ? followed.unkept : followed.output.DriveTooFull();
    const std::string said = !lines.empty()     ? ". The last lines it wrote:"
                             : unkept.IsEmpty() ? ". It wrote nothing."
                                                : ". Its output was not kept: " + unkept.Str() + ".";
    shell.WriteLogLine(SString("The installer " + name + " (process " + std::to_string(followed.pid) + ") ended with " +
                               EndOf(status) + said));
    std::string lastSaid;
    for (const std::string& line : lines) {
        shell.WriteLogLine(SString("    " + line));
        if (line.find_first_not_of(" \t") != std::string::npos)
            lastSaid = line;
    }
    const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (!failed || std::chrono::steady_clock::now() - followed.started > kEarlyFailure || !followed.tellUser)
        return;
    std::string text =
        "The installer " + name + " ended just after it started, with " + EndOf(status) + MeaningOf(status) + ".";
    // Without its output, the user would look for last words that were never kept.
    if (lines.empty() && !unkept.IsEmpty())
        text += " Its output was not kept: " + unkept.Str() + ".";
    // Last words that end a sentence end it inside the quotes: no second full stop after them.
    const bool ownEnd = !lastSaid.empty() && std::string_view(".!?").find(lastSaid.back()) != std::string_view::npos;
    if (!lastSaid.empty())
        text += " Its last words: \"" + lastSaid + (ownEnd ? "\"" : "\".") +
                " The application log holds the lines before them.";
    followed.tellUser(SString(text));
}

void OnEnded(GPid pid, gint status, gpointer data)
{
    auto* followed = static_cast<Followed*>(data);
    g_spawn_close_pid(pid);
    // Whatever it wrote before it ended is in its output file by now.
    Report(*followed, status);
    followed->ended = true;
    ForgetFinished();
}

} // namespace

pid_t Start(const InstallerRule::CheckedInstaller& checked, const SString& installer, SString& reason,
            std::function<void(const SString& text)> tellUser)
{
    const SString folder = ShellServices().LogsFolderPath();
    auto followed = std::make_unique<Followed>();
    const bool kept = followed->output.Create(folder, followed->unkept);
    // Without a file for its output it still starts, and its end is still reported.
    const int output = kept ? followed->output.Descriptor() : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (output < 0) {
        reason = SString(std::strerror(errno));
        return 0;
    }
    if (!kept)
        ShellServices().WriteLogLine("The output of the installer " + PackagePaths::Printable(installer) +
                                     " is not kept: " + followed->unkept);
    const pid_t pid =
        VFoundation::LaunchApplicationFile(checked.FolderDescriptor(), checked.Descriptor(), VString(checked.Name()),
                                           VString(), &reason, output, checked.Writers());
    if (!kept)
        close(output);
    if (pid == 0) {
        followed->output.Remove();
        return 0;
    }
    followed->pid = pid;
    followed->installer = installer;
    followed->started = std::chrono::steady_clock::now();
    followed->tellUser = std::move(tellUser);
    g_child_watch_add(pid, OnEnded, followed.get());
    Following().push_back(std::move(followed));
    KeepBounding();
    return pid;
}

void TakeUpLeftOvers()
{
    InstallerOutput::RemoveLeftOvers(ShellServices().LogsFolderPath());
    g_takingUpLeftOvers = true;
    KeepBounding();
}

bool TakingUpLeftOvers() { return g_takingUpLeftOvers; }

void SetBoundRoundHook(std::function<void()> hook) { BoundRoundHook() = std::move(hook); }

pid_t Running(const SString& installer)
{
    struct stat wanted {};
    const bool known = stat(installer.c_str(), &wanted) == 0;
    for (const auto& followed : Following()) {
        struct stat info {};
        if (!followed->ended &&
            (followed->installer == installer || (known && stat(followed->installer.c_str(), &info) == 0 &&
                                                  info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino)))
            return followed->pid;
    }
    return 0;
}

} // namespace InstallerWatch
