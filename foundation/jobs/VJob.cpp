#include "foundation/jobs/VJob.h"

namespace VFoundation {

V_IMPLEMENT_ABSTRACT_CLASS(VJob, VObject)

VJob::VJob(IVJobDelegate* delegate, VClass* cls) : VObject(ThisClassOr(cls)), m_delegate(delegate) {}

VJob::~VJob() { m_delegate = nullptr; }

void VJob::SetStatus(VJobServer* server, int status)
{
    // One exchange decides whether this is a change, so a status is reported at most once
    // even when two threads set it at the same moment.
    if (m_status.exchange(status) == status || !m_delegate)
        return;
    switch (status) {
    case kQueued: m_delegate->JobQueued(server, this); break;
    case kRunning: m_delegate->JobStarted(server, this); break;
    case kSucceeded: m_delegate->JobSucceeded(server, this); break;
    case kFailed: m_delegate->JobFailed(server, this); break;
    case kFinishedAfterSuccess:
    case kFinishedAfterFailure: m_delegate->JobFinished(server, this); break;
    default: break;
    }
}

bool VJob::IsFinished() const
{
    const int status = m_status.load();
    return status >= kSucceeded && status <= kFinishedAfterFailure;
}

bool VJob::Succeeded() const
{
    const int status = m_status.load();
    return status == kSucceeded || status == kFinishedAfterSuccess;
}

} // namespace VFoundation
