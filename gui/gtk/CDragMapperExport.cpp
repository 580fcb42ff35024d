// CDragMapper: dragging an object out of the window as files. When the files still have to be
// written, an export job runs on its own thread, and its report comes back to the main thread
// through the job listener before the file drag starts.

#include "gui/gtk/CDragMapper.h"

#include "gui/core/CtrlRoot.h"

namespace VCtrl {

using VFoundation::VJob;
using VFoundation::VJobServer;
using VFoundation::VObjectRef;
using VFoundation::VThread;

namespace {

// Time for the pointer and the window system to settle after a long export, before the drag.
constexpr int kSettleAfterExportMs = 100;

} // namespace

bool CDragMapper::StartNativeDrag()
{
    if (!m_exportMapper)
        return false;
    m_exportFiles.Clear();
    VObjectRef<VJob> job;
    if (!m_exportMapper->Export(m_source, m_dragObject.Get(), m_exportValue, m_exportFiles, job) ||
        m_exportFiles.GetCount() == 0) {
        m_exportFiles.Clear();
        return false;
    }
    // The pointer has left the window: so has the drag, for the controls.
    LeaveTarget();
    m_exportJob = std::move(job);
    if (m_exportJob) {
        ExportStarted(m_exportJob.Get());
        StartExportThread();
        m_dragArmed = false;
        return true;
    }
    // The files exist: the drag leaves the window now.
    const bool started = StartFileDrag();
    EndDrag(m_dragObject.Get(), started);
    ReleaseRootCapture();
    return true;
}

bool CDragMapper::StartFileDrag() { return m_fileDragStarter && m_fileDragStarter(m_exportFiles); }

void CDragMapper::StartExportThread()
{
    StopExportThread();
    // The thread touches nothing but its job and the listener, which locks its queue.
    VObjectRef<VJob> job = m_exportJob;
    IVJobDelegate* listener = &m_jobListener;
    VThread::Create(
        m_exportThread,
        [job, listener](VThread* thread) {
            job->SetStatus(nullptr, VJob::kQueued);
            job->SetStatus(nullptr, VJob::kRunning);
            const bool succeeded = job->DoJob();
            job->SetStatus(nullptr, succeeded ? VJob::kSucceeded : VJob::kFailed);
            if (!job->IsCancelled())
                VThread::Sleep(kSettleAfterExportMs);
            if (succeeded)
                listener->JobSucceeded(nullptr, job.Get());
            else
                listener->JobFailed(nullptr, job.Get());
            thread->SignalFinished();
            return 0;
        },
        this, "ExportThread");
    if (!m_exportThread)
        listener->JobFailed(nullptr, job.Get());
}

void CDragMapper::StopExportThread()
{
    VObjectRef<VThread> thread = std::move(m_exportThread);
    m_exportThread.Reset();
    if (!thread)
        return;
    if (m_exportJob && !m_exportJob->IsFinished()) {
        m_exportJob->SetCancelFlag();
        m_exportJob->Cancel();
    }
    thread->Join();
}

// --- The export job's reports ---

void CDragMapper::JobSucceeded(VJobServer*, VJob* job)
{
    // Reports of an export that a reset cancelled come too late to mean anything.
    if (job && job == m_exportJob.Get())
        OnExportSucceeded();
}

void CDragMapper::JobFailed(VJobServer*, VJob* job)
{
    if (job && job == m_exportJob.Get())
        CancelExport();
}

void CDragMapper::OnExportSucceeded()
{
    // A job that finished although the button was released meanwhile starts no drag.
    if (m_exportJob && m_exportJob->IsCancelled()) {
        CancelExport();
        return;
    }
    StopExportThread();
    LeaveTarget();
    const bool started = StartFileDrag();
    EndDrag(m_dragObject.Get(), started);
    ReleaseRootCapture();
}

void CDragMapper::CancelExport()
{
    StopExportThread();
    LeaveTarget();
    EndDrag(m_dragObject.Get(), false);
    ReleaseRootCapture();
}

void CDragMapper::ReleaseRootCapture()
{
    if (m_root)
        m_root->SetMouseCapture(nullptr);
}

} // namespace VCtrl
