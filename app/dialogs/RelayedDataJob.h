#pragma once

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
