#include "foundation/internet/FileDownloadJob.h"

#include "foundation/files/VFileSystem.h"

#include <thread>

namespace VInternet {

V_IMPLEMENT_CREATABLE_CLASS(FileDownloadJob, VFoundation::VJob)

FileDownloadJob::FileDownloadJob(VFoundation::IVJobDelegate* delegate, VFoundation::VClass* cls)
    : VJob(delegate, ThisClassOr(cls))
{}

FileDownloadJob::~FileDownloadJob() = default;

FileDownloader& FileDownloadJob::GetDownloader()
{
    if (FileDownloader* made = m_made.load(std::memory_order_acquire))
        return *made;
    const std::lock_guard<std::mutex> hold(m_downloaderLock);
    if (!m_downloader) {
        auto downloader = std::make_unique<FileDownloader>();
        // The job's flag stays set until ClearCancel: an abort, or a job server stopping, ends
        // the run even when it comes before the run's requests are set up.
        downloader->SetCancelSource(&m_cancel);
        if (m_trustedFolder)
            downloader->SetTrustedFolder(*m_trustedFolder);
        downloader->SetPartialFileIndex(m_partialIndex);
        if (m_folders)
            downloader->SetDownloadFolders(m_folders);
        downloader->SetFoundInPlaceFlag(&m_checkingDestination);
        downloader->SetMessageSink(m_sink);
        if (m_paused.load())
            downloader->SetPaused(true);
        m_downloader = std::move(downloader);
        m_made.store(m_downloader.get(), std::memory_order_release);
    }
    return *m_downloader;
}

void FileDownloadJob::ReleaseDownloader()
{
    std::unique_ptr<FileDownloader> released;
    {
        const std::lock_guard<std::mutex> hold(m_downloaderLock);
        m_made.store(nullptr, std::memory_order_release);
        released = std::move(m_downloader);
    }
}

void FileDownloadJob::SetTrustedFolder(const SString& folder)
{
    SetTrustedFolder(std::make_shared<const SString>(folder));
}

void FileDownloadJob::SetTrustedFolder(std::shared_ptr<const SString> folder)
{
    m_trustedFolder = std::move(folder);
    if (FileDownloader* made = m_made.load())
        made->SetTrustedFolder(m_trustedFolder ? *m_trustedFolder : SString());
}

void FileDownloadJob::SetPartialFileIndex(std::shared_ptr<PartialFileIndex> index)
{
    m_partialIndex = std::move(index);
    if (FileDownloader* made = m_made.load())
        made->SetPartialFileIndex(m_partialIndex);
}

void FileDownloadJob::SetDownloadFolders(std::shared_ptr<DownloadFolders> folders)
{
    m_folders = std::move(folders);
    if (FileDownloader* made = m_made.load())
        made->SetDownloadFolders(m_folders);
}

void FileDownloadJob::SetMessageSink(TransferLogSink* sink)
{
    m_sink = sink;
    if (FileDownloader* made = m_made.load())
        made->SetMessageSink(m_sink);
}

bool FileDownloadJob::DoJob()
{
    const bool done = RunTransfer();
    FileDownloader& downloader = GetDownloader();
    downloader.CloseFolder(); // a package of many files holds no descriptor per waiting file
    // On this thread, whose multi handle the transfer used (a run that failed early may still
    // hold it): the job may be destroyed on another.
    downloader.ReleaseHandles();
    return done;
}

bool FileDownloadJob::RunTransfer()
{
    m_attempts.fetch_add(1);
    FileDownloader& downloader = GetDownloader();
    const uint32_t* crc = m_checkCrc ? &m_expectedCrc : nullptr;
    // One transfer, and a new one after each pause: a pause is no failure and costs no attempt,
    // whether it ends the transfer or the size query a resume sends first.
    for (;;) {
        if (!MayStartTransfer())
            return false;
        const bool started = downloader.Start(m_url, m_destination, crc);
        m_checkingDestination.store(false); // the file in place is kept, or fetched anew
        if (started) {
            if (downloader.GetStatus() == CurlClient::kStatusDone)
                return true;
            bool finished = false;
            while (!finished) {
                if (!downloader.Poll(finished))
                    return false;
                if (IsCancelled()) {
                    // The partial file stays (flushed and closed) for a later run to resume.
                    downloader.CloseFile();
                    downloader.ReleaseHandles();
                    return false;
                }
            }
            if (!downloader.StoppedForPause()) {
                const bool done = downloader.Finish(crc);
                if (done || !downloader.PausedInQuery())
                    return done;
            }
        } else if (!downloader.PausedInQuery()) {
            return false;
        }
        downloader.CloseFile();
        downloader.ReleaseHandles();
        if (!WaitWhilePaused())
            return false;
    }
}

bool FileDownloadJob::WaitWhilePaused()
{
    std::unique_lock<std::mutex> hold(m_pauseLock);
    // Resume, Abort and a stopping server all wake the wait; the bound only keeps a cancel flag
    // set some other way from going unseen.
    while (m_paused.load() && !IsCancelled())
        m_pauseChanged.wait_for(hold, std::chrono::seconds(1));
    return !IsCancelled();
}

void FileDownloadJob::WakePausedRun()
{
    // Under the lock: a run about to wait cannot miss the change.
    std::lock_guard<std::mutex> hold(m_pauseLock);
    m_pauseChanged.notify_all();
}

float FileDownloadJob::GetProgress()
{
    TransferProgress progress;
    GetDownloader().GetProgress(progress);
    return static_cast<float>(progress.percent) * 0.01f;
}

bool FileDownloadJob::Abort()
{
    SetCancelFlag();
    GetDownloader().Cancel();
    WakePausedRun();
    return true;
}

void FileDownloadJob::Cancel() { WakePausedRun(); }

void FileDownloadJob::AbortPermanently()
{
    m_attempts.store(0xFFFFFFFFu);
    Abort();
}

void FileDownloadJob::RequestPause(bool pause)
{
    m_paused.store(pause);
    GetDownloader().SetPaused(pause);
    if (!pause)
        WakePausedRun();
}

bool FileDownloadJob::Pause(bool pause)
{
    RequestPause(pause);
    if (!pause)
        return true;
    // The request is kept from here on: the transfer's thread stops it as soon as it gets to it.
    // The caller (a button on the GUI thread) waits only a moment for that, never for the network.
    for (int check = 0; check < kPauseChecks; ++check) {
        if (GetDownloader().IsPaused())
            return true;
        std::this_thread::sleep_for(kPauseCheckInterval);
    }
    return GetDownloader().IsPaused();
}

bool FileDownloadJob::DestinationExists() const { return VFoundation::FileExists(m_destination); }

void FileDownloadJob::DeleteDestination()
{
    if (VFoundation::FileExists(m_destination))
        VFoundation::DeleteFile(m_destination, false);
}

bool FileDownloadJob::RemoveSideFiles(FileDownloader::SideFiles which)
{
    return GetDownloader().RemoveSideFiles(m_destination, which);
}

} // namespace VInternet
