#pragma once

#include <cstdint>

namespace VCtrl {

// The base of everything that wants periodic work on the main thread: a control, panel, dialog,
// window or service mixes it in beside its main base, gives an interval in ticks and overrides
// OnTimer. It is registered with the global timer from construction to destruction. An
// interval of N runs on the ticks whose number is a multiple of N (the phase is global), so
// interval 1 means every tick (30 a second) and 30 once a second.
class CAutoTimerCallback {
public:
    // An interval of 0 or less becomes 1.
    explicit CAutoTimerCallback(int32_t interval);
    virtual ~CAutoTimerCallback();
    CAutoTimerCallback(const CAutoTimerCallback&) = delete;
    CAutoTimerCallback& operator=(const CAutoTimerCallback&) = delete;

    // The work; an exception that leaves it is discarded by the timer.
    virtual void OnTimer() {}

    // A paused callback keeps its place in the timer's list and is only skipped.
    void PauseTimer() { m_paused = true; }
    void ResumeTimer() { m_paused = false; }
    bool IsTimerPaused() const { return m_paused; }
    int32_t GetTimerInterval() const { return m_interval; }

private:
    friend class CStaticTimer;

    int32_t m_interval;
    bool m_paused = false;
};

} // namespace VCtrl
