// The developer console's folder scan beside `cat > /dev/null` over the same files, in one run:
//   10,000 files of 4 KiB in 100 folders:  ScanJob | cat       (files/s and MB/s)
//   four files of 1 GiB:                   ScanJob | cat       (MB/s, and the scan's peak memory)
// Both read warm from the page cache after an untimed first pass, so the figures compare the
// scan's CRC-32 and bookkeeping with the cost of merely reading the bytes. The trees are made in
// a temporary folder under $TMPDIR (default /tmp), removed at the end; it needs 4.1 GiB.
// Peak memory of the big-file scan is the counter peak_rss_MiB (the process's high-water mark,
// reset just before the scan).

#include "app/downloads/ScanJob.h"
#include "bench/BenchRounds.h"
#include "bench/QuietShell.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

// The scan needs no shell service for these trees: bench/QuietShell.h stands in for it.

namespace {

namespace fs = std::filesystem;
using VFoundation::VObjectRef;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr int kSmallFiles = 10000;
constexpr int kSmallFolders = 100;
constexpr uint64_t kSmallSize = 4096;
constexpr int kBigFiles = 4;
constexpr uint64_t kBigSize = 1024 * kMiB;

struct Setup {
    fs::path root;
    fs::path small; // the tree of small files
    fs::path big;   // the four big files
};
Setup* g_setup = nullptr;

int Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0; // kB
    return 0;
}

void MakeSmallTree(const fs::path& tree)
{
    std::mt19937 random(7);
    std::string bytes(kSmallSize, '\0');
    for (int i = 0; i < kSmallFiles; ++i) {
        for (char& b : bytes)
            b = static_cast<char>(random());
        const fs::path folder = tree / ("folder " + std::to_string(i % kSmallFolders));
        fs::create_directories(folder);
        std::ofstream(folder / ("file " + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
}

// Big files come from a separate process, so this one's page-cache writes do not weigh on what
// is measured.
void MakeBigFiles(const fs::path& folder)
{
    fs::create_directories(folder);
    for (int i = 0; i < kBigFiles; ++i) {
        const fs::path path = folder / ("big" + std::to_string(i) + ".bin");
        if (Run({"sh", "-c", "head -c " + std::to_string(kBigSize) + " /dev/urandom > \"$0\"", path.string()}) != 0)
            throw std::runtime_error("cannot make " + path.string());
    }
}

bool Scan(const fs::path& tree)
{
    VObjectRef<ScanJob> job = ScanJob::Create();
    job->SetParameters(tree.string(), (g_setup->root / "scan.zarndownload").string(), "https://cdn.invalid/bench",
                       "Bench", "Bench", "", "", "");
    return job->DoJob();
}

bool Cat(const fs::path& tree)
{
    return Run({"sh", "-c", "find \"$0\" -type f -exec cat {} + > /dev/null", tree.string()}) == 0;
}

void Report(benchmark::State& state, uint64_t files, uint64_t bytes)
{
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(files * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(bytes * state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_SmallFiles_ScanJob(benchmark::State& state)
{
    for (auto _ : state)
        if (!Scan(g_setup->small))
            state.SkipWithError("scan failed");
    Report(state, kSmallFiles, kSmallFiles * kSmallSize);
}

void BM_SmallFiles_Cat(benchmark::State& state)
{
    for (auto _ : state)
        if (!Cat(g_setup->small))
            state.SkipWithError("cat failed");
    Report(state, kSmallFiles, kSmallFiles * kSmallSize);
}

void BM_BigFiles_ScanJob(benchmark::State& state)
{
    double peak = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        if (!Scan(g_setup->big))
            state.SkipWithError("scan failed");
        peak = std::max(peak, PeakMemoryMiB());
    }
    Report(state, kBigFiles, kBigFiles * kBigSize);
    state.counters["peak_rss_MiB"] = peak;
}

void BM_BigFiles_Cat(benchmark::State& state)
{
    for (auto _ : state)
        if (!Cat(g_setup->big))
            state.SkipWithError("cat failed");
    Report(state, kBigFiles, kBigFiles * kBigSize);
}

// Each repetition one pass: the median and spread of the passes, not a mean of many.
BENCHMARK(BM_SmallFiles_ScanJob)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFiles_Cat)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigFiles_ScanJob)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigFiles_Cat)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZpBench::InitializeBenchmarks(&argc, argv);
    std::string pattern = (fs::temp_directory_path() / "zp-bench-folder-scan-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    Setup setup;
    setup.root = pattern;
    setup.small = setup.root / "small";
    setup.big = setup.root / "big";
    g_setup = &setup;
    int result = 0;
    try {
        std::fprintf(stderr, "bench_folder_scan: making 10,000 small files and 4 GiB of big ones in %s\n",
                     setup.root.c_str());
        MakeSmallTree(setup.small);
        MakeBigFiles(setup.big);
        ::sync();
        // Untimed first passes: every timed run reads from the page cache.
        Cat(setup.small);
        Cat(setup.big);
        ZpBench::RunBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_folder_scan: %s\n", e.what());
        result = 1;
    }
    std::error_code ignored;
    fs::remove_all(setup.root, ignored);
    benchmark::Shutdown();
    return result;
}
