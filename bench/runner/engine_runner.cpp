// engine_runner: the download engine without a window, for tests and benchmarks.
//
//   engine_runner [options] [ticket-or-URL ...]
//
// Makes the download manager with the application's folders (taken from the XDG environment),
// restores the unfinished downloads of the last run, adds the descriptor files and URLs given
// (after one free-space check for all of them, as the downloads page does) and the catalogue
// names given with --content, then runs the manager's and the content downloader's ticks at
// 30 Hz until every package is finished (between ticks, a server whose file ended gets the next
// one at once, as in the application). Prints one line per package,
//   complete|failed <succeeded>/<files> <key>
// (a ticket or URL that is refused or cannot be read: "failed 0/0 <ticket-or-URL>") and exits
// with 1 when a file failed or a request was refused (0 otherwise, 2 for a usage error).
// Questions are answered from the command line, No when no answer is left; messages and log
// lines go to standard error.

#include "app/ApplicationPreferences.h"
#include "app/DownloadLocation.h"
#include "app/LocalShellServices.h"
#include "app/ServiceSettings.h"
#include "app/downloads/ContentDownloader.h"
#include "app/downloads/DownloadManager.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/system/Preferences.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using VFoundation::SString;

namespace {

// Text from outside (keys, names, server answers) as one line a terminal shows as it is: control
// bytes and the backslash as escapes, so that no key can forge a line or drive the terminal.
std::string Escaped(const SString& text)
{
    std::string out;
    for (const char c : text.Str()) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

constexpr auto kTick = std::chrono::microseconds(1000000 / 30);

constexpr const char* kUsage =
    "usage: engine_runner [options] [ticket-or-URL ...]\n"
    "  --yes | --no                  the answer to the next question (unanswered: No)\n"
    "  --folder DIR                  the folder the next folder chooser picks (none: cancelled)\n"
    "  --content NAME                fetch the descriptor NAME from the content server\n"
    "  --content-base URL            the content server's address (default: the configured one)\n"
    "  --ca FILE                     trust this certificate authority (default: the configured one)\n"
    "  --concurrent-downloads N      store the ConcurrentDownloads preference first\n"
    "  --download-location DIR       make the folder and store it as the DownloadLocation preference first\n"
    "  --retry                       press each restored package's retry (its play button) once it is restored\n"
    "  --quiet                       no log lines\n";

std::atomic<bool> g_stop{false};

void RequestStop(int) { g_stop.store(true); }

// The shell of a program without a user: folders and settings as the application has them,
// everything shown goes to standard error, and the questions are answered from a script. It has
// no account (so the account library stays out of the runner): nothing here asks for the
// account's products, and such a request would never be answered.
class RunnerShell : public LocalShellServices {
public:
    std::deque<bool> answers;
    std::deque<std::string> folders;
    std::string contentBase;
    bool quiet = false;

    SString ContentServerUrl() override
    {
        return contentBase.empty() ? LocalShellServices::ContentServerUrl() : SString(contentBase);
    }
    void GetRegisteredSoftware(RegistrationsCallback) override {}
    void WriteLogLine(const SString& line) override
    {
        if (!quiet)
            std::fprintf(stderr, "log: %s\n", Escaped(line).c_str());
    }
    void ShowMessageBox(const SString& title, const SString& text) override
    {
        std::fprintf(stderr, "message: %s: %s\n", Escaped(title).c_str(), Escaped(text).c_str());
    }
    SString Translate(const char* key) override
    {
        const SString text = LocalShellServices::Translate(key);
        return text.IsEmpty() ? SString(key) : text;
    }
    bool ConfirmYesNo(const SString& question) override
    {
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        std::fprintf(stderr, "question: %s\nanswer: %s\n", Escaped(question).c_str(), yes ? "Yes" : "No");
        return yes;
    }
    bool ChooseFolder(const SString& message, const SString& title, const SString&, SString& chosen) override
    {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        if (folders.empty()) {
            std::fprintf(stderr, "chosen: (cancelled)\n");
            return false;
        }
        chosen = SString(folders.front());
        folders.pop_front();
        std::fprintf(stderr, "chosen: %s\n", chosen.c_str());
        return true;
    }
};

struct Options {
    std::vector<std::string> items;
    std::vector<std::string> content;
    std::string ca;
    int concurrentDownloads = 0; // 0: leave the preference alone
    std::string downloadLocation;
    bool retry = false;
};

bool ParseArguments(int argc, char** argv, Options& options, RunnerShell& shell)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--yes" || arg == "--no") {
            shell.answers.push_back(arg == "--yes");
        } else if (arg == "--folder" && value(text)) {
            shell.folders.push_back(text);
        } else if (arg == "--content" && value(text)) {
            options.content.push_back(text);
        } else if (arg == "--content-base" && value(text)) {
            shell.contentBase = text;
        } else if (arg == "--ca" && value(text)) {
            options.ca = text;
        } else if (arg == "--concurrent-downloads" && value(text)) {
            options.concurrentDownloads = std::atoi(text.c_str());
            if (options.concurrentDownloads == 0 && text != "0")
                return false;
        } else if (arg == "--download-location" && value(text)) {
            options.downloadLocation = text;
        } else if (arg == "--retry") {
            options.retry = true;
        } else if (arg == "--quiet") {
            shell.quiet = true;
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            options.items.push_back(arg);
        }
    }
    return true;
}

bool AllFinished(const DownloadManager& manager)
{
    for (const std::string& key : manager.GetPackageKeys()) {
        const auto package = manager.FindPackage(SString(key));
        // One held until the user's retry (its folder, its record, what its last run was refused)
        // does nothing more on its own.
        if (package && !package->IsHeldForFolder() && (!package->IsFinished() || package->HasRunningJobs()))
            return false;
    }
    return true;
}

// Prints the packages, after the requests that gave none; true when one of them has a failed file
// or a request was refused.
bool Report(const DownloadManager& manager, const std::vector<std::string>& refused)
{
    bool failures = !refused.empty();
    for (const std::string& item : refused)
        std::printf("failed 0/0 %s\n", Escaped(SString(item)).c_str());
    for (const std::string& key : manager.GetPackageKeys()) {
        const auto package = manager.FindPackage(SString(key));
        if (!package)
            continue;
        const bool complete = package->IsComplete();
        failures = failures || !complete;
        std::printf("%s %u/%d %s\n", complete ? "complete" : "failed", package->GetSucceededCount(),
                    package->GetFileCount(), Escaped(SString(key)).c_str());
    }
    std::fflush(stdout);
    return failures;
}

// Runs the ticks until every fetch is handled and every package finished or held for the user, or a stop signal;
// between ticks, a server whose file ended hands out the next itself.
void RunTicks(DownloadManager& manager, ContentDownloader& content, VFoundation::VJobServer& connection)
{
    manager.SetHandOutBetweenTicks(true);
    auto next = std::chrono::steady_clock::now();
    while (!g_stop.load()) {
        // A fetch that had ended before this tick is handed over by it.
        const bool fetchesDone = connection.GetJobCount() == 0;
        content.OnTimer();
        manager.Update();
        if (fetchesDone && AllFinished(manager)) {
            // As the application's next tick would: what a file that failed at once, after this
            // tick's look at it, noted is told by it.
            manager.Update();
            break;
        }
        next += kTick;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;
        std::this_thread::sleep_until(next);
    }
    manager.SetHandOutBetweenTicks(false);
}

// The user's press of each restored package's play button: a package held for what its last run
// was refused runs again only so (into the location chosen since, where another was).
void RetryRestored(DownloadManager& manager)
{
    for (const std::string& key : manager.GetPackageKeys())
        if (const VFoundation::VObjectRef<DownloadAggregate> package = manager.FindPackage(SString(key)))
            manager.Retry(*package);
}

} // namespace

int main(int argc, char** argv)
{
    RunnerShell shell;
    Options options;
    if (!ParseArguments(argc, argv, options, shell)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    VFoundation::SetApplicationIdentifier(kApplicationIdentifier);
    VInternet::SetCertificateAuthorityFile(options.ca.empty() ? CertificateAuthorityFile() : SString(options.ca));
    if (options.concurrentDownloads != 0)
        VFoundation::SetPreferenceInt(kApplicationIdentifier, DownloadManager::kConcurrentDownloadsKey,
                                      options.concurrentDownloads);
    // The folder is made first: a stored location that does not exist is not used.
    if (!options.downloadLocation.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(options.downloadLocation, ignored);
        WriteAppPreference(kDownloadLocationKey, SString(options.downloadLocation));
    }
    SetShellServices(&shell);

    VFoundation::VObjectRef<VFoundation::VJobServer> connection(new VFoundation::VJobServer("ConnectionServer", 10, 1));
    connection->Start();
    bool failures = false;
    {
        DownloadManager manager;
        ContentDownloader content({[&] { return &manager; }, [&] { return connection.Get(); }});
        manager.RestorePendingDownloads();
        if (options.retry)
            RetryRestored(manager);
        std::vector<std::string> refused;
        if (!options.items.empty()) {
            SString location;
            // Without a window to keep alive, the files in place are read where the question stands.
            if (manager.CheckDiskSpaceForRange(options.items, location, DownloadManager::CrcReading::kRead))
                for (const std::string& item : options.items)
                    if (!manager.AddDownload(SString(item), location, SString()))
                        refused.push_back(item);
        }
        for (const std::string& name : options.content)
            content.StartDownload(SString(name));
        RunTicks(manager, content, *connection);
        failures = Report(manager, refused);
        // The content downloader hears from its jobs until the server stops.
        connection->StopThreads();
    }
    SetShellServices(nullptr);
    return failures ? 1 : 0;
}
