#pragma once

#include <mutex>
#include <utility>

#include "app/downloads/JobDelegateRelay.h"
#include "foundation/internet/DataDownloadJob.h"

// A request of a dialog on a job server: it reports through a relay that it keeps alive, so a
// dialog that goes away while its request still runs detaches the relay and is never called.
class RelayedDataJob : public VInternet::DataDownloadJob {
public:
    explicit RelayedDataJob(VFoundation::VObjectRef<JobDelegateRelay> reports)
        : DataDownloadJob(reports.Get()),
          m_reports(std::move(reports))
    {}

private:
    VFoundation::VObjectRef<JobDelegateRelay> m_reports;
};

// The one request a dialog has in flight and how it ended, shared between the GUI thread, which
// starts and forgets it, and the worker thread, which reports its end. Reports of a request that
// is no longer the current one are dropped.
class CurrentRequest {
public:
    struct State {
        VFoundation::VObjectRef<VInternet::DataDownloadJob> job;
        bool succeeded = false;
        bool failed = false;
    };

    // Makes `job` the current request, not ended yet.
    void Start(VFoundation::VObjectRef<VInternet::DataDownloadJob> job)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_state = State{std::move(job)};
    }
    // The current request ended without a transfer (its server would not take it).
    void MarkFailed()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_state.failed = true;
    }
    // Forgets the current request; returns it as it stood.
    State Forget()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(m_state, State{});
    }
    // Forgets the current request and stops it: the cancel flag ends one still waiting in its
    // server's queue, Abort one under way. False when there was none.
    bool Abandon()
    {
        const VFoundation::VObjectRef<VInternet::DataDownloadJob> job = Forget().job;
        if (!job)
            return false;
        job->SetCancelFlag();
        job->Cancel();
        job->Abort();
        return true;
    }
    State Get() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_state;
    }
    bool Has() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<bool>(m_state.job);
    }

    // Worker thread.
    void Succeeded(VFoundation::VJob* job)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (job && job == m_state.job.Get())
            m_state.succeeded = true;
    }
    void Failed(VFoundation::VJob* job)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (job && job == m_state.job.Get())
            m_state.failed = true;
    }

private:
    mutable std::mutex m_lock;
    State m_state;
};
