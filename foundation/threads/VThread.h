#pragma once

#include <functional>
#include <pthread.h>
#include <thread>

#include "foundation/core/VObject.h"
#include "foundation/threads/VSemaphore.h"

namespace VFoundation {

class VThread;
using VThreadFunction = std::function<int(VThread*)>;

// Runs one function on a new thread; the owner waits for it through a finish semaphore.
class VThread : public VObject {
    V_DECLARE_CLASS(VThread)

    // Priority levels: 0 lowest, 1 middle, 2 highest of the thread's scheduling policy.
    enum { kPriorityLow = 0, kPriorityMiddle = 1, kPriorityHigh = 2 };

    // Starts `entry` on a new thread; `out` is null when the thread cannot be started.
    static void Create(VObjectRef<VThread>& out, VThreadFunction entry, void* owner, const char* name);

    // Waits for the function to finish (see Join).
    ~VThread() override;

    void* GetOwner() const { return m_owner; }
    // Called by the entry function as its last step.
    void SignalFinished();
    // Waits until the function has finished; a second Join returns at once.
    void Join();
    bool SetPriority(int level);
    int GetPriority() const { return m_priority; }

    static bool SetThreadPriorityLevel(pthread_t thread, int level);
    // The priority for a level within [lowest, highest].
    static int PriorityForLevel(int lowest, int highest, int level);
    static void Sleep(int milliseconds);

private:
    explicit VThread(void* owner, VClass* cls = nullptr);

    void* m_owner = nullptr;
    VObjectRef<VSemaphore> m_finished;
    std::thread m_thread;
    int m_priority = kPriorityMiddle;
};

} // namespace VFoundation
