// Run's judgement of a package (InstallerRule::Screen: the folders from the root down to its
// installer, the installer, and everything in its package folder, asked of the one rule of who else
// may change what a path leads to) beside a plain walk of the same tree in the same run: the same
// folders opened and read, every entry lstat'ed (openat, readdir, fstatat), as a careful programmer
// would walk it, judging nothing. Packages of 2,000 and 20,000 files in folders of 100, their files
// 0644, or 0664 of the user's own group (nobody else in it, as a umask of 002 made them):
//   judgement | plain walk, each pair run one after the other, for each tree;
// then a single file the history records in a folder that holds such a tree beside it (the
// location of its day, with the user's other files), judged as a single file: it walks nothing.
// The trees lie in a folder others may search, as a download location in a home does, so that the
// rule reads what others may do there; they are made in a temporary folder under $TMPDIR (default
// /tmp), read once untimed, and removed at the end.

#include "app/downloads/InstallerRule.h"
#include "bench/BenchRounds.h"
#include "bench/QuietShell.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using VFoundation::SString;

constexpr int kFilesPerFolder = 100;

struct Tree {
    int files;
    mode_t mode;
    fs::path location; // the package folder "Pack" is in it
};

void MakeTree(const Tree& tree)
{
    const fs::path package = tree.location / "Pack";
    fs::create_directories(package);
    std::ofstream(package / "setup.sh") << "#!/bin/sh\necho installed\n";
    ::chmod((package / "setup.sh").c_str(), 0644);
    for (int i = 0; i < tree.files; ++i) {
        const fs::path folder = package / "data" / ("folder " + std::to_string(i / kFilesPerFolder));
        if (i % kFilesPerFolder == 0)
            fs::create_directories(folder);
        const fs::path file = folder / ("file " + std::to_string(i) + ".bin");
        std::ofstream(file) << "payload";
        ::chown(file.c_str(), static_cast<uid_t>(-1), ::getegid());
        ::chmod(file.c_str(), tree.mode);
    }
}

// Run's judgement: true where the rule finds the package the user's alone. As a `singleFile` the
// history records, "Pack" is the location of its day, another location chosen since.
bool Judge(const Tree& tree, bool singleFile = false)
{
    const fs::path package = tree.location / "Pack";
    SString reason;
    InstallerRule::CheckedInstaller checked;
    const std::optional<InstallerRule::Action> decided =
        InstallerRule::Screen(SString((package / "setup.sh").string()), SString(package.string()),
                              SString((singleFile ? tree.location / "today" : tree.location).string()), singleFile,
                              singleFile ? HistoryLog::Kind::kSingleFile : HistoryLog::Kind::kUnsaid, reason, checked);
    return !decided;
}

// The plain walk: every folder opened and read, every entry lstat'ed; the entries it met.
long PlainWalk(int folder)
{
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return 0;
    }
    long met = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        ++met;
        if (S_ISDIR(info.st_mode)) {
            const int inner =
                ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0)
                met += PlainWalk(inner);
        }
    }
    ::closedir(listing);
    return met;
}

long PlainWalk(const Tree& tree)
{
    const int top = ::open((tree.location / "Pack").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return top < 0 ? 0 : PlainWalk(top);
}

void Report(benchmark::State& state, const Tree& tree)
{
    state.counters["files_per_s"] = benchmark::Counter(
        static_cast<double>(tree.files) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RunJudgement(benchmark::State& state, const Tree* tree)
{
    for (auto _ : state)
        if (!Judge(*tree))
            state.SkipWithError("the package was refused");
    Report(state, *tree);
}

void BM_SingleFileJudgement(benchmark::State& state, const Tree* tree)
{
    for (auto _ : state)
        if (!Judge(*tree, true))
            state.SkipWithError("the single file was refused");
}

void BM_PlainWalk(benchmark::State& state, const Tree* tree)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainWalk(*tree));
    Report(state, *tree);
}

} // namespace

int main(int argc, char** argv)
{
    ZpBench::InitializeBenchmarks(&argc, argv);
    std::string pattern = (fs::temp_directory_path() / "zp-bench-run-judgement-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    // Others may search it, as they may a home: the rule then reads what they may do below.
    ::chmod(root.c_str(), 0755);
    std::vector<Tree> trees;
    for (const int files : {2000, 20000})
        for (const mode_t mode : {mode_t(0644), mode_t(0664)})
            trees.push_back({files, mode, root / (std::to_string(files) + "-" + std::to_string(mode))});
    std::fprintf(stderr, "bench_run_judgement: making packages of 2,000 and 20,000 files in %s\n", root.c_str());
    for (const Tree& tree : trees) {
        MakeTree(tree);
        // Untimed: every timed pass reads from the caches, and a tree the rule refuses is told.
        if (!Judge(tree))
            std::fprintf(stderr, "bench_run_judgement: the package of %d files %o is refused\n", tree.files,
                         static_cast<unsigned>(tree.mode));
        PlainWalk(tree);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(tree.mode));
        const std::string name = std::to_string(tree.files) + "_files_" + mode;
        benchmark::RegisterBenchmark(("BM_RunJudgement/" + name).c_str(), BM_RunJudgement, &tree)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PlainWalk/" + name).c_str(), BM_PlainWalk, &tree)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Tree& tree : trees)
        if (tree.mode == 0644)
            benchmark::RegisterBenchmark(
                ("BM_SingleFileJudgement/beside_" + std::to_string(tree.files) + "_files").c_str(),
                BM_SingleFileJudgement, &tree)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    ZpBench::RunBenchmarks();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    benchmark::Shutdown();
    return 0;
}
