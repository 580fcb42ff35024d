#pragma once

#include "foundation/core/VObject.h"
#include "foundation/jobs/IVJobDelegate.h"

#include <shared_mutex>

// Passes a job's status changes on to the object that wants them, for as long as it is attached.
// Jobs hold the relay, not that object: a job server reports a job's last change (JobFinished)
// after the job's work is done, when its package may already be gone; the detached relay then
// drops the call instead of reaching freed memory.
class JobDelegateRelay : public VFoundation::VObject, public VFoundation::IVJobDelegate {
    V_DECLARE_CLASS(JobDelegateRelay)

    explicit JobDelegateRelay(VFoundation::IVJobDelegate* target = nullptr, VFoundation::VClass* cls = nullptr);
    ~JobDelegateRelay() override;

    // Stops passing calls on; waits for calls being passed on at this moment. Never call it
    // from inside one of those calls.
    void Detach();

    void JobQueued(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobStarted(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobSucceeded(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFailed(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFinished(VFoundation::VJobServer* server, VFoundation::VJob* job) override;

private:
    std::shared_mutex m_guard;
    VFoundation::IVJobDelegate* m_target;
};
