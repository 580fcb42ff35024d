#pragma once

#include <cstdint>

#include "foundation/core/VObject.h"

namespace VFoundation {

// Elapsed time in seconds on the monotonic clock.
class VStopWatch : public VObject {
    V_DECLARE_CLASS(VStopWatch)

    explicit VStopWatch(bool start = false, VClass* cls = nullptr);

    // total = 0, starts running; returns the start tick.
    uint64_t Start();
    void Restart() { Start(); }
    // Adds the running time to the total (when running) and stops.
    void Stop();
    // The total, plus the running time while running.
    double GetElapsedSeconds() const;
    bool IsRunning() const { return m_running; }

    // The monotonic clock in ticks (nanoseconds here).
    static uint64_t Now();

private:
    double SecondsSinceStart() const;
    static void ReadTimebase();

    uint64_t m_start = 0;
    bool m_running = false;
    double m_total = 0.0;
};

} // namespace VFoundation
