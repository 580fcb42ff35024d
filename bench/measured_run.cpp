// measured_run COMMAND [ARGUMENT...]: starts the command, waits for it and writes what it cost by
// itself to descriptor 3, one line: wall seconds, user and system CPU seconds, peak resident
// memory in KiB, wait status, involuntary context switches (how often other work took the
// command's core from it). Exits as the command did.
//
// A process's peak memory starts at that of the process it was started from (exec keeps the
// larger of the two), so a benchmark holding tens of MiB would see its own peak in every
// contender it starts. Started through this small program, each contender's peak is its own,
// over a floor of this program's couple of MiB.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

extern char** environ;

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // The report is ours alone: the command neither holds nor writes it.
    if (fcntl(3, F_SETFD, FD_CLOEXEC) != 0)
        return 2;
    const double start = Now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
        return 127;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return 127;
    dprintf(3, "%.6f %.6f %.6f %ld %d %ld\n", Now() - start, Seconds(usage.ru_utime), Seconds(usage.ru_stime),
            usage.ru_maxrss, status, usage.ru_nivcsw);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
