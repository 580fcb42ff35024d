#include "foundation/internet/DataDownloadJob.h"

namespace VInternet {

V_IMPLEMENT_CREATABLE_CLASS(DataDownloadJob, VFoundation::VJob)

DataDownloadJob::DataDownloadJob(VFoundation::IVJobDelegate* delegate, VFoundation::VClass* cls)
    : VJob(delegate, ThisClassOr(cls))
{
    // A job server that stops sets the job's flag: that ends a request to a silent server too.
    m_downloader.SetCancelSource(&m_cancel);
}

DataDownloadJob::~DataDownloadJob() = default;

bool DataDownloadJob::DoJob()
{
    if (m_body.IsBlank())
        return m_downloader.Get(m_url);
    return m_downloader.Post(m_url, m_body);
}

bool DataDownloadJob::Abort()
{
    m_downloader.Cancel();
    return true;
}

} // namespace VInternet
