// Skin loading beside raw tinyxml2 on the same generated skin, in one run.
//
// The skin: 240 named styles (each a child of the one before, in chains of eight), 40 named
// colours and 4 fonts, and a page of 60 sections with 50 controls each (3,061 controls in all,
// every one with a rectangle, anchors and a style by name), about 0.55 MB.
//   LoadSkinFile — a fresh panel loads the file: parse, build the tree, read every control,
//                  register every style, colour and font; each round starts from the registries
//                  as start-up left them (restored outside the timing), so every round registers
//                  all of them anew
//   LoadXMLFile  — the parse into our node tree alone, the part the loader shares with any file
//   TinyXml2     — raw tinyxml2: parse the file and visit every element and attribute
// Then the same three loads, each alone in a program started afresh (see below), with their ratios.

#include "bench/BenchRounds.h"
#include "bench/TinyXml2Visit.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

namespace {

constexpr int kStyles = 240;
constexpr int kColours = 40;
constexpr int kSections = 60;
constexpr int kControlsPerSection = 50;
constexpr int kControls = 1 + kSections * (1 + kControlsPerSection);

std::string StyleName(int index) { return "Style" + std::to_string(index); }

std::string ControlElement(int section, int index)
{
    const int x = 10 + (index % 5) * 110;
    const int y = 30 + (index / 5) * 26;
    const char* classes[] = {"CtrlPanel", "Ctrl"};
    return "            <" + std::string(classes[index % 2]) + " name=\"s" + std::to_string(section) + "c" +
           std::to_string(index) + "\" rect=\"" + std::to_string(x) + ", " + std::to_string(y) + ", 100, 22\" id=\"" +
           std::to_string(index) + "\" style=\"" + StyleName((section * 7 + index) % kStyles) + "\" ARLeft=\"FNear " +
           std::to_string(x) + ".0000\" ARRight=\"Opposite 100.0000\" ARTop=\"FNear " + std::to_string(y) +
           ".0000\" zorder=\"" + std::to_string(1 + index % 3) + "\" />\n";
}

// The skin this run measures; a program started for one load is told the parent's.
fs::path g_skinPath;

const fs::path& SkinPath()
{
    if (!g_skinPath.empty())
        return g_skinPath;
    static const fs::path path = [] {
        fs::path file = fs::temp_directory_path() / ("zp-bench-skin-" + std::to_string(getpid()) + ".skin");
        std::ofstream out(file, std::ios::binary);
        out << "<root>\n";
        for (int i = 0; i < kColours; ++i)
            out << "    <VColour name=\"Colour" << i << "\" colour=\"" << (i * 5) % 256 << ", " << (i * 11) % 256
                << ", " << (i * 17) % 256 << ", 255\" />\n";
        for (int i = 0; i < 4; ++i)
            out << "    <VFont name=\"Font" << i << "\" fontName=\"DejaVu Sans\" fontSize=\"" << 9 + i << "\" />\n";
        for (int i = 0; i < kStyles; ++i) {
            out << "    <CtrlStyle name=\"" << StyleName(i) << "\"";
            if (i % 8 != 0)
                out << " parentStyle0=\"" << StyleName(i - 1) << "\"";
            out << " colFill=\"Colour" << i % kColours << "\" colBorder=\"Colour" << (i + 1) % kColours
                << "\" optDrawBorder=\"true\" realCornerRounding=\"" << i % 6
                << "\" enumTextHorizontalAlign=\"left\" font=\"Font" << i % 4 << "\" />\n";
        }
        out << "    <CtrlPanel name=\"Page\" rect=\"0, 0, 800, 600\" drawingCacheUID=\"Page\">\n";
        for (int section = 0; section < kSections; ++section) {
            out << "        <CtrlPanel name=\"section" << section << "\" rect=\"0, " << section * 300
                << ", 800, 300\" ARLeft=\"FNear 0.0000\" ARRight=\"FNear 0.0000\">\n";
            for (int index = 0; index < kControlsPerSection; ++index)
                out << ControlElement(section, index);
            out << "        </CtrlPanel>\n";
        }
        out << "    </CtrlPanel>\n</root>\n";
        return file;
    }();
    return path;
}

// The framework as the application starts it, once per process.
void StartFramework()
{
    static const bool started = [] {
        RegisterWindowBackEndClasses();
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        RegisterInspectorClasses();
        InitializeLibrary();
        return true;
    }();
    (void)started;
}

// One named registry as it stood when made, put back on request.
template <class T>
class RegistrySnapshot {
public:
    RegistrySnapshot()
    {
        if (const auto* registry = NamedObject<T>::GetRegistry())
            m_kept = *registry;
    }
    void Restore() const
    {
        NamedObject<T>::ClearRegistry();
        for (const auto& [name, object] : m_kept)
            NamedObject<T>::Register(object, kRegisterReplace);
    }

private:
    typename NamedObject<T>::Registry m_kept;
};

// The style, colour and font registries as start-up left them.
struct StartUpRegistries {
    RegistrySnapshot<CtrlStyle> styles;
    RegistrySnapshot<VColour> colours;
    RegistrySnapshot<VFont> fonts;

    void Restore() const
    {
        styles.Restore();
        colours.Restore();
        fonts.Restore();
    }
};

void SetCounters(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(SkinPath())));
    state.counters["controls"] = kControls;
}

// One load of each kind; false when it failed.
bool LoadSkinOnce()
{
    VObjectRef<CtrlPanel> page = CtrlPanel::New();
    const bool loaded = page->LoadSkinFile(VFoundation::VString(SkinPath().c_str()), Ctrl::kTakeFromSkin,
                                           Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kSkinDescribesSelf) &&
                        page->GetChildCount() == kSections;
    benchmark::DoNotOptimize(page.Get());
    return loaded;
}

bool LoadNodeTreeOnce()
{
    VFoundation::SerializationNode root("root", "", 1);
    const bool loaded = VFoundation::LoadXMLFile(SString(SkinPath().string()), &root);
    benchmark::DoNotOptimize(root.GetChildren().size());
    return loaded;
}

bool TinyXml2Once()
{
    tinyxml2::XMLDocument document;
    const bool loaded = document.LoadFile(SkinPath().c_str()) == tinyxml2::XML_SUCCESS;
    benchmark::DoNotOptimize(ZpBench::VisitTinyXml2(document.RootElement()));
    return loaded;
}

void BM_LoadSkinFile(benchmark::State& state)
{
    StartFramework();
    const StartUpRegistries startUp;
    for (auto _ : state) {
        state.PauseTiming();
        startUp.Restore();
        state.ResumeTiming();
        if (!LoadSkinOnce())
            state.SkipWithError("the skin did not load");
    }
    SetCounters(state);
}

void BM_LoadXMLFile(benchmark::State& state)
{
    for (auto _ : state)
        if (!LoadNodeTreeOnce())
            state.SkipWithError("the file did not load");
    SetCounters(state);
}

void BM_TinyXml2(benchmark::State& state)
{
    for (auto _ : state)
        if (!TinyXml2Once())
            state.SkipWithError("tinyxml2 could not load the file");
    SetCounters(state);
}

// --- Each side in a fresh process ---
// In one process, what one side frees the other reuses: a side timed after ours finds the pages
// ours gave back to glibc still mapped, while ours, once glibc has returned them, faults some
// thousand pages back in every round. A child forked from a warmed parent is no fairer: every
// page it writes is first copied from the parent, which slows both sides alike and pulls their
// ratio towards 1. Here each load runs once in a program started afresh (this program, exec'd
// with --load-once), as the application's own skins load into a young process at start-up: the
// framework is started as the application starts it before the clock runs, and only the load
// itself is timed.

constexpr const char* kLoadOnceOption = "--load-once";
constexpr const char* kLoadNames[] = {"skin", "tree", "tinyxml2"};
bool (*const kLoads[])() = {LoadSkinOnce, LoadNodeTreeOnce, TinyXml2Once};
constexpr int kLoadCount = 3;

// The child's side: one load of the kind named, its milliseconds on standard output.
// What one load cost: wall time, and the CPU time of the process meanwhile (its user and system
// time, page faults included), which other work on the machine disturbs far less.
struct LoadCost {
    double wallMs = -1;
    double cpuMs = -1;
};

double ProcessCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The child's side: one load of the kind named, its wall and CPU milliseconds on standard output.
int LoadOnceAndPrintMilliseconds(const std::string& kind)
{
    for (int which = 0; which < kLoadCount; ++which) {
        if (kind != kLoadNames[which])
            continue;
        if (which == 0)
            StartFramework();
        const double cpuStart = ProcessCpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        if (!kLoads[which]())
            return 1;
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.6f %.6f\n", wall, ProcessCpuMilliseconds() - cpuStart);
        return 0;
    }
    return 2;
}

// What one load cost in a program started afresh; negative figures when it failed.
LoadCost CostInFreshProcess(int which)
{
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string kind = kLoadNames[which], skin = SkinPath().string();
    char* const arguments[] = {const_cast<char*>(self.c_str()), const_cast<char*>(kLoadOnceOption),
                               const_cast<char*>(kind.c_str()), const_cast<char*>(skin.c_str()), nullptr};
    LoadCost cost;
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return cost;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    pid_t child = -1;
    const bool started = posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    char text[96] = {};
    const ssize_t length = started ? read(channel[0], text, sizeof text - 1) : -1;
    close(channel[0]);
    int status = -1;
    if (started)
        waitpid(child, &status, 0);
    if (length <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %lf", &cost.wallMs, &cost.cpuMs) != 2)
        return LoadCost{};
    return cost;
}

// The median and spread of one load's figures, and of its ratio to raw tinyxml2 round by round.
void PrintLoad(const char* what, const std::vector<double>& ours, const std::vector<double>& raw, const char* unit)
{
    const ZpBench::Spread spread = ZpBench::SpreadOf(ours);
    if (&ours == &raw) {
        std::printf("  %-16s %-7s %s\n", what, unit, ZpBench::Describe(spread, "ms").c_str());
        return;
    }
    std::vector<double> ratios;
    for (size_t round = 0; round < ours.size(); ++round)
        ratios.push_back(ours[round] / raw[round]);
    std::printf("  %-16s %-7s %s   / raw tinyxml2: %.2fx (ratio of medians; per round %s)\n", what, unit,
                ZpBench::Describe(spread, "ms").c_str(), spread.median / ZpBench::SpreadOf(raw).median,
                ZpBench::Describe(ZpBench::SpreadOf(ratios), "x").c_str());
}

// Rounds of the three loads, each in a program of its own, the order turning every round.
int PrintFreshProcessRatios()
{
    constexpr int kRounds = 9;
    for (int which = 0; which < kLoadCount; ++which)
        CostInFreshProcess(which); // the program and the file in the page cache
    std::vector<double> wall[kLoadCount], cpu[kLoadCount];
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < kLoadCount; ++i) {
            const int which = (round + i) % kLoadCount;
            const LoadCost cost = CostInFreshProcess(which);
            if (cost.wallMs < 0) {
                std::fprintf(stderr, "bench_skin: a load in a fresh process failed\n");
                return 1;
            }
            wall[which].push_back(cost.wallMs);
            cpu[which].push_back(cost.cpuMs);
        }
    std::printf("\nskin of %d controls, each load alone in a program started afresh (exec), %d rounds:\n", kControls,
                kRounds);
    PrintLoad("whole skin load", wall[0], wall[2], "wall");
    PrintLoad("", cpu[0], cpu[2], "cpu");
    PrintLoad("node tree alone", wall[1], wall[2], "wall");
    PrintLoad("", cpu[1], cpu[2], "cpu");
    PrintLoad("raw tinyxml2", wall[2], wall[2], "wall");
    PrintLoad("", cpu[2], cpu[2], "cpu");
    return 0;
}

// --- Many siblings ---
// One panel holding N plain controls side by side: loading must grow linearly with N. Each
// size runs beside raw tinyxml2 on the same file, whose time is linear by construction.

// The sibling skins written so far, by size.
std::map<int, fs::path>& SiblingSkins()
{
    static std::map<int, fs::path> paths;
    return paths;
}

const fs::path& SiblingSkinPath(int siblings)
{
    fs::path& path = SiblingSkins()[siblings];
    if (!path.empty())
        return path;
    path = fs::temp_directory_path() /
           ("zp-bench-siblings-" + std::to_string(getpid()) + "-" + std::to_string(siblings) + ".skin");
    std::ofstream out(path, std::ios::binary);
    out << "<root>\n    <CtrlPanel name=\"Page\" rect=\"0, 0, 800, 600\">\n";
    for (int i = 0; i < siblings; ++i)
        out << "        <Ctrl name=\"c" << i << "\" rect=\"" << i % 780 << ", " << i / 780 % 580 << ", 20, 20\" />\n";
    out << "    </CtrlPanel>\n</root>\n";
    return path;
}

void SetSiblingCounters(benchmark::State& state, int siblings)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(SiblingSkinPath(siblings))));
    state.counters["controls"] = siblings;
}

void BM_LoadSiblings(benchmark::State& state)
{
    StartFramework();
    const int siblings = static_cast<int>(state.range(0));
    const VFoundation::VString path(SiblingSkinPath(siblings).c_str());
    for (auto _ : state) {
        VObjectRef<CtrlPanel> page = CtrlPanel::New();
        if (!page->LoadSkinFile(path, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                                Ctrl::kSkinDescribesSelf) ||
            page->GetChildCount() != siblings)
            state.SkipWithError("the skin did not load");
        benchmark::DoNotOptimize(page.Get());
    }
    SetSiblingCounters(state, siblings);
}

void BM_TinyXml2Siblings(benchmark::State& state)
{
    const int siblings = static_cast<int>(state.range(0));
    const std::string path = SiblingSkinPath(siblings).string();
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
            state.SkipWithError("tinyxml2 could not load the file");
        benchmark::DoNotOptimize(ZpBench::VisitTinyXml2(document.RootElement()));
    }
    SetSiblingCounters(state, siblings);
}

} // namespace

BENCHMARK(BM_LoadSkinFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXMLFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSiblings)->Arg(50000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXml2Siblings)->Arg(50000)->Arg(400000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == kLoadOnceOption) {
        g_skinPath = argv[3];
        return LoadOnceAndPrintMilliseconds(argv[2]);
    }
    ZpBench::InitializeBenchmarks(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ZpBench::RunBenchmarks();
    benchmark::Shutdown();
    const int result = PrintFreshProcessRatios();
    ZpBench::PrintMachineLoad("after the fresh-process rounds");
    std::error_code ignored;
    fs::remove(SkinPath(), ignored);
    for (const auto& [siblings, path] : SiblingSkins())
        fs::remove(path, ignored);
    return result;
}
