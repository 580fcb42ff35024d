#pragma once

#include <cstdint>
#include <vector>

#include "app/dialogs/DialogBase.h"
#include "app/dialogs/RelayedDataJob.h"
#include "foundation/jobs/IVJobDelegate.h"
#include "foundation/threads/VStopWatch.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {
class CtrlButton;
class CtrlLabel;
class CtrlMultiLineLabel;
class CtrlProgressBar;
} // namespace VCtrl

// The check the main window runs once it has opened: can this computer reach the Internet?
// Public home pages of different organisations ("ConnectionCheckUrls") are fetched one after
// the other, each within "TimeoutTime" seconds. The first page that arrives sets the
// controller's online flag and closes the dialog (result -1); when every page has failed, the
// dialog stays up with two error texts and Retry, which starts again from the first page.
//
// Probes run on the controller's "ConnectionServer" (one worker). A probe whose time has run out
// is aborted there and then, and libcurl holds each probe to the same limit, so a site that
// never answers cannot hold the worker and make the next sites look offline too.
class ConnectionDialog : public DialogBase, public VFoundation::IVJobDelegate, public VCtrl::CAutoTimerCallback {
    V_DECLARE_CLASS(ConnectionDialog)

    static constexpr double kDefaultTimeoutSeconds = 10.0;
    static constexpr double kProgressSweepSeconds = 2.5;

    explicit ConnectionDialog(VFoundation::VClass* cls = nullptr);
    ~ConnectionDialog() override;

    // The pages the check fetches, in order: the service setting, read at every start of a
    // check.
    static std::vector<VFoundation::SString> ProbeUrls();

    void LoadSkin() override;
    // Starts the check (or shows the failure at once for a timeout of 0).
    void AnimatingInFinished() override;
    // One step of the check: the current probe's time-out, failure or success.
    void OnTimer() override;

    // Tries the site at the current index (the first once the list has been walked).
    void StartCheck();
    // The failed state: error texts and Retry, no probe.
    void ShowFailure();

    // Worker thread: raise the flags of the current probe; reports of an abandoned one are
    // dropped.
    void JobQueued(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobStarted(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobSucceeded(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFailed(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFinished(VFoundation::VJobServer*, VFoundation::VJob*) override {}

    uint64_t GetSiteIndex() const { return m_siteIndex; }
    double GetTimeout() const { return m_timeout; }
    bool HasProbe() const;
    VCtrl::CtrlButton* GetRetryButton() const { return m_retryButton.Get(); }
    VCtrl::CtrlProgressBar* GetProgressBar() const { return m_progressBar.Get(); }
    VCtrl::CtrlLabel* GetErrorLabel1() const { return m_errorLabel1.Get(); }
    VCtrl::CtrlMultiLineLabel* GetErrorLabel2() const { return m_errorLabel2.Get(); }

private:
    // Queues a probe of the site at the current index, with a fresh stopwatch.
    void StartProbeOfCurrentSite();
    // Cancels and aborts the current probe, if any, and forgets it.
    void AbandonProbe();
    // Moves to the next site, or to the failed state past the last.
    void MoveToNextSite();
    void ShowErrorControls(bool show);

    // What the probes report to: it outlives the dialog as long as a probe holds it, and the
    // dialog detaches it on its way out.
    VFoundation::VObjectRef<JobDelegateRelay> m_reports;
    CurrentRequest m_probe;

    std::vector<VFoundation::SString> m_sites; // the list of the check under way
    uint64_t m_siteIndex = 0;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_titleLabel;
    VFoundation::VObjectRef<VCtrl::CtrlProgressBar> m_progressBar;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_errorLabel1;
    VFoundation::VObjectRef<VCtrl::CtrlMultiLineLabel> m_errorLabel2;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_retryButton;
    VFoundation::VStopWatch m_stopwatch;
    double m_timeout = kDefaultTimeoutSeconds;
};
