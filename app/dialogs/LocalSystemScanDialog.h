#pragma once

#include <mutex>

#include "app/dialogs/DialogBase.h"
#include "foundation/jobs/IVJobDelegate.h"
#include "foundation/threads/VStopWatch.h"
#include "gui/core/timer/CAutoTimerCallback.h"

class JobDelegateRelay;
class LocalSystemScanJob;

namespace VCtrl {
class CtrlLabel;
class CtrlProgressBar;
} // namespace VCtrl

// The dialog that slides over the main window while the product list is refreshed: a title, a
// notice and a sweeping bar. Once it has slid in it runs one LocalSystemScanJob on the
// controller's "ScanningServer"; when the job succeeds its list replaces the controller's, when
// it fails the list stays. Either way the dialog closes (result -1) and the main window shows
// the products page again. A scan that has not ended after 20 seconds is given up (its account
// request in the account library too) and the user is told what it was still waiting for: the
// server's answer, the keyring (its password prompt), or the check of the installed products. A scan given up, or left by the
// dialog going, raises nothing afterwards.
//
// The job reports on the server's worker thread; those reports only raise a flag, and
// everything else happens on the 30 Hz timer. Reports of a job the dialog has let go of are
// dropped.
class LocalSystemScanDialog : public DialogBase, public VFoundation::IVJobDelegate, public VCtrl::CAutoTimerCallback {
    V_DECLARE_CLASS(LocalSystemScanDialog)

    static constexpr double kTimeLimitSeconds = 20.0;
    static constexpr float kProgressSweepSeconds = 2.5f;
    static constexpr const char* kProblemTitle = "There was an issue retrieving your list of products";
    // The time limit's words: the catalogue or the account's answer had not come (whether or not
    // the server was reached), the account's request was still waiting for the keyring, or the
    // answers had come and the installed products were still being checked.
    static constexpr const char* kServerSilentText = "The server did not answer in time. Please try again shortly.";
    static constexpr const char* kKeyringSilentText =
        "The keyring did not give the key of your stored session in time: answer its password prompt (or "
        "unlock it), then try again.";
    static constexpr const char* kLocalCheckSlowText =
        "Checking the products installed on this computer took too long. Please try again shortly.";

    explicit LocalSystemScanDialog(VFoundation::VClass* cls = nullptr);
    ~LocalSystemScanDialog() override;

    void LoadSkin() override;
    // Stops the time limit and gives the scan up, when the dialog goes.
    void GiveUpRequest() override;
    // Starts the scan, once the dialog has arrived in a window.
    void AnimatingInFinished() override;
    // Watches the running scan: its time limit, its success or its failure.
    void OnTimer() override;

    // Worker thread: raise the flags of the current job.
    void JobQueued(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobStarted(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobSucceeded(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFailed(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFinished(VFoundation::VJobServer*, VFoundation::VJob*) override {}

    // The scan under way, or null.
    VFoundation::VObjectRef<LocalSystemScanJob> GetJob() const;
    bool IsTimeLimitRunning() const { return m_stopwatch.IsRunning(); }
    VCtrl::CtrlProgressBar* GetProgressBar() const { return m_progressBar.Get(); }
    VCtrl::CtrlLabel* GetTitleLabel() const { return m_titleLabel.Get(); }
    VCtrl::CtrlLabel* GetNoticeLabel() const { return m_noticeLabel.Get(); }
    VCtrl::CtrlLabel* GetDetailsLabel() const { return m_detailsLabel.Get(); }

protected:
    // Seconds since the scan started (tests replace the clock).
    virtual double ScanElapsedSeconds() const { return m_stopwatch.GetElapsedSeconds(); }

private:
    struct JobState {
        VFoundation::VObjectRef<LocalSystemScanJob> job;
        bool succeeded = false;
        bool failed = false;
    };

    void StartScan();
    // Makes job the current one with both flags clear; returns the one it replaces.
    VFoundation::VObjectRef<LocalSystemScanJob> ReplaceJob(VFoundation::VObjectRef<LocalSystemScanJob> job);
    JobState CurrentJobState() const;
    void MarkCurrentJobFailed();
    // Lets go of the current job; a job still running is given up (LocalSystemScanJob::Abandon).
    void AbandonJob();
    void GiveUpAfterTimeLimit();
    // The time limit's words for what the scan still waits for.
    const char* WhatTheScanWaitsFor() const;

    // What the current job reports to, one for each job: it outlives the dialog as long as its job
    // holds it, and is detached once the job is given up or the dialog goes, so that no report of
    // a job given up is under way while the dialog is destroyed.
    VFoundation::VObjectRef<JobDelegateRelay> m_reports;
    mutable std::mutex m_jobLock;
    JobState m_current; // with m_jobLock held

    VFoundation::VObjectRef<VCtrl::CtrlProgressBar> m_progressBar;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_detailsLabel;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_titleLabel;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_noticeLabel;
    VFoundation::VStopWatch m_stopwatch;
};
