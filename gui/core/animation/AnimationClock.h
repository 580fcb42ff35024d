#pragma once

#include <memory>

namespace VCtrl {

// The time source of a root's animations: a stopwatch on the monotonic clock in the program;
// tests give the root one they step by hand.
class IAnimationClock {
public:
    virtual ~IAnimationClock() = default;
    virtual bool IsRunning() const = 0;
    // Starts again from 0 and runs.
    virtual void Restart() = 0;
    virtual double GetElapsedSeconds() const = 0;
};

// A running stopwatch on the monotonic clock.
std::unique_ptr<IAnimationClock> MakeMonotonicAnimationClock();

} // namespace VCtrl
