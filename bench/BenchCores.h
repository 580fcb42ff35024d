#pragma once

// Whether the cores a benchmark ran on were free. The machine's load says how much work the whole
// machine had, not whether any of it ran on the cores of the affinity mask: an unpinned compile
// can take half of two pinned cores and nothing else would show it. So a measured run reads the
// busy time of its own cores from /proc/stat before and after, and takes away the CPU time of the
// benchmark's own processes (this one, the children it waited for, and every living descendant,
// such as the rig's servers): what is left ran there for someone else.
//
//   ZpBench::CoreWatch watch;          // before the run
//   ...                                // the run
//   const double share = watch.OthersShare(); // 0.0 to 1.0 of the cores' time

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ZpBench {

// Above this share of its cores' time taken by other work, a run counts as taken on busy cores.
constexpr double kBusyCoresShare = 0.05;

// The CPUs of this process's affinity mask, in order.
inline std::vector<int> AffinityCores()
{
    std::vector<int> cores;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0)
        return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask))
            cores.push_back(cpu);
    return cores;
}

// "6,7" for {6, 7}.
inline std::string CoreList(const std::vector<int>& cores)
{
    std::string text;
    for (const int core : cores) {
        if (!text.empty())
            text.push_back(',');
        text.append(std::to_string(core));
    }
    return text;
}

// Busy and idle seconds of each CPU since boot, from /proc/stat ("cpuN user nice system idle
// iowait irq softirq steal ..."); guest time is already inside user time.
struct CoreTimes {
    std::map<int, double> busy;
    std::map<int, double> idle;
};

inline CoreTimes ReadCoreTimes()
{
    CoreTimes times;
    std::ifstream stat("/proc/stat");
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (std::string line; std::getline(stat, line);) {
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        times.busy[cpu] = static_cast<double>(user + nice + system + irq + softirq + steal) / tick;
        times.idle[cpu] = static_cast<double>(idle + iowait) / tick;
    }
    return times;
}

// CPU seconds of this process, of the children it has waited for, and of every living descendant
// (with the children those have waited for), from /proc/<pid>/stat.
inline double OwnTreeSeconds()
{
    struct Process {
        int parent = 0;
        double seconds = 0;
    };
    std::map<int, Process> processes;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const size_t end = text.rfind(')');
            if (end == std::string::npos)
                continue;
            // After the name: state, ppid and 9 more fields, then utime, stime, cutime, cstime.
            int parent = 0;
            unsigned long long user = 0, system = 0;
            long long childUser = 0, childSystem = 0;
            if (std::sscanf(text.c_str() + end + 2, "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld",
                            &parent, &user, &system, &childUser, &childSystem) == 5)
                processes[pid] = {parent, static_cast<double>(user + system) / tick +
                                              static_cast<double>(childUser + childSystem) / tick};
        }
        closedir(proc);
    }
    const int self = static_cast<int>(getpid());
    double seconds = 0;
    for (const auto& [pid, process] : processes) {
        // A descendant: its chain of parents reaches this process (bounded against a cycle the
        // snapshot's races could show).
        int up = pid;
        for (int step = 0; step < 64 && up > 1 && up != self; ++step) {
            const auto found = processes.find(up);
            up = found == processes.end() ? 0 : found->second.parent;
        }
        if (up == self)
            seconds += process.seconds;
    }
    return seconds;
}

// The share of the affinity cores' time that work other than this benchmark's took, from its
// making to OthersShare.
class CoreWatch {
public:
    CoreWatch() : m_cores(AffinityCores()), m_start(ReadCoreTimes()), m_own(OwnTreeSeconds()), m_wall(Now()) {}

    double OthersShare() const
    {
        const CoreTimes now = ReadCoreTimes();
        const double own = OwnTreeSeconds() - m_own;
        const double wall = Now() - m_wall;
        double busy = 0;
        for (const int core : m_cores)
            busy += now.busy.count(core) && m_start.busy.count(core) ? now.busy.at(core) - m_start.busy.at(core) : 0;
        const double capacity = wall * static_cast<double>(m_cores.size());
        if (capacity <= 0)
            return 0;
        const double others = (busy - own) / capacity;
        return others < 0 ? 0 : others > 1 ? 1 : others;
    }

private:
    static double Now()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    std::vector<int> m_cores;
    CoreTimes m_start;
    double m_own;
    double m_wall;
};

// The `count` least busy cores of the affinity mask over `sample`, in order; the whole mask when
// it has no more than `count`.
inline std::vector<int> QuietestCores(size_t count, std::chrono::milliseconds sample)
{
    std::vector<int> cores = AffinityCores();
    if (cores.size() <= count)
        return cores;
    const CoreTimes before = ReadCoreTimes();
    std::this_thread::sleep_for(sample);
    const CoreTimes after = ReadCoreTimes();
    auto busy = [&](int core) {
        return after.busy.count(core) && before.busy.count(core) ? after.busy.at(core) - before.busy.at(core) : 0.0;
    };
    std::stable_sort(cores.begin(), cores.end(), [&](int a, int b) { return busy(a) < busy(b); });
    cores.resize(count);
    std::sort(cores.begin(), cores.end());
    return cores;
}

// Pins this process, and so everything it starts from now on, to `cores`; false when it cannot.
inline bool PinTo(const std::vector<int>& cores)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (const int core : cores)
        CPU_SET(core, &mask);
    return !cores.empty() && sched_setaffinity(0, sizeof mask, &mask) == 0;
}

// "6,7" from a text such as ZP_BENCH_CORES; empty when it names no core.
inline std::vector<int> ParseCoreList(const char* text)
{
    std::vector<int> cores;
    if (!text)
        return cores;
    std::istringstream list(text);
    for (std::string item; std::getline(list, item, ',');)
        if (!item.empty() && item.find_first_not_of("0123456789") == std::string::npos)
            cores.push_back(std::atoi(item.c_str()));
    return cores;
}

} // namespace ZpBench
