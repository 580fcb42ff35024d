#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace VCtrl {

class CAutoTimerCallback;

// The native repeating timer that drives the global timer: a GLib timeout on the default main
// context in the program; tests leave it alone and call CStaticTimer::Tick themselves.
class ITimerSource {
public:
    virtual ~ITimerSource() = default;
    // Calls fire every periodMs milliseconds on the main loop from now on; false when the timer
    // cannot be installed.
    virtual bool Start(unsigned periodMs, std::function<void()> fire) = 0;
    virtual void Stop() = 0;
};

// The one process-wide timer of the framework: 30 ticks a second on the main thread. Each tick
// calls every registered CAutoTimerCallback whose interval divides the tick count, in
// registration order. Created on first use and never destroyed while the process runs. Main
// thread only; nothing is locked.
class CStaticTimer {
public:
    // About 1/30 s.
    static constexpr unsigned kPeriodMs = 33;

    // The timer, made (and its native timer installed) on the first call.
    static CStaticTimer* GetInstance();
    // Stops every further tick, for good: called once at shut-down.
    static void Stop();

    virtual ~CStaticTimer();
    CStaticTimer(const CStaticTimer&) = delete;
    CStaticTimer& operator=(const CStaticTimer&) = delete;

    // One pass over the clients; the native timer calls it, and so may tests. A callback made
    // during the pass is visited later in the same pass; one destroyed during the pass is not
    // called again. An exception from a callback is discarded and the pass goes on.
    virtual void Tick();

    // The number of the next tick: 0 at first, one more after every tick that was not stopped.
    int32_t GetTickCount() const { return m_tickCount; }
    bool IsStopped() const { return m_stopped; }
    // Entries of the client list; one of a destroyed client stays until the next tick.
    size_t GetClientCount() const { return m_clients.size(); }

private:
    friend class CAutoTimerCallback;

    explicit CStaticTimer(std::unique_ptr<ITimerSource> source);
    void AddClient(CAutoTimerCallback* client) { m_clients.push_back(client); }
    // Leaves a null entry in place, so a pass in progress keeps its positions.
    void RemoveClient(CAutoTimerCallback* client);
    void SweepRemovedClients();

    std::vector<CAutoTimerCallback*> m_clients;
    int32_t m_tickCount = 0;
    bool m_stopped = false;
    int m_passDepth = 0; // passes in progress: a callback may run a nested tick
    std::unique_ptr<ITimerSource> m_source;
};

} // namespace VCtrl
