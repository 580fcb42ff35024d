// The application at rest: CPU time of the real program over 10 s in each resting state, on its own
// Xvfb, beside a plain GTK window idling over the same 10 s:
//   connection error   started on its own, its one connection-check address refused: the
//                      connection dialog shows its error and waits for Retry
//   sign-in waiting    started as `make run` starts it (against the local service rig), the
//                      sign-in dialog shown and waiting for its button
//   products page      then signed in through the rig's test browser, on the products page with
//                      no dialog
//   downloads page     started afresh the same way with three finished packages kept from "the
//                      last run" (their files already in place, so they finish without a
//                      transfer), signed in, and switched to the downloads page (its toolbar
//                      button)
// Goals: at most 0.5 % of one core with a dialog waiting, 0.3 % on the products and downloads
// pages.
//
//   bench_idle             measure both and print them
//   bench_idle --plain     (internal) the plain GTK window

#include "bench/BenchProcess.h"
#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtk/gtk.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using ZpBench::RunPlainWindow;
using ZpBench::RunSeconds;
using ZpBench::Spawn;

constexpr auto kSettle = std::chrono::seconds(8);
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr int kFinishedPackages = 3;
constexpr auto kDialogSlide = std::chrono::seconds(3);

std::string LogText()
{
    return ZpTest::ReadFileBytes(std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor.log");
}

bool WaitForLog(const std::string& text, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (LogText().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The plain windows the application is measured beside, idling over the same span.
struct Anchors {
    pid_t plain = -1;
    pid_t ticking = -1; // with an empty 30 Hz timer
};

struct Share {
    double application = 0; // % of one core
    double plain = 0;
    double ticking = 0;
};

// The CPU share of the application and the anchors over the measured span, after the settling time.
Share MeasureAtRest(pid_t application, const Anchors& anchors)
{
    std::this_thread::sleep_for(kSettle);
    const pid_t pids[] = {application, anchors.plain, anchors.ticking};
    double start[3], end[3];
    for (int i = 0; i < 3; ++i)
        start[i] = RunSeconds(pids[i]);
    std::this_thread::sleep_for(kMeasured);
    for (int i = 0; i < 3; ++i)
        end[i] = RunSeconds(pids[i]);
    const double seconds = std::chrono::duration<double>(kMeasured).count();
    const auto share = [&](int i) { return (end[i] - start[i]) / seconds * 100.0; };
    return {share(0), share(1), share(2)};
}

std::string WaitForWindow()
{
    std::string window;
    std::istringstream(
        ZpTest::CommandOutput("timeout 180 xdotool search --sync --onlyvisible --name '^Zarn Pellucor$'")) >>
        window;
    return window;
}

std::string VesmarPreferences() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.zarnworks.vesmar.conf"; }

// The program measured: ZP_IDLE_APPLICATION names another build (for a before-and-after figure).
std::string Application()
{
    const char* other = std::getenv("ZP_IDLE_APPLICATION");
    return other && *other ? other : ZP_APPLICATION;
}

void WritePreferences(const std::string& text)
{
    ZpTest::WriteFileBytes(std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.zarnworks.zarnpellucor.conf",
                           "[Preferences]\nZRNPLEnableDetailedErrorLogs=True\n" + text);
}

// Starts the application on its own with one connection-check address that refuses at once:
// its pid once the window is up (-1 when it did not come up).
pid_t StartOffline()
{
    // Every service on a refused loopback port: nothing of this run reaches beyond the machine.
    WritePreferences("ConnectionCheckUrls=https://127.0.0.1:9/\nTimeoutTime=1\nContentServerBaseUrl=https://"
                     "127.0.0.1:9\nAccountSiteBaseUrl=https://127.0.0.1:9\n");
    ZpTest::WriteFileBytes(VesmarPreferences(), "[Preferences]\nVantrixVesmarAuthBaseUrl=https://127.0.0.1:9\n"
                                                "VantrixVesmarRegistrationsBaseUrl=https://127.0.0.1:9\n");
    const pid_t application = Spawn({Application()});
    if (WaitForWindow().empty()) {
        std::fprintf(stderr, "bench_idle: no window appeared offline\n");
        return -1;
    }
    return application;
}

// Points HOME and the XDG folders into `home`, so that each start there begins from nothing.
void UseHome(const std::filesystem::path& home)
{
    setenv("HOME", home.c_str(), 1);
    for (auto [name, sub] : {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
                             std::pair{"XDG_STATE_HOME", ".local/state"}, std::pair{"XDG_RUNTIME_DIR", "run"}}) {
        std::filesystem::create_directories(home / sub);
        std::filesystem::permissions(home / sub, std::filesystem::perms::owner_all);
        setenv(name, (home / sub).c_str(), 1);
    }
}

std::string ZlibCrc(const std::string& bytes)
{
    return std::to_string(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Three packages kept in "RunningDownloads" as the application keeps an unfinished package, with
// every file already in the download location: at start each is restored, finds its files in
// place by their CRCs and finishes without a transfer. The download location as a preference
// line.
std::string SeedFinishedPackages(const std::filesystem::path& home)
{
    const std::filesystem::path location = home / "Downloads";
    const std::filesystem::path kept = home / ".local/share/Zarnworks/Zarn Pellucor/RunningDownloads";
    std::filesystem::create_directories(kept);
    for (int package = 1; package <= kFinishedPackages; ++package) {
        const std::string folder = "Finished" + std::to_string(package);
        std::string structures;
        for (int file = 1; file <= 2; ++file) {
            const std::string name = "file" + std::to_string(file) + ".bin";
            const std::string bytes(static_cast<size_t>(20000 * file), static_cast<char>('a' + package));
            std::filesystem::create_directories(location / folder);
            ZpTest::WriteFileBytes(location / folder / name, bytes);
            structures += "    <FileStructure CRC=\"" + ZlibCrc(bytes) +
                          "\">\n      <VString name=\"FilePath\" string=\"" + name + "\"/>\n    </FileStructure>\n";
        }
        // Nothing is fetched: a refused loopback port stands for the web location.
        ZpTest::WriteFileBytes(
            kept / (folder + ".zarndownload"),
            "<root>\n  <VString name=\"ExePathW64\" string=\"\"/>\n  <VString name=\"ExePathW32\" string=\"\"/>\n"
            "  <VString name=\"ExePathMac\" string=\"\"/>\n  <VString name=\"WebLocation\" "
            "string=\"https://127.0.0.1:9/finished\"/>\n  <VString name=\"UserDescription\" string=\"Finished package " +
                std::to_string(package) + "\"/>\n  <VString name=\"DownloadFolderName\" string=\"" + folder +
                "\"/>\n  <VObjectArray_FileStructure name=\"Structures\" count=\"2\">\n" + structures +
                "  </VObjectArray_FileStructure>\n</root>\n");
    }
    return "DownloadLocation=" + location.string() + "\n";
}

// Starts the application through scripts/run until the sign-in dialog waits for its button:
// the application's pid and its window (-1 when something on the way failed).
pid_t StartAtSignIn(const std::filesystem::path& home, pid_t& script, std::string& window,
                    const std::string& preferences = "")
{
    WritePreferences(preferences);
    std::filesystem::remove(VesmarPreferences());
    const auto runDir = home / "run";
    script = Spawn(
        {(ZpTest::SourceDir() / "scripts" / "run").string(), "--run-dir", runDir.string(), "--app", Application()});
    window = WaitForWindow();
    if (window.empty()) {
        std::fprintf(stderr, "bench_idle: no window appeared\n");
        return -1;
    }
    const pid_t application = std::atoi(ZpTest::CommandOutput("xdotool getwindowpid " + window).c_str());
    if (!WaitForLog("User details response", std::chrono::seconds(60))) {
        std::fprintf(stderr, "bench_idle: no answer to the first account request\n%s", LogText().c_str());
        return -1;
    }
    return application;
}

// Signs in as "alice" with the rig's plain-HTTP test browser; false when it did not succeed.
bool SignIn(const std::filesystem::path& home, const std::string& window)
{
    auto rig = ZpTest::OidcRig::Attach(home / "run" / "oidc");
    rig->InstallBrowserHandler();
    rig->SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
    int x = 0, y = 0, w = 0;
    std::sscanf(ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + window).c_str(),
                "WINDOW=%*d X=%d Y=%d WIDTH=%d", &x, &y, &w);
    // The sign-in button: the dialog is 440 wide and centred, the button's middle 220, 85 in it,
    // below the 25-pixel menu bar.
    ZpTest::CommandOutput("xdotool mousemove --sync " + std::to_string(x + (w - 440) / 2 + 220) + " " +
                          std::to_string(y + 25 + 85) + " click 1");
    if (!WaitForLog("LoginFromBrowser response (status code, error, success)\n200\n", std::chrono::seconds(60))) {
        std::fprintf(stderr, "bench_idle: the sign-in did not succeed\n%s", LogText().c_str());
        return false;
    }
    return true;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The history gains a line for each package that finished.
bool WaitForFinishedPackages(std::chrono::seconds timeout)
{
    const std::string path = std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor History.log";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string history = ZpTest::ReadFileBytes(path);
        int finished = 0;
        for (size_t at = history.find("Finished package"); at != std::string::npos;
             at = history.find("Finished package", at + 1))
            ++finished;
        if (finished >= kFinishedPackages)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Started afresh with finished packages, signed in, on the downloads page: the application's pid
// (-1 when something on the way failed).
pid_t StartOnDownloadsPage(const std::filesystem::path& home, pid_t& script)
{
    UseHome(home);
    std::string window;
    const pid_t application = StartAtSignIn(home, script, window, SeedFinishedPackages(home));
    if (application <= 0)
        return -1;
    if (!SignIn(home, window) || !WaitForFinishedPackages(std::chrono::seconds(60))) {
        std::fprintf(stderr, "bench_idle: not signed in, or the kept packages did not finish\n%s", LogText().c_str());
        Stop(application);
        return -1;
    }
    // The sign-in dialog slides away first; the toolbar takes no click before.
    std::this_thread::sleep_for(kDialogSlide);
    int x = 0, y = 0;
    std::sscanf(ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + window).c_str(), "WINDOW=%*d X=%d Y=%d",
                &x, &y);
    // The toolbar's Downloads button: its middle 207, 22 in the toolbar, below the menu bar.
    ZpTest::CommandOutput("xdotool mousemove --sync " + std::to_string(x + 207) + " " + std::to_string(y + 25 + 22) +
                          " click 1");
    return application;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--plain")
        return RunPlainWindow();
    if (argc > 1 && std::string(argv[1]) == "--plain-ticking")
        return RunPlainWindow(true);

    char pattern[] = "/tmp/zp-bench-idle-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::filesystem::path home = pattern;
    UseHome(home);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zp-bench-bus", 1);
    setenv("ZP_SOURCE_DIR", ZP_SOURCE_TREE, 0); // scripts/run and the rig, wherever the bench runs from
    ZpTest::XvfbDisplay::Get();

    const Anchors anchors{Spawn({"/proc/self/exe", "--plain"}), Spawn({"/proc/self/exe", "--plain-ticking"})};
    std::printf("idle CPU over %.0f s, %% of one core: Zarn Pellucor | plain GTK window in the same span | "
                "the same with an empty 30 Hz timer | goal\n",
                std::chrono::duration<double>(kMeasured).count());
    const auto print = [](const char* state, const Share& share, double goal) {
        std::printf("  %-40s %6.3f %%   %6.3f %%   %6.3f %%   %5.2f %%\n", state, share.application, share.plain,
                    share.ticking, goal);
        std::fflush(stdout);
    };
    int result = 0;
    const pid_t offline = StartOffline();
    if (offline > 0)
        print("connection dialog showing its error", MeasureAtRest(offline, anchors), 0.5);
    else
        result = 1;
    Stop(offline);

    pid_t script = -1;
    std::string window;
    const pid_t application = StartAtSignIn(home, script, window);
    if (application > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the sign-in dialog slides in
        print("sign-in dialog waiting", MeasureAtRest(application, anchors), 0.5);
        if (SignIn(home, window))
            print("products page, signed in, no dialog", MeasureAtRest(application, anchors), 0.3);
        else
            result = 1;
    } else {
        std::fprintf(stderr, "bench_idle: the application did not come up\n");
        result = 1;
    }
    Stop(application);
    waitpid(script, nullptr, 0); // the script stops the rig once the application has gone

    const pid_t downloads = StartOnDownloadsPage(home / "downloads", script);
    if (downloads > 0)
        print("downloads page, finished rows, signed in", MeasureAtRest(downloads, anchors), 0.3);
    else
        result = 1;
    Stop(downloads);
    if (script > 0)
        waitpid(script, nullptr, 0);
    Stop(anchors.plain);
    Stop(anchors.ticking);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
