#pragma once

#include "foundation/internet/FileDownloadJob.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class FolderDriveWatch;
class LocationWrites;

// One file of a download package: the file download job with what the package sets up and
// keeps per file. Its transfer, pause, abort and partial-file handling are the file job's.
class DownloadJob : public VInternet::FileDownloadJob {
    V_DECLARE_CLASS(DownloadJob)

    explicit DownloadJob(VFoundation::IVJobDelegate* delegate = nullptr, VFoundation::VClass* cls = nullptr);
    // A job that keeps `delegateOwner`, the object behind `delegate`, alive as long as it lives.
    DownloadJob(VFoundation::IVJobDelegate* delegate, VFoundation::VObjectRef<VFoundation::VObject> delegateOwner);
    ~DownloadJob() override;

    // The file to fetch and where it goes. With checkCrc the file in place, or the finished
    // download, must have `crc`; a mismatch fails the attempt.
    void Init(VFoundation::SString url, VFoundation::SString destination, uint32_t crc, bool checkCrc);

    // Bytes of this file that the package counted as already present when it was set up.
    void SetBytesCountedPresent(uint64_t bytes) { m_bytesCountedPresent.store(bytes); }
    uint64_t GetBytesCountedPresent() const { return m_bytesCountedPresent.load(); }
    // What a run that did not complete left in the partial file for the next one to go on from: the
    // bytes its transfer had when it stopped, no more than the partial file holds (a write the drive
    // refused added none), as far as it is known without reading the file back, which the next run
    // does against its record. 0 after a run that completed, and where no partial file stays.
    uint64_t GetBytesLeftToResume() const { return m_bytesLeftToResume.load(); }
    // The part of those bytes the package counts while the file waits for its next run; the package
    // sets it, under its lock.
    void SetBytesCountedWaiting(uint64_t bytes) { m_bytesCountedWaiting = bytes; }
    uint64_t GetBytesCountedWaiting() const { return m_bytesCountedWaiting; }

    // The drive the download location lay on when the package was set up. Every start of a
    // transfer (a run's first, each after a pause, each attempt of a retry) looks at it before
    // anything is made at the destination: else the file's folders would be made on the disk
    // beneath the bare mount point. A run that ends once it has gone, a file arrived included
    // (it reached the drive that left, not the location), failed for the drive.
    void SetLocationDrive(std::shared_ptr<FolderDriveWatch> drive) { m_locationDrive = std::move(drive); }
    // Whether that drive takes writes, shared by the package's files: a run that fails for the
    // drive (it failed, went or was made read-only while still mounted) fails for good, and no
    // start of a transfer sends a request while the drive refuses writes.
    void SetLocationWrites(std::shared_ptr<LocationWrites> writes) { m_locationWrites = std::move(writes); }
    bool DoJob() override;
    // Why the last run failed for the location's drive (gone, or refusing writes); empty when it
    // did not.
    VFoundation::SString GetDriveProblem();
    // The package could not write the file's bytes out to its drive once it had arrived: it failed
    // for the drive as a run does.
    void SetDriveProblem(const VFoundation::SString& problem);

    // The file's length when it last arrived, which it must still have to count as arrived (a
    // file without a CRC found in place at another length is fetched again); -1 while unknown.
    // And the mounting of the location's drive it arrived on (FolderDriveWatch; 0 for a file
    // that arrived before a restart), and where its arrival came among the package's arrivals of
    // this run (0: one its record kept, whose bytes were on the drive before the record said so).
    void SetArrived(int64_t length, uint64_t mounting, uint64_t arrival = 0)
    {
        m_arrivedLength.store(length);
        m_arrivedMounting.store(mounting);
        m_arrival.store(arrival);
        m_writtenOut.store(arrival == 0);
    }
    int64_t GetArrivedLength() const { return m_arrivedLength.load(); }
    uint64_t GetArrivedMounting() const { return m_arrivedMounting.load(); }
    uint64_t GetArrival() const { return m_arrival.load(); }
    // Whether the bytes it arrived with are known to be on the drive: its record said so, or its
    // package's files were written out to the very mounting it arrived on since (the package sets
    // it). Until then its length vouches for nothing once that mounting has gone: a drive pulled
    // out may keep the length over bytes it never held.
    bool IsWrittenOut() const { return m_writtenOut.load(); }
    void SetWrittenOut() { m_writtenOut.store(true); }
    // Whether the last run ended with the download's own file at the destination (fetched, or
    // found as it arrived), even when the run then failed for the drive: a file found there after
    // a failure is this download's only then, and anything else there may be the user's.
    bool LastRunPlacedItsFile() const { return m_placedItsFile.load(); }

protected:
    bool MayStartTransfer() override;

private:
    // Whether the location still lies on its drive; the run's drive problem is set to why not.
    bool LocationOnItsDrive();
    // Whether its drive takes writes; the run's drive problem is set to why not.
    bool LocationTakesWrites();
    // One application-log line for each file its run found in its place as it moved in: kept beside
    // it, replaced, or not kept.
    void TellOfFilesKept();
    // GetBytesLeftToResume as the run that just ended left them.
    uint64_t MeasureBytesLeftToResume();

    std::shared_ptr<FolderDriveWatch> m_locationDrive;
    std::shared_ptr<LocationWrites> m_locationWrites;
    std::mutex m_driveProblemLock;
    VFoundation::SString m_driveProblem; // under m_driveProblemLock

    VFoundation::VObjectRef<VFoundation::VObject> m_delegateOwner;
    std::atomic<uint64_t> m_bytesCountedPresent{0};
    std::atomic<uint64_t> m_bytesLeftToResume{0};
    uint64_t m_bytesCountedWaiting = 0; // under the package's lock
    std::atomic<int64_t> m_arrivedLength{-1};
    std::atomic<uint64_t> m_arrivedMounting{0};
    std::atomic<uint64_t> m_arrival{0};
    std::atomic<bool> m_writtenOut{false};
    std::atomic<bool> m_placedItsFile{false};
};
