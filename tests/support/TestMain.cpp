// Test entry point: every test program runs with HOME and the XDG folders inside a fresh
// temporary folder, so nothing outside it is touched, and the folder goes when the run ends.

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ZpTest {
void SetTestHome(const std::filesystem::path& home);
}

namespace {

std::filesystem::path MakeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zp-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

void PointEnvironmentInto(const std::filesystem::path& home)
{
    const struct { const char* name; const char* sub; } folders[] = {
        {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
        {"XDG_STATE_HOME", ".local/state"}, {"XDG_CACHE_HOME", ".cache"},
        {"XDG_RUNTIME_DIR", "run"}, {"XDG_DOWNLOAD_DIR", "Downloads"},
    };
    setenv("HOME", home.c_str(), 1);
    for (const auto& folder : folders) {
        auto path = home / folder.sub;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(folder.name, path.c_str(), 1);
    }
    // XDG_CONFIG_DIRS / XDG_DATA_DIRS are left alone: system-wide defaults are read-only input.
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const auto home = MakeTemporaryHome();
    ZpTest::SetTestHome(home);
    PointEnvironmentInto(home);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (!std::getenv("ZP_KEEP_TEST_HOME"))
        std::filesystem::remove_all(home, ignored);
    return result;
}
