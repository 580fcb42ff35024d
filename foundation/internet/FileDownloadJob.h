#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/internet/FileDownloader.h"
#include "foundation/jobs/VJob.h"
#include "foundation/text/VString.h"

namespace VInternet {

// Downloads one file on a job server's worker thread. It can be paused and aborted from other
// threads and runs again after a failure (every run starts from what is on disk, so a run after an
// abort resumes the partial file). Its downloader, with the transfer's state, is made at its first
// use: a package of many files holds little for each file still waiting.
//
// A pause ends the transfer and lets its connection go, so it holds on a silent connection too;
// the run then waits on its worker until the pause is withdrawn (and resumes the partial file
// with a new request) or the job is aborted. A pause, an abort and a server that stops end the
// read-back a resume begins with as well (FileDownloader): on a slow drive it takes minutes.
class FileDownloadJob : public VFoundation::VJob {
    V_DECLARE_CLASS(FileDownloadJob)

    explicit FileDownloadJob(VFoundation::IVJobDelegate* delegate = nullptr, VFoundation::VClass* cls = nullptr);
    ~FileDownloadJob() override;

    bool DoJob() override;
    float GetProgress() override;
    bool Abort() override;
    // Called by a server that stops, after it set the cancel flag: a paused run ends.
    void Cancel() override;
    // Aborts and makes the attempts exceed any retry limit.
    void AbortPermanently();
    // Pausing records the request and waits at most kPauseChecks checks kPauseCheckInterval apart
    // (about 2 ms) for the transfer to take it: true when it has. Otherwise the job still counts as
    // paused and the transfer stops as soon as its thread gets to it (a transfer not yet started,
    // at its start). Resuming takes effect at once.
    bool Pause(bool pause);
    // Records the request without waiting: a job not yet transferring starts held (or not).
    void RequestPause(bool pause);
    static constexpr int kPauseChecks = 20;
    static constexpr std::chrono::microseconds kPauseCheckInterval{100};
    bool IsPausedJob() const { return m_paused.load(); }

    bool DestinationExists() const;
    // Whether the run is checking a file it found at the destination: from the moment it finds
    // one until it has decided to keep the file or to fetch it anew.
    bool IsCheckingDestination() const { return m_checkingDestination.load(); }
    void DeleteDestination();
    // Deletes what the download keeps beside its destination between runs (FileDownloader).
    bool RemoveSideFiles(FileDownloader::SideFiles which);

    void SetURL(const SString& url) { m_url = url; }
    const VFoundation::VString& GetURL() const { return m_url; }
    void SetDestinationPath(const SString& path) { m_destination = path; }
    // The folder trusted as it stands: below it nothing is written through a link. Set, like
    // the index below, before the job is handed to a server.
    void SetTrustedFolder(const SString& folder);
    // The same, with a text shared by many jobs (the files of one package): no copy per job.
    void SetTrustedFolder(std::shared_ptr<const SString> folder);
    // The partial-file index shared by the downloads of one package (FileDownloader).
    void SetPartialFileIndex(std::shared_ptr<PartialFileIndex> index);
    // The judgement of the folders shared by the downloads of one package (FileDownloader).
    void SetDownloadFolders(std::shared_ptr<DownloadFolders> folders);
    // Where the downloader's lines go (CurlClient::SetMessageSink; null: nowhere), set before the
    // job is handed to a server; never owned by the job.
    void SetMessageSink(TransferLogSink* sink);
    const VFoundation::VString& GetDestinationPath() const { return m_destination; }
    void SetExpectedCrc(uint32_t crc) { m_expectedCrc = crc; }
    uint32_t GetExpectedCrc() const { return m_expectedCrc; }
    void SetCheckCrc(bool check) { m_checkCrc = check; }
    bool GetCheckCrc() const { return m_checkCrc; }
    uint32_t GetAttempts() const { return m_attempts.load(); }
    void SetAttempts(uint32_t attempts) { m_attempts.store(attempts); }
    // Made at the first call, from whichever thread makes it.
    FileDownloader& GetDownloader();
    // Lets the downloader go once the job's file is in place for good: a package of thousands of
    // files would otherwise keep every finished file's transfer state. The caller sees to it that
    // no other thread uses the downloader meanwhile (a package does it under the lock it reads its
    // running jobs' progress with). A later GetDownloader makes a new one.
    void ReleaseDownloader();
    bool HasDownloader() const { return m_made.load(std::memory_order_acquire) != nullptr; }

protected:
    // Asked before every start of a transfer (a run's first, and each after a pause), before
    // anything is looked up, made or written at the destination: false fails the run there.
    virtual bool MayStartTransfer() { return true; }
    bool RunTransfer();
    // While paused, between transfers: true once resumed, false when cancelled.
    bool WaitWhilePaused();
    void WakePausedRun();

    std::atomic<bool> m_checkingDestination{false};
    // Guards the making of m_downloader: a plain lock, as std::call_once wakes the futex of its
    // flag on every first call, a system call per file of a package.
    std::mutex m_downloaderLock;
    std::unique_ptr<FileDownloader> m_downloader;
    std::atomic<FileDownloader*> m_made{nullptr};   // m_downloader, once made
    std::shared_ptr<const SString> m_trustedFolder; // null: none
    std::shared_ptr<PartialFileIndex> m_partialIndex;
    std::shared_ptr<DownloadFolders> m_folders;
    TransferLogSink* m_sink = nullptr;
    VFoundation::VString m_url;
    VFoundation::VString m_destination;
    uint32_t m_expectedCrc = 0;
    bool m_checkCrc = false;
    std::atomic<uint32_t> m_attempts{0};
    std::atomic<bool> m_paused{false};
    std::mutex m_pauseLock; // with m_pauseChanged: a paused run waits for a resume or a cancel
    std::condition_variable m_pauseChanged;
};

} // namespace VInternet
