#include "foundation/internet/DataDownloadJob.h"

namespace VInternet {

using VFoundation::VObject;
using VFoundation::VObjectRef;

namespace {
void NoClassHook() {}
}

void DataDownloadJob::CreateInstance(VObjectRef<VObject>& out)
{
    VObjectRef<DataDownloadJob> job(new DataDownloadJob(nullptr));
    out = VObjectRef<VObject>::CastFrom(job);
}
V_IMPLEMENT_CLASS(DataDownloadJob, "DataDownloadJob", &VFoundation::VJob::GetStaticClass, &NoClassHook, &NoClassHook)

DataDownloadJob::DataDownloadJob(VFoundation::IVJobDelegate* delegate, VFoundation::VClass* cls)
    : VJob(delegate, cls ? cls : GetStaticClass())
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
