// The download engine end to end: the engine runner (download manager at 30 ticks a second, one
// file handed out per tick, every CRC checked) beside curl --parallel and aria2c -x1 on the same
// nginx URLs of the loopback HTTPS rig, each with ConcurrentDownloads / parallel transfers 1 and 4:
//   eight 256 MiB files   | one 2 GiB file   | 2,000 files of 64 KiB
// in rounds of all three tools (see RunRounds), and the cost of a kill at half of the 2 GiB file:
// the killed run plus the resumed run beside one uninterrupted run.
//
// Test files are made in a temporary folder (ZP_BENCH_DIR, else the system's temporary folder)
// and removed at the end; the runner's HOME and XDG folders lie inside it too.

#include "tests/support/HttpsRig.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;
constexpr int kLargeCount = 8;
constexpr uint64_t kLargeSize = 256 * kMiB;
constexpr uint64_t kHugeSize = 2048 * kMiB;
constexpr int kSmallCount = 2000;
constexpr uint64_t kSmallSize = 64 * kKiB;

// One set of files: its descriptor, its URLs and where each file goes.
struct FileSet {
    std::string name; // also the package folder
    fs::path ticket;
    std::vector<std::string> urls;
    std::vector<std::string> names;
    uint64_t bytes = 0;
};

struct Setup {
    fs::path root;
    fs::path out; // the download location
    std::unique_ptr<ZpTest::HttpsRig> rig;
    FileSet large, huge, small;
};
Setup* g_setup = nullptr;

pid_t Spawn(const std::vector<std::string>& args, bool quiet)
{
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

int Wait(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Run(const std::vector<std::string>& args, bool quiet = true) { return Wait(Spawn(args, quiet)); }

// Large random files come from a separate process, so this one's page-cache writes weigh on
// nothing; small ones are written here.
void MakeRandomFile(const fs::path& path, uint64_t size, uint32_t seed)
{
    fs::create_directories(path.parent_path());
    if (size < kMiB) {
        std::ofstream(path, std::ios::binary) << ZpTest::RandomBytes(size, seed);
        return;
    }
    if (Run({"sh", "-c", "head -c " + std::to_string(size) + " /dev/urandom > \"$0\"", path.string()}) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

uint32_t FileCrc(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(4 * kMiB);
    uLong crc = crc32(0L, Z_NULL, 0);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
    return static_cast<uint32_t>(crc);
}

// Serves `count` random files of `size` under www/<name>/ and writes their descriptor (with
// every CRC) beside the other test material.
FileSet MakeFileSet(const std::string& name, int count, uint64_t size)
{
    FileSet set;
    set.name = name;
    std::string entries;
    for (int i = 0; i < count; ++i) {
        // Formatted into a buffer: GCC 12 warns falsely (-Wrestrict) about "f" + to_string(i).
        char fileName[32];
        std::snprintf(fileName, sizeof fileName, "f%d.bin", i);
        const std::string file = fileName;
        const fs::path served = g_setup->rig->WwwDir() / name / file;
        MakeRandomFile(served, size, static_cast<uint32_t>(i));
        set.urls.push_back(g_setup->rig->HttpsUrl(name + "/" + file));
        set.names.push_back(file);
        entries += "    <FileStructure CRC=\"" + std::to_string(FileCrc(served)) +
                   "\">\n      <VString name=\"FilePath\" string=\"" + file + "\"/>\n    </FileStructure>\n";
    }
    set.bytes = static_cast<uint64_t>(count) * size;
    set.ticket = g_setup->root / (name + ".zarndownload");
    std::ofstream ticket(set.ticket);
    ticket << "<root DownloadSize=\"" << set.bytes << "\">\n"
           << "  <VString name=\"ExePathMac\" string=\"\"/>\n"
           << "  <VString name=\"WebLocation\" string=\"" << g_setup->rig->HttpsUrl(name) << "\"/>\n"
           << "  <VString name=\"UserDescription\" string=\"" << name << "\"/>\n"
           << "  <VString name=\"DownloadFolderName\" string=\"" << name << "\"/>\n"
           << "  <VObjectArray_FileStructure name=\"Structures\" count=\"" << count << "\">\n"
           << entries << "  </VObjectArray_FileStructure>\n</root>\n";
    return set;
}

// An empty download location and no unfinished download left, with no dirty pages of the last
// run to be written back in the middle of the next.
void ClearOut()
{
    fs::remove_all(g_setup->out);
    fs::remove_all(g_setup->root / "home/.local/share/Zarnworks");
    fs::create_directories(g_setup->out);
    ::sync();
}

std::vector<std::string> RunnerArgs(const FileSet& set, int concurrent)
{
    return {ZP_ENGINE_RUNNER,
            "--quiet",
            "--ca",
            g_setup->rig->CaFile().string(),
            "--download-location",
            g_setup->out.string(),
            "--concurrent-downloads",
            std::to_string(concurrent),
            set.ticket.string()};
}

std::vector<std::string> CurlArgs(const FileSet& set, int parallel)
{
    const fs::path config = g_setup->root / (set.name + "-curl.txt");
    std::ofstream out(config);
    for (size_t i = 0; i < set.urls.size(); ++i)
        out << "url = \"" << set.urls[i] << "\"\noutput = \"" << (g_setup->out / set.name / set.names[i]).string()
            << "\"\n";
    return {"curl",
            "-s",
            "-f",
            "--create-dirs",
            "--cacert",
            g_setup->rig->CaFile().string(),
            "--parallel",
            "--parallel-max",
            std::to_string(parallel),
            "-K",
            config.string()};
}

std::vector<std::string> Aria2Args(const FileSet& set, int parallel)
{
    const fs::path list = g_setup->root / (set.name + "-aria2.txt");
    std::ofstream out(list);
    for (size_t i = 0; i < set.urls.size(); ++i)
        out << set.urls[i] << "\n  out=" << set.names[i] << "\n";
    return {"aria2c",
            "-q",
            "-j",
            std::to_string(parallel),
            "-x",
            "1",
            "-s",
            "1",
            "--file-allocation=none",
            "--ca-certificate=" + g_setup->rig->CaFile().string(),
            "-d",
            (g_setup->out / set.name).string(),
            "-i",
            list.string()};
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One benchmark iteration is one round: the engine runner, curl and aria2c once each, in an order
// shuffled afresh every round, each after an empty download folder and a sync, because the page
// cache, the kernel's write-back and the machine's other work weigh on whatever runs next. The
// counters are each tool's median seconds and MiB/s, and the engine's median throughput as a
// fraction of curl's; every round's figures go to standard error. state.range(0) is the number of
// parallel transfers (ConcurrentDownloads for the engine).
void RunRounds(benchmark::State& state, const FileSet& set)
{
    const int parallel = static_cast<int>(state.range(0));
    struct Contender {
        const char* name;
        std::vector<std::string> args;
        std::vector<double> seconds;
    };
    std::vector<Contender> contenders = {{"engine", RunnerArgs(set, parallel), {}},
                                         {"curl", CurlArgs(set, parallel), {}},
                                         {"aria2c", Aria2Args(set, parallel), {}}};
    std::vector<size_t> order = {0, 1, 2};
    std::mt19937 shuffler(20261214);
    int round = 0;
    for (auto _ : state) {
        std::shuffle(order.begin(), order.end(), shuffler);
        double roundSeconds = 0;
        std::string line = set.name + " x" + std::to_string(parallel) + " round " + std::to_string(++round) + ":";
        for (const size_t index : order) {
            Contender& c = contenders[index];
            ClearOut();
            const auto start = Clock::now();
            if (Run(c.args) != 0) {
                state.SkipWithError((std::string(c.name) + " failed").c_str());
                return;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            c.seconds.push_back(seconds);
            roundSeconds += seconds;
            char figure[64];
            std::snprintf(figure, sizeof figure, "  %s %.3fs", c.name, seconds);
            line += figure;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        state.SetIterationTime(roundSeconds);
    }
    for (const Contender& c : contenders) {
        const double median = Median(c.seconds);
        state.counters[std::string(c.name) + "_s"] = median;
        state.counters[std::string(c.name) + "_MiBps"] =
            median > 0 ? static_cast<double>(set.bytes) / kMiB / median : 0;
        state.counters[std::string(c.name) + "_files_per_s"] =
            median > 0 ? static_cast<double>(set.urls.size()) / median : 0;
    }
    const double curl = Median(contenders[1].seconds);
    state.counters["engine_vs_curl"] = curl > 0 ? curl / Median(contenders[0].seconds) : 0;
}

void BM_Large(benchmark::State& state) { RunRounds(state, g_setup->large); }
void BM_Huge(benchmark::State& state) { RunRounds(state, g_setup->huge); }
void BM_Small(benchmark::State& state) { RunRounds(state, g_setup->small); }

// The partial file of the 2 GiB download, once it exists.
fs::path HugePartial()
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(g_setup->out / g_setup->huge.name, ec))
        if (entry.path().filename().string().rfind("f0.bin.partdownload.", 0) == 0)
            return entry.path();
    return {};
}

// The runner killed at half of the 2 GiB file, then started again to finish it: the time of
// both runs beside that of one uninterrupted run (measured in the same iteration).
void BM_KillAtHalfAndResume(benchmark::State& state)
{
    double killedRun = 0, resumedRun = 0, plainRun = 0, killedAt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearOut();
        auto start = Clock::now();
        if (Run(RunnerArgs(g_setup->huge, 1)) != 0)
            state.SkipWithError("uninterrupted run failed");
        plainRun += std::chrono::duration<double>(Clock::now() - start).count();
        ClearOut();
        state.ResumeTiming();

        start = Clock::now();
        const pid_t pid = Spawn(RunnerArgs(g_setup->huge, 1), true);
        for (;;) {
            if (waitpid(pid, nullptr, WNOHANG) != 0) {
                state.SkipWithError("the runner ended before half of the file");
                break;
            }
            std::error_code ec;
            const fs::path partial = HugePartial();
            const auto size = partial.empty() ? 0 : fs::file_size(partial, ec);
            if (!ec && size >= kHugeSize / 2) {
                killedAt += static_cast<double>(size) / static_cast<double>(kHugeSize);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, SIGKILL);
        Wait(pid);
        killedRun += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        if (Run({ZP_ENGINE_RUNNER, "--quiet", "--ca", g_setup->rig->CaFile().string()}) != 0 ||
            !fs::exists(g_setup->out / g_setup->huge.name / "f0.bin"))
            state.SkipWithError("resumed run failed");
        resumedRun += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["killed_at_fraction"] = killedAt / n;
    state.counters["killed_run_s"] = killedRun / n;
    state.counters["resumed_run_s"] = resumedRun / n;
    state.counters["uninterrupted_s"] = plainRun / n;
    state.counters["overhead_s"] = (killedRun + resumedRun - plainRun) / n;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHugeSize));
}

BENCHMARK(BM_Large)->ArgName("parallel")->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Huge)->ArgName("parallel")->Arg(1)->Arg(4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// The engine hands out one file per tick: about 70 s a round.
BENCHMARK(BM_Small)->ArgName("parallel")->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KillAtHalfAndResume)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The runner's HOME and XDG folders, inside the temporary folder.
void PointEnvironmentInto(const fs::path& home)
{
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"}, {"XDG_STATE_HOME", ".local/state"},
        {"XDG_CACHE_HOME", ".cache"},   {"XDG_RUNTIME_DIR", "run"},
    };
    setenv("HOME", home.c_str(), 1);
    for (const auto& [name, sub] : folders) {
        fs::create_directories(home / sub);
        fs::permissions(home / sub, fs::perms::owner_all);
        setenv(name, (home / sub).c_str(), 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("ZP_SOURCE_DIR"))
        setenv("ZP_SOURCE_DIR", ZP_SOURCE_DIR_DEFAULT, 1);
    const char* base = std::getenv("ZP_BENCH_DIR");
    std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path()) / "zp-bench-engine-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    Setup setup;
    setup.root = pattern;
    setup.out = setup.root / "out";
    g_setup = &setup;
    int result = 0;
    try {
        PointEnvironmentInto(setup.root / "home");
        setup.rig = std::make_unique<ZpTest::HttpsRig>(setup.root / "rig");
        std::fprintf(stderr, "bench_engine: making 4.1 GiB of test files in %s\n", setup.root.c_str());
        setup.large = MakeFileSet("large", kLargeCount, kLargeSize);
        setup.huge = MakeFileSet("huge", 1, kHugeSize);
        setup.small = MakeFileSet("small", kSmallCount, kSmallSize);
        ::sync();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_engine: %s\n", e.what());
        result = 1;
    }
    setup.rig.reset();
    std::error_code ignored;
    fs::remove_all(setup.root, ignored);
    benchmark::Shutdown();
    return result;
}
