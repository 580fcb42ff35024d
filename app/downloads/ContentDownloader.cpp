/*
 * Fetches files from the content server and passes their bodies to the download manager.
 * StartDownload queues a job on the connection server; when it ends, successful or not, a worker
 * thread pushes it into the ring. OnTimer empties the ring on the GUI thread, where success is
 * told from failure by asking the job itself. Both services are looked up through callbacks that
 * may be unset or return null.
 */
#include "app/downloads/ContentDownloader.h"

#include "app/downloads/DownloadManager.h"
#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"
#include "foundation/internet/VURL.h"
#include "foundation/jobs/VJobServer.h"

using VFoundation::SString;
using VFoundation::VObjectRef;
using VInternet::DataDownloadJob;

namespace {

constexpr const char* kErrorTitle = "Download Error";
constexpr const char* kErrorText = "The following products failed to start downloading: ";

std::string Encoded(const std::string& part)
{
    VFoundation::VString out;
    VInternet::UrlEncode(VFoundation::VString(part.c_str()), out);
    return out.Str();
}

} // namespace

ContentDownloader::ContentDownloader(Services services) : CAutoTimerCallback(1), m_services(std::move(services))
{
    m_finished.SetCapacity(kRingSlots);
}

ContentDownloader::~ContentDownloader() { m_finished.Clear(); }

// Parts are encoded one at a time so that the slashes between them survive. For "A b/C" the first
// pass takes "A b" up to the slash at 3 and adds "A%20b/"; the second starts at 4, finds no slash,
// adds "C" and stops.
SString ContentDownloader::CatalogueUrl(const SString& base, const SString& relativeUrl)
{
    std::string url = base.Str() + "/";
    const std::string& relative = relativeUrl.Str();
    size_t start = 0;
    for (;;) {
        const size_t slash = relative.find('/', start);
        url += Encoded(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        url += '/';
        start = slash + 1;
    }
    return SString(url);
}

// For an address ending in "/Core%20Library.zarndownload" the result is "Core Library".
SString ContentDownloader::PackageNameOf(const SString& url)
{
    return SString(VInternet::UrlFileName(url.Str())).WithoutExtension();
}

void ContentDownloader::StartDownload(const SString& relativeUrl)
{
    VFoundation::VJobServer* server = m_services.connectionServer ? m_services.connectionServer() : nullptr;
    const SString url = CatalogueUrl(ShellServices().ContentServerUrl(), relativeUrl);
    // Without a server nothing is queued and no box appears; the log line is the only trace.
    if (!server) {
        ShellServices().WriteLogLine("No connection server to fetch " + PackagePaths::Printable(url));
        return;
    }
    VObjectRef<VFoundation::VJob> job(new DataDownloadJob(this));
    static_cast<DataDownloadJob*>(job.Get())->SetURL(url);
    server->AddJob(job, VFoundation::VJobServer::kStartIfIdle);
}

void ContentDownloader::JobSucceeded(VFoundation::VJobServer*, VFoundation::VJob* job) { Enqueue(job); }

void ContentDownloader::JobFailed(VFoundation::VJobServer*, VFoundation::VJob* job) { Enqueue(job); }

void ContentDownloader::Enqueue(VFoundation::VJob* job)
{
    // The kind is checked first because the static_cast below does no check of its own.
    if (!job || !job->IsKindOf(DataDownloadJob::GetStaticClass()))
        return;
    VObjectRef<DataDownloadJob> held(static_cast<DataDownloadJob*>(job));
    // Push fails when the ring is full. That job never reaches OnTimer, so it adds no package and
    // no line in the error box.
    if (!m_finished.Push(held))
        ShellServices().WriteLogLine("Too many finished content downloads waiting; dropped " +
                                     PackagePaths::Printable(static_cast<DataDownloadJob*>(job)->GetURL()));
}

void ContentDownloader::OnTimer()
{
    SString errors;
    VObjectRef<DataDownloadJob> job;
    // Drains all that is waiting, collecting failures in one string so that the box opens once,
    // after the loop.
    while (m_finished.Pop(job)) {
        const SString name = PackageNameOf(job->GetURL());
        if (job->Succeeded()) {
            AddFetched(*job, name);
        } else {
            const SString cause = FailureCause(*job);
            ShellServices().WriteLogLine("Could not fetch the download ticket " +
                                         PackagePaths::Printable(job->GetURL()) + ": " + cause);
            errors += "\n" + PackagePaths::Printable(name) + " (" + cause + ")";
        }
        job.Reset();
    }
    if (!errors.IsEmpty())
        ShellServices().ShowMessageBox(kErrorTitle, SString(kErrorText) + errors);
}

SString ContentDownloader::FailureCause(DataDownloadJob& job)
{
    // A request that ran names why it failed (the transfer's own words, the server's status); one
    // that never ran (its server stopped first) has no words of its own.
    const SString cause = PackagePaths::Printable(SString(job.GetDownloader().GetErrorText()));
    return cause.IsEmpty() ? SString("the request was not made") : cause;
}

void ContentDownloader::AddFetched(DataDownloadJob& job, const SString& name)
{
    DownloadManager* manager = m_services.downloadManager ? m_services.downloadManager() : nullptr;
    if (!manager)
        return;
    // The manager gets a data object separate from the job's, since OnTimer lets go of the job
    // right after this call.
    const VFoundation::VData& body = job.GetData();
    manager->AddDocumentAfterSpaceCheck(
        VObjectRef<VFoundation::VData>(new VFoundation::VData(body.GetData(), body.GetLength())), name);
}
