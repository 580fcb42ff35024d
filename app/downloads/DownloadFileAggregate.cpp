/*
 * Downloads a single file from an https address into a given folder, as an aggregate that holds
 * one job. Init does the setup under the lock: it clears the lists, derives the names and the
 * record, then either reports a refusal or queues the job. While the job is active, the two
 * getters poll its downloader and keep the last valid figures in m_downloadSize and
 * m_bytesDownloaded, and CountSucceededFile settles both from the finished file.
 */
#include "app/downloads/DownloadFileAggregate.h"

#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/internet/VURL.h"

using VFoundation::ScopedCriticalSection;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VJob;
using VFoundation::VJobServer;

V_IMPLEMENT_ABSTRACT_CLASS(DownloadFileAggregate, DownloadAggregate)

namespace {

constexpr const char* kNotHttpsText = "The download\n\n%s\n\ncannot be started: only secure (https) addresses can be "
                                      "downloaded.";
constexpr const char* kNotATicketText = "The file\n\n%s\n\nis not a download ticket and cannot be downloaded.";
constexpr const char* kBadNameText =
    "The download\n\n%s\n\ncannot be started: it does not name a plain file for the download location.";

} // namespace

DownloadFileAggregate::DownloadFileAggregate(const SString& url, const SString& location, const SString& name,
                                             VClass* cls)
    : DownloadAggregate(ThisClassOr(cls))
{
    Init(url, location, name);
}

DownloadFileAggregate::~DownloadFileAggregate() = default;

// The name alone is judged here: what stands at it in the location (a link, a folder) is the
// download's to meet, never followed (FileDownloader), and said as what it is.
const char* DownloadFileAggregate::FindRefusal(const SString& url, const SString& fileName)
{
    if (!url.StartsWith("http", SString::kIgnoreCase))
        return kNotATicketText;
    if (!PackagePaths::IsHttpsUrl(url))
        return kNotHttpsText;
    if (!PackagePaths::IsPlainFileName(fileName))
        return kBadNameText;
    return nullptr;
}

void DownloadFileAggregate::Init(const SString& url, const SString& location, const SString& name)
{
    ScopedCriticalSection hold(*m_lock);
    m_pending.clear();
    m_succeeded.clear();
    m_failed.clear();
    m_filesWrittenOut = false;

    // Named as a browser names what it saves: a CDN's signature in the query is no part of the name.
    const SString urlFileName(VInternet::UrlFileName(url.Str()));
    // A given name wins over the one in the address. Either way the result goes through
    // FindRefusal before a job is made for the destination built from it.
    const SString fileName = name.IsEmpty() ? urlFileName : name;
    const SString destination = location.WithPathComponent(fileName);
    m_key = url;
    // Kept as given, even when empty, so that MakeAgainIn derives the file name by the same rule.
    m_givenName = name;
    m_description = Translated("Downloading") + " " + fileName;
    m_packageFolder = location;
    m_location = location;
    const SString record = UnfinishedDownloads::SingleFileText({url, location, name});
    m_descriptorData = new VFoundation::VData(record.c_str(), record.Length());
    m_packageName = urlFileName.WithoutExtension();
    // -1 stands for a size not yet known; CountSucceededFile tests for it.
    m_downloadSize.store(-1);

    if (const char* refusal = FindRefusal(url, fileName)) {
        ShellServices().WriteLogLine("Download of " + PackagePaths::Printable(url) + " refused");
        // A refused download keeps its key, description and record, but has no job and a file
        // count of 0.
        m_fileCount.store(0);
        ReportLoadFailure(refusal, url);
        return;
    }
    WatchLocationDrive(location, location);
    VFoundation::VObjectRef<DownloadJob> job = MakeJob();
    job->Init(url, destination, 0, false);
    job->SetTrustedFolder(location);
    m_pending.push_back(job);
    m_installerPath = destination;
    m_fileCount.store(static_cast<int32_t>(m_pending.size()));
    m_loadFailed.store(false);
}

VFoundation::VObjectRef<DownloadAggregate> DownloadFileAggregate::MakeAgainIn(const SString& location) const
{
    return VFoundation::VObjectRef<DownloadAggregate>(new DownloadFileAggregate(m_key, location, m_givenName));
}

void DownloadFileAggregate::CountSucceededFile(DownloadJob& file, const VInternet::TransferProgress& progress)
{
    if (progress.valid)
        m_bytesDownloaded.store(static_cast<uint64_t>(progress.totalBytes));
    // Only when no progress report has supplied a size is it read from the file on disk.
    if (m_downloadSize.load() == -1 && file.DestinationExists())
        m_downloadSize.store(VFoundation::GetFileSize(file.GetDestinationPath()));
}

int64_t DownloadFileAggregate::GetDownloadSize()
{
    ScopedCriticalSection hold(*m_lock);
    for (const auto& job : m_active.m_list) {
        VInternet::TransferProgress progress;
        job->GetDownloader().GetProgress(progress);
        // Stored, not summed, since Init queues just one job. With no active job the last stored
        // value is returned.
        if (progress.valid)
            m_downloadSize.store(static_cast<int64_t>(progress.totalBytes));
    }
    return m_downloadSize.load();
}

uint64_t DownloadFileAggregate::GetBytesDownloaded()
{
    ScopedCriticalSection hold(*m_lock);
    for (const auto& job : m_active.m_list) {
        VInternet::TransferProgress progress;
        job->GetDownloader().GetProgress(progress);
        if (progress.valid)
            m_bytesDownloaded.store(static_cast<uint64_t>(progress.downloadedBytes));
    }
    return m_bytesDownloaded.load();
}
