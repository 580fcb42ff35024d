// What every benchmark says of the machine: the cores it names are those the program may run on
// (what `taskset -c 0,1` leaves it), not every core the machine has, since its figures depend on
// them.

#include "bench/BenchMachine.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

// The first `count` CPUs of a mask.
cpu_set_t FirstOf(const cpu_set_t& mask, int count)
{
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&first) < count; ++cpu)
        if (CPU_ISSET(cpu, &mask))
            CPU_SET(cpu, &first);
    return first;
}

// What a benchmark pinned to the mask prints: read on a thread of its own pinned to it, so this
// program's other threads keep theirs.
std::string MachineLoadOn(const cpu_set_t& mask)
{
    std::string text;
    int error = 0;
    std::thread pinned([&] {
        if (sched_setaffinity(0, sizeof mask, &mask) != 0)
            error = errno;
        else
            text = ZpBench::MachineLoad();
    });
    pinned.join();
    EXPECT_EQ(error, 0) << "could not pin the thread";
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(BenchMachine, NamesTheCoresOfTheAffinityMask)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int available = CPU_COUNT(&all);
    ASSERT_GT(available, 0);
    const struct {
        int cores;
        std::string end;
    } cases[] = {
        {1, ", 1 core"},
        {2, ", 2 cores"},
        {available, ", " + std::to_string(available) + (available == 1 ? " core" : " cores")},
    };
    for (const auto& c : cases) {
        if (c.cores > available)
            continue; // a machine this small cannot pin to that many
        SCOPED_TRACE(c.cores);
        const std::string text = MachineLoadOn(FirstOf(all, c.cores));
        EXPECT_TRUE(EndsWith(text, c.end)) << text;
    }
}

} // namespace
