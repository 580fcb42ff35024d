#include "app/downloads/DownloadJob.h"

#include "app/downloads/DownloadFolderRule.h"
#include "app/downloads/LocationWrites.h"
#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"

#include <algorithm>
#include <sys/stat.h>

using VFoundation::SString;
using VInternet::FileDownloader;

V_IMPLEMENT_CREATABLE_CLASS(DownloadJob, VInternet::FileDownloadJob)

namespace {

// The downloader's lines (a partial file taken up from its length or started over, a file in
// place kept or set aside) tell a user why a download did what it did: they go to the
// application's log, which keeps secrets out. They name paths from descriptors, so control
// characters are replaced, as in every log line that names them.
class ApplicationLogSink : public VInternet::TransferLogSink {
public:
    void Write(const char* line) override { ShellServices().WriteLogLine(PackagePaths::Printable(SString(line))); }
};

VInternet::TransferLogSink& TheApplicationLog()
{
    static ApplicationLogSink sink;
    return sink;
}

} // namespace

DownloadJob::DownloadJob(VFoundation::IVJobDelegate* delegate, VFoundation::VClass* cls)
    : FileDownloadJob(delegate, ThisClassOr(cls))
{
    SetMessageSink(&TheApplicationLog());
}

DownloadJob::DownloadJob(VFoundation::IVJobDelegate* delegate,
                         VFoundation::VObjectRef<VFoundation::VObject> delegateOwner)
    : FileDownloadJob(delegate, GetStaticClass()),
      m_delegateOwner(std::move(delegateOwner))
{
    SetMessageSink(&TheApplicationLog());
}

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
    SetDriveProblem(SString());
    // A file without a CRC found in place is the file that arrived only while it is as it arrived.
    GetDownloader().SetLengthInPlace(GetCheckCrc() ? -1 : GetArrivedLength());
    // Told in the application's words (TellOfFilesKept), into the log the downloader's lines go to.
    GetDownloader().SetOwnerTellsFilesSetAside(true);
    GetDownloader().SetRoutineLinesLogged(false);
    const bool done = FileDownloadJob::DoJob();
    m_placedItsFile.store(done);
    m_bytesLeftToResume.store(done ? 0 : MeasureBytesLeftToResume());
    TellOfFilesKept();
    // Whatever ended a run after the drive went, the drive is why it failed.
    if (!LocationOnItsDrive())
        return false;
    // A run that failed while the drive refuses writes failed for the drive, whatever step saw it.
    SString why;
    if (!done && !IsCancelled() && GetDriveProblem().IsEmpty() && m_locationWrites &&
        m_locationWrites->BlameFailedRun(GetDownloader().GetDiskError(), why))
        SetDriveProblem(why);
    return done;
}

uint64_t DownloadJob::MeasureBytesLeftToResume()
{
    VInternet::TransferProgress progress;
    FileDownloader& downloader = GetDownloader();
    downloader.GetProgress(progress);
    // The transfer's count may hold a block the drive refused to take; the file's length, bytes an
    // earlier start left that no run has read back. The name is looked at, never followed.
    const SString& partial = downloader.GetPartialPath();
    struct stat info {};
    if (progress.downloadedBytes < 1 || partial.IsEmpty() || lstat(partial.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return 0;
    return std::min(static_cast<uint64_t>(progress.downloadedBytes), static_cast<uint64_t>(info.st_size));
}

void DownloadJob::TellOfFilesKept()
{
    // A file of the user's that the download replaced or set aside, and a copy it did not keep:
    // the application log names each.
    using Outcome = VInternet::FileDownloader::SetAsideOutcome;
    const SString found = "The file found at " + PackagePaths::Printable(GetDestinationPath());
    for (const auto& file : GetDownloader().TakeFilesSetAside()) {
        switch (file.outcome) {
        case Outcome::kKept:
            ShellServices().WriteLogLine(found + " is not the download's own: it is kept beside it as " +
                                         PackagePaths::Printable(file.keptPath));
            break;
        case Outcome::kReplaced:
            ShellServices().WriteLogLine(found + " does not have the download's CRC: the download replaced it");
            break;
        case Outcome::kReplacedNotUsersAlone:
            ShellServices().WriteLogLine(found + " is not yours alone: the download replaced it");
            break;
        case Outcome::kDroppedEmpty:
            ShellServices().WriteLogLine(found + " was empty: the download took its place, and it is not kept");
            break;
        case Outcome::kDroppedSame:
            ShellServices().WriteLogLine(found +
                                         " held the download's very bytes: the download took its place, and the "
                                         "copy is not kept");
            break;
        }
    }
}

bool DownloadJob::MayStartTransfer() { return LocationOnItsDrive() && LocationTakesWrites(); }

bool DownloadJob::LocationOnItsDrive()
{
    SString problem;
    if (!m_locationDrive || m_locationDrive->IsOnItsDrive(problem))
        return true;
    SetDriveProblem(problem);
    return false;
}

bool DownloadJob::LocationTakesWrites()
{
    SString problem;
    if (!m_locationWrites || m_locationWrites->TakesWrites(problem))
        return true;
    SetDriveProblem(problem);
    return false;
}

void DownloadJob::SetDriveProblem(const SString& problem)
{
    std::lock_guard<std::mutex> guard(m_driveProblemLock);
    m_driveProblem = problem;
}

SString DownloadJob::GetDriveProblem()
{
    std::lock_guard<std::mutex> guard(m_driveProblemLock);
    return m_driveProblem;
}
