#include "app/dialogs/LocalSystemScanDialog.h"

#include <utility>

#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/downloads/JobDelegateRelay.h"
#include "app/products/LocalSystemScanJob.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"

using VCtrl::CtrlLabel;
using VCtrl::CtrlProgressBar;
using VFoundation::VObjectRef;

namespace {

constexpr const char* kSkinFile = "LocalScanDialog.skin";
constexpr const char* kTitleText = "Products refresh in progress...";
constexpr const char* kNoticeText = "Please wait while Zarn Pellucor refreshes your Zarnworks products";

// A scan that reports through a relay it keeps alive, so that a dialog which goes while the scan
// still runs detaches the relay and is never called.
class RelayedScanJob final : public LocalSystemScanJob {
public:
    explicit RelayedScanJob(VObjectRef<JobDelegateRelay> reports)
        : LocalSystemScanJob(reports.Get()),
          m_reports(std::move(reports))
    {}

private:
    VObjectRef<JobDelegateRelay> m_reports;
};

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(LocalSystemScanDialog, DialogBase)

LocalSystemScanDialog::LocalSystemScanDialog(VFoundation::VClass* cls)
    : DialogBase(ThisClassOr(cls)),
      CAutoTimerCallback(1),
      m_reports(new JobDelegateRelay(this, nullptr))
{
    LoadSkin();
}

LocalSystemScanDialog::~LocalSystemScanDialog()
{
    m_reports->Detach();
    AbandonJob();
}

void LocalSystemScanDialog::LoadSkin()
{
    LoadDialogSkin(kSkinFile);
    m_progressBar = VCtrl::FindNamedControl<CtrlProgressBar>(this, "ProgressBar");
    m_detailsLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "ScanDetails");
    m_titleLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "Title");
    m_noticeLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "NoticeLabel");

    if (m_detailsLabel)
        m_detailsLabel->SetText(" ");
    if (m_titleLabel)
        m_titleLabel->SetText(kTitleText);
    if (m_noticeLabel)
        m_noticeLabel->SetText(kNoticeText);
    if (m_progressBar)
        m_progressBar->SetIndeterminate(true);
}

void LocalSystemScanDialog::GiveUpRequest()
{
    m_stopwatch.Stop();
    AbandonJob();
}

void LocalSystemScanDialog::AnimatingInFinished()
{
    // Shown outside a window there is nothing to watch the scan: it never starts.
    if (!GetRoot())
        return;
    DialogBase::AnimatingInFinished();
    if (m_progressBar)
        m_progressBar->StartAnimation(kProgressSweepSeconds);
    StartScan();
}

void LocalSystemScanDialog::StartScan()
{
    // A scan left from an earlier showing (the dialog was hidden meanwhile) would otherwise hold
    // the server's only worker while it waits for an answer that may never come.
    AbandonJob();
    m_reports = VObjectRef<JobDelegateRelay>(new JobDelegateRelay(this, nullptr));
    VObjectRef<LocalSystemScanJob> job(new RelayedScanJob(m_reports));
    job->Reset();
    ReplaceJob(job);
    m_stopwatch.Restart();

    VFoundation::VJobServer* server = Pellucor::HasInstance() ? Pellucor::GetInstance()->GetScanningServer() : nullptr;
    VObjectRef<VFoundation::VJob> queued(job.Get());
    if (!server || !server->AddJob(queued, VFoundation::VJobServer::kStartIfIdle))
        MarkCurrentJobFailed();
}

void LocalSystemScanDialog::OnTimer()
{
    if (m_stopwatch.IsRunning() && ScanElapsedSeconds() >= kTimeLimitSeconds) {
        GiveUpAfterTimeLimit();
        return;
    }
    const JobState state = CurrentJobState();
    if (!state.job)
        return;
    if (state.succeeded) {
        // The job's DoJob has returned before it reported: its list is complete and no longer
        // written.
        if (Pellucor::HasInstance())
            Pellucor::GetInstance()->GetLocalSystem().products = state.job->GetProducts();
        ReplaceJob(nullptr);
        m_stopwatch.Stop();
        CloseDialog();
    } else if (state.failed) {
        // Let go of the failed job too, so the next tick does not close the dialog again.
        ReplaceJob(nullptr);
        m_stopwatch.Stop();
        CloseDialog();
    }
}

void LocalSystemScanDialog::GiveUpAfterTimeLimit()
{
    // The account's failure has its own box, which may still be up: the scan ended there, and a
    // second box would blame a server that did answer.
    const VObjectRef<LocalSystemScanJob> job = GetJob();
    const bool toldAlready = job && job->HasAccountFailed();
    const char* waitedFor = WhatTheScanWaitsFor();
    // Job and stopwatch are done with before the box: ticks that run while it is up find
    // nothing to do.
    m_stopwatch.Stop();
    AbandonJob();
    if (!toldAlready)
        ShowMessageBox(kProblemTitle, waitedFor);
    CloseDialog();
}

const char* LocalSystemScanDialog::WhatTheScanWaitsFor() const
{
    const VObjectRef<LocalSystemScanJob> job = GetJob();
    if (job && job->HasAccountAnswered())
        return kLocalCheckSlowText;
    // No server was asked while the keyring's password prompt is up (or the keyring does not
    // answer): the account's request waits for the key of the stored session.
    if (Pellucor::HasInstance() && Pellucor::GetInstance()->IsAccountWaitingForKeyring())
        return kKeyringSilentText;
    return kServerSilentText;
}

VObjectRef<LocalSystemScanJob> LocalSystemScanDialog::ReplaceJob(VObjectRef<LocalSystemScanJob> job)
{
    std::lock_guard<std::mutex> hold(m_jobLock);
    return std::exchange(m_current, JobState{std::move(job)}).job;
}

LocalSystemScanDialog::JobState LocalSystemScanDialog::CurrentJobState() const
{
    std::lock_guard<std::mutex> hold(m_jobLock);
    return m_current;
}

VObjectRef<LocalSystemScanJob> LocalSystemScanDialog::GetJob() const { return CurrentJobState().job; }

void LocalSystemScanDialog::MarkCurrentJobFailed()
{
    std::lock_guard<std::mutex> hold(m_jobLock);
    m_current.failed = true;
}

void LocalSystemScanDialog::AbandonJob()
{
    // The scan stops waiting and ends as failed; its reports no longer match and are dropped, and
    // none reaches the dialog once its relay is detached (a report under way is waited for).
    if (const VObjectRef<LocalSystemScanJob> job = ReplaceJob(nullptr)) {
        job->Abandon();
        m_reports->Detach();
    }
}

void LocalSystemScanDialog::JobSucceeded(VFoundation::VJobServer*, VFoundation::VJob* job)
{
    std::lock_guard<std::mutex> hold(m_jobLock);
    if (job && job == m_current.job.Get())
        m_current.succeeded = true;
}

void LocalSystemScanDialog::JobFailed(VFoundation::VJobServer*, VFoundation::VJob* job)
{
    std::lock_guard<std::mutex> hold(m_jobLock);
    if (job && job == m_current.job.Get())
        m_current.failed = true;
}
