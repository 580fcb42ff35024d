#pragma once

#include "foundation/core/VObject.h"
#include "foundation/jobs/IVJobDelegate.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

// Passes the status changes of a package's jobs on to the package, and keeps the package alive
// while any of its jobs is on a job server. Jobs hold the relay, not the package: the package
// may be released by its owners while its jobs still run on worker threads, and it must neither
// be destroyed in the middle of one of their calls nor be called once it is gone.
//
// A job's hold is taken when it is queued and dropped after its success or failure has been
// passed on. JobFinished, which a server reports after that, is not passed on.
class JobDelegateRelay : public VFoundation::VObject, public VFoundation::IVJobDelegate {
    V_DECLARE_CLASS(JobDelegateRelay)

    // `target` and `owner` are the same object: its delegate side and its reference count.
    JobDelegateRelay(VFoundation::IVJobDelegate* target, VFoundation::VObject* owner,
                     VFoundation::VClass* cls = nullptr);
    ~JobDelegateRelay() override;

    // Stops passing calls on; waits for calls being passed on at this moment. Called by the
    // target's destructor, when no job holds it any more.
    void Detach();

    void JobQueued(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobStarted(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobSucceeded(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFailed(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFinished(VFoundation::VJobServer* server, VFoundation::VJob* job) override;

private:
    using Hold = VFoundation::VObjectRef<VFoundation::VObject>;
    Hold TakeHold(VFoundation::VJob* job);

    std::shared_mutex m_guard;
    VFoundation::IVJobDelegate* m_target;
    VFoundation::VObject* m_owner;
    std::mutex m_holdsLock;
    std::unordered_map<VFoundation::VJob*, Hold> m_holds;
};
