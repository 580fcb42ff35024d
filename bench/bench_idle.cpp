// The application at rest: CPU time of the real program over 10 s on its own Xvfb, main window
// open on the products page with no dialog, beside a plain GTK window idling in the same run.
// Goal: at most 1 % of one core.
//
//   bench_idle             measure both and print them
//   bench_idle --plain     (internal) the plain GTK window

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
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr auto kSettle = std::chrono::seconds(5);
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
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1.0;
    unsigned long user = 0, system = 0;
    // After the name: state and 11 more fields, then utime and stime.
    std::sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
    ZpTest::XvfbDisplay::Get();

    const pid_t application = Spawn({ZP_APPLICATION});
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
    Stop(plain);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
