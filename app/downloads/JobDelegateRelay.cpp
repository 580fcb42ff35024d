#include "app/downloads/JobDelegateRelay.h"

#include <mutex>

using VFoundation::IVJobDelegate;
using VFoundation::VJob;
using VFoundation::VJobServer;

V_IMPLEMENT_ABSTRACT_CLASS(JobDelegateRelay, VFoundation::VObject)

JobDelegateRelay::JobDelegateRelay(IVJobDelegate* target, VFoundation::VClass* cls)
    : VObject(cls ? cls : GetStaticClass()),
      m_target(target)
{}

JobDelegateRelay::~JobDelegateRelay() = default;

void JobDelegateRelay::Detach()
{
    std::unique_lock<std::shared_mutex> hold(m_guard);
    m_target = nullptr;
}

void JobDelegateRelay::JobQueued(VJobServer* server, VJob* job)
{
    std::shared_lock<std::shared_mutex> hold(m_guard);
    if (m_target)
        m_target->JobQueued(server, job);
}

void JobDelegateRelay::JobStarted(VJobServer* server, VJob* job)
{
    std::shared_lock<std::shared_mutex> hold(m_guard);
    if (m_target)
        m_target->JobStarted(server, job);
}

void JobDelegateRelay::JobSucceeded(VJobServer* server, VJob* job)
{
    std::shared_lock<std::shared_mutex> hold(m_guard);
    if (m_target)
        m_target->JobSucceeded(server, job);
}

void JobDelegateRelay::JobFailed(VJobServer* server, VJob* job)
{
    std::shared_lock<std::shared_mutex> hold(m_guard);
    if (m_target)
        m_target->JobFailed(server, job);
}

void JobDelegateRelay::JobFinished(VJobServer* server, VJob* job)
{
    std::shared_lock<std::shared_mutex> hold(m_guard);
    if (m_target)
        m_target->JobFinished(server, job);
}
