#pragma once

// Shared by the account-client tests: the library's preference file, a pump that runs a
// client's callbacks until they have done what a test waits for, and a wait that runs none.

#include "lib/vesmar/Pellucor.h"
#include "tests/vesmar/util_prefs.h"

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace ZpTest {

using VesmarTest::WriteLibraryPreferences;

// Pumps until done() holds or the time runs out; true when done() held.
inline bool PumpUntil(vantrix::vesmar::Pellucor& client, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (client.hasPendingResults())
            client.processPendingResults();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A sign-in through the browser (the rig's test browser, set as the test wants it) and its
// answer; none where it never came.
inline std::optional<vantrix::vesmar::Response> SignInThroughTheBrowser(vantrix::vesmar::Pellucor& client)
{
    std::optional<vantrix::vesmar::Response> answer;
    client.loginFromBrowser(
        [&answer](const vantrix::vesmar::Response& r, const vantrix::vesmar::UserDetails&) { answer = r; });
    PumpUntil(client, [&answer] { return answer.has_value(); });
    return answer;
}

// Waits, without running any callback, until at least `count` results are waiting.
inline bool AwaitPending(vantrix::vesmar::Pellucor& client, int count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (client.hasPendingResults() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace ZpTest
