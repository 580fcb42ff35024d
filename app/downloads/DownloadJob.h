#pragma once

#include "foundation/internet/FileDownloadJob.h"

#include <atomic>
#include <cstdint>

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

private:
    VFoundation::VObjectRef<VFoundation::VObject> m_delegateOwner;
    std::atomic<uint64_t> m_bytesCountedPresent{0};
};
