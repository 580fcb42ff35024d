#pragma once

// What every benchmark says of the machine it ran on: the load, and the cores this program may
// run on. A figure taken on a busy machine is not one taken on a quiet one, and one taken under
// `taskset -c 0,1` is not one taken on eight cores.

#include <sched.h>

#include <cstdio>
#include <string>

namespace ZpBench {

// The CPUs of the calling thread's affinity mask (what `taskset` or a container's cpuset leaves
// it, and what the programs it starts inherit); 0 when the mask cannot be read.
inline int CoresAvailable()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0)
        return 0;
    return CPU_COUNT(&mask);
}

// "1.23 0.98 0.80 (1, 5 and 15 min), 2 cores", from /proc/loadavg and the affinity mask.
inline std::string MachineLoad()
{
    double load[3] = {-1, -1, -1};
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = -1;
        std::fclose(file);
    }
    const int cores = CoresAvailable();
    char text[96];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f (1, 5 and 15 min), %d %s", load[0], load[1], load[2], cores,
                  cores == 1 ? "core" : "cores");
    return text;
}

inline void PrintMachineLoad(const char* moment)
{
    std::printf("machine load %s: %s\n", moment, MachineLoad().c_str());
    std::fflush(stdout);
}

} // namespace ZpBench
