#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ZpTest {

// A limit of a row's own, for a row whose fault would be a hang (a blocking open, a draw that
// never ends): past it the program ends at once, naming the row and the limit, instead of
// waiting for the test program's timeout of several minutes. Held for the row's scope:
//
//     const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
class RowDeadline {
public:
    explicit RowDeadline(std::chrono::milliseconds limit);
    ~RowDeadline();

    RowDeadline(const RowDeadline&) = delete;
    RowDeadline& operator=(const RowDeadline&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_rowEnded = false;
    std::thread m_watch;
};

} // namespace ZpTest
