// Download throughput and CRC-32 speed, each beside its baseline in the same run:
//   one 1 GiB file:          FileDownloader in a FileDownloadJob, unverified and verified against
//                            its CRC-32 | curl -o | aria2c -x1
//   four 256 MiB files:      four FileDownloadJobs on four job servers | aria2c -j4 | curl --parallel
//   CRC-32 of 64 MiB:        Crc32 (carry-less multiplication where the processor has it) and
//                            the lookup tables alone | zlib crc32
// Every transfer fetches the same nginx URL of the loopback HTTPS rig. The downloads run in rounds:
// every case once per round, in an order shuffled from round to round, because the page cache,
// the kernel's write-back and the machine's other work weigh on whatever runs next (one case's
// runs in a block made the ratios swing from 0.96 to 1.61). Each case reports its median seconds and MiB/s as counters,
// with the ratios that matter, and every round's figures go to standard error. The big files are
// generated in a temporary folder that is removed at the end. Peak memory of the 1 GiB download is
// reported as the counter peak_rss_MiB (the process's high-water mark, reset before each of them).

#include "bench/BenchRounds.h"
#include "foundation/internet/Crc32.h"
#include "foundation/internet/FileDownloadJob.h"
#include "foundation/jobs/VJobServer.h"
#include "tests/support/HttpsRig.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdexcept>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using VFoundation::VObjectRef;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kBigSize = 1024 * kMiB;
constexpr uint64_t kQuarterSize = 256 * kMiB;
const char* const kQuarterNames[] = {"q1.bin", "q2.bin", "q3.bin", "q4.bin"};

struct Setup {
    fs::path root; // temporary folder for everything
    std::unique_ptr<ZpTest::HttpsRig> rig;
    fs::path out; // download destinations
    uint32_t bigCrc = 0;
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

// Random test files are written by a separate process: page-cache writes of this process would
// otherwise weigh on the transfers measured here.
bool MakeRandomFile(const fs::path& path, uint64_t size)
{
    return Run({"sh", "-c", "head -c " + std::to_string(size) + " /dev/urandom > \"$0\"", path.string()}) == 0;
}

// An empty output folder, and no dirty pages left by the previous run: otherwise the kernel's
// write-back throttles whichever transfer happens to come next.
void ClearOut()
{
    fs::remove_all(g_setup->out);
    fs::create_directories(g_setup->out);
    ::sync();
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

// One download as a download server runs it: a FileDownloadJob on the calling thread.
bool Download(const std::string& url, const fs::path& dest, const uint32_t* crc)
{
    VObjectRef<VInternet::FileDownloadJob> job(new VInternet::FileDownloadJob());
    job->SetURL(url);
    job->SetDestinationPath(dest.string());
    if (crc) {
        job->SetExpectedCrc(*crc);
        job->SetCheckCrc(true);
    }
    return job->DoJob();
}

// One contender of a round: what it runs and how long each of its runs took.
struct Contender {
    std::string name;
    std::function<bool()> run;
    std::vector<double> seconds;
};

double Median(const std::vector<double>& values) { return ZpBench::SpreadOf(values).median; }

// One benchmark iteration is one round: every contender once, with an empty output folder and no
// dirty pages before each, in an order shuffled afresh each round (from a fixed seed), so that no
// contender always comes first or always follows the same one. The iteration time is the sum of
// the timed runs.
void RunRounds(benchmark::State& state, const char* what, std::vector<Contender>& contenders, uint64_t bytes)
{
    std::vector<size_t> order(contenders.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffler(20240601);
    size_t round = 0;
    for (auto _ : state) {
        std::shuffle(order.begin(), order.end(), shuffler);
        double roundSeconds = 0;
        std::string line = "round " + std::to_string(round + 1) + ":";
        for (const size_t index : order) {
            Contender& c = contenders[index];
            ClearOut();
            const auto start = std::chrono::steady_clock::now();
            const bool ok = c.run();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!ok) {
                state.SkipWithError((c.name + " failed").c_str());
                return;
            }
            c.seconds.push_back(seconds);
            roundSeconds += seconds;
            char figure[96];
            std::snprintf(figure, sizeof figure, "  %s %.3fs", c.name.c_str(), seconds);
            line += figure;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        state.SetIterationTime(roundSeconds);
        ++round;
    }
    std::printf("%s, %zu rounds, load %s:\n", what, round, ZpBench::MachineLoad().c_str());
    for (const Contender& c : contenders) {
        const double median = Median(c.seconds);
        state.counters[c.name + "_s"] = median;
        state.counters[c.name + "_MiBps"] = median > 0 ? static_cast<double>(bytes) / kMiB / median : 0;
        std::printf("  %-14s %s\n", c.name.c_str(), ZpBench::Describe(ZpBench::SpreadOf(c.seconds), "s", 1, 3).c_str());
    }
    std::fflush(stdout);
}

// The ratio of two contenders' medians (above 1: the first is slower).
double MedianRatio(const std::vector<Contender>& contenders, const std::string& a, const std::string& b)
{
    const auto find = [&](const std::string& name) {
        return std::find_if(contenders.begin(), contenders.end(), [&](const Contender& c) { return c.name == name; });
    };
    const double denominator = Median(find(b)->seconds);
    return denominator > 0 ? Median(find(a)->seconds) / denominator : 0;
}

// ---- one 1 GiB file

void BM_OneFile_Rounds(benchmark::State& state)
{
    const std::string url = g_setup->rig->HttpsUrl("big.bin");
    const fs::path dest = g_setup->out / "big.bin";
    const std::string ca = g_setup->rig->CaFile().string();
    double peak = 0;
    const auto ours = [&](const uint32_t* crc) {
        ResetPeakMemory();
        const bool ok = Download(url, dest, crc);
        peak = std::max(peak, PeakMemoryMiB());
        return ok;
    };
    std::vector<Contender> contenders = {
        {"ours", [&] { return ours(nullptr); }, {}},
        {"ours_verified", [&] { return ours(&g_setup->bigCrc); }, {}},
        {"curl",
         [&] {
             return Run({"curl", "-f", "--no-progress-meter", "--cacert", ca, "-o", dest.string(), url}) == 0;
         },
         {}},
        {"aria2c",
         [&] {
             return Run({"aria2c", "-q", "-x1", "-s1", "--file-allocation=none", "--ca-certificate=" + ca, "-d",
                         g_setup->out.string(), "-o", "big.bin", url}) == 0;
         },
         {}},
    };
    RunRounds(state, "one 1 GiB file", contenders, kBigSize);
    state.counters["verified_vs_ours"] = MedianRatio(contenders, "ours_verified", "ours");
    state.counters["ours_vs_curl"] = MedianRatio(contenders, "ours", "curl");
    state.counters["verified_vs_curl"] = MedianRatio(contenders, "ours_verified", "curl");
    state.counters["peak_rss_MiB"] = peak;
}

// ---- four 256 MiB files in parallel

// Waits for jobs through their status; the job server sets it last.
void WaitForJobs(const std::vector<VObjectRef<VFoundation::VJob>>& jobs)
{
    for (;;) {
        bool all = true;
        for (const auto& job : jobs)
            all = all && job->GetStatus() >= VFoundation::VJob::kFinishedAfterSuccess;
        if (all)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_FourFiles_Rounds(benchmark::State& state)
{
    std::vector<VObjectRef<VFoundation::VJobServer>> servers;
    for (int i = 1; i <= 4; ++i) {
        servers.emplace_back(new VFoundation::VJobServer(("DownloadServer_" + std::to_string(i)).c_str(), 10, 1));
        servers.back()->Start();
    }
    const std::string ca = g_setup->rig->CaFile().string();
    const auto ourJobs = [&] {
        std::vector<VObjectRef<VFoundation::VJob>> jobs;
        for (const char* name : kQuarterNames) {
            VObjectRef<VInternet::FileDownloadJob> job(new VInternet::FileDownloadJob());
            job->SetURL(g_setup->rig->HttpsUrl(name));
            job->SetDestinationPath((g_setup->out / name).string());
            jobs.emplace_back(job);
        }
        for (size_t i = 0; i < jobs.size(); ++i)
            servers[i]->AddJob(jobs[i], VFoundation::VJobServer::kStartIfIdle);
        WaitForJobs(jobs);
        return std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job->Succeeded(); });
    };
    const fs::path list = g_setup->root / "aria2-input.txt";
    {
        std::ofstream out(list);
        for (const char* name : kQuarterNames)
            out << g_setup->rig->HttpsUrl(name) << "\n  out=" << name << "\n";
    }
    std::vector<std::string> curlArgs = {"curl",     "-f", "--no-progress-meter", "--parallel", "--parallel-max", "4",
                                         "--cacert", ca};
    for (const char* name : kQuarterNames) {
        curlArgs.push_back("-o");
        curlArgs.push_back((g_setup->out / name).string());
        curlArgs.push_back(g_setup->rig->HttpsUrl(name));
    }
    std::vector<Contender> contenders = {
        {"ours", ourJobs, {}},
        {"aria2c",
         [&] {
             return Run({"aria2c", "-q", "-j4", "-x1", "-s1", "--file-allocation=none", "--ca-certificate=" + ca, "-d",
                         g_setup->out.string(), "-i", list.string()}) == 0;
         },
         {}},
        {"curl", [&] { return Run(curlArgs) == 0; }, {}},
    };
    RunRounds(state, "four 256 MiB files", contenders, 4 * kQuarterSize);
    state.counters["ours_vs_curl"] = MedianRatio(contenders, "ours", "curl");
    for (auto& server : servers)
        server->StopThreads();
}

// ---- CRC-32

// Made per benchmark and freed after it, so it never counts in a download's peak memory.
std::vector<unsigned char> CrcBuffer()
{
    std::vector<unsigned char> b(64 * kMiB);
    uint32_t x = 12345;
    for (auto& byte : b) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

void BM_Crc32_Ours(benchmark::State& state)
{
    const auto b = CrcBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(VInternet::Crc32(b.data(), b.size(), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}

void BM_Crc32_Tables(benchmark::State& state)
{
    const auto b = CrcBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(VInternet::Crc32WithTables(b.data(), b.size(), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}

void BM_Crc32_Zlib(benchmark::State& state)
{
    const auto b = CrcBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, b.data(), static_cast<uInt>(b.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}

// Rounds, not repetitions: see RunRounds. Each contender's figure is the median of its runs.
BENCHMARK(BM_OneFile_Rounds)->Iterations(7)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourFiles_Rounds)->Iterations(5)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Tables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZpBench::InitializeBenchmarks(&argc, argv);
    if (!std::getenv("ZP_SOURCE_DIR"))
        setenv("ZP_SOURCE_DIR", ZP_SOURCE_DIR_DEFAULT, 1);

    std::string pattern = (fs::temp_directory_path() / "zp-bench-download-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    Setup setup;
    setup.root = pattern;
    setup.out = setup.root / "out";
    g_setup = &setup;
    int result = 0;
    try {
        setup.rig = std::make_unique<ZpTest::HttpsRig>(setup.root / "rig");
        VInternet::SetCertificateAuthorityFile(setup.rig->CaFile().string());
        std::fprintf(stderr, "bench_download: generating 2 GiB of test files in %s\n", setup.root.c_str());
        bool made = MakeRandomFile(setup.rig->WwwDir() / "big.bin", kBigSize);
        for (const char* name : kQuarterNames)
            made = made && MakeRandomFile(setup.rig->WwwDir() / name, kQuarterSize);
        if (!made || !VInternet::Crc32OfFile((setup.rig->WwwDir() / "big.bin").string(), setup.bigCrc))
            throw std::runtime_error("cannot make the test files");
        ::sync();
        ZpBench::RunBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_download: %s\n", e.what());
        result = 1;
    }
    setup.rig.reset();
    std::error_code ignored;
    fs::remove_all(setup.root, ignored);
    benchmark::Shutdown();
    return result;
}
