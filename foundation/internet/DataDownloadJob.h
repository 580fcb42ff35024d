#pragma once

#include "foundation/internet/DataDownloader.h"
#include "foundation/jobs/VJob.h"
#include "foundation/text/VString.h"

namespace VInternet {

// One request on a job server's worker: a GET, or a POST when a request body is set. The delegate
// reads the body after the job succeeded.
class DataDownloadJob : public VFoundation::VJob {
    V_DECLARE_CLASS(DataDownloadJob)

    explicit DataDownloadJob(VFoundation::IVJobDelegate* delegate = nullptr, VFoundation::VClass* cls = nullptr);
    ~DataDownloadJob() override;

    bool DoJob() override;
    float GetProgress() override { return 0.0f; }
    // Stops the transfer; the job's own cancel flag is left alone.
    bool Abort() override;

    void SetURL(const SString& url) { m_url = url; }
    const VFoundation::VString& GetURL() const { return m_url; }
    void SetRequestBody(const SString& body) { m_body = body; }
    const VFoundation::VString& GetRequestBody() const { return m_body; }
    const VFoundation::VData& GetData() const { return m_downloader.GetData(); }
    DataDownloader& GetDownloader() { return m_downloader; }

protected:
    DataDownloader m_downloader;
    VFoundation::VString m_url;
    VFoundation::VString m_body;
};

} // namespace VInternet
