// Download throughput and CRC-32 speed, each beside its baseline in the same run:
//   one 1 GiB file:          FileDownloader in a FileDownloadJob (with and without the CRC check) | curl -o | aria2c -x1
//   four 256 MiB files:      four FileDownloadJobs on four job servers | aria2c -j4 | curl --parallel
//   CRC-32 of 64 MiB:        Crc32 | zlib crc32
// Every transfer fetches the same nginx URL of the loopback HTTPS rig. The big files are generated
// in a temporary folder that is removed at the end. Peak memory of the 1 GiB download is reported
// as the counter peak_rss_MiB (the process's high-water mark, reset just before the download).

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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

// Times one run of an outside program per iteration, with an empty output folder each time.
void TimeTool(benchmark::State& state, const std::vector<std::string>& args, uint64_t bytes)
{
    for (auto _ : state) {
        state.PauseTiming();
        ClearOut();
        state.ResumeTiming();
        if (Run(args) != 0)
            state.SkipWithError((args[0] + " failed").c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// ---- one 1 GiB file

void BM_OneFile_FileDownloader(benchmark::State& state)
{
    const bool checkCrc = state.range(0) != 0;
    const std::string url = g_setup->rig->HttpsUrl("big.bin");
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearOut();
        ResetPeakMemory();
        state.ResumeTiming();
        if (!Download(url, g_setup->out / "big.bin", checkCrc ? &g_setup->bigCrc : nullptr))
            state.SkipWithError("download failed");
        peak = std::max(peak, PeakMemoryMiB());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
    state.counters["peak_rss_MiB"] = peak;
}

void BM_OneFile_Curl(benchmark::State& state)
{
    TimeTool(state,
             {"curl", "-s", "-f", "--cacert", g_setup->rig->CaFile().string(), "-o",
              (g_setup->out / "big.bin").string(), g_setup->rig->HttpsUrl("big.bin")},
             kBigSize);
}

void BM_OneFile_Aria2c(benchmark::State& state)
{
    TimeTool(state,
             {"aria2c", "-q", "-x1", "-s1", "--file-allocation=none",
              "--ca-certificate=" + g_setup->rig->CaFile().string(), "-d", g_setup->out.string(), "-o", "big.bin",
              g_setup->rig->HttpsUrl("big.bin")},
             kBigSize);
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

void BM_FourFiles_FileDownloadJobs(benchmark::State& state)
{
    std::vector<VObjectRef<VFoundation::VJobServer>> servers;
    for (int i = 1; i <= 4; ++i) {
        servers.emplace_back(new VFoundation::VJobServer(("DownloadServer_" + std::to_string(i)).c_str(), 10, 1));
        servers.back()->Start();
    }
    for (auto _ : state) {
        state.PauseTiming();
        ClearOut();
        std::vector<VObjectRef<VFoundation::VJob>> jobs;
        for (const char* name : kQuarterNames) {
            VObjectRef<VInternet::FileDownloadJob> job(new VInternet::FileDownloadJob());
            job->SetURL(g_setup->rig->HttpsUrl(name));
            job->SetDestinationPath((g_setup->out / name).string());
            jobs.emplace_back(job);
        }
        state.ResumeTiming();
        for (size_t i = 0; i < jobs.size(); ++i)
            servers[i]->AddJob(jobs[i], true);
        WaitForJobs(jobs);
        for (const auto& job : jobs)
            if (!job->Succeeded())
                state.SkipWithError("a download job failed");
    }
    for (auto& server : servers)
        server->StopThreads();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 4 * kQuarterSize));
}

void BM_FourFiles_Aria2c(benchmark::State& state)
{
    const fs::path list = g_setup->root / "aria2-input.txt";
    {
        std::ofstream out(list);
        for (const char* name : kQuarterNames)
            out << g_setup->rig->HttpsUrl(name) << "\n  out=" << name << "\n";
    }
    TimeTool(state,
             {"aria2c", "-q", "-j4", "-x1", "-s1", "--file-allocation=none",
              "--ca-certificate=" + g_setup->rig->CaFile().string(), "-d", g_setup->out.string(), "-i", list.string()},
             4 * kQuarterSize);
}

void BM_FourFiles_CurlParallel(benchmark::State& state)
{
    std::vector<std::string> args = {"curl",           "-s", "-f",       "--parallel",
                                     "--parallel-max", "4",  "--cacert", g_setup->rig->CaFile().string()};
    for (const char* name : kQuarterNames) {
        args.push_back("-o");
        args.push_back((g_setup->out / name).string());
        args.push_back(g_setup->rig->HttpsUrl(name));
    }
    TimeTool(state, args, 4 * kQuarterSize);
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

void BM_Crc32_Zlib(benchmark::State& state)
{
    const auto b = CrcBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, b.data(), static_cast<uInt>(b.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}

BENCHMARK(BM_OneFile_FileDownloader)
    ->ArgName("crc")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFile_Curl)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFile_Aria2c)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourFiles_FileDownloadJobs)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourFiles_Aria2c)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourFiles_CurlParallel)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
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
        benchmark::RunSpecifiedBenchmarks();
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
