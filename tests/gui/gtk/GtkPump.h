#pragma once

// Runs GTK's main context for the tests that drive real windows.

#include <glib.h>

#include <chrono>
#include <functional>

namespace ZpTest {

// Dispatches pending events until the condition holds or the time is up; true when it holds.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        g_usleep(2000);
    }
}

// Dispatches what is pending now.
inline void Pump()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

} // namespace ZpTest
