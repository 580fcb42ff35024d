#pragma once

// Shared by the shell's tests: the application log as lines, and a clean preference domain.

#include "app/ApplicationPreferences.h"
#include "app/WellKnownPaths.h"
#include "foundation/system/Preferences.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ShellTest {

struct LogContents {
    std::string report; // the host report at the top, up to its closing empty line
    std::vector<std::string> lines;
};

// The log file split into the host report and the lines logged after it.
inline LogContents ReadLog()
{
    const std::string text = ZpTest::ReadFileBytes(LogFilePath().Str());
    LogContents contents;
    const auto lastReportLine = text.find("   minor version:");
    const auto reportEnd = lastReportLine == std::string::npos ? std::string::npos : text.find('\n', lastReportLine);
    if (reportEnd == std::string::npos || text.compare(reportEnd, 3, "\n\n\n") != 0) {
        ADD_FAILURE() << "the log does not start with the host report and one line break:\n" << text;
        return contents;
    }
    contents.report = text.substr(0, reportEnd + 2);
    std::string body = text.substr(reportEnd + 3);
    size_t start = 0;
    for (size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
        contents.lines.push_back(body.substr(start, end - start));
    if (start != body.size())
        ADD_FAILURE() << "the log's last line has no line break: " << body.substr(start);
    return contents;
}

inline std::vector<std::string> LogLines() { return ReadLog().lines; }

// Removes every preference of the application's domain.
inline void ClearAppPreferences()
{
    std::error_code ignored;
    std::filesystem::remove(VFoundation::GetPreferenceFilePath(kApplicationIdentifier, true).Str(), ignored);
}

} // namespace ShellTest
