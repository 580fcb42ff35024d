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
    const struct {
        const char* name;
        const char* sub;
    } folders[] = {
        {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"}, {"XDG_STATE_HOME", ".local/state"},
        {"XDG_CACHE_HOME", ".cache"},   {"XDG_RUNTIME_DIR", "run"},        {"XDG_DOWNLOAD_DIR", "Downloads"},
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

// A test must never reach the developer's own session bus (it would put keys into the real
// keyring or inhibit the real session). Programs wrapped in a private bus by their test script
// say so with ZP_TEST_PRIVATE_BUS=1; every other one gets a bus address that leads nowhere.
void KeepAwayFromSessionBus()
{
    const char* privateBus = std::getenv("ZP_TEST_PRIVATE_BUS");
    if (!privateBus || std::string(privateBus) != "1")
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zp-test-bus", 1);
}

} // namespace

// GLib and GIO (the default-browser launch, the mount monitor, GDBus) synchronise their own
// threads with futex-based locks that ThreadSanitizer cannot see in the uninstrumented system
// libraries; without this it reports races between GLib's own threads.
extern "C" const char* __tsan_default_suppressions()
{
    // libsecret, uninstrumented too, takes and releases GLib's locks the same way.
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libsecret-1.so.0\n"
           "race:libglib-2.0.so.0\n"
           "race:libgobject-2.0.so.0\n"
           "race:libgio-2.0.so.0\n";
}

// Pango keeps what fontconfig finds in caches of its font maps and of its matching thread, in a
// form LeakSanitizer cannot follow, and reports them as leaked when the process ends. As these
// libraries are built without frame pointers, the report's stack often ends inside fontconfig,
// so fontconfig's own allocations are left out as a whole.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpango-1.0.so\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const auto home = MakeTemporaryHome();
    ZpTest::SetTestHome(home);
    PointEnvironmentInto(home);
    KeepAwayFromSessionBus();
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (!std::getenv("ZP_KEEP_TEST_HOME"))
        std::filesystem::remove_all(home, ignored);
    return result;
}
