#pragma once

#include "app/products/Software.h"
#include "foundation/jobs/VJob.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

// The background scan that rebuilds the product list: it reloads the catalogue, asks the
// account for the products it holds (the answer comes on the main thread), waits for the
// answer in steps while the job is not cancelled, then merges the installed-products registry,
// checks every product and sorts the list. It succeeds only when the account answered without
// error and nobody cancelled it; the scan dialog then copies the list into the controller's
// LocalSystem.
class LocalSystemScanJob : public VFoundation::VJob {
    V_DECLARE_CLASS(LocalSystemScanJob)

    // How long one wait for the account's answer lasts before the cancel flag is looked at again.
    static constexpr std::chrono::milliseconds kAnswerWaitStep{200};

    explicit LocalSystemScanJob(VFoundation::IVJobDelegate* delegate = nullptr, VFoundation::VClass* cls = nullptr);
    ~LocalSystemScanJob() override;

    // Clears the cancel flag, the progress and the list, before the job is queued again.
    void Reset();

    // On the job server's worker.
    bool DoJob() override;
    float GetProgress() override { return m_progress.load(); }

    // The list the last run built; read after the job succeeded.
    const std::vector<Software>& GetProducts() const { return m_products; }

private:
    std::vector<Software> m_products;
    std::atomic<float> m_progress{0.0f}; // the scan reports no steps
};
