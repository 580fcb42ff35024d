/*
 * Holds the test home and scratch root stored by SetTestHome and builds the folder and file
 * helpers of the tests on them. MakeScratchDir takes its parent from ScratchRoot, which is the
 * stored root when one is set and a temporary folder made on demand otherwise. TestMain therefore
 * has to call SetTestHome before the tests run.
 */
#include "tests/support/TestEnvironment.h"

#include <cstdio>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ZpTest {

namespace {
std::filesystem::path g_home;
std::filesystem::path g_scratchRoot;
std::atomic<int> g_scratchCounter{0};

// Where scratch folders go in a program without a test home (a benchmark): a temporary folder
// of its own, removed when the program ends, never the working folder.
class ProgramScratch {
public:
    ProgramScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zp-scratch-XXXXXX").string();
        // mkdtemp writes the final name over the X's in pattern itself, so the string holds the
        // real folder by the time it is copied.
        if (mkdtemp(pattern.data()))
            m_root = pattern;
    }
    ~ProgramScratch()
    {
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

std::filesystem::path ScratchRoot()
{
    if (!g_scratchRoot.empty())
        return g_scratchRoot;
    // Built on the first call that finds no stored root, so a program with a test home does not
    // create this folder.
    static const ProgramScratch scratch;
    return scratch.Root();
}
} // namespace

void SetTestHome(const std::filesystem::path& home, const std::filesystem::path& scratchRoot)
{
    g_home = home;
    g_scratchRoot = scratchRoot;
}

const std::filesystem::path& TestHome() { return g_home; }

std::filesystem::path SourceDir()
{
    if (const char* dir = std::getenv("ZP_SOURCE_DIR"))
        return dir;
    return std::filesystem::current_path();
}

std::filesystem::path MakeScratchDir(const std::string& stem)
{
    // The counter is shared by all stems and atomic: first calls with "xvfb" and then "openbox"
    // give xvfb-0 and openbox-1.
    auto dir = ScratchRoot() / (stem + "-" + std::to_string(g_scratchCounter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string CommandOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        // A count of 0 ends the loop; appending by count keeps zero bytes in the output.
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
            text.append(chunk, n);
        pclose(pipe);
    }
    return text;
}

} // namespace ZpTest
