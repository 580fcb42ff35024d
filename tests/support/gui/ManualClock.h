#pragma once

#include "gui/core/animation/AnimationClock.h"

namespace ZpTest {

// A root's animation clock that moves only when the test advances it: stopped until the root
// starts it, afterwards showing what the test advanced it by since.
class ManualClock : public VCtrl::IAnimationClock {
public:
    bool IsRunning() const override { return m_running; }
    void Restart() override
    {
        m_running = true;
        m_elapsed = 0.0;
    }
    double GetElapsedSeconds() const override { return m_elapsed; }
    void Advance(double ms) { m_elapsed += ms / 1000.0; }

private:
    bool m_running = false;
    double m_elapsed = 0.0;
};

} // namespace ZpTest
