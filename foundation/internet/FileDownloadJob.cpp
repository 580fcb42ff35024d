#include "foundation/internet/FileDownloadJob.h"

#include "foundation/files/VFileSystem.h"
#include "foundation/threads/VThread.h"

#include <thread>

namespace VInternet {

V_IMPLEMENT_CREATABLE_CLASS(FileDownloadJob, VFoundation::VJob)

FileDownloadJob::FileDownloadJob(VFoundation::IVJobDelegate* delegate, VFoundation::VClass* cls)
    : VJob(delegate, ThisClassOr(cls))
{
    // The job's flag stays set until ClearCancel: an abort, or a job server stopping, ends the
    // run even when it comes before the run's requests are set up.
    m_downloader.SetCancelSource(&m_cancel);
}

FileDownloadJob::~FileDownloadJob() = default;

bool FileDownloadJob::DoJob()
{
    const bool done = RunTransfer();
    m_downloader.CloseFolder(); // a package of many files holds no descriptor per waiting file
    return done;
}

bool FileDownloadJob::RunTransfer()
{
    m_attempts.fetch_add(1);
    const uint32_t* crc = m_checkCrc ? &m_expectedCrc : nullptr;
    if (!m_downloader.Start(m_url, m_destination, crc))
        return false;
    if (m_downloader.GetStatus() == CurlClient::kStatusDone)
        return true;
    for (;;) {
        bool finished = false;
        if (!m_downloader.Poll(finished))
            return false;
        if (IsCancelled()) {
            // The partial file stays (flushed and closed) for a later run to resume.
            m_downloader.CloseFile();
            m_downloader.ReleaseHandles();
            return false;
        }
        if (m_paused.load())
            VFoundation::VThread::Sleep(500);
        if (finished)
            return m_downloader.Finish(crc);
    }
}

float FileDownloadJob::GetProgress()
{
    TransferProgress progress;
    m_downloader.GetProgress(progress);
    return static_cast<float>(progress.percent) * 0.01f;
}

bool FileDownloadJob::Abort()
{
    SetCancelFlag();
    m_downloader.Cancel();
    return true;
}

void FileDownloadJob::AbortPermanently()
{
    m_attempts.store(0xFFFFFFFFu);
    Abort();
}

void FileDownloadJob::RequestPause(bool pause)
{
    m_paused.store(pause);
    m_downloader.SetPaused(pause);
}

bool FileDownloadJob::Pause(bool pause)
{
    RequestPause(pause);
    if (!pause)
        return true;
    // The request is kept from here on: the transfer stops at its next block of data. The caller
    // (a button on the GUI thread) waits only a moment for that, never for the network.
    for (int check = 0; check < kPauseChecks; ++check) {
        if (m_downloader.IsPaused())
            return true;
        std::this_thread::sleep_for(kPauseCheckInterval);
    }
    return m_downloader.IsPaused();
}

bool FileDownloadJob::DestinationExists() const { return VFoundation::FileExists(m_destination); }

void FileDownloadJob::DeleteDestination()
{
    if (VFoundation::FileExists(m_destination))
        VFoundation::DeleteFile(m_destination, false);
}

bool FileDownloadJob::RemovePartialFile() { return m_downloader.RemovePartialFile(); }

} // namespace VInternet
