// Many chatty installers at once (ten, each writing 150 MB, as a bundle's installers unpacking with
// verbose listings), started from one main-loop turn as Run starts them: how long the main loop's
// turns are while their output is kept in the logs folder (each file kept small on a thread of its
// own), beside the same installers whose output is not kept (the logs folder missing: the null
// device), in the same run. A 10 ms timer on the main loop measures each round's turns:
//   longest turn        the longest wait between two of its calls, the turn that starts the
//                       installers included
//   longest later turn  the same after the turn that starts them: what the user sees while they run
//   waiting for a core  of each, how long the main thread was ready to run and waited for a core
//                       (the kernel's run delay): the rest it ran, or was blocked
//   main thread CPU     the main thread's CPU time until every installer was reported
// The rounds alternate, each pair in a shuffled order; the medians are printed with their spread.
// On a busy machine the turns with the output kept are longer by the time the main thread waits
// for a core: the installers' writes into the page cache take the cores, where writes to the null
// device take almost nothing.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

// One round: the installers started in one turn, the main loop run until every one has ended and
// every output file kept has been taken away.
Round RunRound(CountingShell& shell, const fs::path& location, const fs::path& logs, bool kept)
{
    shell.logsFolder = kept ? logs.c_str() : (location / "no logs here").c_str();
    shell.ended = 0;
    const Clock::duration cpu = ThreadCpu();
    Round round;
    {
        const Turns turns;
        for (int i = 0; i < kInstallers; ++i) {
            const fs::path folder = location / ("Pack " + std::to_string(i));
            RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), location.c_str(), nullptr);
        }
        while (shell.ended < kInstallers)
            g_main_context_iteration(nullptr, TRUE);
        round.longestMs = Ms(turns.longest.length);
        round.waitingMs = Ms(turns.longest.waiting);
        round.laterMs = Ms(turns.longestLater.length);
        round.laterWaitingMs = Ms(turns.longestLater.waiting);
    }
    round.cpuMs = Ms(ThreadCpu() - cpu);
    while (OutputFilesIn(logs) > 0)
        g_main_context_iteration(nullptr, TRUE);
    return round;
}

void BM_ChattyInstallers_KeptBesideUnkept(benchmark::State& state)
{
    CountingShell shell;
    SetShellServices(&shell);
    SetMessageBoxFunction([](const VFoundation::SString&, const VFoundation::SString&) {});
    const fs::path scratch = ZpTest::MakeScratchDir("bench-installer-output");
    const fs::path location = scratch / "Downloads";
    const fs::path logs = scratch / "logs";
    fs::create_directories(logs);
    for (int i = 0; i < kInstallers; ++i) {
        const fs::path installer = location / ("Pack " + std::to_string(i)) / "setup.sh";
        ZpTest::WriteFileBytes(installer, "#!/bin/sh\nhead -c 150000000 /dev/zero\n");
        fs::permissions(installer, fs::perms(0644));
    }
    std::vector<Round> kept;
    std::vector<Round> unkept;
    std::mt19937 order(20260);
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            const bool keptFirst = order() % 2 == 0;
            for (const bool keep : {keptFirst, !keptFirst})
                (keep ? kept : unkept).push_back(RunRound(shell, location, logs, keep));
        }
    }
    SetMessageBoxFunction(nullptr);
    SetShellServices(nullptr);

    const auto spread = [](const std::vector<Round>& rounds, double Round::*field) {
        std::vector<double> values;
        for (const Round& round : rounds)
            values.push_back(round.*field);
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
        const ZpBench::Spread withOutput = spread(kept, measure.field);
        const ZpBench::Spread without = spread(unkept, measure.field);
        std::printf("%-31s kept %s, unkept %s\n", measure.name, ZpBench::Describe(withOutput, "ms", 1.0, 0).c_str(),
                    ZpBench::Describe(without, "ms", 1.0, 0).c_str());
        state.counters[std::string("kept_") + measure.name + "_ms"] = withOutput.median;
        state.counters[std::string("unkept_") + measure.name + "_ms"] = without.median;
    }
}

BENCHMARK(BM_ChattyInstallers_KeptBesideUnkept)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

ZP_BENCHMARK_MAIN();
