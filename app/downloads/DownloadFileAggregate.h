#pragma once

#include "app/downloads/DownloadAggregate.h"

// A package of one file fetched from an https URL into the download location, with the
// package's scheduling, retries, pause, removal, report and history line. Anything else (a plain
// http address, a local path, a file name that is not one plain component) is refused with a
// message and gives a package without files for which LoadFailed is true.
class DownloadFileAggregate : public DownloadAggregate {
    V_DECLARE_CLASS(DownloadFileAggregate)

    // `name` is the file name in the download location; empty takes the last segment of the
    // path of `url`, percent-decoded (its query left out).
    DownloadFileAggregate(const VFoundation::SString& url, const VFoundation::SString& location,
                          const VFoundation::SString& name, VFoundation::VClass* cls = nullptr);
    ~DownloadFileAggregate() override;

    virtual void Init(const VFoundation::SString& url, const VFoundation::SString& location,
                      const VFoundation::SString& name);

    // The total the transfer reported last, -1 until it reported one or the file was measured.
    int64_t GetDownloadSize() override;
    // The bytes the transfer reported last.
    uint64_t GetBytesDownloaded() override;
    // The transfer's own count, which starts with a resumed file's bytes on disk.
    uint64_t GetBytesReceived() override { return GetBytesDownloaded() + GetBytesAlreadyPresent(); }
    bool IsCheckingExistingFiles() override { return false; }
    // The same address and name, downloaded into `location`.
    VFoundation::VObjectRef<DownloadAggregate> MakeAgainIn(const VFoundation::SString& location) const override;

protected:
    // The transfer's last total is the bytes downloaded; a file found in place gives the size.
    void CountSucceededFile(DownloadJob& file, const VInternet::TransferProgress& progress) override;

private:
    // Why the download is refused, as a message format with one %s for the URL; null when not.
    static const char* FindRefusal(const VFoundation::SString& url, const VFoundation::SString& fileName);

    VFoundation::SString m_givenName; // the name asked for, empty for the address's own
};
