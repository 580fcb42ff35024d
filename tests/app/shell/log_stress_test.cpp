// Eight threads log at once while the GUI thread flushes: every line reaches the file whole
// and none twice. (A full ring drops lines, so the count is only bounded from below.)

#include "app/LogFile.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWriters = 8;
constexpr int kLinesPerWriter = 3000;

// "writer W line N " followed by a tail whose length depends on N, so that a line torn or
// spliced with another cannot pass for a whole one.
std::string LineText(int writer, int number)
{
    return "writer " + std::to_string(writer) + " line " + std::to_string(number) + " " +
           std::string(static_cast<size_t>(number % 97), static_cast<char>('a' + writer));
}

bool ParseLine(const std::string& line, int& writer, int& number)
{
    if (std::sscanf(line.c_str(), "writer %d line %d ", &writer, &number) != 2)
        return false;
    return writer >= 0 && writer < kWriters && number >= 0 && number < kLinesPerWriter &&
           line == LineText(writer, number);
}

} // namespace

TEST(LogFileStress, EightWritersWholeLines)
{
    LogFile log;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&log, &running, w] {
            for (int n = 0; n < kLinesPerWriter; ++n) {
                log.WriteLine(LineText(w, n).c_str());
                if (n % 64 == 0)
                    std::this_thread::yield();
            }
            running.fetch_sub(1);
        });
    }
    while (running.load() > 0)
        log.FlushQueue();
    for (auto& writer : writers)
        writer.join();
    log.FlushQueue();

    const auto lines = ShellTest::LogLines();
    ASSERT_FALSE(lines.empty());
    std::set<std::string> seen;
    for (const auto& line : lines) {
        int writer = -1, number = -1;
        ASSERT_TRUE(ParseLine(line, writer, number)) << "not a whole line: " << line;
        EXPECT_TRUE(seen.insert(line).second) << "written twice: " << line;
    }
    // Lines are only dropped when 250 wait; the flushing thread keeps up with much of it.
    EXPECT_GE(lines.size(), static_cast<size_t>(LogFile::kQueueSlots));
}
