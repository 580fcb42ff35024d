#pragma once

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/jobs/VJob.h"
#include "foundation/text/SString.h"
#include "foundation/threads/VCriticalSection.h"
#include "foundation/threads/VLockFreeQueue.h"
#include "foundation/threads/VSemaphore.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace VFoundation {

// A named pool of worker threads that runs jobs, higher priority first and in the order added
// within one priority. AddJob queues a job directly under the server's lock; PostJob drops it
// into a lock-free ring that the dispatcher thread moves into the pending list. Servers and jobs
// are shared objects: create them on the heap and hold them through VObjectRef.
//
//   class Scan : public VJob {
//       V_DECLARE_CLASS(Scan)
//       explicit Scan(IVJobDelegate* delegate) : VJob(delegate, GetStaticClass()) {}
//       bool DoJob() override { ...; return !IsCancelled(); } // on a worker thread
//       float GetProgress() override { return m_done; }
//   };
//   VObjectRef<VJobServer> server(new VJobServer("ScanServer", 64, 2)); // 2 workers
//   server->Start();
//   VObjectRef<VJob> job(new Scan(&listener)); // listener: an IVJobDelegate
//   server->AddJob(job, VJobServer::kStartIfIdle); // JobQueued, then JobStarted ... JobFinished
//   ...
//   server->StopThreads(); // cancels what runs, fails what waits, joins the threads
//
// The delegate hears of each job on the worker thread (see IVJobDelegate.h); a GUI hands the
// reports over to its own thread with a VJobDeferredListener.
class VJobServer : public VObject {
    V_DECLARE_CLASS(VJobServer)

    VJobServer(const char* name, unsigned capacity, int threadCount, VClass* cls = nullptr);
    VJobServer(const VJobServer&) = delete;
    VJobServer& operator=(const VJobServer&) = delete;
    ~VJobServer() override;

    bool Start();
    // Starts `count` workers (0: one per processor) and the dispatcher, after stopping any.
    bool StartThreads(int count);
    // Cancels running jobs, fails waiting ones, wakes and joins every thread, drops posted jobs.
    bool StopThreads();
    bool SetThreadPriority(int level);

    // AddJob's and PostJob's flag: start the threads first when none runs, or only queue.
    static constexpr bool kStartIfIdle = true;
    static constexpr bool kQueueOnly = false;

    // The server takes its own reference.
    virtual bool AddJob(VObjectRef<VJob>& job, bool start);
    // On success the caller's reference moves into the post ring.
    virtual bool PostJob(VObjectRef<VJob>& job, bool start);

    // Jobs waiting for a worker.
    int GetPendingJobCount();
    // Jobs waiting and running: 0 when the server is idle. A job counts as running until the
    // server has reported it finished.
    int GetJobCount();
    bool ClearPendingJobs();
    bool CancelAllJobs();

    // Called on the worker thread each time a job has left the server, once GetJobCount no
    // longer counts it: lets a scheduler hand out the next job at once instead of polling. Set
    // it while no thread of the server runs; it must be safe to call from any thread.
    void SetJobEndedHook(std::function<void()> hook);

    const SString& GetName() const { return m_name; }
    int GetWorkerCount() const { return m_workerCount.load(); }
    int GetThreadPriorityLevel() const { return m_priorityLevel.load(); }

    // How many times StopThreads tries a wake-up signal before it gives up.
    static constexpr int kSignalAttempts = 9999;

private:
    // The server named in job reports: null once the server is being destroyed.
    VJobServer* Reporter();
    // Starts the threads for AddJob and PostJob unless another caller already has.
    void StartIfIdle();
    void DispatchLoop();
    void ServerThread(int index);
    VObjectRef<VJob> TakeNextJob(int index);
    void RunJob(VJob* job);
    // Position after every pending job of the same or a higher priority.
    size_t PendingInsertPosition(int priority) const;

    std::unique_ptr<std::thread> m_dispatcher;
    VLockFreeQueue<VJob> m_postRing;
    VObjectRef<VSemaphore> m_newJobSemaphore;
    VObjectRef<VCriticalSection> m_lock;
    // Kept in run order (see PendingInsertPosition), so a worker takes the front in O(1).
    std::deque<VObjectRef<VJob>> m_pending;
    VObjectRef<VSemaphore> m_jobSemaphore;
    VObjectArrayTmpl<VJob> m_running;
    std::vector<std::thread> m_workers;
    std::atomic<int> m_workerCount{0};
    std::atomic<int> m_priorityLevel{1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_releasing{false};
    SString m_name;
    int m_threadCount;
    std::function<void()> m_jobEndedHook;
    // Serialises starting and stopping between caller threads; never taken by the server's own threads.
    std::recursive_mutex m_threadsMutex;
};

} // namespace VFoundation
