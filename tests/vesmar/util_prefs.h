#pragma once

// Test helper: writes the account library's preference file (a GLib key file) so tests can
// point the library at the local service rig or flip the staging switch.

#include "lib/vesmar/internal/Utils.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace VesmarTest {

inline std::string EscapeKeyFileValue(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == ' ' && (i == 0 || i + 1 == value.size()))
            out += "\\s"; // key files drop unescaped spaces at either end
        else
            out += c;
    }
    return out;
}

// Replaces the whole preference file with these values.
inline void WriteLibraryPreferences(const std::map<std::string, std::string>& values)
{
    const std::filesystem::path path = vantrix::vesmar::internal::libraryPreferenceFile();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << "[Preferences]\n";
    for (const auto& [key, value] : values)
        out << key << '=' << EscapeKeyFileValue(value) << '\n';
}

inline void RemoveLibraryPreferences()
{
    std::error_code ignored;
    std::filesystem::remove(vantrix::vesmar::internal::libraryPreferenceFile(), ignored);
}

} // namespace VesmarTest
