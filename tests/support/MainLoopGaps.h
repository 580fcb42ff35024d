#pragma once

// How long the main loop was held: a 10 ms timer on the default main context records the longest
// wait between two of its calls, from its making until Stop (or its end).

#include <glib.h>

#include <algorithm>
#include <chrono>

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

} // namespace ZpTest
