/*
 * Runs a watcher thread beside the row, which sleeps until the destructor reports the row's end or
 * the limit passes, and in the latter case aborts the whole program.
 */
#include "tests/support/RowDeadline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ZpTest {

namespace {

std::string CurrentRowName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return "the current row";
    return std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace

RowDeadline::RowDeadline(std::chrono::milliseconds limit)
{
    // The row's name is taken here, on the constructing thread, and copied into the watcher.
    m_watch = std::thread([this, limit, row = CurrentRowName()] {
        std::unique_lock lock(m_mutex);
        if (m_ended.wait_for(lock, limit, [this] { return m_rowEnded; }))
            return;
        std::fprintf(stderr, "\n%s did not end within its limit of %lld ms: ending the program\n", row.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    });
}

RowDeadline::~RowDeadline()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, so the watcher cannot miss it between its check and its wait.
        m_rowEnded = true;
    }
    m_ended.notify_one();
    m_watch.join();
}

} // namespace ZpTest
