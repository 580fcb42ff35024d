#include "app/downloads/DownloadJob.h"

#include "app/downloads/DownloadFolderRule.h"

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(DownloadJob, VInternet::FileDownloadJob)

DownloadJob::DownloadJob(VFoundation::IVJobDelegate* delegate, VFoundation::VClass* cls)
    : FileDownloadJob(delegate, ThisClassOr(cls))
{}

DownloadJob::DownloadJob(VFoundation::IVJobDelegate* delegate,
                         VFoundation::VObjectRef<VFoundation::VObject> delegateOwner)
    : FileDownloadJob(delegate, GetStaticClass()),
      m_delegateOwner(std::move(delegateOwner))
{}

DownloadJob::~DownloadJob() = default;

void DownloadJob::Init(SString url, SString destination, uint32_t crc, bool checkCrc)
{
    // Taken over, not copied as a VString's assignment would: a package sets up many files.
    m_url.Str() = std::move(url.Str());
    m_destination.Str() = std::move(destination.Str());
    SetExpectedCrc(crc);
    SetCheckCrc(checkCrc);
}

bool DownloadJob::DoJob()
{
    {
        std::lock_guard<std::mutex> guard(m_driveProblemLock);
        m_driveProblem.Clear();
    }
    const bool done = FileDownloadJob::DoJob();
    // Whatever ended a run after the drive went, the drive is why it failed.
    return LocationOnItsDrive() && done;
}

bool DownloadJob::MayStartTransfer() { return LocationOnItsDrive(); }

bool DownloadJob::LocationOnItsDrive()
{
    SString problem;
    if (!m_locationDrive || m_locationDrive->IsOnItsDrive(problem))
        return true;
    std::lock_guard<std::mutex> guard(m_driveProblemLock);
    m_driveProblem = problem;
    return false;
}

SString DownloadJob::GetDriveProblem()
{
    std::lock_guard<std::mutex> guard(m_driveProblemLock);
    return m_driveProblem;
}
