#pragma once

#include "foundation/internet/FileDownloadJob.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class FolderDriveWatch;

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

    // The drive the download location lay on when the package was set up. A run begins only
    // while the location still lies on it: else the file's folders would be made on the disk
    // beneath the mount point. A file that arrived while it went reached the drive that left,
    // not the location: the run fails.
    void SetLocationDrive(std::shared_ptr<FolderDriveWatch> drive) { m_locationDrive = std::move(drive); }
    bool DoJob() override;
    // Why the last run failed for the location's drive having gone; empty when it did not.
    VFoundation::SString GetDriveProblem();

private:
    std::shared_ptr<FolderDriveWatch> m_locationDrive;
    std::mutex m_driveProblemLock;
    VFoundation::SString m_driveProblem; // under m_driveProblemLock

    VFoundation::VObjectRef<VFoundation::VObject> m_delegateOwner;
    std::atomic<uint64_t> m_bytesCountedPresent{0};
};
