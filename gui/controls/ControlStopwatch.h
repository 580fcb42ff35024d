#pragma once

#include <functional>

namespace VCtrl {

// Elapsed seconds since a start, read from a replaceable time source: the monotonic clock in the
// program, a clock the test steps by hand in the tests. The scroll bar's paging repeat, the
// scroll container's fade-outs and the menu rows' hover delay run on it.
class ControlStopwatch {
public:
    // Seconds on some fixed scale; only differences count.
    using TimeSource = std::function<double()>;

    ControlStopwatch();

    // From zero, running.
    void Start();
    // Keeps the elapsed time and stops.
    void Stop();
    bool IsRunning() const { return m_running; }
    double GetElapsedSeconds() const;

    // The time source of every stopwatch made from now on; an empty one restores the monotonic
    // clock.
    static void SetDefaultTimeSource(TimeSource source);

private:
    TimeSource m_source;
    double m_start = 0.0;
    double m_stoppedElapsed = 0.0;
    bool m_running = false;
};

} // namespace VCtrl
