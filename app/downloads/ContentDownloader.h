#pragma once

#include "foundation/internet/DataDownloadJob.h"
#include "foundation/jobs/IVJobDelegate.h"
#include "foundation/text/SString.h"
#include "foundation/threads/VLockFreeQueue.h"
#include "gui/core/timer/CAutoTimerCallback.h"

#include <functional>

class DownloadManager;
namespace VFoundation {
class VJobServer;
}

// Fetches download descriptors by name from the content server and hands each one, after the
// disk-space check, to the download manager as a new package. A fetch runs as a data job on the
// controller's connection server; the finished job comes back through a lock-free ring and is
// handled on the GUI thread by OnTimer, on every tick of the application's 30 Hz timer. Fetches that failed within one tick are reported together in one "Download Error" box.
//
// The connection server must be stopped before the downloader is destroyed: its jobs report to
// the downloader.
class ContentDownloader : public VCtrl::CAutoTimerCallback, public VFoundation::IVJobDelegate {
public:
    static constexpr uint64_t kRingSlots = 512;

    // Where the downloader's work goes; both are looked up at each use, as the controller makes
    // them after the downloader.
    struct Services {
        std::function<DownloadManager*()> downloadManager;
        std::function<VFoundation::VJobServer*()> connectionServer;
    };

    explicit ContentDownloader(Services services);
    // Releases the finished jobs not yet handled.
    ~ContentDownloader() override;
    ContentDownloader(const ContentDownloader&) = delete;
    ContentDownloader& operator=(const ContentDownloader&) = delete;

    // Starts fetching the descriptor at `relativeUrl` (from the product catalogue) below the
    // content server's address (GUI thread).
    void StartDownload(const VFoundation::SString& relativeUrl);

    // One tick (GUI thread): adds every fetched descriptor as a package and reports the fetches
    // that failed, each with its cause ("Name (The requested URL returned error: 404)"), in one
    // box, and one log line each with its address.
    void OnTimer() override;

    // The address fetched for a relative URL: the base, "/", and each "/"-separated part of the
    // relative URL percent-encoded ("Product A/Core Library.zarndownload" becomes
    // "Product%20A/Core%20Library.zarndownload").
    static VFoundation::SString CatalogueUrl(const VFoundation::SString& base, const VFoundation::SString& relativeUrl);
    // The package name of a fetched address: the file name of its path, decoded, without its extension.
    static VFoundation::SString PackageNameOf(const VFoundation::SString& url);

    // Worker thread of the connection server: the finished job goes into the ring.
    void JobQueued(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobStarted(VFoundation::VJobServer*, VFoundation::VJob*) override {}
    void JobSucceeded(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFailed(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFinished(VFoundation::VJobServer*, VFoundation::VJob*) override {}

private:
    void Enqueue(VFoundation::VJob* job);
    // Why a fetch failed, for the user and the log.
    static VFoundation::SString FailureCause(VInternet::DataDownloadJob& job);
    // Adds the fetched descriptor as a package once the disk space is settled.
    void AddFetched(VInternet::DataDownloadJob& job, const VFoundation::SString& name);

    Services m_services;
    VFoundation::VLockFreeQueue<VInternet::DataDownloadJob> m_finished;
};
