#pragma once

#include "foundation/core/VObject.h"
#include "foundation/jobs/IVJobDelegate.h"

#include <atomic>

namespace VFoundation {

// One unit of background work. A job server runs DoJob on a worker thread and moves the status
// through 0 -> 1 (queued) -> 2 (running) -> 4 or 5 (succeeded, failed) -> 6 or 7 (finished);
// each change is reported to the delegate on the thread that made it.
class VJob : public VObject {
    V_DECLARE_CLASS(VJob)

    enum Status {
        kNotSubmitted = 0,
        kQueued = 1,
        kRunning = 2,
        kUnused = 3,
        kSucceeded = 4,
        kFailed = 5,
        kFinishedAfterSuccess = 6,
        kFinishedAfterFailure = 7,
    };

    explicit VJob(IVJobDelegate* delegate = nullptr, VClass* cls = nullptr);
    ~VJob() override;

    // Does the work on the calling thread; true for success.
    virtual bool DoJob() = 0;
    // Progress from 0 to 1.
    virtual float GetProgress() = 0;
    virtual bool Abort() { return false; }
    virtual void ClearCancel() { m_cancel.store(false); }
    // Called by the server after it has set the cancel flag.
    virtual void Cancel() {}

    // Stores the status and reports it; setting the current status again reports nothing.
    void SetStatus(VJobServer* server, int status);
    int GetStatus() const { return m_status.load(); }
    bool IsFinished() const;
    bool Succeeded() const;

    void SetCancelFlag() { m_cancel.store(true); }
    bool IsCancelled() const { return m_cancel.load(); }
    int GetPriority() const { return m_priority.load(); }
    void SetPriority(int priority) { m_priority.store(priority); }
    IVJobDelegate* GetDelegate() const { return m_delegate; }

protected:
    std::atomic<int> m_status{kNotSubmitted};
    IVJobDelegate* m_delegate;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_priority{0};
};

} // namespace VFoundation
