// What the benchmarks that start the real program share: starting a process quietly, reading the
// CPU time it has used, and the plain GTK window it is compared with.
#pragma once

#include "tests/support/TestEnvironment.h"

#include <gtk/gtk.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace ZpBench {

// A 1150 x 600 GTK window and its main loop: what the application is measured against. With
// `ticking`, an empty 30 Hz timer runs beside it: the floor the application's own tick sets at rest.
inline int RunPlainWindow(bool ticking = false)
{
    gtk_init(nullptr, nullptr);
    if (ticking)
        g_timeout_add(
            33, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1150, 600);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// Starts words[0] with the arguments that follow, its output thrown away; -1 when it cannot start.
inline pid_t Spawn(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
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
inline double CpuSeconds(pid_t pid)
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

// The page faults the process has taken so far that needed no disk (a count that no load on
// the machine changes, unlike a time).
inline double MinorFaults(pid_t pid)
{
    const std::string text = ZpTest::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = text.rfind(')');
    unsigned long faults = 0;
    // After the name: state and 6 more fields, then minflt.
    if (end == std::string::npos ||
        std::sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %lu", &faults) != 1)
        return -1.0;
    return static_cast<double>(faults);
}

// The time every living thread of `pid` has spent on a CPU, in seconds, to the nanosecond (the
// scheduler's own count, not the 10 ms clock ticks of /proc/<pid>/stat, which a share of 0.3 % over
// 10 s would round to three ticks).
inline double RunSeconds(pid_t pid)
{
    std::error_code error;
    double seconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        unsigned long long nanoseconds = 0;
        if (std::sscanf(ZpTest::ReadFileBytes(task.path() / "schedstat").c_str(), "%llu", &nanoseconds) == 1)
            seconds += static_cast<double>(nanoseconds) / 1e9;
    }
    return error ? -1.0 : seconds;
}

} // namespace ZpBench
