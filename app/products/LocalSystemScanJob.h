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
// LocalSystem. An owner that no longer wants the outcome calls Abandon: the account request is
// given up in the account library and its answer, whenever it comes, shows nothing.
class LocalSystemScanJob : public VFoundation::VJob {
    V_DECLARE_CLASS(LocalSystemScanJob)

    // How long one wait for the account's answer lasts before the cancel flag is looked at again.
    static constexpr std::chrono::milliseconds kAnswerWaitStep{200};

    explicit LocalSystemScanJob(VFoundation::IVJobDelegate* delegate = nullptr, VFoundation::VClass* cls = nullptr);
    ~LocalSystemScanJob() override;

    // Clears the cancel flag, the progress and the list, before the job is queued again.
    void Reset();
    // Main thread: the owner no longer wants this run's outcome. The cancel flag goes up; the
    // account request, asked or about to be, is given up (in the account library too, so that it
    // no longer holds the library's one worker), and its answer is dropped without a word.
    void Abandon();
    // Whether this run has had the account's answer (any thread): what is left is local work.
    bool HasAccountAnswered() const;
    // Whether that answer was a failure (any thread): the run fails, and the user has been told.
    bool HasAccountFailed() const;

    // On the job server's worker.
    bool DoJob() override;
    float GetProgress() override { return m_progress.load(); }

    // The list the last run built; read after the job succeeded.
    const std::vector<Software>& GetProducts() const { return m_products; }

    // What the run's account request shares with its answer (defined beside DoJob).
    struct AccountRequest;

private:
    // The account request of the current run, shared with the callback that answers it; made
    // anew by the constructor and Reset, on the owner's thread.
    std::shared_ptr<AccountRequest> m_account;
    std::vector<Software> m_products;
    std::atomic<float> m_progress{0.0f}; // the scan reports no steps
};
