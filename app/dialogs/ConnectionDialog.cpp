/*
 * Runs a dialog that tries a list of sites in turn until one answers. Once the dialog has animated
 * in, StartCheck takes the list and StartProbeOfCurrentSite hands a job for one site to the
 * controller's connection server. The job callbacks just record the outcome in m_probe; OnTimer
 * reads it and decides what follows. Success sets the controller online and closes the dialog,
 * while a failure or timeout moves to the next site. When the list runs out, ShowFailure reveals
 * the error texts and the Retry button, which starts again at the first site.
 */
#include "app/dialogs/ConnectionDialog.h"

#include <cmath>

#include "app/ApplicationPreferences.h"
#include "app/Language.h"
#include "app/Pellucor.h"
#include "app/ServiceSettings.h"
#include "app/widgets/BindButton.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/system/Preferences.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"

using VCtrl::Ctrl;
using VCtrl::CtrlButton;
using VCtrl::CtrlLabel;
using VCtrl::CtrlMultiLineLabel;
using VCtrl::CtrlProgressBar;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;
using VInternet::DataDownloadJob;

namespace {

constexpr const char* kSkinFile = "ConnectionDialog.skin";
constexpr const char* kTimeoutKey = "TimeoutTime";
// A stored timeout this close to zero, on either side, counts as zero: the dialog then shows the
// failure at once and probes nothing until Retry is pressed.
constexpr double kNoTimeout = 0.000001;

// "TimeoutTime" as stored; a value that is not a finite number falls back to the default.
double ReadTimeout()
{
    const double timeout =
        VFoundation::GetPreferenceDouble(kApplicationIdentifier, kTimeoutKey, ConnectionDialog::kDefaultTimeoutSeconds);
    // NaN and infinity must not get through, because elapsed time never compares as having reached
    // them and OnTimer's limit would never strike.
    return std::isfinite(timeout) ? timeout : ConnectionDialog::kDefaultTimeoutSeconds;
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(ConnectionDialog, DialogBase)

ConnectionDialog::ConnectionDialog(VFoundation::VClass* cls)
    : DialogBase(ThisClassOr(cls)),
      CAutoTimerCallback(1),
      m_reports(new JobDelegateRelay(this, nullptr)),
      m_stopwatch(true)
{
    LoadSkin();
    m_timeout = ReadTimeout();
}

ConnectionDialog::~ConnectionDialog()
{
    // Jobs report through the relay, which was built to point at this dialog. It is cut off first,
    // so that a job still under way has no destroyed dialog to report to.
    m_reports->Detach();
    AbandonProbe();
}

std::vector<SString> ConnectionDialog::ProbeUrls() { return ConnectionCheckUrls(); }

void ConnectionDialog::LoadSkin()
{
    LoadDialogSkin(kSkinFile);
    // Index 0 also makes StartCheck read the site list again, so a retry picks up a changed
    // setting.
    BindStartingButton(this, m_retryButton, "RetryButton", [this](const VCtrl::CtrlEvent&) {
        m_siteIndex = 0;
        StartCheck();
    });
    m_errorLabel1 = VCtrl::FindNamedControl<CtrlLabel>(this, "ErrorLabel1");
    m_errorLabel2 = VCtrl::FindNamedControl<CtrlMultiLineLabel>(this, "ErrorLabel2");
    m_titleLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "Title");
    m_progressBar = VCtrl::FindNamedControl<CtrlProgressBar>(this, "ProgressBar");

    if (m_titleLabel)
        m_titleLabel->SetText(Translate("Checking internet connection..."));
    if (m_errorLabel1)
        m_errorLabel1->SetText(Translate("An error has occurred while connecting"));
    if (m_errorLabel2)
        m_errorLabel2->SetText(Translate("Please check you have internet connectivity"));
    if (m_retryButton)
        m_retryButton->SetText(Translate("Retry"));
    ShowErrorControls(false);
}

void ConnectionDialog::ShowErrorControls(bool show)
{
    // The casts give the three control types one common pointer type for the list. A null control
    // is skipped, so the dialog works with a skin that lacks some of them.
    for (Ctrl* control : {static_cast<Ctrl*>(m_retryButton.Get()), static_cast<Ctrl*>(m_errorLabel1.Get()),
                          static_cast<Ctrl*>(m_errorLabel2.Get())})
        if (control)
            control->SetVisibleAndEnabled(show);
}

void ConnectionDialog::AnimatingInFinished()
{
    DialogBase::AnimatingInFinished();
    if (m_progressBar)
        m_progressBar->StartAnimation(static_cast<float>(kProgressSweepSeconds));
    if (std::fabs(m_timeout) <= kNoTimeout)
        ShowFailure();
    else
        StartCheck();
}

void ConnectionDialog::StartCheck()
{
    ShowErrorControls(false);
    // A retry sweeps again where the failure had stopped the bar.
    if (m_progressBar && !m_progressBar->IsSweeping())
        m_progressBar->StartAnimation(static_cast<float>(kProgressSweepSeconds));
    Invalidate();
    // A check walks the list as it stood when it began; one shown again after the whole list
    // failed begins again at the first site.
    if (m_siteIndex == 0 || m_sites.empty())
        m_sites = ProbeUrls();
    // After 3 of 3 sites have failed, MoveToNextSite leaves the index at 3, past the end, and it
    // goes back to 0 here. For an empty list 0 is out of range too, so the test for an empty list
    // must come before a probe reads m_sites.
    if (m_siteIndex >= m_sites.size())
        m_siteIndex = 0;
    AbandonProbe();
    if (m_sites.empty()) {
        ShowFailure();
        return;
    }
    StartProbeOfCurrentSite();
}

void ConnectionDialog::StartProbeOfCurrentSite()
{
    // The application's own transfers trust the configured authority (the system's by default).
    VInternet::SetCertificateAuthorityFile(CertificateAuthorityFile());

    VObjectRef<DataDownloadJob> probe(new RelayedDataJob(m_reports));
    probe->SetURL(m_sites[m_siteIndex]);
    // The cap of 86400 seconds is applied before the conversion, so a huge setting cannot overflow
    // the long: 5 gives 5000 ms, and 100000 gives 86400000 ms.
    const long limitMs = static_cast<long>(std::fmin(m_timeout, 86400.0) * 1000.0);
    probe->GetDownloader().SetTimeouts(limitMs, limitMs);
    // The probe is recorded and the stopwatch restarted before the job is queued, so that a report
    // that comes at once finds the probe in place.
    m_probe.Start(probe);
    m_stopwatch.Restart();

    VFoundation::VJobServer* server =
        Pellucor::HasInstance() ? Pellucor::GetInstance()->GetConnectionServer() : nullptr;
    VObjectRef<VFoundation::VJob> job(probe.Get());
    // Without a controller or server, or when the job is not accepted, no report can be expected.
    // Marking the probe failed lets the next tick move on instead of waiting for the whole
    // timeout.
    if (!server || !server->AddJob(job, VFoundation::VJobServer::kStartIfIdle))
        m_probe.MarkFailed();
}

bool ConnectionDialog::HasProbe() const { return m_probe.Has(); }

void ConnectionDialog::AbandonProbe() { m_probe.Abandon(); }

void ConnectionDialog::MoveToNextSite()
{
    ++m_siteIndex;
    if (m_siteIndex < m_sites.size())
        StartProbeOfCurrentSite();
    else
        ShowFailure();
}

void ConnectionDialog::OnTimer()
{
    // One copy of the state serves the whole tick, so the job and its outcome flags are judged
    // together.
    const CurrentRequest::State probe = m_probe.Get();
    const bool hasProbe = static_cast<bool>(probe.job);

    // The timeout is tested before the outcome, so a probe that succeeds only as the limit is
    // reached still gives way to the next site. ShowFailure stops the stopwatch; without the
    // running test, later ticks would keep advancing the index while the error waits for the user.
    if (m_stopwatch.IsRunning() && m_stopwatch.GetElapsedSeconds() >= m_timeout) {
        AbandonProbe();
        MoveToNextSite();
        return;
    }
    if (probe.failed && hasProbe) {
        AbandonProbe();
        MoveToNextSite();
        return;
    }
    if (probe.succeeded && hasProbe) {
        // Stopped before closing, so that a further tick during the close does not take the
        // finished check for a timeout.
        m_stopwatch.Stop();
        if (Pellucor::HasInstance())
            Pellucor::GetInstance()->SetOnline();
        CloseDialog();
        // Giving up the finished probe keeps a later tick from finding the same success and
        // closing the dialog a second time.
        AbandonProbe();
        Invalidate();
    }
}

void ConnectionDialog::ShowFailure()
{
    m_stopwatch.Stop();
    AbandonProbe();
    // Nothing is under way any more: a bar still sweeping would say otherwise, and would keep
    // the window redrawing 30 times a second while the error waits for the user.
    if (m_progressBar) {
        m_progressBar->StopAnimation();
        m_progressBar->SetValue(0.0f);
    }
    ShowErrorControls(true);
    if (m_errorLabel2) {
        // Without its transfer library no site can be reached, whatever the network: say why.
        const SString failure("Could not establish a connection to Internet");
        const SString problem = VInternet::GetTransferLibraryProblem();
        // Replaces the text set by LoadSkin. An empty problem leaves the plain sentence; otherwise
        // the reason follows after a colon.
        m_errorLabel2->SetText(problem.IsEmpty() ? failure : failure + ": " + problem);
    }
    Invalidate();
}

void ConnectionDialog::JobSucceeded(VFoundation::VJobServer*, VFoundation::VJob* job) { m_probe.Succeeded(job); }

void ConnectionDialog::JobFailed(VFoundation::VJobServer*, VFoundation::VJob* job) { m_probe.Failed(job); }
