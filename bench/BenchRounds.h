#pragma once

// What every benchmark prints beside its figures: the machine's load and cores when it starts and
// ends (BenchMachine.h), and for every measure the median and the spread of several rounds, never
// one run.
//
// Google Benchmark programs start with `ZpBench::InitializeBenchmarks` and run with
// `ZpBench::RunBenchmarks` (or `ZP_BENCHMARK_MAIN()`): unless the command line says otherwise,
// every benchmark then runs `kRounds` repetitions and shows their median, mean, standard deviation
// and coefficient of variation. A benchmark that makes its own rounds inside one run (processes
// started in turn, each round's order shuffled) sets `Repetitions(1)` and prints `SpreadOf` its
// rounds itself.

#include "bench/BenchMachine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ZpBench {

constexpr int kRounds = 5;

// The median of some rounds and the range they spread over.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    size_t rounds = 0;

    // How far the rounds spread around the median, in percent of it.
    double SpreadPercent() const { return median != 0 ? 100.0 * (high - low) / median : 0; }
};

inline Spread SpreadOf(std::vector<double> values)
{
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    spread.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    spread.low = values.front();
    spread.high = values.back();
    spread.rounds = values.size();
    return spread;
}

// "12.34 ms (11.90..13.10, 9 rounds)", each value multiplied by `scale` first.
inline std::string Describe(const Spread& spread, const char* unit, double scale = 1.0, int decimals = 2)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.*f %s (%.*f..%.*f, %zu rounds)", decimals, spread.median * scale, unit,
                  decimals, spread.low * scale, decimals, spread.high * scale, spread.rounds);
    return text;
}

// benchmark::Initialize with the project's defaults put before the caller's own flags (the last
// of a flag given twice wins): `kRounds` repetitions, only their aggregates shown.
inline void InitializeBenchmarks(int* argc, char** argv)
{
    static std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRounds);
    static std::string aggregatesOnly = "--benchmark_display_aggregates_only=true";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + *argc);
    arguments.insert(arguments.begin() + (*argc > 0 ? 1 : 0), {repetitions.data(), aggregatesOnly.data()});
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    // What Initialize left unrecognised goes back to the caller's argv.
    for (int i = 0; i < count; ++i)
        argv[i] = arguments[static_cast<size_t>(i)];
    argv[count] = nullptr;
    *argc = count;
    PrintMachineLoad("at start");
}

inline void RunBenchmarks()
{
    benchmark::RunSpecifiedBenchmarks();
    PrintMachineLoad("at end");
}

} // namespace ZpBench

#define ZP_BENCHMARK_MAIN()                                                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        ZpBench::InitializeBenchmarks(&argc, argv);                                                                    \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                        \
            return 1;                                                                                                  \
        ZpBench::RunBenchmarks();                                                                                      \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
