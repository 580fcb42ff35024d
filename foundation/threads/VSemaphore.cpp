/*
 * Wraps an unnamed POSIX semaphore whose name serves only the log and GetName. Create must succeed
 * before signals or waits have effect; until then both return false at once. Wait picks an
 * unlimited or a timed path, and both paths retry after an interruption and send other errors
 * through one reporting helper.
 */
#include "foundation/threads/VSemaphore.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "foundation/logging/VLog.h"
#include "foundation/text/VString.h"

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VSemaphore, VObject)

VSemaphore::VSemaphore(VClass* cls) : VObject(ThisClassOr(cls)) {}

VSemaphore::VSemaphore(const char* name, VClass* cls) : VObject(ThisClassOr(cls)) { Create(name); }

VSemaphore::~VSemaphore()
{
    if (m_created)
        sem_destroy(&m_semaphore);
}

int VSemaphore::Create(const char* name)
{
    if (!m_name)
        m_name = VString::Create(nullptr);
    *m_name = name;
    // A repeated Create starts over at count zero and drops pending signals, so no thread may be
    // waiting on the old semaphore at that moment.
    if (m_created)
        sem_destroy(&m_semaphore);
    m_created = sem_init(&m_semaphore, 0, 0) == 0;
    return m_created ? 0 : errno;
}

const char* VSemaphore::GetName() const { return m_name ? m_name->c_str() : ""; }

bool VSemaphore::Signal(int count)
{
    if (!m_created)
        return false;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        if (sem_post(&m_semaphore) != 0)
            ok = false;
    }
    return ok;
}

bool VSemaphore::Wait(int milliseconds)
{
    if (!m_created)
        return false;
    if (milliseconds <= 0) {
        while (sem_wait(&m_semaphore) != 0) {
            // Only an interrupted wait is waited again: any other error would fail again at once.
            if (errno != EINTR)
                return ReportWaitError(errno);
        }
        return true;
    }
    // One deadline on the monotonic clock: an interrupted wait resumes without lengthening it,
    // and a change of the wall clock does not move it.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Carry into seconds, since a timespec with a full billion nanoseconds is invalid: 1500 ms
    // added at 10.7 s gives 11 s and 1200000000 ns, which becomes 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(&m_semaphore, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno == ETIMEDOUT)
            return false;
        if (errno != EINTR)
            return ReportWaitError(errno);
    }
}

bool VSemaphore::ReportWaitError(int error) const
{
    LogPrintf("Semaphore %s: wait failed: %s\n", GetName(), std::strerror(error));
    return false;
}

} // namespace VFoundation
