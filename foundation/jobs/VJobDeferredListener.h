#pragma once

#include "foundation/jobs/IVJobDelegate.h"
#include "foundation/jobs/VJob.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/threads/VCriticalSection.h"

#include <atomic>
#include <deque>
#include <memory>

namespace VFoundation {

// Collects job reports from any thread and replays them, in order, to a target on the thread
// that calls DeliverEvents. Each queued report keeps its job and server alive until delivered.
class VJobDeferredListener : public IVJobDelegate {
public:
    enum Kind { kQueued = 0, kStarted = 1, kFailed = 2, kSucceeded = 3, kFinished = 4 };

    struct StatusUpdate {
        VObjectRef<VJob> job;
        VObjectRef<VJobServer> server;
        int kind;
    };

    explicit VJobDeferredListener(IVJobDelegate* target);
    ~VJobDeferredListener() override;
    VJobDeferredListener(const VJobDeferredListener&) = delete;
    VJobDeferredListener& operator=(const VJobDeferredListener&) = delete;

    void JobQueued(VJobServer* server, VJob* job) override { Queue(server, job, kQueued); }
    void JobStarted(VJobServer* server, VJob* job) override { Queue(server, job, kStarted); }
    void JobSucceeded(VJobServer* server, VJob* job) override { Queue(server, job, kSucceeded); }
    void JobFailed(VJobServer* server, VJob* job) override { Queue(server, job, kFailed); }
    void JobFinished(VJobServer* server, VJob* job) override { Queue(server, job, kFinished); }

    // Replays every queued report to the target, oldest first, holding the lock throughout.
    void DeliverEvents();

    // Only jobs of this class (or derived) are queued; null queues every job.
    void SetClassFilter(VClass* cls) { m_classFilter = cls; }

private:
    void Queue(VJobServer* server, VJob* job, int kind);

    VObjectRef<VCriticalSection> m_lock;
    std::deque<std::unique_ptr<StatusUpdate>> m_queue; // newest at the front
    // Reports queued and not yet taken: a delivery on a tick with none takes no lock.
    std::atomic<size_t> m_queued{0};
    IVJobDelegate* m_target;
    VClass* m_classFilter = nullptr;
};

} // namespace VFoundation
