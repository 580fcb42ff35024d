// VSemaphore's waits when the system's wait fails: an interrupted wait is waited again, any other
// error is reported instead of retried for ever. This program puts its own sem_wait and
// sem_clockwait in front of the C library's, failing the next calls on demand and passing the
// others through.

#include "foundation/threads/VSemaphore.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <ctime>

using namespace VFoundation;

namespace {

std::atomic<int> g_failuresLeft{0};
std::atomic<int> g_failureErrno{0};
std::atomic<int> g_calls{0};

// True (with errno set) when this call is to fail.
bool FailThisCall()
{
    ++g_calls;
    int left = g_failuresLeft.load();
    while (left > 0) {
        if (g_failuresLeft.compare_exchange_weak(left, left - 1)) {
            errno = g_failureErrno.load();
            return true;
        }
    }
    return false;
}

template <class Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int sem_wait(sem_t* semaphore)
{
    static const auto real = Real<int (*)(sem_t*)>("sem_wait");
    return FailThisCall() ? -1 : real(semaphore);
}

extern "C" int sem_clockwait(sem_t* semaphore, clockid_t clock, const timespec* deadline)
{
    static const auto real = Real<int (*)(sem_t*, clockid_t, const timespec*)>("sem_clockwait");
    return FailThisCall() ? -1 : real(semaphore, clock, deadline);
}

TEST(SemaphoreErrors, InterruptionsAreWaitedThroughOtherErrorsReported)
{
    const struct {
        const char* what;
        int milliseconds; // 0: without limit
        int failures;
        int error;
        bool result;
        int calls;
    } cases[] = {
        {"untimed, interrupted twice", 0, 2, EINTR, true, 3},
        {"untimed, invalid", 0, 1, EINVAL, false, 1},
        {"timed, interrupted twice", 5000, 2, EINTR, true, 3},
        {"timed, invalid", 5000, 1, EINVAL, false, 1},
    };
    for (const auto& c : cases) {
        VSemaphore semaphore("errors");
        ASSERT_TRUE(semaphore.Signal(1));
        g_calls = 0;
        g_failureErrno = c.error;
        g_failuresLeft = c.failures;
        EXPECT_EQ(semaphore.Wait(c.milliseconds), c.result) << c.what;
        EXPECT_EQ(g_calls.load(), c.calls) << c.what;
        g_failuresLeft = 0;
        if (!c.result) {
            // The failed wait took nothing: the signal is still there for the next one.
            EXPECT_TRUE(semaphore.Wait(1000)) << c.what;
        }
    }
}
