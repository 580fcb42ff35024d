/*
 * Measures elapsed time as the difference of two readings of a time source that each stopwatch
 * copies when it is made, so both readings of a run come from the same scale.
 */
#include "gui/controls/ControlStopwatch.h"

#include <utility>

#include "foundation/threads/VStopWatch.h"

namespace VCtrl {

namespace {

double MonotonicSeconds() { return static_cast<double>(VFoundation::VStopWatch::Now()) * 1e-9; }

ControlStopwatch::TimeSource& DefaultSource()
{
    static ControlStopwatch::TimeSource source = &MonotonicSeconds;
    return source;
}

} // namespace

ControlStopwatch::ControlStopwatch() : m_source(DefaultSource()) {}

void ControlStopwatch::Start()
{
    m_start = m_source();
    m_stoppedElapsed = 0.0;
    m_running = true;
}

// A second Stop changes nothing: the running check keeps the time the first one stored.
void ControlStopwatch::Stop()
{
    if (m_running)
        m_stoppedElapsed = m_source() - m_start;
    m_running = false;
}

double ControlStopwatch::GetElapsedSeconds() const { return m_running ? m_source() - m_start : m_stoppedElapsed; }

void ControlStopwatch::SetDefaultTimeSource(TimeSource source)
{
    DefaultSource() = source ? std::move(source) : TimeSource(&MonotonicSeconds);
}

} // namespace VCtrl
