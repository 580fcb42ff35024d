// Test entry point: every test program runs with HOME and the XDG folders inside a fresh
// temporary folder, and makes its scratch folders where others reach them (in that folder, or in
// a folder of its own in a shared temporary folder: ScratchRoot.h), so nothing outside them is
// touched, and they go when the run ends, however it ends.

#include "tests/support/ScratchRoot.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ZpTest {
void SetTestHome(const std::filesystem::path& home, const std::filesystem::path& scratchRoot);
}

namespace {

// Others may search the home, as they may most homes: what they may do in a test's folders is
// then what those folders let them, as the rows about folders shared with others need. A row
// about a folder nobody else can reach makes one.
std::filesystem::path MakeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zp-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || chmod(pattern.c_str(), 0711) != 0)
        std::abort();
    return pattern;
}

// Everything in the folder goes, also what a test left without write permission.
void RemoveTree(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(path, ignored))) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        std::vector<fs::path> entries;
        for (fs::directory_iterator entry(path, ignored), end; entry != end; entry.increment(ignored))
            entries.push_back(entry->path());
        for (const fs::path& entry : entries)
            RemoveTree(entry);
    }
    fs::remove(path, ignored);
}

// The home, and the scratch folders where they lie outside it, are also removed when the program
// cannot do it itself: a crash, a sanitizer's report, a death test's child, the kill of a
// timeout. A process of its own waits until the last copy of this one has closed the pipe, that
// is, has ended. It is detached twice (a child of init, in a session of its own), as a timeout's
// kill reaches the test's children and an interrupt its process group; and it keeps none of the
// test's descriptors, so whoever reads the test's output sees its end when the test ends.
void RemoveWhenTheProgramEnds(const std::vector<std::filesystem::path>& folders)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        if (fork() != 0)
            _exit(0);
        setsid();
        constexpr int kEnd = 3;
        dup2(ends[0], kEnd);
        const int nothing = open("/dev/null", O_RDWR);
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            dup2(nothing, fd);
        close_range(kEnd + 1, ~0U, 0);
        for (char byte = 0;;) {
            const ssize_t got = read(kEnd, &byte, 1);
            if (got == 0)
                break; // every copy of the program has ended
            if (got < 0 && errno != EINTR)
                _exit(1); // no telling when it ends: the home stays rather than go under a test
        }
        for (const std::filesystem::path& folder : folders)
            RemoveTree(folder);
        _exit(0);
    }
    close(ends[0]); // the write end stays open, unseen by the programs a test starts, until the end
    if (child > 0)
        waitpid(child, nullptr, 0);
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

// An entry that runs rows as a user (run-as-user) exists for rows whose guard the superuser
// passes by: run as the superuser, each would skip and the entry pass with the guard untested;
// a row skipped there, or none run, is a guard untested too.
bool RanEveryRowAsAUser()
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    bool ranAll = true;
    if (::geteuid() == 0) {
        std::fprintf(stderr, "These rows are to run as a user, but the program runs as the superuser\n");
        ranAll = false;
    }
    if (unit.test_to_run_count() == 0) {
        std::fprintf(stderr, "No row matches the filter this program runs as a user with\n");
        ranAll = false;
    }
    if (unit.skipped_test_count() > 0) {
        std::fprintf(stderr, "%d row(s) skipped where every row must run as a user\n", unit.skipped_test_count());
        ranAll = false;
    }
    return ranAll;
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
    const auto scratchRoot = ZpTest::MakeScratchRoot(home);
    std::vector<std::filesystem::path> made = {home};
    if (scratchRoot.parent_path() != home)
        made.push_back(scratchRoot);
    const bool keepHome = std::getenv("ZP_KEEP_TEST_HOME") != nullptr;
    if (!keepHome)
        RemoveWhenTheProgramEnds(made);
    ZpTest::SetTestHome(home, scratchRoot);
    PointEnvironmentInto(home);
    KeepAwayFromSessionBus();
    int result = RUN_ALL_TESTS();
    if (std::getenv("ZP_TEST_AS_USER") && !RanEveryRowAsAUser())
        result = 1;
    if (!keepHome)
        for (const std::filesystem::path& folder : made)
            RemoveTree(folder);
    return result;
}
