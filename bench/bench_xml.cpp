// Object-file loading and saving beside raw tinyxml2 on the same generated ~5 MB descriptor, each
// measured warm (the file in the page cache, loaded or saved over and over) and cold (before
// each load the file's pages are dropped from the page cache; before each save the file it
// replaces is removed, so every save makes its file anew). tinyxml2 is measured parsing alone and
// parsing with every name and value then read.
//
// The rows run in interleaved rounds of one process, never one row after another in blocks: the
// machine drifts over a run (other work, the heap, the page cache) by more than the rows differ.
// Each round times every row once (the mean of a few runs), in an order that turns from round to
// round, so each row comes first, in the middle and last equally often. Each row's median is
// printed with its range over the rounds, and each comparison as the median of its per-round
// ratios with their range: the two sides of a ratio ran within one round, under the same load.
//
//   ZP_XML_ROUNDS=<n> sets the number of rounds (9).

#include "bench/BenchRounds.h"
#include "bench/TinyXml2Visit.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"

#include <tinyxml2.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

constexpr int kRunsPerRound = 3;
constexpr int kDefaultRounds = 9;

// One row of the table: a run that is timed, and what is done before each run, untimed.
struct Row {
    std::string name;
    std::function<void()> prepare;
    std::function<bool()> run;
    std::vector<double> seconds; // one mean per round
};

// The mean time of a few runs of the row; negative when a run failed.
double TimeRow(const Row& row)
{
    double total = 0;
    for (int i = 0; i < kRunsPerRound; ++i) {
        row.prepare();
        const auto began = std::chrono::steady_clock::now();
        const bool ran = row.run();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (!ran)
            return -1;
    }
    return total / kRunsPerRound;
}

// The loads and saves of both sides, warm or cold. The objects the saves write stay alive for as
// long as the rows do.
class Contenders {
public:
    Contenders()
        : m_path(DescriptorPath()),
          m_ourCopy(m_path.string() + ".saved"),
          m_theirCopy(m_path.string() + ".tinyxml2")
    {
        m_loaded = LoadXMLFile(SString(m_path.string()), &m_root) &&
                   m_document.LoadFile(m_path.c_str()) == tinyxml2::XML_SUCCESS;
    }
    ~Contenders()
    {
        std::error_code ignored;
        fs::remove(m_ourCopy, ignored);
        fs::remove(m_theirCopy, ignored);
    }
    Contenders(const Contenders&) = delete;
    Contenders& operator=(const Contenders&) = delete;

    bool IsLoaded() const { return m_loaded; }

    // Rows 0 to 4, in this order: our load, tinyxml2's parse, its parse with the visit, our save,
    // tinyxml2's save.
    std::vector<Row> MakeRows(bool cold)
    {
        const fs::path path = m_path;
        const std::function<void()> dropFile =
            cold ? std::function<void()>([path] { DropFromPageCache(path); }) : std::function<void()>([] {});
        auto removing = [cold](const fs::path& file) {
            return cold ? std::function<void()>([file] { fs::remove(file); }) : std::function<void()>([] {});
        };
        std::vector<Row> rows;
        auto add = [&rows](const char* name, std::function<void()> prepare, std::function<bool()> run) {
            rows.push_back(Row{name, std::move(prepare), std::move(run), {}});
        };
        add("ours: load", dropFile, [path] {
            SerializationNode root("root", "", 1);
            return LoadXMLFile(SString(path.string()), &root) && !root.GetChildren().empty();
        });
        add("tinyxml2: parse", dropFile, [path] { return TinyXml2Load(path, false); });
        add("tinyxml2: parse + visit", dropFile, [path] { return TinyXml2Load(path, true); });
        add("ours: save", removing(m_ourCopy), [this] { return SaveXMLFile(SString(m_ourCopy.string()), &m_root); });
        add("tinyxml2: save", removing(m_theirCopy),
            [this] { return m_document.SaveFile(m_theirCopy.c_str()) == tinyxml2::XML_SUCCESS; });
        return rows;
    }

private:
    // tinyxml2 loading the file; with `visit`, every name and value then read as well.
    static bool TinyXml2Load(const fs::path& path, bool visit)
    {
        tinyxml2::XMLDocument document(true, tinyxml2::COLLAPSE_WHITESPACE);
        if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
            return false;
        const size_t seen = visit ? ZpBench::VisitTinyXml2(document.RootElement()) : document.FirstChild() != nullptr;
        benchmark::DoNotOptimize(seen);
        return seen > 0;
    }

    fs::path m_path;
    fs::path m_ourCopy;
    fs::path m_theirCopy;
    SerializationNode m_root{"root", "", 1};
    tinyxml2::XMLDocument m_document;
    bool m_loaded = false;
};

// Every row once per round, the order turned by one each round; false when a run failed.
bool RunRounds(std::vector<Row>& rows, int rounds)
{
    for (const Row& row : rows) // one run of each first, not counted: the heap and caches settle
        if (TimeRow(row) < 0)
            return false;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < rows.size(); ++i) {
            Row& row = rows[(static_cast<size_t>(round) + i) % rows.size()];
            const double seconds = TimeRow(row);
            if (seconds < 0)
                return false;
            row.seconds.push_back(seconds);
        }
    }
    return true;
}

// a's time over b's, round by round.
std::vector<double> Ratios(const Row& a, const Row& b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.seconds.size() && i < b.seconds.size(); ++i)
        ratios.push_back(b.seconds[i] > 0 ? a.seconds[i] / b.seconds[i] : 0.0);
    return ratios;
}

void PrintRows(const char* what, const std::vector<Row>& rows)
{
    std::printf("%s, median of the rounds (range):\n", what);
    for (const Row& row : rows)
        std::printf("  %-28s %s\n", row.name.c_str(),
                    ZpBench::Describe(ZpBench::SpreadOf(row.seconds), "ms", 1000).c_str());
    const struct {
        const char* name;
        size_t a, b;
    } ratios[] = {
        {"ours load / tinyxml2 parse", 0, 1},
        {"ours load / parse + visit", 0, 2},
        {"parse + visit / parse", 2, 1},
        {"ours save / tinyxml2 save", 3, 4},
    };
    for (const auto& ratio : ratios)
        std::printf("  %-28s %s\n", ratio.name,
                    ZpBench::Describe(ZpBench::SpreadOf(Ratios(rows[ratio.a], rows[ratio.b])), "x").c_str());
}

int RoundsWanted()
{
    const char* text = std::getenv("ZP_XML_ROUNDS");
    return text ? std::max(1, std::atoi(text)) : kDefaultRounds;
}

} // namespace

int main()
{
    ZpBench::PrintMachineLoad("at start");
    int status = 0;
    {
        Contenders contenders;
        std::printf("descriptor: %s, %.1f MB, %d runs a row in each round\n", DescriptorPath().c_str(),
                    static_cast<double>(fs::file_size(DescriptorPath())) / 1048576.0, kRunsPerRound);
        const int rounds = RoundsWanted();
        for (const bool cold : {false, true}) {
            std::vector<Row> rows = contenders.MakeRows(cold);
            if (!contenders.IsLoaded() || !RunRounds(rows, rounds)) {
                std::fprintf(stderr, "bench_xml: a load or save failed\n");
                status = 1;
                break;
            }
            PrintRows(cold ? "cold" : "warm", rows);
        }
    }
    ZpBench::PrintMachineLoad("at end");
    fs::remove(DescriptorPath());
    return status;
}
