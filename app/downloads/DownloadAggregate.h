#pragma once

#include "app/downloads/DownloadJob.h"
#include "app/downloads/FilesInPlace.h"
#include "app/downloads/JobDelegateRelay.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/files/MountedDrive.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/jobs/IVJobDelegate.h"
#include "foundation/text/SString.h"
#include "foundation/threads/VCriticalSection.h"
#include "foundation/values/VData.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace VFoundation {
class VJobServer;
} // namespace VFoundation
struct DownloadDescriptor;
class FolderDriveWatch;
class LocationWrites;

// One download descriptor's worth of files on their way into one package folder. Every file
// entry becomes a DownloadJob; the download manager hands out the next pending job whenever it
// has an idle download server, and the package, as the jobs' delegate, moves each file between
// pending, active, succeeded and failed, retries a failed file up to seven attempts (none where
// no attempt would change why it failed: a folder of the package that is not the user's alone, or
// what stands in the file's place, FileDownloader::GetEntryInTheWay), counts bytes, and appends a
// line to the download history when its last file has arrived and the package's files are written
// out to their drive: nothing says a file is there (its line, the removal of the package's saved
// copy, a file's arrival in that copy's record) before its bytes are on the drive, where a power
// cut or a drive pulled out would leave it empty or holed.
//
// Threads: the job callbacks run on the download servers' workers; scheduling, queries and
// controls on the GUI thread. The package lock guards the job lists, the counters that change
// together with them and the history append; flags are atomic.
class DownloadAggregate : public VFoundation::IVJobDelegate, public VFoundation::VObject {
    V_DECLARE_CLASS(DownloadAggregate)

    // A file is attempted at most this many times in a row before it waits in the failed list.
    static constexpr uint32_t kMaxAttempts = 7;

    // From a descriptor file. A file that does not load, or that is rejected, is reported with
    // a message box and gives a package without files for which LoadFailed is true.
    DownloadAggregate(const VFoundation::SString& descriptorPath, const VFoundation::SString& location,
                      VFoundation::VClass* cls = nullptr);
    // From descriptor bytes received under `name`; failures as above.
    DownloadAggregate(VFoundation::VObjectRef<VFoundation::VData> data, const VFoundation::SString& name,
                      const VFoundation::SString& location, VFoundation::VClass* cls = nullptr);
    ~DownloadAggregate() override;

    // Hands the first pending job to the server (GUI thread). False when none was pending or
    // the server did not take it.
    bool ScheduleNextJob(VFoundation::VJobServer* server);

    void JobQueued(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobStarted(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobSucceeded(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFailed(VFoundation::VJobServer* server, VFoundation::VJob* job) override;
    void JobFinished(VFoundation::VJobServer* server, VFoundation::VJob* job) override;

    // --- Queries ---
    // Every file succeeded and the files were written out to their drive (never for a package
    // whose descriptor failed to load).
    bool IsComplete();
    // Every file either succeeded or failed, and, where all succeeded, they were written out.
    bool IsFinished();
    // Some file failed, or the descriptor failed to load.
    bool HasFailures();
    bool HasRunningJobs();
    // Every file arrived, and the files are being written out to their drive before the package is
    // recorded complete: nothing the user does shortens the wait, and a pause holds nothing.
    bool IsWritingOut() const;
    unsigned GetSucceededCount();
    unsigned GetFailedCount();
    // The files that hold a transfer's state: those running or waiting for another attempt, and
    // failed ones (which keep their reason). A finished file holds none.
    unsigned GetTransfersHeldCount();
    // The transfer records of the active jobs; none for a removed package, nor for a paused
    // one unless includePaused.
    std::vector<VInternet::TransferProgress> GetActiveProgress(bool includePaused);
    // The descriptor's DownloadSize, -1 when unknown.
    virtual int64_t GetDownloadSize();
    virtual uint64_t GetBytesAlreadyPresent();
    virtual uint64_t GetBytesDownloaded();
    // Every byte of the package received so far, each counted once: the files already present, the
    // finished files, what the running transfers hold (a resumed file's bytes on disk included), and
    // what the runs of files waiting for another (or for the user's retry) left to go on from.
    virtual uint64_t GetBytesReceived();
    // The part of the package received, 0 to 1: by bytes when the download size is known, else
    // by files (each finished file one share, a running one its transfer's part of its share).
    float GetReceivedFraction();
    // Whether a file that already existed at its destination when its job started is still being
    // checked (its job is active); true until the first job starts.
    virtual bool IsCheckingExistingFiles();
    // One line per failed file: its URL, " -> " and the error of its last attempt.
    VFoundation::SString GetFailedFilesReport();
    // Why the location's drive made a file fail, for the first failed file it did ("The folder
    // ... is no longer the one it was: ...", "The drive cannot be written: it has gone or failed
    // (it holds ...)."); empty when no failed file failed for the drive.
    VFoundation::SString GetFailedFilesDriveProblem();
    // The location's drive as it is now: gone from the location, there but refusing writes (a
    // file failed for it and none can be made there yet), or taking writes.
    enum class DriveState { kAway, kRefusesWrites, kTakesWrites };
    DriveState GetDriveState();
    // Why the package's disk refused its last failed file, named for the user ("The disk
    // holding <package folder> is full", "<package folder> cannot be written: read-only",
    // "...: permission denied", "The drive cannot be written: it has gone or failed (it holds
    // <package folder>)", or why the location is no longer on its drive); empty while no such
    // cause is known. A file that arrives after it, or a retry, clears it.
    VFoundation::SString GetDiskProblem();
    // The disk problem once per package, for the one message box that tells the user: empty
    // when there is none, or when it has been taken before.
    VFoundation::SString TakeDiskProblemToAnnounce();
    // Why a file of the package was written nothing into: a folder of it below the location is not
    // the user's alone, or what stands in a file's place is a folder, or a file or link of another
    // user's that only they may move (its words, as the disk problem gave them); empty while no
    // file met one since the last retry. Only the user (or that other user) can change it, or the
    // location.
    VFoundation::SString GetFolderRefusal();

    // True when the descriptor failed to load or was rejected: such a package has no files, is
    // finished with failures at once and is never complete; the manager lists it (the user
    // clears it) but keeps no file of it for the next start.
    bool LoadFailed() const { return m_loadFailed.load(); }
    const VFoundation::SString& GetInstallerPath() const { return m_installerPath; }
    const VFoundation::SString& GetDescription() const { return m_description; }
    const VFoundation::SString& GetKey() const { return m_key; }
    const VFoundation::SString& GetPackageFolder() const { return m_packageFolder; }
    const VFoundation::SString& GetDownloadLocation() const { return m_location; }
    const VFoundation::SString& GetPackageName() const { return m_packageName; }
    VFoundation::VObjectRef<VFoundation::VData> GetDescriptorData() const { return m_descriptorData; }
    // The package's saved copy among the unfinished downloads (empty: none): it goes together with
    // the history line when the package completes.
    void SetKeptPath(const VFoundation::SString& path);
    VFoundation::SString GetKeptPath();
    // True when the package completed but neither its history line nor a note standing for it
    // could be written (a full disk): its saved copy must stay, so that it comes back at the next
    // start and completes again.
    bool OwesHistoryLine() const { return m_historyLineOwed.load(); }
    // The CRC the descriptor gives for the installer's file; false when it gives none.
    bool GetInstallerCrc(uint32_t& crc);
    int32_t GetFileCount() const { return m_fileCount.load(); }
    bool IsPaused() const { return m_paused.load(); }
    bool IsRemoved() const { return m_removed.load(); }
    bool GetDeleteDataOnRemoval() const { return m_deleteDataOnRemoval.load(); }

    // --- Controls (GUI thread) ---
    // Pauses or resumes: a paused package is given no job and its transfers are held.
    void TogglePause();
    // Sends every failed file back to pending (the last failed first), with its attempts reset
    // and, unless a CRC will judge it, the file its last run put in place deleted (a file of
    // anyone else's there stays), and leaves the package running (held
    // transfers resume). The files that arrived before go back to be checked, behind them: the
    // package completes only with every file as it arrived. Its disk problem and folder refusal
    // are forgotten: the files' next attempts tell them again where they still stand. The package
    // stays in its location: a retry into another is the manager's (DownloadManager::Retry).
    void Retry();
    // Marks the package removed and aborts its transfers for good.
    void Remove(bool deleteData);
    // Deletes the finished files and the partial files of the package (inside its folder only).
    // With kAlsoLeftBefore, a file that has not run since the start takes the partial files and
    // set-aside copy an earlier start left beside it too: for a package no other listed package
    // shares its folder with, as those may be that one's.
    void DeleteDownloadedData(
        VInternet::FileDownloader::SideFiles sideFiles = VInternet::FileDownloader::SideFiles::kOfItsRuns);

    // --- Where it was set up, at a restart (GUI thread, before its first file is handed out) ---
    // The package belongs to `drive`, as its kept record says, not to the drive its location lies
    // on now: its files are fetched only while the location lies on that drive, and while the
    // drive is away no file starts (WhyWaitingForItsDrive).
    void KeepToDrive(const VFoundation::SMountedDrive& drive);
    // The drive the location lay on when the package was set up; false when it is not known.
    bool GetLocationDrive(VFoundation::SMountedDrive& drive);
    // Why the package waits for its drive, for the user; empty once the drive is back (the
    // package then goes on) and for a package that never waited.
    VFoundation::SString WhyWaitingForItsDrive();
    // Why the drive the location lay on when the package was set up is not there now, for the
    // user; empty while it is, and where that cannot be told. Its files are then out of reach,
    // whatever lies in their place (the folder the drive was mounted on, or the disk beneath).
    VFoundation::SString WhyItsDriveIsAway();
    // Its folder, found again at a restart, cannot be used (or where it was set up cannot be
    // read): it says so (its disk problem), and no file starts until a retry finds the folder
    // usable, or the user removes the package.
    void HoldForFolder(const VFoundation::SString& problem);
    bool IsHeldForFolder() const { return m_heldForFolder.load(); }
    // Held the same way, because the record of where it was set up cannot be read: its files may
    // lie in another folder, and a retry starts it in its location as it stands.
    void HoldForItsRecord(const VFoundation::SString& problem);
    bool IsHeldForItsRecord() const { return m_heldForRecord.load(); }
    // Held the same way, as its last run was refused a folder (GetFolderRefusal gives `refusal`
    // again): what the user was told then stays in its row, without another box, until the
    // user's retry.
    void HoldForRefusal(const VFoundation::SString& refusal);
    // A descriptor package of the same ticket (its descriptor bytes, key and name) in another
    // download location, for a retry into it; one that failed to load has told the user why
    // (LoadFailed).
    virtual VFoundation::VObjectRef<DownloadAggregate> MakeAgainIn(const VFoundation::SString& location) const;
    // The description of a package listed before this one that fills files of the same names in
    // the same folder and has not completed: the manager gives this one no file meanwhile, and
    // sets it on every tick (GUI thread). Empty when it waits for none.
    // With `stoppedWithErrors`, that package finished with files that failed for good: it will not
    // complete without the user's Retry, or leave the list without the user's Remove.
    void SetPackageWaitedFor(const VFoundation::SString& description, bool stoppedWithErrors = false)
    {
        m_packageWaitedFor = description;
        m_waitedForStopped = stoppedWithErrors && !description.IsEmpty();
    }
    const VFoundation::SString& GetPackageWaitedFor() const { return m_packageWaitedFor; }
    bool IsPackageWaitedForStopped() const { return m_waitedForStopped; }
    // The files without a CRC that arrived (on this run, once written out to the mounting of the
    // drive they arrived on, or, kept in its record, an earlier one), with the length each arrived
    // with: kept with the package, so that at the next start each is taken in place only at that
    // length. One whose bytes may not be on the drive yet is not given: a file that came back from
    // a power cut at its length with its bytes lost (some file systems keep the length) would pass
    // for arrived.
    std::vector<UnfinishedDownloads::ArrivedFile> GetArrivedFiles();
    // Writes out the files without a CRC that have arrived so far (WriteOutArrivedFiles), so that
    // GetArrivedFiles gives those that arrived on the mounting of the drive written out. It waits
    // for the drive: never on the window's thread. `stop`, where given, is asked between two steps
    // in place of the quit's (StopWriteOuts): the quit's own last write-out is bounded by time.
    void WriteOutArrivals(const std::function<bool()>& stop = {});
    // A quit: every write-out of the package's files, under way or to come, stops before its next
    // step, and one stopped records nothing. The files stay as they are for the next start, which
    // checks them against the record and the CRCs, writes them out and completes the package.
    void StopWriteOuts() { m_writeOutsStopped.store(true); }
    // The package's files that arrived, and the names of the folders holding them, written out to
    // the device of the drive they lie on (DriveWriteOut); 0, or the errno that failed it. It
    // waits for the drive.
    virtual int WriteOutFiles();
    // How many times a file without a CRC has arrived on this run: what GetArrivedFiles gives
    // changes with it.
    uint64_t GetArrivalCount() const { return m_arrivalsWithoutCrc.load(); }
    // What the record of an earlier run says arrived (GUI thread, before the first file is handed
    // out): a file found in place at that length counts as the package's bytes from now on; one
    // found at another length when its turn comes (once its drive is back, for a package that
    // waits for it) is fetched again.
    void ExpectArrived(const std::vector<UnfinishedDownloads::ArrivedFile>& arrived);
    // What the package held on its drive when it was last kept, as far as it knew then; 0 when
    // not known. A package waiting for its drive cannot measure it.
    void SetBytesLastKept(uint64_t bytes) { m_bytesLastKept.store(bytes); }
    uint64_t GetBytesLastKept() const { return m_bytesLastKept.load(); }
    // The language's text for an English key; the key itself when the language has none.
    static VFoundation::SString Translated(const char* englishKey);

protected:
    // The empty package a subclass fills itself.
    explicit DownloadAggregate(VFoundation::VClass* cls);

    bool LoadFromFile(const VFoundation::SString& path, const VFoundation::SString& location);
    bool LoadFromData(VFoundation::VObjectRef<VFoundation::VData> data, const VFoundation::SString& name,
                      const VFoundation::SString& location);
    // Checks the descriptor read from `data` and makes one job per entry; false, with nothing
    // changed and nothing written, when the descriptor is rejected.
    bool ParseDescriptor(VFoundation::VObjectRef<VFoundation::VData> data, const DownloadDescriptor& descriptor,
                         const VFoundation::SString& key, const VFoundation::SString& name,
                         const VFoundation::SString& location);

    // Marks the load failed and tells the user: a message box titled "Something went wrong!"
    // with `format` filled with `subject`.
    void ReportLoadFailure(const char* format, const VFoundation::SString& subject);
    // Logs the refusal of a ticket and tells the user why, and what to do (m_refusalRemedy); false.
    bool Refuse(const VFoundation::SString& key, const VFoundation::SString& subject,
                const VFoundation::SString& reason);
    // Writes the history line; called under the lock when the package completes.
    void AppendHistoryLine();
    // From now on the package's files are fetched only while the location lies on the drive it
    // lies on now, and while that drive takes writes into `packageFolder`; before the first MakeJob.
    void WatchLocationDrive(const VFoundation::SString& location, const VFoundation::SString& packageFolder);
    // A file's path in the package folder, as the record of arrivals names it.
    std::string PathInPackage(const DownloadJob& job) const;
    // A new job whose status changes reach this package.
    VFoundation::VObjectRef<DownloadJob> MakeJob();
    // The job as one of ours, or null.
    static DownloadJob* AsDownloadJob(VFoundation::VJob* job);
    // Deletes a file of this package: only one that lies inside the package folder, reached
    // without following a link.
    void DeleteInsidePackage(const VFoundation::SString& path);
    void RemoveFromActive(DownloadJob* job);
    // Under the lock: the succeeded files in doubt (every one, or those that arrived on an earlier
    // mounting of the location's drive) that may no longer be as they arrived (one with a CRC, one
    // whose length changed, or one that arrived on an earlier mounting and was not written out to
    // it) go back to pending, their attempts reset.
    void SendArrivedFilesToBeChecked(bool everyFile);
    // What the rule of what a download holds makes of the jobs' files in place, by their records
    // of arrival and without reading them; under the lock.
    std::vector<FilesInPlace::Judged> JudgeInPlace(const std::vector<VFoundation::VObjectRef<DownloadJob>>& jobs) const;
    // The mounting of the location's drive the package writes to now (FolderDriveWatch).
    uint64_t CurrentMounting();
    bool IsCompleteLocked() const;
    // Every file arrived, written out or not.
    bool AllArrivedLocked() const;
    // Every file arrived and none failed, yet the package is not complete: its last file's run is
    // writing the files out with the lock let go (CompleteLocked), the only time this is seen.
    bool IsWritingOutLocked() const;
    // The last file arrived: the files are written out with the lock let go, then, while all still
    // stand as arrived, the completion is recorded (the history line). Where the drive refused, or
    // was pulled out and plugged in again meanwhile, `last` fails for the drive, and the package
    // waits for the user's retry. Under the lock.
    void CompleteLocked(DownloadJob& last);
    void FailWriteOut(DownloadJob& last, int error);
    // The files that arrived (every one, or those without a CRC) and that no write-out covered
    // since, with the names of the folders holding them, written out to their drive's device
    // (DriveWriteOut); 0, or the errno that failed it. Those written out to the mounting of the
    // drive they arrived on are noted so (DownloadJob::IsWrittenOut). It waits for the drive, and
    // for a write-out under way, whose files it then need not list again.
    enum class Arrived { kEvery, kWithoutCrc };
    int WriteOutArrivedFiles(Arrived which, const std::function<bool()>& stop = {});
    // Every file of the package, whatever its state: pending, running, arrived or failed. Under
    // the lock.
    void ForEachJobLocked(const std::function<void(DownloadJob&)>& visit) const;
    // The package folder's path below the download location; empty for the location itself.
    VFoundation::SString FolderBelowLocation() const;
    // Whether the user may remove all of `folder`, a folder below the download location, as a
    // remedy asks.
    bool UserMayRemove(const VFoundation::SString& folder) const;
    // Adds a file that succeeded to the byte counts; under the lock, after the file was moved
    // to the succeeded list.
    virtual void CountSucceededFile(DownloadJob& file, const VInternet::TransferProgress& progress);
    // A file that arrived goes back to be fetched or checked again: the bytes it arrived with stay
    // counted, and its next run counts none of them again. Under the lock.
    static void KeepArrivedBytesCounted(DownloadJob& file);

    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_removed{false};
    std::atomic<bool> m_writeOutsStopped{false};
    std::atomic<bool> m_deleteDataOnRemoval{false};
    std::atomic<bool> m_checkingExistingFiles{true};
    std::atomic<bool> m_loadFailed{false};
    std::deque<VFoundation::VObjectRef<DownloadJob>> m_pending;
    std::vector<VFoundation::VObjectRef<DownloadJob>> m_succeeded;
    std::vector<VFoundation::VObjectRef<DownloadJob>> m_failed;
    VFoundation::SString m_description;
    VFoundation::SString m_key;
    VFoundation::SString m_installerPath;
    VFoundation::SString m_packageFolder;
    // The download location: trusted as it stands; below it nothing is written or deleted
    // through a link.
    VFoundation::SString m_location;
    // The drive the location lay on when the package was set up: a package whose drive goes
    // stops (its files fail, and a retry waits for the drive) instead of writing beneath it.
    std::shared_ptr<FolderDriveWatch> m_locationDrive;
    std::shared_ptr<LocationWrites> m_locationWrites;
    std::atomic<int32_t> m_fileCount{0};
    std::atomic<uint64_t> m_bytesAlreadyPresent{0};
    std::atomic<uint64_t> m_bytesDownloaded{0};
    // What the runs of the files now waiting for another run left to go on from (each file's part
    // is DownloadJob::GetBytesCountedWaiting): changed under m_lock, read without it on every tick.
    std::atomic<uint64_t> m_bytesWaiting{0};
    std::atomic<int64_t> m_downloadSize{-1};
    VFoundation::VObjectRef<VFoundation::VData> m_descriptorData;
    VFoundation::SString m_packageName;
    VFoundation::VObjectRef<VFoundation::VCriticalSection> m_lock;
    VFoundation::VObjectArrayTmpl<DownloadJob> m_active;
    // m_active's length, set under m_lock whenever it changes: the progress queries asked on
    // every tick take no lock for a package with no file transferring.
    std::atomic<size_t> m_activeCount{0};
    int32_t m_runningCount = 0;
    // What the jobs hold as their delegate; it keeps the package alive while a job is on a
    // server, and is detached when the package goes.
    VFoundation::VObjectRef<JobDelegateRelay> m_relay;
    // Read from the shell when the package is made: the line is written on a worker thread.
    VFoundation::SString m_historyLogPath;
    // The partial files of the package's folders, each folder listed once for all its files.
    std::shared_ptr<VInternet::PartialFileIndex> m_partialFiles;
    // The package's folders, each judged once for all its files (and for the removal of its data).
    std::shared_ptr<VInternet::DownloadFolders> m_folders;
    VFoundation::SString m_keptPath; // under m_lock
    std::atomic<bool> m_historyLineOwed{false};
    std::atomic<bool> m_waitingForDrive{false};
    std::atomic<bool> m_heldForFolder{false};
    std::atomic<bool> m_heldForRecord{false};
    VFoundation::SString m_packageWaitedFor; // GUI thread
    bool m_waitedForStopped = false;         // GUI thread
    std::atomic<uint64_t> m_bytesLastKept{0};
    std::atomic<uint64_t> m_arrivalsWithoutCrc{0};
    // The arrivals without a CRC up to which the files were written out: none is asked for again
    // before another arrives.
    std::atomic<uint64_t> m_arrivalsWrittenOut{0};
    // Held by each write-out of the files (WriteOutArrivedFiles) from its listing to its noting,
    // never with m_lock held: a file listed by one is not listed again by the next.
    std::mutex m_writeOutUnderWay;
    bool m_filesWrittenOut = false;       // under m_lock: every file arrived and was written out since
    VFoundation::SString m_diskProblem;   // under m_lock
    bool m_diskProblemAnnounced = false;  // under m_lock
    VFoundation::SString m_folderRefusal; // under m_lock
    VFoundation::SString m_refusal;       // why the ticket being loaded was refused
    VFoundation::SString m_refusalRemedy; // what the user may do about it; empty: ask for support
};
