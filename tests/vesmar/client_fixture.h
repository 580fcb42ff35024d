#pragma once

// Shared by the account-client tests: points the library's preference file at test values
// and pumps a client until its callbacks have run.

#include "lib/vesmar/Pellucor.h"
#include "lib/vesmar/internal/Utils.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace ZpTest {

// Rewrites the library's preference file with exactly these keys.
inline void WriteLibraryPreferences(const std::map<std::string, std::string>& values)
{
    const std::filesystem::path path = vantrix::vesmar::internal::libraryPreferenceFile();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << "[Preferences]\n";
    for (const auto& [key, value] : values)
        out << key << "=" << value << "\n";
}

// Pumps until done() holds or the time runs out; true when done() held.
inline bool PumpUntil(vantrix::vesmar::Pellucor& client, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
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

} // namespace ZpTest
