// Start-up to the window shown: the real program started offline on its own Xvfb beside a plain
// GTK window of the same size, in interleaved rounds of one run. Each start is timed from the
// spawn to the X server's MapNotify of its first top-level window; the CPU time the process has
// used by then (the scheduler's run time of all its threads, in nanoseconds) is read from /proc
// at that moment, with the minor page faults it has taken (a count no load changes). Medians of
// the rounds are printed with their ranges, ours beside the plain window and their ratio (goal:
// at most 1.5x).
//
//   bench_startup            measure and print
//   bench_startup --plain    (internal) the plain GTK window
// ZP_STARTUP_APPLICATION=<program> measures another build; ZP_STARTUP_COMPARE=<program> adds
// another build to the same rounds (a before-and-after figure from one run, on one load);
// ZP_STARTUP_ROUNDS=<n> sets the number of rounds (9).

#include "bench/BenchProcess.h"
#include "bench/BenchRounds.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using ZpBench::RunPlainWindow;
using ZpBench::RunSeconds;
using ZpBench::Spawn;

constexpr auto kTimeout = std::chrono::seconds(60);

struct Start {
    double wall = -1;   // seconds from the spawn to the window mapped
    double cpu = -1;    // CPU seconds of the process by then (its threads' run time, to the nanosecond)
    double faults = -1; // minor page faults by then
};

// Watches the root window for top-level windows being mapped.
class MapWatch {
public:
    MapWatch() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~MapWatch()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool IsOpen() const { return m_display != nullptr; }

    // Events of earlier rounds are dropped.
    void Drain()
    {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    // Waits for the next MapNotify of a child of the root; false after the time-out.
    bool WaitForMap(std::chrono::steady_clock::time_point deadline)
    {
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect)
                    return true;
            }
            pollfd watch{ConnectionNumber(m_display), POLLIN, 0};
            poll(&watch, 1, 5);
        }
        return false;
    }

private:
    Display* m_display;
};

Start TimeStart(MapWatch& watch, const std::string& program, const std::vector<std::string>& arguments)
{
    watch.Drain();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(words);
    Start start;
    if (pid > 0 && watch.WaitForMap(began + kTimeout)) {
        start.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        start.cpu = RunSeconds(pid);
        start.faults = ZpBench::MinorFaults(pid);
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return start;
}

// The starts of one program over the rounds.
struct Series {
    std::vector<double> wall, cpu, faults;
    void Add(const Start& start)
    {
        wall.push_back(start.wall);
        cpu.push_back(start.cpu);
        faults.push_back(start.faults);
    }
};

// Medians with their ranges, and the ratio of the medians.
void PrintLine(const char* what, const std::vector<double>& ours, const std::vector<double>& plain,
               const char* unit = "ms", double scale = 1000, int decimals = 1)
{
    const ZpBench::Spread a = ZpBench::SpreadOf(ours), b = ZpBench::SpreadOf(plain);
    std::printf("  %-18s %s   %s   %6.2fx\n", what, ZpBench::Describe(a, unit, scale, decimals).c_str(),
                ZpBench::Describe(b, unit, scale, decimals).c_str(), b.median > 0 ? a.median / b.median : 0.0);
}

// The three lines of one comparison.
void PrintComparison(const Series& a, const Series& b)
{
    PrintLine("wall time", a.wall, b.wall);
    PrintLine("CPU time by then", a.cpu, b.cpu);
    PrintLine("page faults", a.faults, b.faults, "", 1, 0);
}

std::string Application()
{
    const char* other = std::getenv("ZP_STARTUP_APPLICATION");
    return other && *other ? other : ZP_APPLICATION;
}

// A fresh home whose preferences point every service at a refused loopback port: the start
// reaches nothing beyond the machine.
std::filesystem::path MakeOfflineHome()
{
    char pattern[] = "/tmp/zp-bench-startup-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const std::filesystem::path home = pattern;
    setenv("HOME", home.c_str(), 1);
    for (auto [name, sub] : {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
                             std::pair{"XDG_STATE_HOME", ".local/state"}, std::pair{"XDG_RUNTIME_DIR", "run"},
                             std::pair{"XDG_CACHE_HOME", ".cache"}}) {
        std::filesystem::create_directories(home / sub);
        std::filesystem::permissions(home / sub, std::filesystem::perms::owner_all);
        setenv(name, (home / sub).c_str(), 1);
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zp-bench-bus", 1);
    ZpTest::WriteFileBytes(home / ".config" / "com.zarnworks.zarnpellucor.conf",
                           "[Preferences]\nConnectionCheckUrls=https://127.0.0.1:9/\nTimeoutTime=1\n"
                           "ContentServerBaseUrl=https://127.0.0.1:9\nAccountSiteBaseUrl=https://127.0.0.1:9\n");
    ZpTest::WriteFileBytes(home / ".config" / "com.zarnworks.vesmar.conf",
                           "[Preferences]\nVantrixVesmarAuthBaseUrl=https://127.0.0.1:9\n"
                           "VantrixVesmarRegistrationsBaseUrl=https://127.0.0.1:9\n");
    return home;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--plain")
        return RunPlainWindow();

    const std::filesystem::path home = MakeOfflineHome();
    if (home.empty())
        return 1;
    ZpTest::XvfbDisplay::Get();
    MapWatch watch;
    if (!watch.IsOpen()) {
        std::fprintf(stderr, "bench_startup: cannot open the display\n");
        return 1;
    }
    ZpBench::PrintMachineLoad("at start");
    const char* roundsText = std::getenv("ZP_STARTUP_ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 9;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    const char* compareText = std::getenv("ZP_STARTUP_COMPARE");
    const std::string compare = compareText ? compareText : "";
    // One start of each first, not counted: each finds its libraries and fonts in the page cache.
    TimeStart(watch, self, {"--plain"});
    TimeStart(watch, Application(), {});
    if (!compare.empty())
        TimeStart(watch, compare, {});
    // The programs of a round: the plain window, ours, and the other build when one is compared.
    std::vector<std::pair<std::string, std::vector<std::string>>> programs = {{self, {"--plain"}}, {Application(), {}}};
    if (!compare.empty())
        programs.push_back({compare, {}});
    std::vector<Series> series(programs.size());
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        // The order turns every round, so each program comes first, in the middle and last
        // equally often: a start right after another runs a few milliseconds slower than one
        // after a pause, whichever program it is.
        std::vector<Start> starts(programs.size());
        for (size_t i = 0; i < programs.size(); ++i) {
            const size_t which = (static_cast<size_t>(round) + i) % programs.size();
            starts[which] = TimeStart(watch, programs[which].first, programs[which].second);
        }
        if (std::any_of(starts.begin(), starts.end(), [](const Start& start) { return start.wall < 0; })) {
            ++failed;
            continue;
        }
        for (size_t i = 0; i < programs.size(); ++i)
            series[i].Add(starts[i]);
    }
    const Series& plain = series[0];
    const Series& ours = series[1];
    const Series& other = series.back();
    std::printf("start-up to the window shown, offline, median of %zu rounds: Zarn Pellucor | plain GTK window | "
                "ratio (goal 1.5x)\n",
                ours.wall.size());
    PrintComparison(ours, plain);
    if (!compare.empty()) {
        std::printf("  the same rounds, %s | plain GTK window | ratio\n", compare.c_str());
        PrintComparison(other, plain);
        std::printf("  the same rounds, %s | %s | ratio\n", Application().c_str(), compare.c_str());
        PrintComparison(ours, other);
    }
    ZpBench::PrintMachineLoad("at end");
    if (failed > 0)
        std::fprintf(stderr, "bench_startup: %d rounds without a window\n", failed);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return failed > 0 ? 1 : 0;
}
