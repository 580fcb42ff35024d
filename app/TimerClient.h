#pragma once

// The part of the control core's timer client (CAutoTimerCallback) that the controller uses,
// until the controller joins the global 30 Hz timer: OnTimer runs on every tick while the
// client is not paused. The global timer calls Tick(); tests call it to step time.
class TimerClient {
public:
    virtual ~TimerClient() = default;

    virtual void OnTimer() = 0;

    void PauseTimer() { m_paused = true; }
    void ResumeTimer() { m_paused = false; }
    bool IsTimerPaused() const { return m_paused; }

    // One tick of the timer.
    void Tick()
    {
        if (!m_paused)
            OnTimer();
    }

private:
    bool m_paused = false;
};
