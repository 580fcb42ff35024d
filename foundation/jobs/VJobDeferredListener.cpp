#include "foundation/jobs/VJobDeferredListener.h"

#include <vector>

namespace VFoundation {

VJobDeferredListener::VJobDeferredListener(IVJobDelegate* target) : m_lock(new VCriticalSection()), m_target(target) {}

VJobDeferredListener::~VJobDeferredListener()
{
    std::deque<std::unique_ptr<StatusUpdate>> undelivered;
    {
        ScopedCriticalSection hold(m_lock);
        undelivered.swap(m_queue);
    }
    // Dropped outside the lock: a last reference may destroy a server, which waits for its
    // workers, and those may be waiting for this lock to report.
}

void VJobDeferredListener::Queue(VJobServer* server, VJob* job, int kind)
{
    if (m_classFilter && (!job || !job->IsKindOf(m_classFilter)))
        return;
    auto update =
        std::make_unique<StatusUpdate>(StatusUpdate{VObjectRef<VJob>(job), VObjectRef<VJobServer>(server), kind});
    ScopedCriticalSection hold(*m_lock);
    m_queue.push_front(std::move(update));
    m_queued.fetch_add(1, std::memory_order_release);
}

void VJobDeferredListener::DeliverEvents()
{
    // Asked on every tick and nearly always with nothing queued. A report queued as this is
    // read waits for the next delivery, as one queued just after the lock was left would.
    if (m_queued.load(std::memory_order_acquire) == 0)
        return;
    // Delivered records are freed only after the lock is left (see the destructor).
    std::vector<std::unique_ptr<StatusUpdate>> delivered;
    ScopedCriticalSection hold(m_lock);
    while (!m_queue.empty()) {
        delivered.push_back(std::move(m_queue.back()));
        m_queue.pop_back();
        m_queued.fetch_sub(1, std::memory_order_relaxed);
        const StatusUpdate* update = delivered.back().get();
        if (!m_target)
            continue;
        switch (update->kind) {
        case kQueued: m_target->JobQueued(update->server, update->job); break;
        case kStarted: m_target->JobStarted(update->server, update->job); break;
        case kFailed: m_target->JobFailed(update->server, update->job); break;
        case kSucceeded: m_target->JobSucceeded(update->server, update->job); break;
        case kFinished: m_target->JobFinished(update->server, update->job); break;
        default: break;
        }
    }
}

} // namespace VFoundation
