// The download engine end to end: the engine runner (the download manager at 30 ticks a second,
// every CRC checked) beside curl --parallel on the same nginx URLs of the loopback HTTPS rig.
// curl checks nothing itself, so its figures include a CRC-32 pass over the files it fetched (a
// process of its own, as cksum would be, reading every file through one reused buffer into zlib's
// crc32), since the engine checks every file's CRC; curl's transfers alone, without that pass,
// are shown beside as curl_without_crc. The engine records a package complete only once its files
// are written out to their drive, so curl_written_out shows curl's transfers, then that same
// write-out of the folder's drive, then the CRC pass; that row beside curl's tells how much of a
// run is the drive's own:
//   a package of 2,000 files of 16 KiB, 4 at a time   | four 256 MiB files, 4 at a time
//   one 2 GiB file, 1 and 4 at a time                 | the CPU per file for folders of 10,
//                                                       1,000 and 10,000 files of 4 KiB
// in rounds of the three runs (four with a baseline runner; see RunRounds); the package again
// while another program writes 2 GiB to the same drive (each run, curl's included, started once
// that program's first 64 MiB are written: whether a completion waits for its own files or for
// every writer of the drive); the package again to an exFAT stick (exfat-fuse on a loop device,
// as a desktop mounts one) on the tests' losing drive, whose every flush costs 15 ms as a cheap
// stick's does, with each run's device flushes from its last file's arrival to "complete" (for
// curl_written_out, to the end of its write-out, which there adds an fsync of the package folder:
// a syncfs alone never flushes a stick mounted through FUSE); it needs root, and is skipped with
// the reason where the stick cannot be made; and the cost of a kill at half of the 2 GiB file: the
// killed run plus the resumed run beside one uninterrupted run. Every figure is the median of at least three
// rounds (five for the package, alone and beside the writer, and the large files), printed with
// the range the rounds spread over, and each ratio also as the spread of the ratios taken round
// by round.
//
// The load of a ticket at the entry cap (100,000 files): a package made from it in this process
// (read, checked, every file planned, as adding a ticket does; a quiet log) beside tinyxml2
// parsing the same file, in alternating rounds. Goal: at most 3 times the parse.
//
// Ratios are ours divided by curl's, with what they divide in the name: ours_vs_curl_time (lower
// is better), ours_vs_curl_files_per_s and ours_vs_curl_MiBps (higher is better), and the CPU
// ratios ours_vs_curl_cpu and ours_vs_curl_sys_cpu (user plus system, and system alone, of the
// processes each tool ran; lower is better); the same against the other curl rows with their
// names after "curl" (ours_vs_curl_without_crc_time, ours_vs_curl_written_out_time, ...). Each
// tool runs through measured_run, so the peak memory shown is its own, not this program's that it
// would otherwise start from.
//
// Everything runs on two cores, as on many users' machines: those named by ZP_BENCH_CORES
// ("6,7"), else the two of the affinity mask least busy when the program starts (the whole mask
// when it has no more). The rig's servers run there too, as they share the user's machine with
// the download. Each set prints how much of those cores' time other work took while it ran (from
// /proc/stat, less the CPU time of this program and everything it started) and is marked as taken
// on busy cores when a run saw more than 5 %; the per-round lines show it run by run.
//
// Test files are made in a temporary folder (ZP_BENCH_DIR, else the system's temporary folder)
// and removed at the end; the runner's HOME and XDG folders lie inside it too. ZP_BENCH_ROUNDS
// sets the rounds of every set (for several short sessions in place of one). ZP_ENGINE_RUNNER
// names another engine runner to measure in place of this build's. ZP_BASELINE_RUNNER names one
// to measure beside it, as "baseline" in the same shuffled rounds (an older build, for a
// before-and-after figure that the machine's other work weighs on alike): its rows, the
// ours_vs_baseline_* ratios, and what ours adds to its wall time beside what the drive's
// write-out adds to curl's (curl_written_out - curl).
#include "app/downloads/DownloadAggregate.h"
#include "bench/BenchCores.h"
#include "bench/BenchRounds.h"
#include "bench/QuietShell.h"
#include "bench/TinyXml2Visit.h"
#include "tests/app/downloads/LoopDrives.h"
#include "tests/support/HttpsRig.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <zlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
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
constexpr const char* kCrcPassOption = "--crc-pass";
constexpr size_t kCrcBufferBytes = 256 * kKiB;
constexpr const char* kOtherWriterOption = "--other-writer";
constexpr uint64_t kOtherWriterBytes = 2048 * kMiB;
constexpr uint64_t kOtherWriterUnderWay = 64 * kMiB; // written before the measured run starts

// One set of files: its descriptor, its URLs and where each file goes.
struct FileSet {
    std::string name; // also the package folder
    fs::path ticket;
    fs::path crcList; // "<crc> <path of the fetched file>" per line, for the CRC pass
    std::vector<std::string> urls;
    std::vector<std::string> names;
    uint64_t bytes = 0;
};

struct Setup {
    fs::path root;
    fs::path out; // the download location
    std::string runner;
    std::string baseline; // another engine runner measured beside, in the same rounds; empty when none
    fs::path self;        // this program, for the CRC pass (started through measured_run, not as a child)
    std::unique_ptr<ZpTest::HttpsRig> rig;
    std::map<std::string, FileSet> sets; // made when a benchmark first needs them
};
Setup* g_setup = nullptr;

// What one run of a tool cost: wall time and the CPU and peak memory of its processes.
struct Cost {
    double seconds = 0;
    double cpuSeconds = 0;    // user + system
    double systemSeconds = 0; // system alone
    double peakRssMiB = 0;
    double involuntarySwitches = 0; // the processes' involuntary context switches: taken off a core
    double othersShare = 0;         // of the measured cores' time, taken by work not the benchmark's
    // On a stick (see StickWatch): the device's flushes from the last file's arrival to the package
    // recorded complete, and the seconds between them; -1 where not measured. And every flush of
    // the run, from its start.
    double flushes = -1;
    double flushesAfterLastArrival = -1;
    double secondsAfterLastArrival = -1;
    bool ok = true;

    Cost& operator+=(const Cost& other)
    {
        seconds += other.seconds;
        cpuSeconds += other.cpuSeconds;
        systemSeconds += other.systemSeconds;
        peakRssMiB = std::max(peakRssMiB, other.peakRssMiB);
        involuntarySwitches += other.involuntarySwitches;
        ok = ok && other.ok;
        return *this;
    }
};

// Starts the command; with a report descriptor, that becomes the command's descriptor 3, and with
// an output descriptor, its standard output.
pid_t Spawn(const std::vector<std::string>& args, bool quiet, int reportFd = -1, int outputFd = -1)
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
    if (reportFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, reportFd, 3);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

// What everything written to the descriptor says, once its last writer has closed it.
std::string ReadToEnd(int fd)
{
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
        if (n > 0)
            text.append(chunk, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    return text;
}

// Runs the command through measured_run and takes what that saw it cost (the kernel's own
// accounting of the command's process and those it waited for). With an output descriptor, what
// the command prints goes there.
Cost RunMeasured(const std::vector<std::string>& args, int outputFd = -1)
{
    Cost cost;
    cost.ok = false;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return cost;
    std::vector<std::string> measured{ZP_MEASURED_RUN};
    measured.insert(measured.end(), args.begin(), args.end());
    const pid_t pid = Spawn(measured, true, report[1], outputFd);
    close(report[1]);
    const std::string line = ReadToEnd(report[0]);
    close(report[0]);
    int launcherStatus = -1;
    if (pid < 0 || waitpid(pid, &launcherStatus, 0) != pid)
        return cost;
    double userSeconds = 0;
    long peakKiB = 0;
    int status = -1;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %ld %d %lf", &cost.seconds, &userSeconds, &cost.systemSeconds, &peakKiB,
                    &status, &cost.involuntarySwitches) != 6)
        return cost;
    cost.cpuSeconds = userSeconds + cost.systemSeconds;
    cost.peakRssMiB = static_cast<double>(peakKiB) / 1024.0;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

int Run(const std::vector<std::string>& args, bool quiet = true) { return RunMeasured(args).ok ? 0 : 1; }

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

// zlib's CRC-32 of the file, read through `buffer`, which the caller keeps from file to file;
// none when the file cannot be read.
std::optional<uint32_t> FileCrc(const fs::path& path, std::vector<unsigned char>& buffer)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) != 0;) {
        if (n > 0) {
            crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
        } else if (errno != EINTR) {
            close(fd);
            return std::nullopt;
        }
    }
    close(fd);
    return static_cast<uint32_t>(crc);
}

// The CRC pass of the curl runs, in a process of its own: every listed file must have its CRC.
int CrcPass(const char* listPath)
{
    std::ifstream list(listPath);
    std::vector<unsigned char> buffer(kCrcBufferBytes);
    uint32_t expected = 0;
    std::string path;
    while (list >> expected && std::getline(list >> std::ws, path))
        if (FileCrc(path, buffer) != expected)
            return 1;
    return 0;
}

// Another program writing to the drive: kOtherWriterBytes into the file, a MiB at a time, as a
// copy of a large file does (left to the kernel's writeback, no flush of its own), on `cores`.
int WriteBeside(const char* path, const char* cores)
{
    const std::vector<int> onCores = ZpBench::ParseCoreList(cores);
    if (!onCores.empty())
        ZpBench::PinTo(onCores);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    const std::vector<char> block(kMiB, 'w');
    for (uint64_t written = 0; written < kOtherWriterBytes;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n > 0) {
            written += static_cast<uint64_t>(n);
        } else if (errno != EINTR) {
            close(fd);
            return 1;
        }
    }
    return close(fd) == 0 ? 0 : 1;
}

// The machine's cores outside this program's affinity mask (none on a machine of two).
std::vector<int> OtherCores()
{
    const std::vector<int> measured = ZpBench::AffinityCores();
    std::vector<int> others;
    for (int core = 0; core < static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); ++core)
        if (std::find(measured.begin(), measured.end(), core) == measured.end())
            others.push_back(core);
    return others;
}

// Another program writing 2 GiB to a file in the test folder, so to the download location's
// drive, for the length of a run: under way (its first 64 MiB written) once made, stopped and its
// file removed when destroyed. It runs on the cores not measured, where there are any: what it
// takes from the run is then the drive's time, not the measured cores'.
class OtherWriter {
public:
    OtherWriter() : m_file(g_setup->root / "other-writer.bin")
    {
        m_pid =
            Spawn({g_setup->self.string(), kOtherWriterOption, m_file.string(), ZpBench::CoreList(OtherCores())}, true);
        while (m_pid > 0 && !UnderWay()) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1; // ended before its first bytes, or was never started
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~OtherWriter()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove(m_file, ignored);
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    bool IsWriting() const { return m_pid > 0; }

private:
    bool UnderWay() const
    {
        std::error_code notYet;
        const uintmax_t size = fs::file_size(m_file, notYet);
        return !notYet && size >= kOtherWriterUnderWay;
    }

    fs::path m_file;
    pid_t m_pid = -1;
};

// Serves `count` random files of `size` under www/<name>/ and writes their descriptor (with
// every CRC) and the list for the CRC pass beside the other test material.
FileSet MakeFileSet(const std::string& name, int count, uint64_t size)
{
    FileSet set;
    set.name = name;
    std::string entries;
    set.crcList = g_setup->root / (name + "-crcs.txt");
    std::ofstream crcs(set.crcList);
    std::vector<unsigned char> buffer(kCrcBufferBytes);
    for (int i = 0; i < count; ++i) {
        // Formatted into a buffer: GCC 12 warns falsely (-Wrestrict) about "f" + to_string(i).
        char fileName[32];
        std::snprintf(fileName, sizeof fileName, "f%d.bin", i);
        const std::string file = fileName;
        const fs::path served = g_setup->rig->WwwDir() / name / file;
        MakeRandomFile(served, size, static_cast<uint32_t>(i));
        const std::optional<uint32_t> crc = FileCrc(served, buffer);
        if (!crc)
            throw std::runtime_error("cannot read " + served.string());
        set.urls.push_back(g_setup->rig->HttpsUrl(name + "/" + file));
        set.names.push_back(file);
        entries += "    <FileStructure CRC=\"" + std::to_string(*crc) +
                   "\">\n      <VString name=\"FilePath\" string=\"" + file + "\"/>\n    </FileStructure>\n";
        crcs << *crc << " " << (g_setup->out / name / file).string() << "\n";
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
// run to be written back in the middle of the next. The location itself stays: a stick may be
// mounted on it.
void ClearOut()
{
    fs::create_directories(g_setup->out);
    for (const fs::directory_entry& entry : fs::directory_iterator(g_setup->out))
        fs::remove_all(entry.path());
    fs::remove_all(g_setup->root / "home/.local/share/Zarnworks");
    ::sync();
}

std::vector<std::string> RunnerArgs(const FileSet& set, int concurrent, const std::string& runner = g_setup->runner)
{
    return {runner,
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

enum WriteOut { kLeftToWriteBack, kWrittenOut, kWrittenOutToAStick };

// curl's run: the transfers (their cost also in `transfers`), then, kWrittenOut, the folder's
// drive written out, then the CRC pass the engine makes as it writes.
//
// The write-out is one syncfs of the drive (sync -f), as the engine's own: it writes out every
// file's data, their inodes and the folders curl made in one journal commit. An fdatasync of each
// file would wait for a commit per file (2,000 of them for the package) and still leave the new
// folder entries to an fsync of each folder. On a stick mounted through FUSE (kWrittenOutToAStick)
// a syncfs writes everything to the device but never flushes it, so an fsync of the package
// folder follows, which has the drive's program flush the device once.
Cost RunCurl(const FileSet& set, int parallel, Cost& transfers, WriteOut writeOut = kLeftToWriteBack)
{
    transfers = RunMeasured(CurlArgs(set, parallel));
    Cost cost = transfers;
    const std::string folder = (g_setup->out / set.name).string();
    if (cost.ok && writeOut != kLeftToWriteBack)
        cost += RunMeasured({"sync", "--file-system", folder});
    if (cost.ok && writeOut == kWrittenOutToAStick)
        cost += RunMeasured({"sync", folder});
    if (cost.ok)
        cost += RunMeasured({g_setup->self.string(), kCrcPassOption, set.crcList.string()});
    return cost;
}

struct Contender {
    const char* name;
    std::function<Cost()> run; // empty for figures another contender's run records
    std::vector<Cost> costs;

    ZpBench::Spread SpreadOf(double Cost::*field) const
    {
        std::vector<double> values;
        for (const Cost& cost : costs)
            values.push_back(cost.*field);
        return ZpBench::SpreadOf(values);
    }
    double MedianOf(double Cost::*field) const { return SpreadOf(field).median; }
};

double Ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

// The contender of that name among those of a set; none when it was not measured.
const Contender* Named(const std::vector<Contender>& contenders, const std::string& name)
{
    for (const Contender& c : contenders)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Each round's `minuend` minus its `subtrahend` (both ran in the same round), as a spread.
ZpBench::Spread RoundDifferences(const Contender& minuend, const Contender& subtrahend, double Cost::*field)
{
    std::vector<double> differences;
    for (size_t i = 0; i < minuend.costs.size() && i < subtrahend.costs.size(); ++i)
        differences.push_back(minuend.costs[i].*field - subtrahend.costs[i].*field);
    return ZpBench::SpreadOf(differences);
}

// Ours divided by curl's within each round (both ran beside the same other work), as a spread.
ZpBench::Spread RoundRatios(const Contender& ours, const Contender& curl, double Cost::*field, bool inverse)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.costs.size() && i < curl.costs.size(); ++i)
        ratios.push_back(inverse ? Ratio(curl.costs[i].*field, ours.costs[i].*field)
                                 : Ratio(ours.costs[i].*field, curl.costs[i].*field));
    return ZpBench::SpreadOf(ratios);
}

// How busy the measured cores were with other work during the set's runs; a set with a run above
// kBusyCoresShare is marked as taken on busy cores, so its figures are not read as quiet ones.
void PrintCoreUse(const std::vector<Contender>& contenders)
{
    std::vector<double> shares;
    size_t busyRuns = 0;
    for (const Contender& c : contenders) {
        if (!c.run)
            continue; // its figures come from another contender's runs, counted there
        for (const Cost& cost : c.costs) {
            shares.push_back(cost.othersShare);
            busyRuns += cost.othersShare > ZpBench::kBusyCoresShare ? 1 : 0;
        }
    }
    const ZpBench::Spread spread = ZpBench::SpreadOf(shares);
    std::printf("  cores %s: other work took %.1f %% of their time (%.1f..%.1f over %zu runs); %s\n",
                ZpBench::CoreList(ZpBench::AffinityCores()).c_str(), spread.median * 100, spread.low * 100,
                spread.high * 100, spread.rounds,
                busyRuns == 0 ? "quiet cores"
                              : ("TAKEN ON BUSY CORES (" + std::to_string(busyRuns) + " runs over " +
                                 std::to_string(static_cast<int>(ZpBench::kBusyCoresShare * 100)) + " %)")
                                    .c_str());
}

// What ours adds to the baseline runner's wall time, beside what the drive's write-out adds to
// curl's in the same rounds: a write-out that costs only the drive's own wait adds no more.
void PrintAgainstBaseline(const std::vector<Contender>& contenders)
{
    const Contender* baseline = Named(contenders, "baseline");
    const Contender* curl = Named(contenders, "curl");
    const Contender* writtenOut = Named(contenders, "curl_written_out");
    if (!baseline || !curl || !writtenOut)
        return;
    const Contender& ours = contenders[0];
    const double added = ours.MedianOf(&Cost::seconds) - baseline->MedianOf(&Cost::seconds);
    const double drives = writtenOut->MedianOf(&Cost::seconds) - curl->MedianOf(&Cost::seconds);
    std::printf("  ours - baseline: wall %+.3f s beside curl_written_out - curl %+.3f s; ours at most baseline + "
                "that + 5 %%: %.3f s; cpu ours / baseline %.2fx\n",
                added, drives, (baseline->MedianOf(&Cost::seconds) + drives) * 1.05,
                Ratio(ours.MedianOf(&Cost::cpuSeconds), baseline->MedianOf(&Cost::cpuSeconds)));
    std::printf("    round by round: ours - baseline %s   curl_written_out - curl %s\n",
                ZpBench::Describe(RoundDifferences(ours, *baseline, &Cost::seconds), "s", 1, 3).c_str(),
                ZpBench::Describe(RoundDifferences(*writtenOut, *curl, &Cost::seconds), "s", 1, 3).c_str());
}

// Every contender's median and spread over the rounds, and ours against each of the others: the
// ratio of the medians, and the spread of the ratios taken round by round.
void PrintRounds(const std::string& what, const std::vector<Contender>& contenders)
{
    std::printf("%s, %zu rounds, load %s:\n", what.c_str(), contenders[0].costs.size(), ZpBench::MachineLoad().c_str());
    PrintCoreUse(contenders);
    for (const Contender& c : contenders)
        std::printf("  %-17s wall %s   cpu %s   sys %s   peak %s   preempted %s   others on cores %s\n", c.name,
                    ZpBench::Describe(c.SpreadOf(&Cost::seconds), "s", 1, 3).c_str(),
                    ZpBench::Describe(c.SpreadOf(&Cost::cpuSeconds), "s", 1, 3).c_str(),
                    ZpBench::Describe(c.SpreadOf(&Cost::systemSeconds), "s", 1, 3).c_str(),
                    ZpBench::Describe(c.SpreadOf(&Cost::peakRssMiB), "MiB", 1, 1).c_str(),
                    ZpBench::Describe(c.SpreadOf(&Cost::involuntarySwitches), "times", 1, 0).c_str(),
                    ZpBench::Describe(c.SpreadOf(&Cost::othersShare), "%", 100, 1).c_str());
    const Contender& ours = contenders[0];
    for (size_t i = 1; i < contenders.size(); ++i) {
        const Contender& curl = contenders[i];
        std::printf("  ours / %-17s wall %.2fx (speed %.2fx)   cpu %.2fx   sys %.2fx   peak %.2fx\n", curl.name,
                    Ratio(ours.MedianOf(&Cost::seconds), curl.MedianOf(&Cost::seconds)),
                    Ratio(curl.MedianOf(&Cost::seconds), ours.MedianOf(&Cost::seconds)),
                    Ratio(ours.MedianOf(&Cost::cpuSeconds), curl.MedianOf(&Cost::cpuSeconds)),
                    Ratio(ours.MedianOf(&Cost::systemSeconds), curl.MedianOf(&Cost::systemSeconds)),
                    Ratio(ours.MedianOf(&Cost::peakRssMiB), curl.MedianOf(&Cost::peakRssMiB)));
        std::printf("    round by round: speed %s   cpu %s\n",
                    ZpBench::Describe(RoundRatios(ours, curl, &Cost::seconds, true), "x").c_str(),
                    ZpBench::Describe(RoundRatios(ours, curl, &Cost::cpuSeconds, false), "x").c_str());
    }
    PrintAgainstBaseline(contenders);
    std::fflush(stdout);
}

// The run's cost among the contender's, and its figures on the round's line.
void Record(Contender& c, const Cost& cost, std::string& line)
{
    c.costs.push_back(cost);
    char figure[128];
    std::snprintf(figure, sizeof figure, "  %s %.3fs (cpu %.3fs, sys %.3fs, others on cores %.1f %%)", c.name,
                  cost.seconds, cost.cpuSeconds, cost.systemSeconds, cost.othersShare * 100);
    line += figure;
    if (cost.flushesAfterLastArrival >= 0) {
        std::snprintf(figure, sizeof figure, " [%.0f flushes, %.0f in the %.3fs after the last arrival]", cost.flushes,
                      cost.flushesAfterLastArrival, cost.secondsAfterLastArrival);
        line += figure;
    }
}

// --- A package on a stick ---

constexpr auto kStickFlushDelay = std::chrono::milliseconds(15); // a cheap stick's flush
constexpr uintmax_t kStickBytes = 128 * kMiB;

// The runner's preferences, which remember the drive the download location lay on: a location
// found on another drive gives way to the home's Downloads folder, as a stick unplugged does. The
// stick mounted on the location, and the location's own drive again after it, is each the drive a
// user chose, so the runners forget the one before.
void ForgetTheLocationsDrive() { fs::remove(g_setup->root / "home/.config/com.zarnworks.zarnpellucor.conf"); }

// An exFAT stick as a desktop mounts one (exfat-fuse, on a loop device) on the tests' losing drive,
// which keeps only what was flushed to it and takes kStickFlushDelay for each flush: what flushing
// the device costs a download shows in its time, and the drive tells of each flush. Mounted on the
// download location for the scope, in a mount namespace of this program's own; WhyNot() says why
// not where the machine does not allow it (root is needed).
class ExfatStick {
public:
    ExfatStick()
    {
        m_whyNot = ZpTest::EnterPrivateMountNamespace();
        const fs::path image = g_setup->root / "stick.img";
        if (m_whyNot.empty())
            m_whyNot = ZpTest::FormatImage(ZpTest::FileSystem::kExfat, image, kStickBytes);
        if (!m_whyNot.empty())
            return;
        const fs::path served = g_setup->root / "served";
        fs::create_directories(served);
        m_drive = std::make_unique<ZpTest::LosingDrive>(ZP_LOSING_DRIVE, image, served, std::vector<fs::path>{},
                                                        ZpTest::LosingDrive::kKeepsFlushedOnly, kStickFlushDelay);
        if (m_whyNot = m_drive->WhyNot(); !m_whyNot.empty())
            return;
        m_device = std::make_unique<ZpTest::LoopDevice>(m_drive->File());
        if (m_device->Path().empty()) {
            m_whyNot = m_device->WhyNot();
            return;
        }
        ClearOut();
        m_whyNot = ZpTest::MountThroughFuse(ZpTest::FileSystem::kExfat, "", m_device->Path(), g_setup->out);
        m_mounted = m_whyNot.empty();
        ForgetTheLocationsDrive();
    }
    // Unmounted first, so that the drive's program, then the loop device, let go of the image.
    ~ExfatStick()
    {
        if (m_mounted && ::umount2(g_setup->out.c_str(), 0) != 0)
            ::umount2(g_setup->out.c_str(), MNT_DETACH);
        ForgetTheLocationsDrive();
        m_device.reset();
        m_drive.reset();
    }
    ExfatStick(const ExfatStick&) = delete;
    ExfatStick& operator=(const ExfatStick&) = delete;

    const std::string& WhyNot() const { return m_whyNot; }
    int DriveOutput() const { return m_drive->Output(); }

private:
    std::unique_ptr<ZpTest::LosingDrive> m_drive;
    std::unique_ptr<ZpTest::LoopDevice> m_device;
    bool m_mounted = false;
    std::string m_whyNot;
};

// The moments a run on the stick is told by, each stamped as it is seen: the drive's flushes (its
// "flushed" lines), each of the set's files arriving in the package folder under its own name
// (moved there, or closed after writing, whichever comes first), and the runner's "complete" line
// (runners print to RunnerOutput()). A thread of its own reads them all for the row's length, so
// that the drive never waits for its lines to be read. After a run, Measure gives the flushes
// from the last arrival to "complete" (or to the run's end for a tool that prints none).
class StickWatch {
public:
    StickWatch(int driveOutput, const FileSet& set)
        : m_drive(driveOutput),
          m_folderName(set.name),
          m_names(set.names.begin(), set.names.end())
    {
        m_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_notify >= 0)
            m_locationWatch = inotify_add_watch(m_notify, g_setup->out.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (pipe2(m_runner, O_CLOEXEC) != 0 || pipe2(m_wake, O_CLOEXEC) != 0 || m_locationWatch < 0)
            return;
        for (const int fd : {m_drive, m_runner[0], m_wake[0]})
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { Watch(); });
    }
    ~StickWatch()
    {
        if (m_thread.joinable()) {
            Wake('q');
            m_thread.join();
        }
        for (const int fd : {m_notify, m_runner[0], m_runner[1], m_wake[0], m_wake[1]})
            if (fd >= 0)
                close(fd);
    }
    StickWatch(const StickWatch&) = delete;
    StickWatch& operator=(const StickWatch&) = delete;

    bool IsWatching() const { return m_thread.joinable(); }
    int RunnerOutput() const { return m_runner[1]; }

    // Before a run: nothing seen so far counts.
    void Begin()
    {
        Settle();
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_flushes.clear();
        m_arrivals.clear();
        m_completes.clear();
    }

    // After the run that ended at `end`: its flushes, and those from the last arrival to "complete"
    // and the seconds between them, into `cost`; none of the latter (-1) where no file was seen to
    // arrive.
    void Measure(Clock::time_point end, Cost& cost)
    {
        Settle();
        const std::lock_guard<std::mutex> lock(m_mutex);
        cost.flushes =
            static_cast<double>(std::count_if(m_flushes.begin(), m_flushes.end(), [&](auto at) { return at <= end; }));
        if (m_arrivals.empty())
            return;
        Clock::time_point lastArrival = Clock::time_point::min();
        for (const auto& [name, at] : m_arrivals)
            lastArrival = std::max(lastArrival, at);
        const Clock::time_point done = m_completes.empty() ? end : m_completes.front();
        cost.flushesAfterLastArrival = static_cast<double>(
            std::count_if(m_flushes.begin(), m_flushes.end(), [&](auto at) { return at > lastArrival && at <= done; }));
        cost.secondsAfterLastArrival = std::chrono::duration<double>(done - lastArrival).count();
        // A file that came before the folder was watched is missed: told, though only the last
        // arrival counts.
        if (m_arrivals.size() != m_names.size())
            std::fprintf(stderr, "bench_engine: %zu of the %zu files were seen to arrive\n", m_arrivals.size(),
                         m_names.size());
    }

private:
    void Wake(char why)
    {
        if (write(m_wake[1], &why, 1) != 1)
            std::fprintf(stderr, "bench_engine: the stick's watch cannot be woken\n");
    }

    // Waits until the thread has read everything said before now.
    void Settle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64_t asked = ++m_settlesAsked;
        lock.unlock();
        Wake('s');
        lock.lock();
        m_settled.wait(lock, [&] { return m_settlesDone >= asked; });
    }

    void Watch()
    {
        pollfd fds[] = {{m_drive, POLLIN, 0}, {m_notify, POLLIN, 0}, {m_runner[0], POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (;;) {
            if (poll(fds, 4, -1) < 0 && errno != EINTR)
                return;
            // The wakes first: what was said before a wake is then surely read before it is answered.
            bool woken = false;
            for (char why = 0; read(m_wake[0], &why, 1) == 1; woken = true)
                if (why == 'q')
                    return;
            ReadLines(m_drive, m_driveText, "flushed ", m_flushes);
            ReadArrivals();
            ReadLines(m_runner[0], m_runnerText, "complete ", m_completes);
            if (woken) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_settlesDone = m_settlesAsked;
                m_settled.notify_all();
            }
        }
    }

    // Stamps each whole line read from `fd` that begins with `prefix`.
    void ReadLines(int fd, std::string& pending, const char* prefix, std::vector<Clock::time_point>& stamps)
    {
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
            pending.append(chunk, static_cast<size_t>(n));
        const Clock::time_point now = Clock::now();
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            if (pending.compare(0, std::strlen(prefix), prefix) == 0)
                stamps.push_back(now);
    }

    // The package folder is watched from when it is made; each of the set's files arrives when it
    // first appears whole under its name there.
    void ReadArrivals()
    {
        alignas(inotify_event) char events[16 * 1024];
        for (ssize_t n; (n = read(m_notify, events, sizeof events)) > 0;) {
            const Clock::time_point now = Clock::now();
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len > 0 ? event->name : "";
                if (event->wd == m_locationWatch && (event->mask & IN_ISDIR) != 0 && name == m_folderName)
                    inotify_add_watch(m_notify, (g_setup->out / name).c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
                else if (event->wd != m_locationWatch && m_names.count(name) != 0) {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_arrivals.emplace(name, now); // the first arrival of the name alone
                }
            }
        }
    }

    int m_drive;
    std::string m_folderName;
    std::set<std::string> m_names;
    int m_notify = -1;
    int m_locationWatch = -1;
    int m_runner[2] = {-1, -1};
    int m_wake[2] = {-1, -1};
    std::string m_driveText, m_runnerText;
    std::mutex m_mutex;
    std::condition_variable m_settled;
    uint64_t m_settlesAsked = 0, m_settlesDone = 0;
    std::vector<Clock::time_point> m_flushes, m_completes;
    std::map<std::string, Clock::time_point> m_arrivals;
    std::thread m_thread;
};

// What goes on beside each run of a set: nothing, or another program writing to the drive.
enum class Beside { kNothing, kAnotherWriter };

// The spread of a figure over the rounds that measured it (none is -1).
ZpBench::Spread MeasuredSpreadOf(const Contender& c, double Cost::*field)
{
    std::vector<double> values;
    for (const Cost& cost : c.costs)
        if (cost.*field >= 0)
            values.push_back(cost.*field);
    return ZpBench::SpreadOf(values);
}

// On a stick: each contender's device flushes from its last file's arrival to "complete", and the
// seconds between them, as counters and lines; then ours against the baseline's wall time. What
// the write-out aims at there: at most 1.25 times the baseline's time and 4 flushes.
void PrintStickFigures(benchmark::State& state, const std::vector<Contender>& contenders)
{
    for (const Contender& c : contenders) {
        const ZpBench::Spread flushes = MeasuredSpreadOf(c, &Cost::flushesAfterLastArrival);
        if (flushes.rounds == 0)
            continue;
        state.counters[std::string(c.name) + "_flushes"] = MeasuredSpreadOf(c, &Cost::flushes).median;
        state.counters[std::string(c.name) + "_flushes_after_last_arrival"] = flushes.median;
        state.counters[std::string(c.name) + "_s_after_last_arrival"] =
            MeasuredSpreadOf(c, &Cost::secondsAfterLastArrival).median;
        std::printf("  %-17s device flushes from the last arrival to complete %s   in %s   in the whole run %s\n",
                    c.name, ZpBench::Describe(flushes, "flushes", 1, 0).c_str(),
                    ZpBench::Describe(MeasuredSpreadOf(c, &Cost::secondsAfterLastArrival), "s", 1, 3).c_str(),
                    ZpBench::Describe(MeasuredSpreadOf(c, &Cost::flushes), "flushes", 1, 0).c_str());
    }
    const Contender* baseline = Named(contenders, "baseline");
    if (baseline)
        std::printf("  ours / baseline wall %.2fx (aim: at most 1.25x); ours' flushes after the last arrival %.0f "
                    "(aim: at most 4)\n",
                    Ratio(contenders[0].MedianOf(&Cost::seconds), baseline->MedianOf(&Cost::seconds)),
                    MeasuredSpreadOf(contenders[0], &Cost::flushesAfterLastArrival).median);
    std::fflush(stdout);
}

// One benchmark iteration is one round: the engine runner, curl, curl written out and the
// baseline runner (where one is named) once each, in an order shuffled afresh every round, each
// after an empty download folder and a sync, because the page cache, the kernel's write-back and
// the machine's other work weigh on whatever runs next. The counters are each tool's medians
// (seconds, MiB/s, files/s, CPU seconds, system CPU seconds, peak memory) and the ratios of ours
// to each other tool's; every round's figures go to standard error. state.range(0) is the number
// of parallel transfers (ConcurrentDownloads for the engine). With a stick's watch, the location
// is on that stick, and each run's device flushes from its last file's arrival to "complete" are
// among its figures.
void RunRounds(benchmark::State& state, const FileSet& set, Beside beside = Beside::kNothing,
               StickWatch* stick = nullptr)
{
    const int parallel = static_cast<int>(state.range(0));
    const std::string what = set.name + " x" + std::to_string(parallel) +
                             (beside == Beside::kAnotherWriter ? " beside a writer" : "") +
                             (stick ? " on an exFAT stick" : "");
    const int runnerOutput = stick ? stick->RunnerOutput() : -1;
    const WriteOut writeOut = stick ? kWrittenOutToAStick : kWrittenOut;
    Cost curlTransfers, writtenOutTransfers;
    std::vector<Contender> contenders = {
        {"ours", [&] { return RunMeasured(RunnerArgs(set, parallel), runnerOutput); }, {}},
        {"curl", [&] { return RunCurl(set, parallel, curlTransfers); }, {}},
        {"curl_without_crc", {}, {}},
        {"curl_written_out", [&] { return RunCurl(set, parallel, writtenOutTransfers, writeOut); }, {}},
    };
    if (!g_setup->baseline.empty())
        contenders.push_back(
            {"baseline", [&] { return RunMeasured(RunnerArgs(set, parallel, g_setup->baseline), runnerOutput); }, {}});
    std::vector<size_t> order;
    for (size_t i = 0; i < contenders.size(); ++i)
        if (contenders[i].run)
            order.push_back(i);
    std::mt19937 shuffler(20261214);
    int round = 0;
    for (auto _ : state) {
        std::shuffle(order.begin(), order.end(), shuffler);
        double roundSeconds = 0;
        std::string line = what + " round " + std::to_string(++round) + ":";
        for (const size_t index : order) {
            Contender& c = contenders[index];
            ClearOut();
            std::optional<OtherWriter> writer;
            if (beside == Beside::kAnotherWriter && !writer.emplace().IsWriting()) {
                state.SkipWithError("the other writer did not start");
                return;
            }
            if (stick)
                stick->Begin();
            const ZpBench::CoreWatch watch;
            Cost cost = c.run();
            cost.othersShare = watch.OthersShare();
            if (stick)
                stick->Measure(Clock::now(), cost);
            writer.reset();
            if (!cost.ok) {
                state.SkipWithError((std::string(c.name) + " failed").c_str());
                return;
            }
            roundSeconds += cost.seconds;
            Record(c, cost, line);
            if (&c == &contenders[1]) {
                curlTransfers.othersShare = cost.othersShare;
                Record(contenders[2], curlTransfers, line);
            }
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        state.SetIterationTime(roundSeconds);
    }
    const double files = static_cast<double>(set.urls.size());
    for (const Contender& c : contenders) {
        const std::string name = c.name;
        const double seconds = c.MedianOf(&Cost::seconds);
        state.counters[name + "_s"] = seconds;
        state.counters[name + "_MiBps"] = seconds > 0 ? static_cast<double>(set.bytes) / kMiB / seconds : 0;
        state.counters[name + "_files_per_s"] = seconds > 0 ? files / seconds : 0;
        state.counters[name + "_cpu_s"] = c.MedianOf(&Cost::cpuSeconds);
        state.counters[name + "_sys_cpu_s"] = c.MedianOf(&Cost::systemSeconds);
        state.counters[name + "_cpu_ms_per_file"] = c.MedianOf(&Cost::cpuSeconds) * 1000.0 / files;
        state.counters[name + "_peak_rss_MiB"] = c.MedianOf(&Cost::peakRssMiB);
        state.counters[name + "_others_on_cores_pct"] = c.MedianOf(&Cost::othersShare) * 100;
    }
    const Contender& ours = contenders[0];
    for (size_t i = 1; i < contenders.size(); ++i) {
        const Contender& other = contenders[i];
        const std::string vs = std::string("ours_vs_") + other.name;
        state.counters[vs + "_time"] = Ratio(ours.MedianOf(&Cost::seconds), other.MedianOf(&Cost::seconds));
        state.counters[vs + "_files_per_s"] =
            Ratio(other.MedianOf(&Cost::seconds), ours.MedianOf(&Cost::seconds)); // the same files in each
        state.counters[vs + "_MiBps"] = state.counters[vs + "_files_per_s"];
        state.counters[vs + "_cpu"] = Ratio(ours.MedianOf(&Cost::cpuSeconds), other.MedianOf(&Cost::cpuSeconds));
        state.counters[vs + "_sys_cpu"] =
            Ratio(ours.MedianOf(&Cost::systemSeconds), other.MedianOf(&Cost::systemSeconds));
    }
    PrintRounds(what, contenders);
    if (stick)
        PrintStickFigures(state, contenders);
}

// The set of that name, made the first time it is asked for, so a filtered run makes only what
// it measures.
const FileSet& Files(const std::string& name, int count, uint64_t size)
{
    auto found = g_setup->sets.find(name);
    if (found == g_setup->sets.end()) {
        std::fprintf(stderr, "bench_engine: making %d files of %llu KiB for %s\n", count,
                     static_cast<unsigned long long>(size / kKiB), name.c_str());
        found = g_setup->sets.emplace(name, MakeFileSet(name, count, size)).first;
        ::sync();
    }
    return found->second;
}
const FileSet& HugeFile() { return Files("huge", 1, 2048 * kMiB); }

void BM_Package2000(benchmark::State& state) { RunRounds(state, Files("package", 2000, 16 * kKiB)); }
void BM_Large(benchmark::State& state) { RunRounds(state, Files("large", 4, 256 * kMiB)); }
// The package while another program writes 2 GiB to the same drive: a completion that waits for
// every writer of the drive waits as long as curl_written_out's write-out.
void BM_PackageBesideAWriter(benchmark::State& state)
{
    RunRounds(state, Files("package", 2000, 16 * kKiB), Beside::kAnotherWriter);
}
void BM_Huge(benchmark::State& state) { RunRounds(state, HugeFile()); }
// The package to an exFAT stick (ExfatStick) whose flush costs what a cheap stick's does: a
// write-out that flushes the device once per file pays that per file.
void BM_PackageOnAStick(benchmark::State& state)
{
    const FileSet& package = Files("package", 2000, 16 * kKiB);
    const ExfatStick stick;
    if (!stick.WhyNot().empty()) {
        state.SkipWithError(("no exFAT stick on the losing drive: " + stick.WhyNot()).c_str());
        return;
    }
    StickWatch watch(stick.DriveOutput(), package);
    if (!watch.IsWatching()) {
        state.SkipWithError("the stick's flushes and the package's arrivals cannot be watched");
        return;
    }
    RunRounds(state, package, Beside::kNothing, &watch);
}
// A package's cost grows with its folder only as the files themselves do: CPU per file for
// folders of 10, 1,000 and 10,000 files.
void BM_FolderOf(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(1));
    RunRounds(state, Files("folder" + std::to_string(count), count, 4 * kKiB));
}

// --- A ticket at the entry cap ---

constexpr int kTicketEntries = 100000;

// A ticket of 100,000 files in 100 folders, every entry with its CRC, as a content server makes
// them; nothing is fetched from it.
const fs::path& Ticket100k()
{
    static const fs::path path = [] {
        const fs::path ticket = g_setup->root / "cap.zarndownload";
        std::ofstream out(ticket, std::ios::binary);
        out << "<root DownloadSize=\"" << uint64_t{kTicketEntries} * 4096 << "\">\n"
            << "  <VString name=\"ExePathMac\" string=\"\"/>\n"
            << "  <VString name=\"WebLocation\" string=\"https://127.0.0.1:9/cap\"/>\n"
            << "  <VString name=\"UserDescription\" string=\"A package at the entry cap\"/>\n"
            << "  <VString name=\"DownloadFolderName\" string=\"Cap\"/>\n"
            << "  <VObjectArray_FileStructure name=\"Structures\" count=\"" << kTicketEntries << "\">\n";
        std::mt19937 crcs(7);
        for (int i = 0; i < kTicketEntries; ++i)
            out << "    <FileStructure CRC=\"" << crcs() << "\">\n      <VString name=\"FilePath\" string=\"Samples "
                << i % 100 << "/sample " << i << ".wav\"/>\n    </FileStructure>\n";
        out << "  </VObjectArray_FileStructure>\n</root>\n";
        return ticket;
    }();
    return path;
}

// Seconds taken by `make`, what it made destroyed after the clock stopped (both sides alike).
template <class Made>
double TimeMaking(const std::function<Made()>& make, const std::function<bool(const Made&)>& check, bool& ok)
{
    const auto start = Clock::now();
    Made made = make();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ok = ok && check(made);
    return seconds;
}

// The package made from the ticket beside tinyxml2 parsing it (and, for reference, parsing and
// reading every value), in alternating rounds after one untimed load of each.
void BM_Ticket100k(benchmark::State& state)
{
    const std::string ticket = Ticket100k().string();
    const fs::path location = g_setup->root / "cap-location";
    fs::create_directories(location);
    using Package = VFoundation::VObjectRef<DownloadAggregate>;
    using Document = std::unique_ptr<tinyxml2::XMLDocument>;
    const std::function<Package()> load = [&] {
        return Package(new DownloadAggregate(VFoundation::SString(ticket), VFoundation::SString(location.string())));
    };
    const std::function<bool(const Package&)> loaded = [](const Package& package) {
        return !package->LoadFailed() && package->GetFileCount() == kTicketEntries;
    };
    const std::function<Document()> parse = [&] {
        auto document = std::make_unique<tinyxml2::XMLDocument>();
        document->LoadFile(ticket.c_str());
        return document;
    };
    const std::function<Document()> parseAndVisit = [&] {
        Document document = parse();
        benchmark::DoNotOptimize(ZpBench::VisitTinyXml2(document->RootElement()));
        return document;
    };
    const std::function<bool(const Document&)> parsed = [](const Document& document) {
        return document->ErrorID() == tinyxml2::XML_SUCCESS;
    };
    bool ok = true;
    TimeMaking(load, loaded, ok);
    TimeMaking(parse, parsed, ok);
    std::vector<double> ours, tinyxml2Parse, tinyxml2Visit;
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        if (oursFirst)
            ours.push_back(TimeMaking(load, loaded, ok));
        tinyxml2Parse.push_back(TimeMaking(parse, parsed, ok));
        tinyxml2Visit.push_back(TimeMaking(parseAndVisit, parsed, ok));
        if (!oursFirst)
            ours.push_back(TimeMaking(load, loaded, ok));
        state.SetIterationTime(ours.back() + tinyxml2Parse.back() + tinyxml2Visit.back());
    }
    if (!ok) {
        state.SkipWithError("the ticket did not load");
        return;
    }
    const ZpBench::Spread oursSpread = ZpBench::SpreadOf(ours), parseSpread = ZpBench::SpreadOf(tinyxml2Parse),
                          visitSpread = ZpBench::SpreadOf(tinyxml2Visit);
    state.counters["ours_ms"] = oursSpread.median * 1000;
    state.counters["tinyxml2_parse_ms"] = parseSpread.median * 1000;
    state.counters["ours_vs_tinyxml2_parse"] = Ratio(oursSpread.median, parseSpread.median);
    std::printf("ticket of %d entries (%.1f MB), load %s:\n  package made from it   %s\n"
                "  tinyxml2 parse         %s\n  tinyxml2 parse + visit %s\n"
                "  ours / tinyxml2 parse: %.2fx (goal 3x); ours / parse + visit: %.2fx\n",
                kTicketEntries, static_cast<double>(fs::file_size(ticket)) / 1e6, ZpBench::MachineLoad().c_str(),
                ZpBench::Describe(oursSpread, "ms", 1000, 1).c_str(),
                ZpBench::Describe(parseSpread, "ms", 1000, 1).c_str(),
                ZpBench::Describe(visitSpread, "ms", 1000, 1).c_str(), Ratio(oursSpread.median, parseSpread.median),
                Ratio(oursSpread.median, visitSpread.median));
    std::fflush(stdout);
}

// The partial file of the 2 GiB download, once it exists.
fs::path HugePartial()
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(g_setup->out / HugeFile().name, ec))
        if (entry.path().filename().string().rfind("f0.bin.partdownload.", 0) == 0)
            return entry.path();
    return {};
}

// The runner killed at half of the 2 GiB file, then started again to finish it: the time of
// both runs beside that of one uninterrupted run (measured in the same iteration).
void BM_KillAtHalfAndResume(benchmark::State& state)
{
    const FileSet& huge = HugeFile();
    const uint64_t hugeSize = huge.bytes;
    std::vector<double> killedRuns, resumedRuns, plainRuns, overheads, killedAt;
    for (auto _ : state) {
        state.PauseTiming();
        ClearOut();
        auto start = Clock::now();
        if (Run(RunnerArgs(huge, 1)) != 0)
            state.SkipWithError("uninterrupted run failed");
        plainRuns.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        ClearOut();
        state.ResumeTiming();

        start = Clock::now();
        const pid_t pid = Spawn(RunnerArgs(huge, 1), true);
        for (;;) {
            if (waitpid(pid, nullptr, WNOHANG) != 0) {
                state.SkipWithError("the runner ended before half of the file");
                break;
            }
            std::error_code ec;
            const fs::path partial = HugePartial();
            const auto size = partial.empty() ? 0 : fs::file_size(partial, ec);
            if (!ec && size >= hugeSize / 2) {
                killedAt.push_back(static_cast<double>(size) / static_cast<double>(hugeSize));
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        killedRuns.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        if (Run({g_setup->runner, "--quiet", "--ca", g_setup->rig->CaFile().string()}) != 0 ||
            !fs::exists(g_setup->out / huge.name / "f0.bin"))
            state.SkipWithError("resumed run failed");
        resumedRuns.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        overheads.push_back(killedRuns.back() + resumedRuns.back() - plainRuns.back());
    }
    state.counters["killed_at_fraction"] = ZpBench::SpreadOf(killedAt).median;
    state.counters["killed_run_s"] = ZpBench::SpreadOf(killedRuns).median;
    state.counters["resumed_run_s"] = ZpBench::SpreadOf(resumedRuns).median;
    state.counters["uninterrupted_s"] = ZpBench::SpreadOf(plainRuns).median;
    state.counters["overhead_s"] = ZpBench::SpreadOf(overheads).median;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hugeSize));
    std::printf("kill at half of 2 GiB and resume, load %s:\n  killed run %s\n  resumed run %s\n"
                "  uninterrupted %s\n  overhead %s\n",
                ZpBench::MachineLoad().c_str(), ZpBench::Describe(ZpBench::SpreadOf(killedRuns), "s", 1, 3).c_str(),
                ZpBench::Describe(ZpBench::SpreadOf(resumedRuns), "s", 1, 3).c_str(),
                ZpBench::Describe(ZpBench::SpreadOf(plainRuns), "s", 1, 3).c_str(),
                ZpBench::Describe(ZpBench::SpreadOf(overheads), "s", 1, 3).c_str());
    std::fflush(stdout);
}

// The rounds of a set: `rounds`, or those ZP_BENCH_ROUNDS names, for sessions repeated in a short
// time (their medians then taken over the sessions).
int RoundsOr(int rounds)
{
    const char* named = std::getenv("ZP_BENCH_ROUNDS");
    return named && std::atoi(named) > 0 ? std::atoi(named) : rounds;
}
// Rounds, not repetitions: each iteration is a round of both tools (see RunRounds).
void InRounds(benchmark::internal::Benchmark* row)
{
    row->Iterations(RoundsOr(3))->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
// The sets whose lines are read against curl's get five rounds: a median of three moves with
// one disturbed round.
void InFiveRounds(benchmark::internal::Benchmark* row)
{
    row->Iterations(RoundsOr(5))->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Ticket100k)->Iterations(5)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Package2000)->ArgName("parallel")->Arg(4)->Apply(InFiveRounds);
BENCHMARK(BM_Large)->ArgName("parallel")->Arg(4)->Apply(InFiveRounds);
BENCHMARK(BM_PackageBesideAWriter)->ArgName("parallel")->Arg(4)->Apply(InFiveRounds);
BENCHMARK(BM_PackageOnAStick)->ArgName("parallel")->Arg(4)->Apply(InFiveRounds);
BENCHMARK(BM_FolderOf)
    ->ArgNames({"parallel", "files"})
    ->Args({4, 10})
    ->Args({4, 1000})
    ->Args({4, 10000})
    ->Apply(InRounds);
BENCHMARK(BM_Huge)->ArgName("parallel")->Arg(1)->Arg(4)->Apply(InRounds);
BENCHMARK(BM_KillAtHalfAndResume)->Iterations(3)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
    if (argc == 3 && std::string(argv[1]) == kCrcPassOption)
        return CrcPass(argv[2]);
    if (argc == 4 && std::string(argv[1]) == kOtherWriterOption)
        return WriteBeside(argv[2], argv[3]);
    const std::vector<int> chosen = [] {
        const std::vector<int> named = ZpBench::ParseCoreList(std::getenv("ZP_BENCH_CORES"));
        return named.empty() ? ZpBench::QuietestCores(2, std::chrono::milliseconds(500)) : named;
    }();
    if (!ZpBench::PinTo(chosen))
        std::fprintf(stderr, "bench_engine: cannot run on cores %s\n", ZpBench::CoreList(chosen).c_str());
    std::printf("bench_engine: measuring on cores %s\n", ZpBench::CoreList(ZpBench::AffinityCores()).c_str());
    ZpBench::InitializeBenchmarks(&argc, argv);
    if (!std::getenv("ZP_SOURCE_DIR"))
        setenv("ZP_SOURCE_DIR", ZP_SOURCE_DIR_DEFAULT, 1);
    const char* base = std::getenv("ZP_BENCH_DIR");
    std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path()) / "zp-bench-engine-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    Setup setup;
    setup.root = pattern;
    setup.out = setup.root / "out";
    const char* runner = std::getenv("ZP_ENGINE_RUNNER");
    setup.runner = runner && *runner ? runner : ZP_ENGINE_RUNNER;
    if (const char* baseline = std::getenv("ZP_BASELINE_RUNNER"))
        setup.baseline = baseline;
    setup.self = fs::read_symlink("/proc/self/exe");
    g_setup = &setup;
    int result = 0;
    try {
        PointEnvironmentInto(setup.root / "home");
        setup.rig = std::make_unique<ZpTest::HttpsRig>(setup.root / "rig");
        ZpBench::RunBenchmarks();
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
