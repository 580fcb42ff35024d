/*
 * Measures elapsed time as the difference between two readings of the monotonic clock, so wall
 * clock changes do not disturb it. Start clears the total and notes the tick, Stop folds the
 * running span into the total, and reading the elapsed time leaves the state alone.
 */
#include "foundation/threads/VStopWatch.h"

#include <ctime>

namespace VFoundation {

namespace {
// Numerator and denominator of the tick-to-nanosecond ratio; the monotonic clock counts
// nanoseconds, so both stay 1.
uint64_t g_timebaseNumerator = 1;
uint64_t g_timebaseDenominator = 1;
} // namespace

// Instances made through this factory are already running, unlike those from the constructor's
// default.
void VStopWatch::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VStopWatch(true)); }

V_IMPLEMENT_CLASS(VStopWatch, "VStopWatch", &VObject::GetStaticClass, &VStopWatch::ReadTimebase, nullptr)

void VStopWatch::ReadTimebase()
{
    g_timebaseNumerator = 1;
    g_timebaseDenominator = 1;
}

VStopWatch::VStopWatch(bool start, VClass* cls) : VObject(ThisClassOr(cls))
{
    if (start)
        Start();
}

uint64_t VStopWatch::Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t VStopWatch::Start()
{
    m_total = 0.0;
    m_start = Now();
    m_running = true;
    return m_start;
}

double VStopWatch::SecondsSinceStart() const
{
    uint64_t nanoseconds = (Now() - m_start) * g_timebaseNumerator / g_timebaseDenominator;
    return static_cast<double>(nanoseconds) * 1e-9;
}

void VStopWatch::Stop()
{
    // A second Stop adds nothing, because the span was already counted.
    if (m_running)
        m_total += SecondsSinceStart();
    m_running = false;
}

double VStopWatch::GetElapsedSeconds() const { return m_running ? m_total + SecondsSinceStart() : m_total; }

} // namespace VFoundation
