// How long the main loop's turns are while Run's work goes on beside it, each beside the same work
// without the part that is done beside the loop, in the same run. A 10 ms timer on the main loop
// measures each round's turns:
//   longest turn        the longest wait between two of its calls, the turn that starts the
//                       work included
//   longest later turn  the same after the turn that starts it: what the user sees meanwhile
//   waiting for a core  of each, how long the main thread was ready to run and waited for a core
//                       (the kernel's run delay): the rest it ran, or was blocked
//   main thread CPU     the main thread's CPU time until the work was done
// The rounds alternate, each pair in a shuffled order; the medians are printed with their spread.
// The work measured:
//   ChattyInstallers    ten chatty installers (each writing 150 MB, as a bundle's installers
//                       unpacking with verbose listings), started from one main-loop turn as Run
//                       starts them, with their output kept in the logs folder (each file kept
//                       small on a thread of its own) beside the same with their output not kept
//                       (the logs folder missing: the null device). On a busy machine the turns
//                       with the output kept are longer by the time the main thread waits for a
//                       core: the installers' writes into the page cache take the cores, where
//                       writes to the null device take almost nothing.
//   AChattyInstaller    one installer writing as fast as it can for three seconds (`yes`), kept
//                       beside unkept, the same way.
//   LookForLeftOvers    the start's look for what earlier runs left, among 60,000 files held open
//                       by 30 processes, with a left-over to look for beside none, while an
//                       installer is run to its end.
//   InstallersCrc       Run for a 1 GiB installer (sparse) whose CRC is read beside the main loop,
//                       beside the same installer without a CRC to read.
//
//   bench_installer_output [--benchmark_filter=...]

#include "app/DesktopHandOff.h"
#include "app/InstallerWatch.h"
#include "app/MessageBox.h"
#include "app/products/QuietShellServices.h"
#include "bench/BenchRounds.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include "foundation/internet/Crc32.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kInstallers = 10;
constexpr int kPairs = 5;

// The shell as the installers' watch sees it: the logs folder it is given, and the ends it logs
// counted.
class CountingShell final : public QuietShellServices {
public:
    VFoundation::SString logsFolder;
    int ended = 0;

    void WriteLogLine(const VFoundation::SString& line) override
    {
        const std::string text = line.Str();
        if (text.rfind("The installer ", 0) == 0 && text.find(" ended with ") != std::string::npos)
            ++ended;
    }
    VFoundation::SString LogsFolderPath() override { return logsFolder; }
};

// How long this thread has waited for a core, from the kernel's scheduler statistics.
Clock::duration WaitedForACore()
{
    std::ifstream stats("/proc/thread-self/schedstat");
    long long running = 0;
    long long waiting = 0;
    stats >> running >> waiting;
    return std::chrono::nanoseconds(waiting);
}

Clock::duration ThreadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The turns of the default main loop, through a 10 ms timer, from its making until its end.
class Turns {
public:
    Turns() : m_timer(g_timeout_add(10, &Turns::Tick, this)) {}
    ~Turns() { g_source_remove(m_timer); }
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    // The longest turn, and how much of it the main thread waited for a core.
    struct Turn {
        Clock::duration length{};
        Clock::duration waiting{};
    };
    Turn longest;
    Turn longestLater; // after the turn that starts the installers

private:
    static gboolean Tick(gpointer data)
    {
        auto& turns = *static_cast<Turns*>(data);
        const Clock::time_point now = Clock::now();
        const Clock::duration waited = WaitedForACore();
        const Turn turn{now - turns.m_last, waited - turns.m_waited};
        if (turn.length > turns.longest.length)
            turns.longest = turn;
        if (turns.m_ticks++ > 0 && turn.length > turns.longestLater.length)
            turns.longestLater = turn;
        turns.m_last = now;
        turns.m_waited = waited;
        return G_SOURCE_CONTINUE;
    }

    Clock::time_point m_last = Clock::now();
    Clock::duration m_waited = WaitedForACore();
    int m_ticks = 0;
    guint m_timer;
};

struct Round {
    double longestMs = 0;
    double waitingMs = 0;
    double laterMs = 0;
    double laterWaitingMs = 0;
    double cpuMs = 0;
};

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// How many files of the logs folder hold an installer's output.
int OutputFilesIn(const fs::path& logs)
{
    int count = 0;
    std::error_code absent;
    for (const auto& entry : fs::directory_iterator(logs, absent))
        count += entry.path().filename().string().rfind(InstallerWatch::kOutputFilePrefix, 0) == 0 ? 1 : 0;
    return count;
}

// One round: the work started in one turn, the main loop run until it is done.
Round MeasureRound(const std::function<void()>& start, const std::function<bool()>& done)
{
    const Clock::duration cpu = ThreadCpu();
    Round round;
    const Turns turns;
    start();
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
    round.longestMs = Ms(turns.longest.length);
    round.waitingMs = Ms(turns.longest.waiting);
    round.laterMs = Ms(turns.longestLater.length);
    round.laterWaitingMs = Ms(turns.longestLater.waiting);
    round.cpuMs = Ms(ThreadCpu() - cpu);
    return round;
}

// Rounds of the work with (`measured`) and without its part beside the main loop, alternating,
// each pair in a shuffled order; `round` is given which. The medians are printed and counted.
void Compare(benchmark::State& state, const char* with, const char* without, const std::function<Round(bool)>& round)
{
    std::vector<Round> measured;
    std::vector<Round> control;
    std::mt19937 order(20260);
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            const bool measuredFirst = order() % 2 == 0;
            for (const bool measure : {measuredFirst, !measuredFirst})
                (measure ? measured : control).push_back(round(measure));
        }
    }
    const auto spread = [](const std::vector<Round>& rounds, double Round::*field) {
        std::vector<double> values;
        for (const Round& one : rounds)
            values.push_back(one.*field);
        return ZpBench::SpreadOf(values);
    };
    const struct {
        const char* name;
        double Round::*field;
    } measures[] = {{"longest_turn", &Round::longestMs},
                    {"of_it_waiting_for_a_core", &Round::waitingMs},
                    {"longest_later_turn", &Round::laterMs},
                    {"of_it_waiting_for_a_core_later", &Round::laterWaitingMs},
                    {"main_thread_cpu", &Round::cpuMs}};
    for (const auto& measure : measures) {
        const ZpBench::Spread withIt = spread(measured, measure.field);
        const ZpBench::Spread withoutIt = spread(control, measure.field);
        std::printf("%-31s %s %s, %s %s\n", measure.name, with, ZpBench::Describe(withIt, "ms", 1.0, 0).c_str(),
                    without, ZpBench::Describe(withoutIt, "ms", 1.0, 0).c_str());
        state.counters[std::string(with) + "_" + measure.name + "_ms"] = withIt.median;
        state.counters[std::string(without) + "_" + measure.name + "_ms"] = withoutIt.median;
    }
}

// The shell and the message boxes of Run, for the scope, in a scratch folder of its own.
class RunScope {
public:
    explicit RunScope(const char* name) : m_scratch(ZpTest::MakeScratchDir(name))
    {
        SetShellServices(&shell);
        SetMessageBoxFunction([](const VFoundation::SString&, const VFoundation::SString&) {});
        fs::create_directories(Logs());
    }
    ~RunScope()
    {
        SetMessageBoxFunction(nullptr);
        SetShellServices(nullptr);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    fs::path Location() const { return m_scratch / "Downloads"; }
    fs::path Logs() const { return m_scratch / "logs"; }
    // A package folder of the download location holding the installer setup.sh: a script, not
    // marked executable, started as the shell's.
    fs::path Pack(const std::string& name, const std::string& script) const
    {
        const fs::path folder = Location() / name;
        ZpTest::WriteFileBytes(folder / "setup.sh", script);
        fs::permissions(folder / "setup.sh", fs::perms(0644));
        return folder;
    }

    CountingShell shell;

private:
    fs::path m_scratch;
};

// The installers of the packs started in one turn, the main loop run until every one has ended,
// with their output kept in the logs folder or not; then until every file kept has gone.
Round RunInstallers(RunScope& run, const std::vector<fs::path>& packs, bool kept)
{
    run.shell.logsFolder = kept ? run.Logs().c_str() : (run.Location() / "no logs here").c_str();
    run.shell.ended = 0;
    const Round round = MeasureRound(
        [&] {
            for (const fs::path& folder : packs)
                RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), run.Location().c_str(), nullptr);
        },
        [&] { return run.shell.ended == static_cast<int>(packs.size()); });
    while (OutputFilesIn(run.Logs()) > 0)
        g_main_context_iteration(nullptr, TRUE);
    return round;
}

void BM_ChattyInstallers_KeptBesideUnkept(benchmark::State& state)
{
    RunScope run("bench-installer-output");
    std::vector<fs::path> packs;
    for (int i = 0; i < kInstallers; ++i)
        packs.push_back(run.Pack("Pack " + std::to_string(i), "#!/bin/sh\nhead -c 150000000 /dev/zero\n"));
    Compare(state, "kept", "unkept", [&](bool kept) { return RunInstallers(run, packs, kept); });
}

void BM_AChattyInstaller_KeptBesideUnkept(benchmark::State& state)
{
    RunScope run("bench-chatty-installer");
    const std::vector<fs::path> packs = {run.Pack("Chatty", "#!/bin/sh\nexec timeout 3 yes 'Unpacking a file'\n")};
    Compare(state, "kept", "unkept", [&](bool kept) { return RunInstallers(run, packs, kept); });
}

// Processes that each hold many files open, as a busy desktop's do; ended with the scope.
class ManyOpenFiles {
public:
    ManyOpenFiles(int processes, int filesEach)
    {
        const fs::path ready = ZpTest::MakeScratchDir("bench-open-files");
        const std::string script = "for i in $(seq " + std::to_string(filesEach) +
                                   "); do exec {f}</dev/null; done; : > \"$0\"; exec sleep 600";
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        for (int i = 0; i < processes; ++i) {
            const std::string marker = (ready / std::to_string(i)).string();
            const char* const argv[] = {"/bin/bash", "-c", script.c_str(), marker.c_str(), nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, "/bin/bash", nullptr, &attributes, const_cast<char**>(argv), environ) == 0)
                m_pids.push_back(pid);
            m_markers.push_back(marker);
        }
        posix_spawnattr_destroy(&attributes);
        // Each says it holds its files by its marker; a benchmark may wait for that by looking.
        for (const fs::path& marker : m_markers)
            while (!fs::exists(marker))
                usleep(10000);
    }
    ~ManyOpenFiles()
    {
        for (const pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ManyOpenFiles(const ManyOpenFiles&) = delete;
    ManyOpenFiles& operator=(const ManyOpenFiles&) = delete;

private:
    std::vector<pid_t> m_pids;
    std::vector<fs::path> m_markers;
};

void BM_LookForLeftOvers_OneBesideNone(benchmark::State& state)
{
    RunScope run("bench-left-over-look");
    const ManyOpenFiles busy(30, 2000);
    const std::vector<fs::path> packs = {run.Pack("Installed", "#!/bin/sh\necho 'Installed.'\n")};
    int round = 0;
    Compare(state, "a_left_over", "none", [&](bool leftOver) {
        const fs::path logs = run.Logs() / std::to_string(round++);
        fs::create_directories(logs);
        if (leftOver)
            ZpTest::WriteFileBytes(logs / (std::string(InstallerWatch::kOutputFilePrefix) + "Left01.log"),
                                   "written by an earlier run's installer\n");
        run.shell.logsFolder = logs.c_str();
        run.shell.ended = 0;
        const Round measured = MeasureRound(
            [&] {
                InstallerWatch::TakeUpLeftOvers();
                RunPackageInstaller((packs[0] / "setup.sh").c_str(), packs[0].c_str(), run.Location().c_str(), nullptr);
            },
            [&] { return run.shell.ended == 1 && !InstallerWatch::TakingUpLeftOvers(); });
        while (OutputFilesIn(logs) > 0)
            g_main_context_iteration(nullptr, TRUE);
        return measured;
    });
}

void BM_InstallersCrc_ReadBesideNone(benchmark::State& state)
{
    RunScope run("bench-installer-crc");
    const fs::path pack = run.Pack("Large", "#!/bin/sh\nexit 0\n");
    const fs::path installer = pack / "setup.sh";
    if (truncate(installer.c_str(), off_t(1) << 30) != 0) {
        state.SkipWithError("no sparse installer of 1 GiB");
        return;
    }
    uint32_t crc = 0;
    uint64_t length = 0;
    VInternet::Crc32OfFile(VFoundation::SString(installer.string()), crc, length);
    int started = 0;
    DesktopHandOff desktop;
    desktop.startProgram = [&started](const VFoundation::SString&, const VFoundation::SString&) {
        ++started;
        return pid_t(1);
    };
    SetDesktopHandOff(desktop);
    Compare(state, "crc_read", "none", [&](bool read) {
        started = 0;
        return MeasureRound(
            [&] {
                RunPackageInstaller(installer.c_str(), pack.c_str(), run.Location().c_str(), read ? &crc : nullptr);
            },
            [&] { return started > 0 && !InstallerBeingChecked(installer.c_str()); });
    });
    SetDesktopHandOff({});
}

BENCHMARK(BM_ChattyInstallers_KeptBesideUnkept)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AChattyInstaller_KeptBesideUnkept)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookForLeftOvers_OneBesideNone)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallersCrc_ReadBesideNone)->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

ZP_BENCHMARK_MAIN();
