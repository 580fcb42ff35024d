// The application at rest: CPU time of the real program over 10 s on its own Xvfb, started as
// `make run` starts it (against the local service rig), signed in through the rig's test browser,
// on the products page with no dialog; beside a plain GTK window idling in the same run.
// Goal: at most 1 % of one core.
//
//   bench_idle             measure both and print them
//   bench_idle --plain     (internal) the plain GTK window

#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtk/gtk.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr auto kSettle = std::chrono::seconds(8);
constexpr auto kMeasured = std::chrono::seconds(10);

int RunPlainWindow()
{
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1150, 600);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

pid_t Spawn(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// User and system time of the process so far, in seconds.
double CpuSeconds(pid_t pid)
{
    const std::string text = ZpTest::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1.0;
    unsigned long user = 0, system = 0;
    // After the name: state and 11 more fields, then utime and stime.
    std::sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string LogText()
{
    return ZpTest::ReadFileBytes(std::string(std::getenv("XDG_STATE_HOME")) + "/Zarnworks/Zarn Pellucor.log");
}

bool WaitForLog(const std::string& text, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (LogText().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Starts the application through scripts/run, signs in as "alice" with the rig's plain-HTTP test
// browser and returns the application's pid (-1 when something on the way failed).
pid_t StartSignedIn(const std::filesystem::path& home, pid_t& script)
{
    ZpTest::WriteFileBytes(std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.zarnworks.zarnpellucor.conf",
                           "[Preferences]\nZRNPLEnableDetailedErrorLogs=True\n");
    const auto runDir = home / "run";
    script = Spawn(
        {(ZpTest::SourceDir() / "scripts" / "run").string(), "--run-dir", runDir.string(), "--app", ZP_APPLICATION});
    std::string window;
    std::istringstream(
        ZpTest::CommandOutput("timeout 180 xdotool search --sync --onlyvisible --name '^Zarn Pellucor$'")) >>
        window;
    if (window.empty()) {
        std::fprintf(stderr, "bench_idle: no window appeared\n");
        return -1;
    }
    const pid_t application = std::atoi(ZpTest::CommandOutput("xdotool getwindowpid " + window).c_str());
    auto rig = ZpTest::OidcRig::Attach(runDir / "oidc");
    rig->InstallBrowserHandler();
    rig->SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
    if (!WaitForLog("User details response", std::chrono::seconds(60))) {
        std::fprintf(stderr, "bench_idle: no answer to the first account request\n%s", LogText().c_str());
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the sign-in dialog slides in
    int x = 0, y = 0, w = 0;
    std::sscanf(ZpTest::CommandOutput("xdotool getwindowgeometry --shell " + window).c_str(),
                "WINDOW=%*d X=%d Y=%d WIDTH=%d", &x, &y, &w);
    // The sign-in button: the dialog is 440 wide and centred, the button's middle 220, 85 in it,
    // below the 25-pixel menu bar.
    ZpTest::CommandOutput("xdotool mousemove --sync " + std::to_string(x + (w - 440) / 2 + 220) + " " +
                          std::to_string(y + 25 + 85) + " click 1");
    if (!WaitForLog("LoginFromBrowser response (status code, error, success)\n200\n", std::chrono::seconds(60))) {
        std::fprintf(stderr, "bench_idle: the sign-in did not succeed\n%s", LogText().c_str());
        return -1;
    }
    return application;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--plain")
        return RunPlainWindow();

    char pattern[] = "/tmp/zp-bench-idle-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::filesystem::path home = pattern;
    setenv("HOME", home.c_str(), 1);
    for (auto [name, sub] : {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
                             std::pair{"XDG_STATE_HOME", ".local/state"}, std::pair{"XDG_RUNTIME_DIR", "run"}}) {
        std::filesystem::create_directories(home / sub);
        std::filesystem::permissions(home / sub, std::filesystem::perms::owner_all);
        setenv(name, (home / sub).c_str(), 1);
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zp-bench-bus", 1);
    setenv("ZP_SOURCE_DIR", ZP_SOURCE_TREE, 0); // scripts/run and the rig, wherever the bench runs from
    ZpTest::XvfbDisplay::Get();

    pid_t script = -1;
    const pid_t application = StartSignedIn(home, script);
    if (application <= 0) {
        std::fprintf(stderr, "bench_idle: the application did not come up signed in\n");
        Stop(script);
        return 1;
    }
    const pid_t plain = Spawn({"/proc/self/exe", "--plain"});
    std::this_thread::sleep_for(kSettle);
    const double applicationStart = CpuSeconds(application), plainStart = CpuSeconds(plain);
    std::this_thread::sleep_for(kMeasured);
    const double seconds = std::chrono::duration<double>(kMeasured).count();
    const double applicationShare = (CpuSeconds(application) - applicationStart) / seconds * 100.0;
    const double plainShare = (CpuSeconds(plain) - plainStart) / seconds * 100.0;
    std::printf("idle CPU over %.0f s, %% of one core\n", seconds);
    std::printf("  Zarn Pellucor (products page, no dialog)  %6.2f %%\n", applicationShare);
    std::printf("  plain GTK window                          %6.2f %%\n", plainShare);
    std::printf("  goal                                      %6.2f %%\n", 1.0);
    Stop(application);
    waitpid(script, nullptr, 0); // the script stops the rig once the application has gone
    Stop(plain);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
