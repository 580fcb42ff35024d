#pragma once

#include "app/downloads/DownloadAggregate.h"
#include "app/downloads/FilesInPlace.h"
#include "app/downloads/PlaceRecordWriter.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "foundation/core/VObject.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/text/SString.h"
#include "foundation/values/VData.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VFoundation {
class VPowerManagementContext;
}

// Owns the download packages and the download servers that run their file jobs. It adds
// packages (descriptor files, https URLs, descriptor data from the content server, and the
// unfinished packages of the last run), refuses duplicates, checks the free disk space and
// offers another download location, hands one pending file per tick to each idle server (and,
// between ticks, to a server as soon as its file has ended), drops
// removed packages once their jobs have stopped, keeps the computer from idle sleep while a
// package is unfinished, and sums the progress of packages.
//
// Unfinished packages are kept in the shell's "RunningDownloads" folder: after every addition,
// completion and removal, and at shut-down, the folder holds exactly one file per unfinished
// package, and the next start adds them again (RestorePendingDownloads). The record beside each
// follows its files as they arrive, within seconds (PlaceRecordWriter).
//
// Everything here runs on the GUI thread; only the packages' job callbacks run on the servers'
// worker threads, under each package's own lock, and the hand-out of files between ticks.
class DownloadManager {
public:
    // Preference of the application's domain: the number of download servers (1 to 4).
    static constexpr const char* kConcurrentDownloadsKey = "ConcurrentDownloads";
    static constexpr int kDefaultConcurrentDownloads = 4;
    static constexpr int kMaxDownloadServers = 4;
    // Each server: a queue of this many jobs, one worker thread at the highest priority.
    static constexpr unsigned kServerQueueCapacity = 10;
    static constexpr int kServerPriority = 2;
    // Shown to the system for the idle-sleep hold.
    static constexpr const char* kSleepReason = "Zarn Pellucor would like to prevent your computer from going to "
                                                "sleep to ensure that all downloads finish uninterrupted.";

    // The free bytes of the volume that holds a folder; 0 when it cannot be read.
    using FreeSpaceReader = std::function<uint64_t(const VFoundation::SString& folder)>;

    // Makes the download servers from "ConcurrentDownloads" (written back with 4 when missing).
    // Free space is read from the disk information unless a reader is given.
    explicit DownloadManager(FreeSpaceReader freeSpace = nullptr);
    // Stops the servers (running jobs are cancelled and keep their partial files), saves the
    // unfinished packages, and lets the computer sleep again.
    virtual ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // --- Adding packages ---
    // A descriptor file (extension "zarndownload", any case) becomes a descriptor package;
    // anything else, and any URL, a single-file package (which takes only https URLs). `name`
    // is the single-file package's file name (empty: the URL's last part). A request for a
    // package already listed adds nothing (a log line, and its row is to be selected): the same
    // key, or for a descriptor the same package folder with the same descriptor bytes (folders
    // compared as the file system reaches them, links followed). Another ticket for the folder of
    // a listed package that has not completed is a package of its own: where the two name files
    // of one name it waits for the earlier one to complete or leave the list (its row says for
    // which, GetPackageWaitedFor), else it goes on in its turn. A package being removed is none
    // of these: the request becomes a package of its own, which starts once the removed one has
    // left the list and so let go of its folder. False when the request was refused
    // (a ticket that does not load or breaks the rules, an address that is not https): the user
    // has been told why, and nothing stands for it in the list.
    bool AddDownload(const VFoundation::SString& pathOrUrl, const VFoundation::SString& location,
                     const VFoundation::SString& name);
    // The user's retry of a listed package (its row's play button). A package refused a folder of
    // its location that is not the user's alone, where the user has chosen another download
    // location since (as the refusal's words ask), is downloaded there: the same ticket becomes a
    // new package in that location, taking over the kept copy, and the refused one leaves the list
    // (the files that arrived in its folder stay as they are). The new package takes the refused
    // one's place in the list, at this start and the next. Any other goes on where it is
    // (DownloadAggregate::Retry).
    void Retry(DownloadAggregate& package);
    // The location Retry takes the package to; empty where it goes on where it is.
    VFoundation::SString LocationForRetry(DownloadAggregate& package) const;
    // Descriptor bytes received under `name` (the package's key), from the content downloader.
    void AddDownloadFromDocument(VFoundation::VObjectRef<VFoundation::VData> data, const VFoundation::SString& name,
                                 const VFoundation::SString& location);

    // One tick: drops removed packages whose jobs have stopped, hands one pending file to each
    // idle server (from the first package with work, in list order), and takes or releases the
    // idle-sleep hold.
    void Update();

    // Between ticks, a server that finished its file should not wait for the next tick to get
    // another. While this is on, the server's worker hands out files itself as soon as its job
    // has left it, by the tick's rule: a hand-off to the GUI thread and back would cost every
    // file two thread switches. Hand-outs, and changes to the list's shape, are made one at a
    // time under one lock. Off, files go out on ticks only; once this returns, no worker is
    // handing one out.
    void SetHandOutBetweenTicks(bool on);
    // Hands one pending file to each idle server, as a tick does, and nothing else.
    void ScheduleIdleServers();

    // --- Free disk space ---
    using CrcReading = FilesInPlace::CrcReading;
    // Whether `bytesNeeded` fit in the download location; when they do not, the user may choose
    // another folder (asked again until it fits, or refused). True with the location to use.
    bool CheckDiskSpace(size_t ticketCount, int64_t bytesNeeded, VFoundation::SString& location);
    // The same for tickets, whose bytes still to come depend on the folder asked about: what
    // their files hold there that the download keeps (an update, a repair, a resumed package)
    // needs no room. A file in place that only its CRC can tell to be the download's is read with
    // kRead, which the window's thread never asks for (see AddTicketsAfterSpaceCheck).
    bool CheckDiskSpaceForRange(const std::vector<std::string>& descriptorPaths, VFoundation::SString& location,
                                CrcReading reading = CrcReading::kCountAsFetched);
    // The bytes descriptor files still need in `location`: the summed "DownloadSize", less what
    // the download holds of their files in their package folders there (FilesInPlace::BytesHeld);
    // a file without a size adds 0. A set `stop` ends the reading of CRCs.
    static int64_t BytesToCome(const std::vector<std::string>& descriptorPaths, const VFoundation::SString& location,
                               CrcReading reading = CrcReading::kCountAsFetched,
                               const std::atomic<bool>* stop = nullptr);
    // The same for descriptor bytes; 0 when they have no size.
    static int64_t BytesToCome(const VFoundation::VData& descriptor, const VFoundation::SString& location,
                               CrcReading reading = CrcReading::kCountAsFetched,
                               const std::atomic<bool>* stop = nullptr);
    // Asks the free-space question for tickets (GUI thread) and adds them where they fit, or into
    // the folder the user chose instead. Where a file already in the download location can be
    // told to be a ticket's only by its CRC, the files are read beside the window first: the
    // question and the additions then come at a later tick (Update), and the tickets handed in
    // meanwhile wait behind them, in their order. Another folder the user chooses is judged
    // without reading: such files there count as fetched. Tickets still waiting at the quit are
    // added unasked where they were opened for, and kept for the next start.
    void AddTicketsAfterSpaceCheck(const std::vector<std::string>& descriptorPaths);
    // The same for descriptor bytes received under `name` (the content downloader's).
    void AddDocumentAfterSpaceCheck(VFoundation::VObjectRef<VFoundation::VData> data, const VFoundation::SString& name);
    // Whether tickets wait for the files in place to be read before their question.
    bool HasSpaceChecksWaiting() const { return !m_spaceChecks.empty(); }

    // --- Queries ---
    // The keys of the packages in list order, without empty or repeated keys.
    std::vector<std::string> GetPackageKeys() const;
    // Whether GetPackageKeys would list any (asked on every tick, so without making the list).
    bool HasPackageKeys() const;
    // Whether GetPackageKeys would give exactly `keys`: the downloads page asks on every tick
    // whether its rows still stand for the list, so a short list is compared without being made.
    bool HasPackageKeys(const std::vector<std::string>& keys) const;
    // Over the packages with the given keys: `percent` the average completion from 0 to 1 (a
    // key without a package counts as 0, a package without files as complete), `bytes` the
    // bytes present and downloaded, `total` the summed download sizes (-1 for each unknown),
    // `indeterminate` whether a package is still checking the files already in place.
    void GetProgressSummary(const std::vector<std::string>& keys, float& percent, uint64_t& bytes, int64_t& total,
                            bool& indeterminate) const;
    // The first package with the key that is not being removed; when every package with the key
    // is, the first of them (its row shows the removal); null when none has the key.
    VFoundation::VObjectRef<DownloadAggregate> FindPackage(const VFoundation::SString& key) const;
    // Moves on with every addition to the list and every package that leaves it. The downloads
    // page rebuilds its rows when it has moved, as the keys alone miss a package asked for again
    // while its removal runs: both have one key.
    uint64_t GetListChanges() const { return m_listChanges; }
    // The key of the listed package that a refused request asked for again (the page selects its
    // row), once; empty when there is none.
    VFoundation::SString TakeKeyToSelect();
    size_t GetPackageCount() const { return m_packages.size(); }
    size_t GetServerCount() const { return m_servers.size(); }
    VFoundation::VJobServer* GetServer(size_t index) const { return m_servers.at(index).Get(); }
    bool HoldsSleepAssertion() const { return m_sleepAssertion != nullptr; }

    // --- Unfinished downloads ---
    // Brings "RunningDownloads" in line with the list: one file per unfinished package.
    void SavePendingDownloads();
    // At start-up: adds every package kept in "RunningDownloads", in the folder and on the drive
    // it was set up on, each file that had arrived taken only as it arrived (one kept without
    // that record: into the current download location; one whose record cannot be read is held,
    // saying so, until the user's retry takes it into the current location; one whose last run was
    // refused a folder is held with what the user was told then, without another box, until the
    // user's retry), and every https link
    // left in a ".scrape" file under "ScrapeURL", into the current download location; the link
    // files go to the Trash.
    void RestorePendingDownloads();
    // Moves a package's kept file to the Trash (for a package removed with its data).
    void DeletePersistedPackage(DownloadAggregate& package);

private:
    // A package of the list with what the manager keeps about it.
    struct ListedPackage {
        VFoundation::VObjectRef<DownloadAggregate> package;
        // Its file in "RunningDownloads"; empty while none is kept.
        VFoundation::SString keptFile;
        // The removal state last written to the log: 0 none, 1 waiting, 2 all jobs complete.
        int loggedRemoval = 0;
        // The text of the record of its place as last written or read: written again only when
        // it would change.
        VFoundation::SString placeRecord;
        // What it held as its row last showed it (kept while it waits for its drive, which alone
        // could tell).
        uint64_t bytesKnown = 0;
        // The packages listed before it, in its folder and not complete when it was added, whose
        // files have names that its files have too: two downloads of one file would write into
        // one partial file. It gets no file while one of them is listed and not complete. With
        // m_handOutLock, which the servers' workers hold when they hand out files.
        std::vector<VFoundation::VObjectRef<DownloadAggregate>> sharesFilesWith;
        // Its arrivals (GetArrivalCount) as its record was last asked to show them.
        uint64_t arrivalsAsked = 0;
        // Where it came in the order packages were added (restored ones come back in theirs, and
        // are numbered anew as they do; a retry into another location takes the number of the
        // package it replaces): the next start adds them again in this order.
        uint64_t order = 0;
        // Added, and not yet through the save that keeps it: no file of it is handed out meanwhile,
        // so that nothing of it lies in its folder before the record naming it is on the disk,
        // where a power cut would leave it owned by nothing. With m_handOutLock.
        bool awaitsItsSave = true;
    };

    // One download server per concurrent download; their threads start with their first file.
    void MakeServers();
    // A server's worker thread: one of its jobs has ended.
    void OnServerJobEnded();
    // With m_handOutLock held.
    void ScheduleNextJob();
    // False when the package is not listed because its load failed.
    bool Append(VFoundation::VObjectRef<DownloadAggregate> package);
    // Moves the package appended last into the list's place of `replaced` (listed, before the
    // last), which then follows it, and gives it that one's order; its index.
    size_t MoveLastIntoPlaceOf(const DownloadAggregate& replaced);
    // True, with the log line and the row to select, when a package with the key is listed.
    bool RefuseListedKey(const VFoundation::SString& key, const char* logFormat);
    // The listed package that `added` would duplicate, or null; never one being removed.
    const DownloadAggregate* FindSamePackage(DownloadAggregate& added) const;
    // The listed descriptor packages that `added` must wait for (ListedPackage::sharesFilesWith).
    std::vector<VFoundation::VObjectRef<DownloadAggregate>> FindPackagesSharingFiles(DownloadAggregate& added) const;
    // The first package of `listed.sharesFilesWith` still listed and not complete, or null; with
    // m_handOutLock held.
    DownloadAggregate* PackageWaitedFor(const ListedPackage& listed) const;
    // Forgets the packages each package no longer waits for, and tells each package for which
    // it waits; GUI thread.
    void UpdatePackagesWaitedFor();
    // Whether a removed package still listed holds what `package` would fill: its key, or for a
    // descriptor package its folder.
    bool WaitsForRemovedPackage(const DownloadAggregate& package) const;
    void SelectLater(const DownloadAggregate& package);
    // Drops the removed package at `index` when none of its jobs runs any more.
    void RetireIfRemoved(size_t index);
    // Whether another listed package fills its files into the folder of the package at `index`
    // (for a single file, a file of the same name): what lies there from before may be that one's.
    bool AnotherFillsItsFolder(size_t index) const;
    DownloadAggregate* FirstPackageWithWork() const;
    void UpdateSleepAssertion(bool allFinished);
    // A package whose disk refused a file: what had arrived by then is written into its record
    // at once, as the drive may not come back before a quit, and why is kept to be told, once.
    void NoteDiskProblem(ListedPackage& listed);
    // Tells what the packages' disks refused, once no box is up: one box for each cause, naming
    // each package it stopped, so that a drive pulled under several downloads is told once.
    void TellDiskProblems();
    static bool ShouldKeep(DownloadAggregate& package);
    bool HasStaleKeptFile() const;
    // SavePendingDownloads into the folder of unfinished downloads at `folderPath`.
    void SavePendingDownloadsIn(const VFoundation::SString& folderPath);
    // The packages added before the save that has just been made may be handed files from now on.
    void EndWaitsForTheSave();
    void RestoreKeptPackages(const UnfinishedDownloads& folder, const VFoundation::SString& location);
    void RestoreLinkFiles(const VFoundation::SString& location);
    // A kept package added where it was set up: on its own drive, waiting while that is away, and
    // held while its folder cannot be used.
    void AddWhereItWas(const VFoundation::SString& pathOrUrl, const UnfinishedDownloads::Place& place,
                       const VFoundation::SString& name);
    // A kept package whose record of its place cannot be read: in `location`, held with why.
    void AddHeldForItsRecord(const VFoundation::SString& pathOrUrl, const VFoundation::SString& location,
                             const VFoundation::SString& name, const VFoundation::SString& recordPath);
    // Writes the record of the package's place when it changed (or is not there); false when it
    // could not be written. With m_placeWriter held.
    static bool KeepPlace(const UnfinishedDownloads& folder, const VFoundation::SString& fileName,
                          ListedPackage& listed);
    // The package's place as its record says it: where it was set up, where it came in the order
    // of additions, `bytesHeld`, and its arrivals.
    static UnfinishedDownloads::Place PlaceOf(DownloadAggregate& package, uint64_t bytesHeld, uint64_t order);
    // Files of a kept package arrived since its record was last asked for: its record is written
    // again soon, off this thread.
    void KeepArrivalsSoon(ListedPackage& listed);
    void SetKeptFile(ListedPackage& listed, const VFoundation::SString& fileName);
    void AdoptKeptFile(const VFoundation::SString& path, const std::function<void()>& add);
    void ReportDamagedKeptFile(const VFoundation::SString& path);
    uint64_t FreeSpaceAt(const VFoundation::SString& folder) const;
    // CheckDiskSpace with the bytes needed worked out for each folder it considers.
    using BytesNeededAt = std::function<int64_t(const VFoundation::SString& location)>;
    bool CheckDiskSpaceFor(size_t ticketCount, const BytesNeededAt& bytesNeededAt, VFoundation::SString& location);
    // Tickets (their paths, or one ticket's bytes under its name) waiting for the files in place
    // at `location` to be read, beside the window, before their free-space question.
    struct SpaceCheck {
        std::vector<std::string> paths;
        VFoundation::VObjectRef<VFoundation::VData> data;
        VFoundation::SString name;
        VFoundation::SString location;
        std::future<int64_t> bytesToCome; // at `location`, the files read
    };
    // Queues the check, reading beside the window where that tells more than the files' lengths.
    void QueueSpaceCheck(SpaceCheck check);
    // Asks the question of each check at the queue's head whose reading has ended, and adds its
    // tickets; one question at a time, as the modal question runs ticks of its own.
    void AskSpaceChecksRead();
    void AskSpaceQuestionAndAdd(SpaceCheck& check, int64_t bytesToComeThere);
    // Adds the check's tickets in `location`.
    void AddCheckedTickets(const SpaceCheck& check, const VFoundation::SString& location);
    // At the quit: the tickets still waiting for their question are not lost. Their readings end
    // at once, and they are added, unasked, where they were opened for, so that the final
    // save keeps them for the next start as any listed download.
    void AddSpaceChecksUnasked();

    std::vector<ListedPackage> m_packages;
    uint64_t m_lastOrder = 0; // the order given to the package added last
    std::deque<SpaceCheck> m_spaceChecks;
    bool m_askingSpaceQuestion = false;
    // Set at shut-down: the readings beside the window end at once, within the file they read.
    std::shared_ptr<std::atomic<bool>> m_stopReading = std::make_shared<std::atomic<bool>>(false);
    // Why a package's disk refused its files, for the next box: its name, the problem, the cause,
    // which packages stopped by one drive or disk share, and whether it is a single file.
    struct UntoldDiskProblem {
        VFoundation::SString package;
        VFoundation::SString problem;
        VFoundation::SString cause;
        bool singleFile = false;
        bool arrived = false; // anything of it has arrived
    };
    std::vector<UntoldDiskProblem> m_untoldDiskProblems;
    std::vector<VFoundation::VObjectRef<VFoundation::VJobServer>> m_servers;
    std::unique_ptr<VFoundation::VPowerManagementContext> m_sleepAssertion;
    FreeSpaceReader m_freeSpace;
    // While restoring, additions do not save: the restore saves once at its end.
    bool m_restoring = false;
    VFoundation::SString m_keyToSelect;
    uint64_t m_listChanges = 0;
    // Held to hand out files and to change the shape of m_packages (which only the GUI thread
    // does): the servers' workers read the list when they hand out files between ticks.
    std::mutex m_handOutLock;
    bool m_handOutBetweenTicks = false; // with m_handOutLock
    // Held (Hold) while a place record is written or deleted here, or a package's kept file changes.
    PlaceRecordWriter m_placeWriter;
};
