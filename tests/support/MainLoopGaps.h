#pragma once

// How long the main loop was held: a 10 ms timer on the default main context records the longest
// wait between two of its calls, from its making until Stop (or its end).

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace ZpTest {

class MainLoopGaps {
public:
    MainLoopGaps() : m_timer(g_timeout_add(10, &MainLoopGaps::Tick, this)) {}
    ~MainLoopGaps() { Stop(); }
    MainLoopGaps(const MainLoopGaps&) = delete;
    MainLoopGaps& operator=(const MainLoopGaps&) = delete;

    void Stop()
    {
        if (m_timer != 0)
            g_source_remove(m_timer);
        m_timer = 0;
    }

    std::chrono::milliseconds Longest() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_longest);
    }

private:
    static gboolean Tick(gpointer data)
    {
        auto& gaps = *static_cast<MainLoopGaps*>(data);
        const auto now = std::chrono::steady_clock::now();
        gaps.m_longest = std::max(gaps.m_longest, now - gaps.m_last);
        gaps.m_last = now;
        return G_SOURCE_CONTINUE;
    }

    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration m_longest{};
    guint m_timer = 0;
};

// Whether `measured` holds the main loop no longer than `control` does, plus `margin`: each
// returns the longest turn of a run. A burst of load from elsewhere on the machine lengthens one
// run's turns, a fault every run's: the pair is measured again, up to `pairs` times, until one
// shows no fault. `figures` says what every pair measured.
inline bool HoldsNoLongerThan(const std::function<std::chrono::milliseconds()>& control,
                              const std::function<std::chrono::milliseconds()>& measured,
                              std::chrono::milliseconds margin, std::string& figures, int pairs = 3)
{
    figures.clear();
    for (int pair = 0; pair < pairs; ++pair) {
        const std::chrono::milliseconds without = control();
        const std::chrono::milliseconds with = measured();
        figures += (figures.empty() ? "" : "; ") + std::to_string(with.count()) + " ms against " +
                   std::to_string(without.count()) + " ms";
        if (with < without + margin)
            return true;
    }
    return false;
}

} // namespace ZpTest
