// Object-file loading and saving beside raw tinyxml2 on the same generated ~5 MB descriptor, each
// measured warm (the file in the page cache, loaded or saved over and over) and cold (before
// each load the file's pages are dropped from the page cache; before each save the file it
// replaces is removed, so every save makes its file anew). The cold and warm runs of both sides
// are printed, so a cold load of ours is set beside a cold load of tinyxml2, never a warm one.
// tinyxml2 is measured parsing alone and parsing with every name and value then read.
// Every row has the same warm-up before it is timed (the first row of a process otherwise pays
// for the heap and the page cache the later ones find ready), then runs its repetitions.

#include "bench/BenchRounds.h"
#include "bench/TinyXml2Visit.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace VFoundation;
namespace fs = std::filesystem;

namespace {

// A download descriptor as the content server sends them: packages with file lists.
const fs::path& DescriptorPath()
{
    static const fs::path path = [] {
        fs::path file = fs::temp_directory_path() / ("zp-bench-descriptor-" + std::to_string(getpid()) + ".xml");
        std::ofstream out(file, std::ios::binary);
        out << "<root version=\"2\">\n";
        size_t written = 0;
        for (int package = 0; written < 5u * 1024 * 1024; ++package) {
            std::string block = "    <Package name=\"Sound Pack " + std::to_string(package) +
                                "\" version=\"3\" product=\"ZW-" + std::to_string(1000 + package) +
                                "\">\n"
                                "        <VObjectArray_FileStructure name=\"Structures\" count=\"20\">\n";
            for (int file = 0; file < 20; ++file)
                block += "            <FileStructure name=\"Samples/Kit " + std::to_string(file) +
                         "/hit.wav\" url=\"https://content.example/packs/" + std::to_string(package) + "/" +
                         std::to_string(file) + ".zip?sig=a1b2&amp;e=9\" crc=\"" + std::to_string(3735928559u - file) +
                         "\" size=\"" + std::to_string(1048576 + file) + "\" />\n";
            block += "        </VObjectArray_FileStructure>\n        <Notes>Content of pack " +
                     std::to_string(package) + "</Notes>\n    </Package>\n";
            out << block;
            written += block.size();
        }
        out << "</root>\n";
        return file;
    }();
    return path;
}

// Drops the file's pages from the page cache: the next read comes from the disk.
void DropFromPageCache(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

constexpr double kWarmUpSeconds = 1.0;

// Every row alike: warm and cold, the same warm-up, in milliseconds.
void WarmAndCold(benchmark::internal::Benchmark* row)
{
    row->ArgName("cold")->Arg(0)->Arg(1)->MinWarmUpTime(kWarmUpSeconds)->Unit(benchmark::kMillisecond);
}

// Runs before each iteration of a cold run, outside its timing.
void MakeCold(benchmark::State& state, const std::function<void()>& prepare)
{
    if (state.range(0) == 0)
        return;
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
}

void BM_LoadXMLFile(benchmark::State& state)
{
    const SString path(DescriptorPath().string());
    for (auto _ : state) {
        MakeCold(state, [] { DropFromPageCache(DescriptorPath()); });
        SerializationNode root("root", "", 1);
        if (!LoadXMLFile(path, &root))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(root.GetChildren().size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(DescriptorPath())));
}
BENCHMARK(BM_LoadXMLFile)->Apply(WarmAndCold);

// tinyxml2 loading the file; with `visit`, every name and value then read as well.
void TinyXml2Load(benchmark::State& state, bool visit)
{
    const std::string path = DescriptorPath().string();
    for (auto _ : state) {
        MakeCold(state, [] { DropFromPageCache(DescriptorPath()); });
        tinyxml2::XMLDocument document(true, tinyxml2::COLLAPSE_WHITESPACE);
        if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
            state.SkipWithError("load failed");
        if (visit)
            benchmark::DoNotOptimize(ZpBench::VisitTinyXml2(document.RootElement()));
        else
            benchmark::DoNotOptimize(document.FirstChild());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(DescriptorPath())));
}

void BM_TinyXML2_LoadFile(benchmark::State& state) { TinyXml2Load(state, false); }
BENCHMARK(BM_TinyXML2_LoadFile)->Apply(WarmAndCold);

// The same load, then every name and value read: the work our loader shares with any reader.
void BM_TinyXML2_LoadAndVisit(benchmark::State& state) { TinyXml2Load(state, true); }
BENCHMARK(BM_TinyXML2_LoadAndVisit)->Apply(WarmAndCold);

void BM_SaveXMLFile(benchmark::State& state)
{
    SerializationNode root("root", "", 1);
    LoadXMLFile(SString(DescriptorPath().string()), &root);
    const SString out((DescriptorPath().string() + ".saved"));
    for (auto _ : state) {
        MakeCold(state, [&] { fs::remove(out.c_str()); });
        if (!SaveXMLFile(out, &root))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(out.c_str())));
    fs::remove(out.c_str());
}
BENCHMARK(BM_SaveXMLFile)->Apply(WarmAndCold);

void BM_TinyXML2_SaveFile(benchmark::State& state)
{
    tinyxml2::XMLDocument document;
    document.LoadFile(DescriptorPath().c_str());
    const std::string out = DescriptorPath().string() + ".tinyxml2";
    for (auto _ : state) {
        MakeCold(state, [&] { fs::remove(out); });
        if (document.SaveFile(out.c_str()) != tinyxml2::XML_SUCCESS)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(out)));
    fs::remove(out);
}
BENCHMARK(BM_TinyXML2_SaveFile)->Apply(WarmAndCold);

} // namespace

int main(int argc, char** argv)
{
    ZpBench::InitializeBenchmarks(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("descriptor: %s, %.1f MB\n", DescriptorPath().c_str(), fs::file_size(DescriptorPath()) / 1048576.0);
    ZpBench::RunBenchmarks();
    benchmark::Shutdown();
    fs::remove(DescriptorPath());
    return 0;
}
