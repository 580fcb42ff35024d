#include "foundation/threads/VThread.h"

#include <cerrno>
#include <chrono>
#include <sched.h>
#include <system_error>

#include "foundation/logging/VLog.h"

namespace VFoundation {

V_IMPLEMENT_ABSTRACT_CLASS(VThread, VObject)

VThread::VThread(void* owner, VClass* cls) : VObject(ThisClassOr(cls)), m_owner(owner) {}

void VThread::Create(VObjectRef<VThread>& out, VThreadFunction entry, void* owner, const char* name)
{
    out.Reset();
    VObjectRef<VThread> thread(new VThread(owner));
    thread->m_finished = VObjectRef<VSemaphore>(new VSemaphore(name));
    // The platform thread keeps its own reference to the finish semaphore, so signalling after
    // the function returns is safe even when the function dropped the thread object.
    VObjectRef<VSemaphore> finished = thread->m_finished;
    VThread* self = thread.Get();
    try {
        thread->m_thread = std::thread([entry = std::move(entry), self, finished]() {
            if (entry)
                entry(self);
            // Make sure a Join cannot hang on a function that forgot to signal.
            finished->Signal(1);
        });
    } catch (const std::system_error& e) {
        LogPrintf("Error starting thread: %i\n", e.code().value());
        thread->m_finished.Reset();
        return;
    }
    out = std::move(thread);
}

VThread::~VThread() { Join(); }

void VThread::SignalFinished()
{
    if (m_finished)
        m_finished->Signal(1);
}

void VThread::Join()
{
    bool onOwnThread = m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
    if (m_finished) {
        if (!onOwnThread)
            m_finished->Wait(0);
        m_finished.Reset();
    }
    if (m_thread.joinable()) {
        // The function has signalled; reclaim the platform thread as it returns.
        if (onOwnThread)
            m_thread.detach();
        else
            m_thread.join();
    }
}

int VThread::PriorityForLevel(int lowest, int highest, int level)
{
    if (level == kPriorityLow)
        return lowest;
    if (level == kPriorityHigh)
        return highest;
    return (lowest + highest) / 2;
}

bool VThread::SetThreadPriorityLevel(pthread_t thread, int level)
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) != 0)
        return false;
    param.sched_priority = PriorityForLevel(sched_get_priority_min(policy), sched_get_priority_max(policy), level);
    return pthread_setschedparam(thread, policy, &param) == 0;
}

bool VThread::SetPriority(int level)
{
    if (level == m_priority)
        return true;
    m_priority = level;
    if (!m_thread.joinable())
        return true;
    return SetThreadPriorityLevel(m_thread.native_handle(), level);
}

void VThread::Sleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(milliseconds) * 1000));
}

} // namespace VFoundation
