#include "app/downloads/JobDelegateRelay.h"

using VFoundation::IVJobDelegate;
using VFoundation::VJob;
using VFoundation::VJobServer;

V_IMPLEMENT_ABSTRACT_CLASS(JobDelegateRelay, VFoundation::VObject)

JobDelegateRelay::JobDelegateRelay(IVJobDelegate* target, VFoundation::VObject* owner, VFoundation::VClass* cls)
    : VObject(ThisClassOr(cls)),
      m_target(target),
      m_owner(owner)
{}

JobDelegateRelay::~JobDelegateRelay() = default;

void JobDelegateRelay::Detach()
{
    std::unique_lock<std::shared_mutex> hold(m_guard);
    m_target = nullptr;
    m_owner = nullptr;
}

JobDelegateRelay::Hold JobDelegateRelay::TakeHold(VJob* job)
{
    std::lock_guard<std::mutex> lock(m_holdsLock);
    auto found = m_holds.find(job);
    if (found == m_holds.end())
        return Hold();
    Hold hold = std::move(found->second);
    m_holds.erase(found);
    return hold;
}

// Queued by the owner's own scheduling, which holds a reference of its own meanwhile.
void JobDelegateRelay::JobQueued(VJobServer* server, VJob* job)
{
    std::shared_lock<std::shared_mutex> guard(m_guard);
    if (!m_target)
        return;
    {
        std::lock_guard<std::mutex> lock(m_holdsLock);
        m_holds[job] = Hold(m_owner);
    }
    m_target->JobQueued(server, job);
}

void JobDelegateRelay::JobStarted(VJobServer* server, VJob* job)
{
    std::shared_lock<std::shared_mutex> guard(m_guard);
    if (m_target)
        m_target->JobStarted(server, job);
}

void JobDelegateRelay::JobSucceeded(VJobServer* server, VJob* job)
{
    // Taken out first: the target may queue the job again during the call, with a new hold.
    Hold hold = TakeHold(job);
    {
        std::shared_lock<std::shared_mutex> guard(m_guard);
        if (m_target)
            m_target->JobSucceeded(server, job);
    }
    // The last hold may end the owner here, on this worker: after the guard is released.
}

void JobDelegateRelay::JobFailed(VJobServer* server, VJob* job)
{
    Hold hold = TakeHold(job);
    {
        std::shared_lock<std::shared_mutex> guard(m_guard);
        if (m_target)
            m_target->JobFailed(server, job);
    }
}

void JobDelegateRelay::JobFinished(VJobServer*, VJob*) {}
