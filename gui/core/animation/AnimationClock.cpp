/*
 * Answers the animation clock's calls by forwarding them to a stopwatch. The class stays local to
 * this source, so callers hold it only through the interface.
 */
#include "gui/core/animation/AnimationClock.h"

#include "foundation/threads/VStopWatch.h"

namespace VCtrl {

namespace {

class StopWatchClock final : public IAnimationClock {
public:
    bool IsRunning() const override { return m_watch.IsRunning(); }
    void Restart() override { m_watch.Restart(); }
    double GetElapsedSeconds() const override { return m_watch.GetElapsedSeconds(); }

private:
    VFoundation::VStopWatch m_watch{true};
};

} // namespace

std::unique_ptr<IAnimationClock> MakeMonotonicAnimationClock() { return std::make_unique<StopWatchClock>(); }

} // namespace VCtrl
