/*
 * Runs jobs on a pool of worker threads that share one pending list kept in run order. A job
 * enters the list through AddJob, called directly or by the dispatcher thread for jobs left in the
 * post ring. Each insertion signals m_jobSemaphore once; a woken worker takes the front job,
 * records it in its own m_running slot, runs it and reports the outcome. m_lock guards the list
 * and the slots, m_threadsMutex guards starting and stopping, and a method that holds both takes
 * m_threadsMutex first. Stopping is cooperative: a worker leaves only after its current DoJob has
 * returned.
 */
#include "foundation/jobs/VJobServer.h"

#include "foundation/core/VException.h"
#include "foundation/logging/VLog.h"
#include "foundation/threads/VThread.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace VFoundation {

V_IMPLEMENT_ABSTRACT_CLASS(VJobServer, VObject)

namespace {

int ProcessorCount()
{
    // sysconf gives -1 on failure; falling back to 1 keeps the pool from starting without a
    // worker.
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

bool SignalWithRetry(VSemaphore& semaphore, int count)
{
    for (int attempt = 0; attempt < VJobServer::kSignalAttempts; ++attempt)
        if (semaphore.Signal(count))
            return true;
    return false;
}

} // namespace

VJobServer::VJobServer(const char* name, unsigned capacity, int threadCount, VClass* cls)
    : VObject(ThisClassOr(cls)),
      m_postRing(capacity),
      m_newJobSemaphore(new VSemaphore((SString(name) + "_newJobSem").c_str())),
      m_lock(new VCriticalSection()),
      m_jobSemaphore(new VSemaphore((SString(name) + "_jobSem").c_str())),
      m_running(0),
      m_name(name),
      m_threadCount(threadCount)
{}

VJobServer::~VJobServer()
{
    // Reports made while winding down go out without the server: its last reference is gone,
    // and a receiver that kept it (a deferred listener does) would outlive it.
    m_releasing.store(true);
    // The threads use this object's members, so they are joined here, before the members are
    // destroyed.
    StopThreads();
}

VJobServer* VJobServer::Reporter() { return m_releasing.load() ? nullptr : this; }

bool VJobServer::Start() { return StartThreads(m_threadCount); }

bool VJobServer::StartThreads(int count)
{
    std::lock_guard<std::recursive_mutex> threads(m_threadsMutex);
    if (!m_workers.empty() || m_dispatcher)
        StopThreads();
    // 0 (or a meaningless negative count) means one worker per processor.
    const int threadCount = count <= 0 ? ProcessorCount() : count;
    // Cleared before any thread is created, because both thread loops return as soon as they see
    // it set.
    m_stop.store(false);
    {
        ScopedCriticalSection hold(m_lock);
        // One slot per worker, sized before the workers exist: TakeNextJob records a job only if
        // its index fits, and an unrecorded job could be neither cancelled nor counted.
        m_running.m_list.resize(static_cast<size_t>(threadCount));
    }
    for (int i = 0; i < threadCount; ++i) {
        m_workers.emplace_back([this, i] { ServerThread(i); });
        VThread::SetThreadPriorityLevel(m_workers.back().native_handle(), m_priorityLevel.load());
        m_workerCount.store(static_cast<int>(m_workers.size()));
    }
    if (!m_dispatcher)
        m_dispatcher = std::make_unique<std::thread>([this] { DispatchLoop(); });
    return true;
}

bool VJobServer::StopThreads()
{
    std::lock_guard<std::recursive_mutex> threads(m_threadsMutex);
    // Set before the wake-up signals, so a woken worker sees it and leaves without taking another
    // job.
    m_stop.store(true);
    {
        ScopedCriticalSection hold(m_lock);
        for (const auto& job : m_running.m_list) {
            if (!job)
                continue;
            job->SetCancelFlag();
            job->Cancel();
        }
        for (const auto& job : m_pending)
            if (job)
                job->SetStatus(Reporter(), VJob::kFailed);
        m_pending.clear();
    }
    if (!m_workers.empty()) {
        // Each worker uses up one count and then exits, so 4 workers need a count of 4. Counts
        // left over from jobs only wake a worker sooner.
        if (!SignalWithRetry(*m_jobSemaphore, static_cast<int>(m_workers.size())))
            return false;
        if (m_dispatcher && !SignalWithRetry(*m_newJobSemaphore, 1))
            return false;
        // Joined with m_lock released: a worker still needs that lock to report its last job
        // finished and empty its slot.
        for (std::thread& worker : m_workers)
            worker.join();
        m_workers.clear();
        m_workerCount.store(0);
        if (m_dispatcher) {
            m_dispatcher->join();
            m_dispatcher.reset();
        }
    } else if (m_dispatcher) {
        return false;
    }
    {
        ScopedCriticalSection hold(m_lock);
        m_running.Clear();
    }
    // Posted jobs that never reached the pending list are dropped without a report.
    VObjectRef<VJob> posted;
    while (m_postRing.Pop(posted))
        posted.Reset();
    return true;
}

void VJobServer::StartIfIdle()
{
    // Checked again under the start/stop mutex: callers that found no workers at the same
    // moment start the pool once, instead of each restarting it over the others' new jobs.
    std::lock_guard<std::recursive_mutex> threads(m_threadsMutex);
    if (m_workers.empty())
        StartThreads(m_threadCount);
}

bool VJobServer::SetThreadPriority(int level)
{
    std::lock_guard<std::recursive_mutex> threads(m_threadsMutex);
    m_priorityLevel.store(level);
    bool accepted = true;
    // The call stands before the && so that a refusal by one worker does not skip the rest. The
    // level is kept even then, for workers started later.
    for (std::thread& worker : m_workers)
        accepted = VThread::SetThreadPriorityLevel(worker.native_handle(), level) && accepted;
    return accepted;
}

// Walks back from the end past lower priorities; the caller holds m_lock. With 5, 3, 3, 1 pending,
// a new 3 passes the 1, stops at the second 3 and gets position 3. An empty list gives 0.
size_t VJobServer::PendingInsertPosition(int priority) const
{
    // The list stays in run order, so a worker takes the front without sorting: a job goes
    // behind every job of a higher or the same priority (equal priorities run in order added).
    const auto& list = m_pending;
    size_t position = list.size();
    while (position > 0 && (!list[position - 1] || list[position - 1]->GetPriority() < priority))
        --position;
    return position;
}

bool VJobServer::AddJob(VObjectRef<VJob>& job, bool start)
{
    if (!job)
        return false;
    // Done before m_lock is taken, since starting takes m_threadsMutex first and m_lock inside it.
    if (start && m_workerCount.load() == 0)
        StartIfIdle();
    ScopedCriticalSection hold(m_lock);
    auto& list = m_pending;
    size_t position = 0;
    try {
        position = PendingInsertPosition(job->GetPriority());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), job);
    } catch (const std::exception&) {
        job->SetCancelFlag();
        job->Cancel();
        job->SetStatus(Reporter(), VJob::kFailed);
        return false;
    }
    // Reported while m_lock is held: no worker can take the job until the lock is left, so
    // JobQueued comes before JobStarted.
    job->SetStatus(Reporter(), VJob::kQueued);
    if (!m_jobSemaphore->Signal(1)) {
        // Take the job off again; its status stays queued.
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->Get() == job.Get()) {
                list.erase(it);
                break;
            }
        }
        return false;
    }
    return true;
}

// Takes no m_lock itself. JobQueued is reported later, on the dispatcher thread, when that thread
// passes the job to AddJob.
bool VJobServer::PostJob(VObjectRef<VJob>& job, bool start)
{
    if (!job)
        return false;
    if (start && m_workerCount.load() == 0)
        StartIfIdle();
    if (!m_postRing.Push(job))
        return false;
    return m_newJobSemaphore->Signal(1);
}

int VJobServer::GetPendingJobCount()
{
    ScopedCriticalSection hold(m_lock);
    return static_cast<int>(m_pending.size());
}

int VJobServer::GetJobCount()
{
    // TakeNextJob moves a job from the list to its slot under this same lock, so a job in transit
    // is neither missed nor counted twice.
    ScopedCriticalSection hold(m_lock);
    const auto& slots = m_running.m_list;
    const auto running =
        std::count_if(slots.begin(), slots.end(), [](const auto& job) { return job.Get() != nullptr; });
    return static_cast<int>(m_pending.size() + static_cast<size_t>(running));
}

bool VJobServer::ClearPendingJobs()
{
    ScopedCriticalSection hold(m_lock);
    // The jobs go without a status change or a report, and their semaphore counts remain; a worker
    // woken by one finds no job and waits again.
    m_pending.clear();
    return true;
}

bool VJobServer::CancelAllJobs()
{
    ScopedCriticalSection hold(m_lock);
    m_pending.clear();
    for (const auto& job : m_running.m_list) {
        if (!job)
            continue;
        job->SetCancelFlag();
        job->Cancel();
    }
    return true;
}

void VJobServer::DispatchLoop()
{
    if (m_stop.load())
        return;
    for (;;) {
        if (m_newJobSemaphore->Wait(0)) {
            if (m_stop.load())
                return;
            VObjectRef<VJob> job;
            // Queued with kQueueOnly because starting would need m_threadsMutex, which StopThreads
            // holds while it joins this thread: each would wait for the other.
            if (m_postRing.Pop(job))
                AddJob(job, VJobServer::kQueueOnly);
        }
        if (m_stop.load())
            return;
    }
}

VObjectRef<VJob> VJobServer::TakeNextJob(int index)
{
    ScopedCriticalSection hold(m_lock);
    if (m_pending.empty())
        return VObjectRef<VJob>();
    VObjectRef<VJob> job = std::move(m_pending.front());
    m_pending.pop_front();
    if (static_cast<size_t>(index) < m_running.m_list.size())
        m_running.m_list[static_cast<size_t>(index)] = job;
    return job;
}

void VJobServer::RunJob(VJob* job)
{
    // An exception that escaped a std::thread would end the process, so whatever DoJob or a
    // delegate throws here becomes a failed job and the worker carries on.
    try {
        job->SetStatus(Reporter(), VJob::kRunning);
        const bool succeeded = job->DoJob();
        // A cancelled job counts as failed even if DoJob returned true.
        job->SetStatus(Reporter(), !succeeded || job->IsCancelled() ? VJob::kFailed : VJob::kSucceeded);
    } catch (const VException&) {
        LogPrintf("VException in server: %s\n", m_name.c_str());
        std::fputs("VJobServer::ServerThread - A VException occured!\n", stderr);
        job->SetStatus(Reporter(), VJob::kFailed);
    } catch (...) {
        LogPrintf("Exception in server: %s\n", m_name.c_str());
        std::fputs("VJobServer::ServerThread - An unrecognised exception occured!\n", stderr);
        job->SetStatus(Reporter(), VJob::kFailed);
    }
}

void VJobServer::ServerThread(int index)
{
    for (;;) {
        m_jobSemaphore->Wait(0);
        if (m_stop.load())
            return;
        VObjectRef<VJob> job = TakeNextJob(index);
        if (!job)
            continue;
        RunJob(job);
        {
            // The final status (5 becomes 7, 4 becomes 6) and the emptying of the slot share one
            // lock, so GetJobCount cannot drop the job before its finish is reported.
            ScopedCriticalSection hold(m_lock);
            if (job->GetStatus() == VJob::kFailed)
                job->SetStatus(Reporter(), VJob::kFinishedAfterFailure);
            else if (job->GetStatus() == VJob::kSucceeded)
                job->SetStatus(Reporter(), VJob::kFinishedAfterSuccess);
            if (static_cast<size_t>(index) < m_running.m_list.size())
                m_running.m_list[static_cast<size_t>(index)].Reset();
        }
        // Outside the lock: the hook may ask this server for its job count.
        if (m_jobEndedHook)
            m_jobEndedHook();
    }
}

// Workers read the hook without a lock, so it has to be in place before they start.
void VJobServer::SetJobEndedHook(std::function<void()> hook) { m_jobEndedHook = std::move(hook); }

} // namespace VFoundation
