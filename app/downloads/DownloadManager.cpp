#include "app/downloads/DownloadManager.h"

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/DownloadFolderRule.h"
#include "app/downloads/FilesInPlace.h"
#include "app/downloads/HistoryLog.h"
#include "app/downloads/PackagePaths.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "app/products/ShellServices.h"
#include "foundation/files/FileWriting.h"
#include "foundation/files/VDiskInfo.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/Preferences.h"
#include "foundation/system/VPowerManagementContext.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

using VFoundation::SString;
using VFoundation::VData;
using VFoundation::VJobServer;
using VFoundation::VObjectRef;

namespace {

constexpr const char* kLinkFileExtension = "scrape";
// The first line of a link file is read up to this many bytes.
constexpr size_t kMaxLinkBytes = 8192;

// Up to this many packages, the key list finds a repeat by looking through itself.
constexpr size_t kShortList = 16;

constexpr const char* kOtherLocationQuestion =
    "You have specified a path that is different from the one specified in your preferences. Do you wish to make "
    "this your new default location?";
constexpr const char* kNoSpaceQuestion =
    "You have selected to start %zu download ticket(s). These ticket(s) require\n\n%0.1fGB\n\nof disk space, but you "
    "only have\n\n%0.1fGB\n\nof space available in the download location specified\n\n%s\n\nIf you wish to continue "
    "to download, you will need to specify a new download location on your system.\nDo you wish to change your "
    "download location?\n(Click 'No' to cancel the process)";
constexpr const char* kChooseLocationMessage = "Please select a new download location";
constexpr const char* kChooseLocationTitle = "Download location";

constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;

// How long the quit's last write-out of arrivals may go on, for the records to vouch for them: the
// quit is over within a second. A stick's one flush covers every file; a drive written out file by
// file waits up to tens of milliseconds a file, so ten files or more still make it.
constexpr auto kQuitWriteOutBound = std::chrono::milliseconds(300);

// What a removed package last wrote to the log.
enum RemovalState : int { kNotLogged = 0, kWaitingOnJobs = 1, kJobsComplete = 2 };

// The application's preference domain; empty before start-up has named the application.
SString PreferenceDomain()
{
    const SString* identifier = VFoundation::ApplicationIdentifier();
    return identifier ? *identifier : SString();
}

// 1 below 2, the value itself up to 4, and 4 above; compared as unsigned, so a negative value
// counts as large.
int ServerCountFor(int configured)
{
    const unsigned value = static_cast<unsigned>(configured);
    if (value < 2)
        return 1;
    return value <= static_cast<unsigned>(DownloadManager::kMaxDownloadServers) ? static_cast<int>(value)
                                                                                : DownloadManager::kMaxDownloadServers;
}

uint64_t ReadVolumeFreeSpace(const SString& folder)
{
    VFoundation::VDiskInfo info;
    return VFoundation::GetDiskInfo(VFoundation::VString(folder), info) ? info.m_freeBytes : 0;
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b)
        return std::numeric_limits<int64_t>::max();
    if (b < 0 && a < std::numeric_limits<int64_t>::min() - b)
        return std::numeric_limits<int64_t>::min();
    return a + b;
}

// A URL rather than a local path: those become single-file packages, which fetch only https.
bool IsWebAddress(const SString& text)
{
    return text.StartsWith("https://", SString::kIgnoreCase) || text.StartsWith("http://", SString::kIgnoreCase);
}

// The first line of a link file; false when the file does not open.
bool ReadFirstLine(const SString& path, SString& line)
{
    std::ifstream in;
    VFoundation::OpenInputFileStream(in, path, std::ios::binary);
    if (!in.is_open())
        return false;
    std::string text(kMaxLinkBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    line = SString(text);
    return true;
}

void Log(const SString& line) { ShellServices().WriteLogLine(line); }

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The last name of a folder as written. Below the download location nothing is written through
// a link, so two package folders that are one folder end in the same name: a cheap test that
// spares resolving the folders of most pairs.
std::string LastFolderName(const SString& folder)
{
    const std::string normal = std::filesystem::path(folder.Str()).lexically_normal().string();
    return std::filesystem::path(WithoutTrailingSlashes(normal)).filename().string();
}

bool SameFolder(const SString& a, const SString& b)
{
    return LastFolderName(a) == LastFolderName(b) && PackagePaths::SameFolder(a, b);
}

// The entries of a descriptor's files that a package fetches, in its order, a file listed twice
// once (it is fetched once).
std::vector<const DescriptorFileEntry*> FetchedFiles(const DownloadDescriptor& descriptor)
{
    std::vector<const DescriptorFileEntry*> taken;
    taken.reserve(descriptor.entries.size());
    std::unordered_set<std::string_view> seen;
    for (const DescriptorFileEntry& entry : descriptor.entries)
        if (PackagePaths::JudgeFileInPackage(entry.GetFilePath()) == PackagePaths::FileInPackage::kTaken &&
            seen.insert(entry.GetFilePath().Str()).second)
            taken.push_back(&entry);
    return taken;
}

// A ticket's files as the rule of what the download holds judges them: by their paths and CRCs
// (a new ticket has no record of arrivals).
class TicketFiles {
public:
    explicit TicketFiles(const std::vector<const DescriptorFileEntry*>& entries) : m_crcs(entries.size())
    {
        m_files.reserve(entries.size());
        for (size_t index = 0; index < entries.size(); ++index) {
            m_crcs[index] = entries[index]->GetCRC();
            m_files.push_back(
                {entries[index]->GetFilePath().Str(), entries[index]->HasCRC() ? &m_crcs[index] : nullptr});
        }
    }
    const std::vector<FilesInPlace::File>& Files() const { return m_files; }

private:
    std::vector<uint32_t> m_crcs;
    std::vector<FilesInPlace::File> m_files;
};

// The descriptor read from a ticket's bytes and judged safe to measure; false for one that will be
// refused (measured nowhere) or has no size.
bool ReadMeasurable(const VData& bytes, DownloadDescriptor& read)
{
    const char* text = reinterpret_cast<const char*>(bytes.GetData());
    return DownloadDescriptor::FindOversize(text, bytes.GetLength()).IsEmpty() &&
           DownloadDescriptor::Parse(bytes, read) && read.hasDownloadSize && read.downloadSize > 0 &&
           read.FindUnsafeText().IsEmpty();
}

// Calls `each` with the bytes of each ticket file that may be read; a ticket beyond the size limit
// is refused when it is added, and is not read here.
template <typename Each>
void ForEachTicket(const std::vector<std::string>& descriptorPaths, Each each)
{
    for (const std::string& path : descriptorPaths) {
        const int64_t size = VFoundation::GetFileSize(SString(path));
        if (size <= 0 || size > static_cast<int64_t>(DownloadDescriptor::kMaxBytes))
            continue;
        if (const VObjectRef<VData> data = VFoundation::LoadFile(path.c_str()))
            each(*data);
    }
}

// Whether the bytes a ticket still needs at `location` depend on reading a file in place there.
bool HoldsFilesOnlyTheirCrcTells(const VData& descriptor, const SString& location)
{
    DownloadDescriptor read;
    return ReadMeasurable(descriptor, read) &&
           FilesInPlace::HoldsFilesOnlyTheirCrcTells(location, read.downloadFolderName,
                                                     TicketFiles(FetchedFiles(read)).Files());
}

// The paths of a descriptor's files that a package fetches, each folded to lower case in ASCII:
// on a drive that ignores case (FAT, exFAT) two spellings are one file.
std::unordered_set<std::string> FoldedFilePaths(const VData& descriptorData)
{
    std::unordered_set<std::string> paths;
    DownloadDescriptor descriptor;
    if (!DownloadDescriptor::Parse(descriptorData, descriptor))
        return paths;
    for (const DescriptorFileEntry* entry : FetchedFiles(descriptor))
        paths.insert(SString(entry->GetFilePath()).MakeLower().Str());
    return paths;
}

bool SameBytes(const VObjectRef<VData>& a, const VObjectRef<VData>& b)
{
    return a && b && a->GetLength() == b->GetLength() &&
           (a->GetLength() == 0 || std::memcmp(a->GetData(), b->GetData(), a->GetLength()) == 0);
}

// Why, what of the packages named is kept, and "s" for more than one. The retry is the play button
// of each package's row, named as the row shows it.
constexpr const char* kDiskProblemText = "%s\n\n%sPlease retry the download%s with \u25B6 once this is put right.";
// What is kept of packages, each of its files that arrived; and where a single file is among them,
// which has no files of its own but its partial file, what has arrived. Said only of those of which
// anything has arrived.
constexpr const char* kPackagesKeptText = "The files of %s that have arrived are kept. ";
constexpr const char* kArrivedKeptText = "What has arrived of %s is kept. ";

// The reason and the remedy before the record's path: a row cuts a long line at its edge.
constexpr const char* kUnreadablePlaceText =
    "Where this download was set up cannot be read: a retry starts it in \"%s\", and what it downloaded before "
    "may lie in another folder (its record: %s).";

constexpr const char* kDamagedKeptFileText =
    "The unfinished download saved in\n\n%s\n\nis damaged and cannot be resumed.\nPlease start this download again.";

// What stopped a package, told apart from what stopped another only where it differs in more than
// the package's own folder ("The disk holding <folder> is full"): the drive or disk of a location
// that refused several packages is one cause.
SString CauseOf(const DownloadAggregate& package, const SString& problem)
{
    std::string cause = problem.Str();
    const std::string& folder = package.GetPackageFolder().Str();
    for (size_t at; !folder.empty() && (at = cause.find(folder)) != std::string::npos;)
        cause.erase(at, folder.size());
    return package.GetDownloadLocation() + "\n" + SString(cause);
}

// A package a disk problem stopped, as its box names it: a single file by the name it is saved
// under, a package by its description.
struct StoppedPackage {
    SString name;
    bool singleFile = false;
    bool arrived = false;
};

// The box of one cause: each problem a sentence of its own, then what is kept of the packages it
// stopped of which anything has arrived, named in quotes (a single file as "the file"), the last
// two joined by "and" ("A", "A" and "B", "A", "B" and "C").
SString DiskProblemText(const std::vector<SString>& problems, const std::vector<StoppedPackage>& packages)
{
    SString why;
    for (const SString& problem : problems)
        why += (why.IsEmpty() ? "" : "\n") + problem + ".";
    std::vector<const StoppedPackage*> kept;
    for (const StoppedPackage& package : packages)
        if (package.arrived)
            kept.push_back(&package);
    SString names;
    bool singleFile = false;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            names += i + 1 == kept.size() ? " and " : ", ";
        names += (kept[i]->singleFile ? "the file \"" : "\"") + kept[i]->name + "\"";
        singleFile = singleFile || kept[i]->singleFile;
    }
    const SString keptText =
        kept.empty() ? SString()
                     : VFoundation::FormatString(singleFile ? kArrivedKeptText : kPackagesKeptText, names.c_str());
    return VFoundation::FormatString(kDiskProblemText, why.c_str(), keptText.c_str(), packages.size() > 1 ? "s" : "");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life

DownloadManager::DownloadManager(FreeSpaceReader freeSpace) : m_freeSpace(std::move(freeSpace)) { MakeServers(); }

DownloadManager::~DownloadManager()
{
    // No worker hands out a file from here on, so none restarts a server already stopped. The
    // servers stop first: a running job is cancelled (its partial file stays for a resume)
    // and a waiting one is reported failed to its package, so what is saved below is final and
    // no package completes after it was saved as unfinished.
    SetHandOutBetweenTicks(false);
    AddSpaceChecksUnasked();
    // A write-out file by file (a network drive, or one nothing is known of) waits for the drive at
    // every file: thousands of files would hold a quit for tens of seconds. Each stops between two
    // files instead; a package whose write-out stopped is saved unfinished, and the next start
    // writes it out and completes it.
    for (const auto& listed : m_packages)
        listed.package->StopWriteOuts();
    for (auto& server : m_servers)
        server->StopThreads();
    m_servers.clear();
    // Nothing is written behind the final save: it writes every record as it stands, with the
    // arrivals it names written out to their drive first, so that the next start fetches none of
    // them again; as many as the quit's bound lets, the others fetched again, or checked by their
    // CRC, at the next start.
    m_placeWriter.Stop();
    const auto deadline = std::chrono::steady_clock::now() + kQuitWriteOutBound;
    const auto pastTheBound = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    for (const auto& listed : m_packages)
        if (!listed.keptFile.IsEmpty() && ShouldKeep(*listed.package))
            listed.package->WriteOutArrivals(pastTheBound);
    SavePendingDownloads();
    m_sleepAssertion.reset();
    m_packages.clear();
}

void DownloadManager::MakeServers()
{
    const SString domain = PreferenceDomain();
    const int configured =
        domain.IsEmpty() ? kDefaultConcurrentDownloads
                         : VFoundation::GetPreferenceInt(domain, kConcurrentDownloadsKey, kDefaultConcurrentDownloads);
    const int count = ServerCountFor(configured);
    for (int i = 1; i <= count; ++i) {
        VObjectRef<VJobServer> server(
            new VJobServer(VFoundation::FormatString("DownloadServer_%d", i).c_str(), kServerQueueCapacity, 1));
        server->SetThreadPriority(kServerPriority);
        server->SetJobEndedHook([this] { OnServerJobEnded(); });
        // Its thread starts with its first file (jobs are added with kStartIfIdle).
        m_servers.push_back(server);
    }
}

// ---------------------------------------------------------------------------------------------
// Adding packages

bool DownloadManager::AddDownload(const SString& pathOrUrl, const SString& location, const SString& name)
{
    if (RefuseListedKey(pathOrUrl, "Ignoring download request for data on path %s because it already exists on the "
                                   "list."))
        return true;
    Log(VFoundation::FormatString("Downloading data on path %s to %s", PackagePaths::Printable(pathOrUrl).c_str(),
                                  PackagePaths::Printable(location).c_str()));
    const bool descriptorFile =
        pathOrUrl.HasExtension(UnfinishedDownloads::kDescriptorExtension, true) && !IsWebAddress(pathOrUrl);
    const bool listed =
        descriptorFile ? Append(VObjectRef<DownloadAggregate>(new DownloadAggregate(pathOrUrl, location)))
                       : Append(VObjectRef<DownloadAggregate>(new DownloadFileAggregate(pathOrUrl, location, name)));
    SavePendingDownloads();
    return listed;
}

void DownloadManager::AddDownloadFromDocument(VObjectRef<VData> data, const SString& name, const SString& location)
{
    if (RefuseListedKey(name, "Ignoring download request for %s because it already exists on the list."))
        return;
    Log(VFoundation::FormatString("Downloading data for %s to %s", PackagePaths::Printable(name).c_str(),
                                  PackagePaths::Printable(location).c_str()));
    Append(VObjectRef<DownloadAggregate>(new DownloadAggregate(std::move(data), name, location)));
    SavePendingDownloads();
}

SString DownloadManager::LocationForRetry(DownloadAggregate& package) const
{
    if (package.IsRemoved() || package.GetFolderRefusal().IsEmpty())
        return SString();
    const SString location = ShellServices().DownloadLocationPath();
    return location.IsEmpty() || SameFolder(location, package.GetDownloadLocation()) ? SString() : location;
}

void DownloadManager::Retry(DownloadAggregate& package)
{
    const SString location = LocationForRetry(package);
    const bool listed = std::any_of(m_packages.begin(), m_packages.end(),
                                    [&](const ListedPackage& entry) { return entry.package.Get() == &package; });
    if (location.IsEmpty() || !listed) {
        package.Retry();
        return;
    }
    // The refused package leaves the list, its files that arrived staying where they are, and the
    // same ticket (or address, for a single file) comes in as a new download into the location the
    // user chose, as its words said.
    VObjectRef<DownloadAggregate> again = package.MakeAgainIn(location);
    if (again->LoadFailed())
        return;
    Log(VFoundation::FormatString(
        "Download %s, refused a folder in %s, is retried in %s", PackagePaths::Printable(package.GetKey()).c_str(),
        PackagePaths::Printable(package.GetDownloadLocation()).c_str(), PackagePaths::Printable(location).c_str()));
    const size_t before = m_packages.size();
    Append(again);
    // Listed already there (Append then selects that one), it needs no copy of its own.
    if (m_packages.size() > before) {
        const size_t place = MoveLastIntoPlaceOf(package);
        // The refused package's kept copy (the same ticket) becomes the new one's, and from the save
        // below its record names the new place: at no moment is the package without one.
        const auto hold = m_placeWriter.Hold();
        ListedPackage& added = m_packages[place];
        ListedPackage& refused = m_packages[place + 1];
        if (!refused.keptFile.IsEmpty()) {
            const SString keptFile = refused.keptFile;
            SetKeptFile(refused, SString());
            SetKeptFile(added, keptFile);
        }
        SelectLater(*again);
    }
    package.Remove(false);
    SavePendingDownloads();
}

size_t DownloadManager::MoveLastIntoPlaceOf(const DownloadAggregate& replaced)
{
    // The user aims at the rows by where they stand: a row that went to the end of the list would
    // move the rows below it up, under the next press meant for one of them. So the new package
    // stands where the one it replaces stood, just before it until that one has gone, and takes
    // its number in the order of additions, which the next start restores the list by.
    const auto place = std::find_if(m_packages.begin(), m_packages.end(),
                                    [&](const ListedPackage& listed) { return listed.package.Get() == &replaced; });
    const uint64_t order = place->order;
    const std::lock_guard<std::mutex> hold(m_handOutLock);
    std::rotate(place, m_packages.end() - 1, m_packages.end());
    place->order = order;
    return static_cast<size_t>(place - m_packages.begin());
}

bool DownloadManager::RefuseListedKey(const SString& key, const char* logFormat)
{
    // A package on its way out is no reason to refuse: the request becomes a package of its own.
    const VObjectRef<DownloadAggregate> listed = FindPackage(key);
    if (!listed || listed->IsRemoved())
        return false;
    Log(VFoundation::FormatString(logFormat, PackagePaths::Printable(key).c_str()));
    SelectLater(*listed);
    return true;
}

bool DownloadManager::Append(VObjectRef<DownloadAggregate> package)
{
    // A refused ticket has told the user why; it gets no row and is not kept.
    if (package->LoadFailed())
        return false;
    // The same ticket under another name (its kept copy after a restart, a copy of the file, the
    // same bytes from the content server): a second package would fetch the same files into the
    // same folder.
    if (const DownloadAggregate* same = FindSamePackage(*package)) {
        Log(VFoundation::FormatString(
            "Ignoring download request for data on path %s because it already exists on the list as %s.",
            PackagePaths::Printable(package->GetKey()).c_str(), PackagePaths::Printable(same->GetKey()).c_str()));
        SelectLater(*same);
        return true;
    }
    ListedPackage listed;
    listed.sharesFilesWith = FindPackagesSharingFiles(*package);
    for (const auto& earlier : listed.sharesFilesWith)
        Log(VFoundation::FormatString("Download request %s waits for %s: both fill files of the same names in %s",
                                      PackagePaths::Printable(package->GetKey()).c_str(),
                                      PackagePaths::Printable(earlier->GetKey()).c_str(),
                                      PackagePaths::Printable(package->GetPackageFolder()).c_str()));
    if (!listed.sharesFilesWith.empty())
        package->SetPackageWaitedFor(listed.sharesFilesWith.front()->GetDescription());
    listed.package = std::move(package);
    listed.order = ++m_lastOrder;
    const std::lock_guard<std::mutex> hold(m_handOutLock);
    m_packages.push_back(std::move(listed));
    ++m_listChanges;
    return true;
}

const DownloadAggregate* DownloadManager::FindSamePackage(DownloadAggregate& added) const
{
    // A single-file package is known by its address alone: all of them share the download
    // location as their folder.
    if (added.IsKindOf(DownloadFileAggregate::GetStaticClass()))
        return nullptr;
    // A package being removed stands for nothing any more: the request waits for its folder
    // instead (WaitsForRemovedPackage).
    const VObjectRef<VData> bytes = added.GetDescriptorData();
    for (const auto& listed : m_packages) {
        DownloadAggregate& package = *listed.package;
        if (package.IsRemoved() || package.IsKindOf(DownloadFileAggregate::GetStaticClass()))
            continue;
        if (SameBytes(package.GetDescriptorData(), bytes) &&
            SameFolder(package.GetPackageFolder(), added.GetPackageFolder()))
            return &package;
    }
    return nullptr;
}

std::vector<VObjectRef<DownloadAggregate>> DownloadManager::FindPackagesSharingFiles(DownloadAggregate& added) const
{
    std::vector<VObjectRef<DownloadAggregate>> sharing;
    if (added.IsKindOf(DownloadFileAggregate::GetStaticClass()) || !added.GetDescriptorData())
        return sharing;
    std::unordered_set<std::string> addedFiles;
    for (const auto& listed : m_packages) {
        DownloadAggregate& package = *listed.package;
        // A removed package is waited for in any case (WaitsForRemovedPackage); a complete one
        // writes no more.
        if (package.IsRemoved() || package.IsKindOf(DownloadFileAggregate::GetStaticClass()) || package.IsComplete() ||
            !package.GetDescriptorData() || !SameFolder(package.GetPackageFolder(), added.GetPackageFolder()))
            continue;
        if (addedFiles.empty())
            addedFiles = FoldedFilePaths(*added.GetDescriptorData());
        const std::unordered_set<std::string> files = FoldedFilePaths(*package.GetDescriptorData());
        if (std::any_of(files.begin(), files.end(), [&](const std::string& file) { return addedFiles.count(file); }))
            sharing.push_back(listed.package);
    }
    return sharing;
}

DownloadAggregate* DownloadManager::PackageWaitedFor(const ListedPackage& listed) const
{
    for (const auto& earlier : listed.sharesFilesWith) {
        const bool stillListed = std::any_of(m_packages.begin(), m_packages.end(), [&](const ListedPackage& other) {
            return other.package.Get() == earlier.Get();
        });
        if (stillListed && !earlier->IsComplete())
            return earlier.Get();
    }
    return nullptr;
}

void DownloadManager::UpdatePackagesWaitedFor()
{
    const std::lock_guard<std::mutex> hold(m_handOutLock);
    for (auto& listed : m_packages) {
        if (listed.sharesFilesWith.empty())
            continue;
        DownloadAggregate* waitedFor = PackageWaitedFor(listed);
        // One that failed for good goes on only once the user retries or removes it.
        const bool stopped =
            waitedFor && waitedFor->IsFinished() && waitedFor->HasFailures() && !waitedFor->HasRunningJobs();
        listed.package->SetPackageWaitedFor(waitedFor ? waitedFor->GetDescription() : SString(), stopped);
        // Once one has completed or left, it writes no more: the package no longer holds it.
        if (!waitedFor)
            listed.sharesFilesWith.clear();
    }
}

bool DownloadManager::WaitsForRemovedPackage(const DownloadAggregate& package) const
{
    const bool singleFile = package.IsKindOf(DownloadFileAggregate::GetStaticClass());
    for (const auto& listed : m_packages) {
        const DownloadAggregate& removed = *listed.package;
        if (!removed.IsRemoved() || &removed == &package)
            continue;
        if (removed.GetKey() == package.GetKey())
            return true;
        if (!singleFile && !removed.IsKindOf(DownloadFileAggregate::GetStaticClass()) &&
            SameFolder(removed.GetPackageFolder(), package.GetPackageFolder()))
            return true;
    }
    return false;
}

void DownloadManager::SelectLater(const DownloadAggregate& package)
{
    if (!m_restoring)
        m_keyToSelect = package.GetKey();
}

SString DownloadManager::TakeKeyToSelect() { return std::exchange(m_keyToSelect, SString()); }

// ---------------------------------------------------------------------------------------------
// The tick

void DownloadManager::Update()
{
    bool allFinished = true;
    for (size_t index = m_packages.size(); index-- > 0;) {
        // Held here: retiring erases the list's reference.
        const VObjectRef<DownloadAggregate> package = m_packages[index].package;
        const bool removed = package->IsRemoved();
        const bool finished = package->IsFinished();
        if (removed)
            RetireIfRemoved(index);
        allFinished = allFinished && finished;
    }
    if (HasStaleKeptFile())
        SavePendingDownloads();
    UpdatePackagesWaitedFor();
    for (auto& listed : m_packages) {
        // A package waiting for its drive cannot measure what it holds there: it keeps what it knew.
        if (listed.package->WhyWaitingForItsDrive().IsEmpty())
            listed.bytesKnown = listed.package->GetBytesReceived();
        NoteDiskProblem(listed);
        KeepArrivalsSoon(listed);
    }
    TellDiskProblems();
    ScheduleIdleServers();
    UpdateSleepAssertion(allFinished);
    AskSpaceChecksRead();
}

void DownloadManager::NoteDiskProblem(ListedPackage& listed)
{
    DownloadAggregate& package = *listed.package;
    const SString problem = package.TakeDiskProblemToAnnounce();
    if (problem.IsEmpty())
        return;
    const SString folderPath = ShellServices().RunningDownloadsPath();
    if (!listed.keptFile.IsEmpty() && !folderPath.IsEmpty() && !package.IsHeldForFolder()) {
        const auto hold = m_placeWriter.Hold();
        KeepPlace(UnfinishedDownloads(folderPath), listed.keptFile, listed);
    }
    Log("Download " + PackagePaths::Printable(package.GetKey()) + ": " + problem);
    const bool singleFile = package.IsKindOf(DownloadFileAggregate::GetStaticClass());
    // A single file is named as it is saved; its description is the row's "Downloading ...".
    const SString name = singleFile ? package.GetInstallerPath().GetFileName() : package.GetDescription();
    // A folder the download refused to write into holds nothing of this run's; anything else may
    // have stopped it midway.
    const bool arrived = package.GetFolderRefusal().IsEmpty() || package.GetSucceededCount() > 0;
    m_untoldDiskProblems.push_back({PackagePaths::Printable(name), PackagePaths::Printable(problem),
                                    CauseOf(package, problem), singleFile, arrived});
}

void DownloadManager::TellDiskProblems()
{
    IShellServices& shell = ShellServices();
    // A box up (the location's own, when its drive went) is answered first: the packages' failures
    // that come meanwhile wait for it, and are then told together. Ticks run while a box is up, so
    // this is reached again from within the boxes shown below, and waits as well.
    if (m_untoldDiskProblems.empty() || shell.IsBoxUp())
        return;
    struct Cause {
        SString key;
        std::vector<SString> problems; // as each package's folder names it
        std::vector<StoppedPackage> packages;
    };
    std::vector<Cause> causes;
    for (const UntoldDiskProblem& untold : std::exchange(m_untoldDiskProblems, {})) {
        auto cause = std::find_if(causes.begin(), causes.end(), [&](const Cause& c) { return c.key == untold.cause; });
        if (cause == causes.end())
            cause = causes.insert(causes.end(), Cause{untold.cause, {}, {}});
        if (std::find(cause->problems.begin(), cause->problems.end(), untold.problem) == cause->problems.end())
            cause->problems.push_back(untold.problem);
        cause->packages.push_back({untold.package, untold.singleFile, untold.arrived});
    }
    const SString title = DownloadAggregate::Translated("Something went wrong!");
    for (const Cause& cause : causes)
        shell.ShowMessageBox(title, DiskProblemText(cause.problems, cause.packages));
}

void DownloadManager::SetHandOutBetweenTicks(bool on)
{
    const std::lock_guard<std::mutex> hold(m_handOutLock);
    m_handOutBetweenTicks = on;
}

void DownloadManager::OnServerJobEnded()
{
    const std::lock_guard<std::mutex> hold(m_handOutLock);
    if (m_handOutBetweenTicks)
        ScheduleNextJob();
}

void DownloadManager::ScheduleIdleServers()
{
    const std::lock_guard<std::mutex> hold(m_handOutLock);
    ScheduleNextJob();
}

void DownloadManager::RetireIfRemoved(size_t index)
{
    ListedPackage& listed = m_packages[index];
    DownloadAggregate& package = *listed.package;
    const bool running = package.HasRunningJobs();
    const int state = running ? kWaitingOnJobs : kJobsComplete;
    if (listed.loggedRemoval != state) {
        listed.loggedRemoval = state;
        Log(VFoundation::FormatString("Job is marked for deletion, %s",
                                      running ? "waiting on jobs to finish" : "all jobs complete"));
    }
    if (running)
        return;
    if (package.GetDeleteDataOnRemoval()) {
        using SideFiles = VInternet::FileDownloader::SideFiles;
        package.DeleteDownloadedData(AnotherFillsItsFolder(index) ? SideFiles::kOfItsRuns : SideFiles::kAlsoLeftBefore);
        DeletePersistedPackage(package);
    }
    if (!listed.keptFile.IsEmpty()) {
        const auto hold = m_placeWriter.Hold();
        const UnfinishedDownloads folder(ShellServices().RunningDownloadsPath());
        folder.Delete(listed.keptFile);
        folder.DeletePlace(listed.keptFile);
    }
    const std::lock_guard<std::mutex> hold(m_handOutLock);
    m_packages.erase(m_packages.begin() + static_cast<std::ptrdiff_t>(index));
    ++m_listChanges;
}

bool DownloadManager::AnotherFillsItsFolder(size_t index) const
{
    const DownloadAggregate& package = *m_packages[index].package;
    const bool singleFile = package.IsKindOf(DownloadFileAggregate::GetStaticClass());
    for (size_t other = 0; other < m_packages.size(); ++other) {
        const DownloadAggregate& listed = *m_packages[other].package;
        if (other == index || listed.IsKindOf(DownloadFileAggregate::GetStaticClass()) != singleFile ||
            !SameFolder(listed.GetPackageFolder(), package.GetPackageFolder()))
            continue;
        // A drive that ignores case takes two spellings for one name.
        if (!singleFile ||
            listed.GetInstallerPath().GetFileName().MakeLower() == package.GetInstallerPath().GetFileName().MakeLower())
            return true;
    }
    return false;
}

void DownloadManager::ScheduleNextJob()
{
    if (m_packages.empty())
        return;
    // Every idle server gets a file, in server order, so a package's files start together and
    // the tick rate does not cap how many files a second the servers finish.
    for (const auto& server : m_servers) {
        if (server->GetJobCount() != 0)
            continue;
        DownloadAggregate* package = FirstPackageWithWork();
        if (!package || !package->ScheduleNextJob(server.Get()))
            return;
    }
}

// The first package that still has work: its files run in parallel, later packages wait. A
// package finished with failures (nothing pending, nothing running) waits for the user's retry
// and holds up nobody.
DownloadAggregate* DownloadManager::FirstPackageWithWork() const
{
    for (const auto& listed : m_packages) {
        DownloadAggregate& package = *listed.package;
        if (listed.awaitsItsSave || package.IsPaused() || package.IsRemoved() || package.IsComplete())
            continue;
        // Waiting for its drive, for the user to put its folder right, or for a package that fills
        // files of the same names: it holds up nobody.
        if (package.IsHeldForFolder() || !package.WhyWaitingForItsDrive().IsEmpty() || PackageWaitedFor(listed))
            continue;
        if (package.IsFinished() && !package.HasRunningJobs())
            continue;
        // Asked for again while its removal ran: the removed package's jobs may still write into
        // the folder and its data may yet be deleted, so this one starts once that has gone.
        return WaitsForRemovedPackage(package) ? nullptr : &package;
    }
    return nullptr;
}

void DownloadManager::UpdateSleepAssertion(bool allFinished)
{
    if (allFinished)
        m_sleepAssertion.reset();
    else if (!m_sleepAssertion)
        m_sleepAssertion = std::make_unique<VFoundation::VPowerManagementContext>(
            VFoundation::VPowerManagementContext::kNoIdleSleep, kSleepReason);
}

// ---------------------------------------------------------------------------------------------
// Free disk space

uint64_t DownloadManager::FreeSpaceAt(const SString& folder) const
{
    return m_freeSpace ? m_freeSpace(folder) : ReadVolumeFreeSpace(folder);
}

bool DownloadManager::CheckDiskSpace(size_t ticketCount, int64_t bytesNeeded, SString& location)
{
    return CheckDiskSpaceFor(
        ticketCount, [bytesNeeded](const SString&) { return bytesNeeded; }, location);
}

bool DownloadManager::CheckDiskSpaceFor(size_t ticketCount, const BytesNeededAt& bytesNeededAt, SString& location)
{
    IShellServices& shell = ShellServices();
    const SString preferred = shell.DownloadLocationPath();
    SString candidate = preferred;
    for (;;) {
        const int64_t bytesNeeded = bytesNeededAt(candidate);
        const uint64_t needed = bytesNeeded > 0 ? static_cast<uint64_t>(bytesNeeded) : 0;
        // The nearest existing folder on the way up holds the volume the download will go to.
        SString probe = candidate;
        while (probe.Length() >= 5 && !VFoundation::IsDirectory(probe)) {
            const unsigned before = probe.Length();
            probe.RemoveLastPathComponent();
            if (probe.Length() == before)
                break;
        }
        const uint64_t freeSpace = FreeSpaceAt(probe);
        if (freeSpace >= needed) {
            location = candidate;
            if (candidate != preferred && shell.ConfirmYesNo(kOtherLocationQuestion))
                shell.StoreDownloadLocationPath(candidate);
            return true;
        }
        const SString question =
            VFoundation::FormatString(kNoSpaceQuestion, ticketCount, static_cast<double>(bytesNeeded) / kGigabyte,
                                      static_cast<double>(freeSpace) / kGigabyte, candidate.c_str());
        if (!shell.ConfirmYesNo(question))
            return false;
        SString chosen;
        if (!shell.ChooseFolder(kChooseLocationMessage, kChooseLocationTitle, preferred, chosen) || chosen.IsEmpty())
            return false;
        // A refused folder leaves the candidate as it was: the question comes again, and No ends.
        SString problem;
        if (IsUsableDownloadFolder(chosen, problem))
            candidate = chosen;
        else
            shell.ShowMessageBox(kUnusableDownloadFolderTitle, problem + kChooseAnotherDownloadFolder);
    }
}

bool DownloadManager::CheckDiskSpaceForRange(const std::vector<std::string>& descriptorPaths, SString& location,
                                             CrcReading reading)
{
    return CheckDiskSpaceFor(
        descriptorPaths.size(), [&](const SString& at) { return BytesToCome(descriptorPaths, at, reading); }, location);
}

int64_t DownloadManager::BytesToCome(const std::vector<std::string>& descriptorPaths, const SString& location,
                                     CrcReading reading, const std::atomic<bool>* stop)
{
    int64_t sum = 0;
    ForEachTicket(descriptorPaths,
                  [&](const VData& data) { sum = SaturatingAdd(sum, BytesToCome(data, location, reading, stop)); });
    return sum;
}

int64_t DownloadManager::BytesToCome(const VData& descriptor, const SString& location, CrcReading reading,
                                     const std::atomic<bool>* stop)
{
    DownloadDescriptor read;
    const char* bytes = reinterpret_cast<const char*>(descriptor.GetData());
    if (!DownloadDescriptor::FindOversize(bytes, descriptor.GetLength()).IsEmpty() ||
        !DownloadDescriptor::Parse(descriptor, read) || !read.hasDownloadSize)
        return 0;
    // A ticket that will be refused is measured nowhere.
    if (read.downloadSize <= 0 || !read.FindUnsafeText().IsEmpty())
        return read.downloadSize;
    const uint64_t held = FilesInPlace::BytesHeld(location, read.downloadFolderName,
                                                  TicketFiles(FetchedFiles(read)).Files(), reading, stop);
    return held >= static_cast<uint64_t>(read.downloadSize) ? 0 : read.downloadSize - static_cast<int64_t>(held);
}

void DownloadManager::AddTicketsAfterSpaceCheck(const std::vector<std::string>& descriptorPaths)
{
    if (descriptorPaths.empty())
        return;
    SpaceCheck check;
    check.paths = descriptorPaths;
    QueueSpaceCheck(std::move(check));
}

void DownloadManager::AddDocumentAfterSpaceCheck(VObjectRef<VData> data, const SString& name)
{
    SpaceCheck check;
    check.data = std::move(data);
    check.name = name;
    QueueSpaceCheck(std::move(check));
}

void DownloadManager::QueueSpaceCheck(SpaceCheck check)
{
    check.location = ShellServices().DownloadLocationPath();
    bool worthReading = false;
    if (check.data)
        worthReading = HoldsFilesOnlyTheirCrcTells(*check.data, check.location);
    else
        ForEachTicket(check.paths, [&](const VData& data) {
            worthReading = worthReading || HoldsFilesOnlyTheirCrcTells(data, check.location);
        });
    const bool waitsItsTurn = !m_spaceChecks.empty() || m_askingSpaceQuestion;
    if (!worthReading && !waitsItsTurn) {
        AskSpaceQuestionAndAdd(check, check.data ? BytesToCome(*check.data, check.location)
                                                 : BytesToCome(check.paths, check.location));
        return;
    }
    if (worthReading) {
        Log("The files already in " + PackagePaths::Printable(check.location) +
            " are read to tell what the download is still to fetch; the question of free space comes once they are");
        // The ticket's bytes stay held by the check until its reading has ended.
        check.bytesToCome = std::async(std::launch::async, [paths = check.paths, data = check.data.Get(),
                                                            location = check.location, stop = m_stopReading] {
            return data ? BytesToCome(*data, location, CrcReading::kRead, stop.get())
                        : BytesToCome(paths, location, CrcReading::kRead, stop.get());
        });
    } else {
        // Nothing to read: measured when its turn comes, behind those read before it.
        check.bytesToCome = std::async(std::launch::deferred, [] { return int64_t{-1}; });
    }
    m_spaceChecks.push_back(std::move(check));
}

void DownloadManager::AskSpaceChecksRead()
{
    while (!m_askingSpaceQuestion && !m_spaceChecks.empty()) {
        SpaceCheck& head = m_spaceChecks.front();
        if (head.bytesToCome.wait_for(std::chrono::seconds(0)) == std::future_status::timeout)
            return;
        SpaceCheck check = std::move(head);
        m_spaceChecks.pop_front();
        int64_t bytesToCome = check.bytesToCome.get();
        if (bytesToCome < 0)
            bytesToCome =
                check.data ? BytesToCome(*check.data, check.location) : BytesToCome(check.paths, check.location);
        AskSpaceQuestionAndAdd(check, bytesToCome);
    }
}

void DownloadManager::AskSpaceQuestionAndAdd(SpaceCheck& check, int64_t bytesToComeThere)
{
    const auto bytesAt = [&](const SString& at) {
        if (at == check.location)
            return bytesToComeThere;
        return check.data ? BytesToCome(*check.data, at) : BytesToCome(check.paths, at);
    };
    SString location;
    // The question is modal, and the ticks it runs must not ask another beside it.
    m_askingSpaceQuestion = true;
    const bool fits = CheckDiskSpaceFor(check.data ? 1 : check.paths.size(), bytesAt, location);
    m_askingSpaceQuestion = false;
    if (fits)
        AddCheckedTickets(check, location);
}

void DownloadManager::AddCheckedTickets(const SpaceCheck& check, const SString& location)
{
    if (check.data) {
        AddDownloadFromDocument(check.data, check.name, location);
        return;
    }
    for (const std::string& path : check.paths)
        AddDownload(SString(path), location, SString());
}

void DownloadManager::AddSpaceChecksUnasked()
{
    m_stopReading->store(true);
    while (!m_spaceChecks.empty()) {
        const SpaceCheck check = std::move(m_spaceChecks.front());
        m_spaceChecks.pop_front();
        SString tickets = check.data ? check.name : SString();
        for (const std::string& path : check.paths)
            tickets += (tickets.IsEmpty() ? "" : ", ") + PackagePaths::Printable(SString(path));
        Log("The application quits before the free-space question of " + tickets + ": added to " +
            PackagePaths::Printable(check.location) + " unasked, to be kept for the next start");
        AddCheckedTickets(check, check.location);
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

std::vector<std::string> DownloadManager::GetPackageKeys() const
{
    // Asked on every tick: a short list finds a repeat by looking through itself, a long one
    // through a set.
    std::vector<std::string> keys;
    keys.reserve(m_packages.size());
    std::set<std::string> seen;
    for (const auto& listed : m_packages) {
        const std::string& key = listed.package->GetKey().Str();
        if (key.empty())
            continue;
        const bool repeated = m_packages.size() <= kShortList ? std::find(keys.begin(), keys.end(), key) != keys.end()
                                                              : !seen.insert(key).second;
        if (!repeated)
            keys.push_back(key);
    }
    return keys;
}

bool DownloadManager::HasPackageKeys() const
{
    return std::any_of(m_packages.begin(), m_packages.end(),
                       [](const ListedPackage& listed) { return !listed.package->GetKey().IsEmpty(); });
}

bool DownloadManager::HasPackageKeys(const std::vector<std::string>& keys) const
{
    // A long list finds its repeats through a set: it is made and compared whole.
    if (m_packages.size() > kShortList)
        return GetPackageKeys() == keys;
    // Walked as GetPackageKeys walks it; while it agrees, the keys it would have listed so far
    // are the first `listed` of `keys`, so a repeat is looked for among those.
    size_t listed = 0;
    for (const auto& entry : m_packages) {
        const std::string& key = entry.package->GetKey().Str();
        if (key.empty())
            continue;
        const auto soFar = keys.begin() + static_cast<std::ptrdiff_t>(listed);
        if (std::find(keys.begin(), soFar, key) != soFar)
            continue;
        if (listed == keys.size() || keys[listed] != key)
            return false;
        ++listed;
    }
    return listed == keys.size();
}

void DownloadManager::GetProgressSummary(const std::vector<std::string>& keys, float& percent, uint64_t& bytes,
                                         int64_t& total, bool& indeterminate) const
{
    percent = 0.0f;
    bytes = 0;
    total = 0;
    indeterminate = false;
    for (const std::string& key : keys) {
        const VObjectRef<DownloadAggregate> package = FindPackage(SString(key));
        if (!package)
            continue;
        const auto progress = package->GetActiveProgress(false);
        if (package->IsCheckingExistingFiles() && !progress.empty())
            indeterminate = true;
        // A package without files counts as complete.
        percent += package->GetFileCount() > 0 ? package->GetReceivedFraction() * 100.0f : 100.0f;
        total = SaturatingAdd(total, package->GetDownloadSize());
        bytes += package->GetBytesReceived();
    }
    if (!keys.empty())
        percent = percent / static_cast<float>(keys.size()) / 100.0f;
}

VObjectRef<DownloadAggregate> DownloadManager::FindPackage(const SString& key) const
{
    VObjectRef<DownloadAggregate> removed;
    for (const auto& listed : m_packages) {
        if (listed.package->GetKey() != key)
            continue;
        if (!listed.package->IsRemoved())
            return listed.package;
        if (!removed)
            removed = listed.package;
    }
    return removed;
}

// ---------------------------------------------------------------------------------------------
// Unfinished downloads

bool DownloadManager::ShouldKeep(DownloadAggregate& package)
{
    // A completed package whose history line could not be written keeps its copy until a start
    // completes it again, else nothing would record it.
    return !package.IsRemoved() && !package.LoadFailed() && package.GetDescriptorData() &&
           (!package.IsComplete() || package.OwesHistoryLine());
}

bool DownloadManager::HasStaleKeptFile() const
{
    for (const auto& listed : m_packages)
        if (!listed.keptFile.IsEmpty() && !ShouldKeep(*listed.package))
            return true;
    return false;
}

void DownloadManager::SavePendingDownloads()
{
    if (m_restoring)
        return;
    const SString folderPath = ShellServices().RunningDownloadsPath();
    if (!folderPath.IsEmpty())
        SavePendingDownloadsIn(folderPath);
    EndWaitsForTheSave();
}

void DownloadManager::EndWaitsForTheSave()
{
    const std::lock_guard<std::mutex> hold(m_handOutLock);
    for (auto& listed : m_packages)
        listed.awaitsItsSave = false;
}

void DownloadManager::SavePendingDownloadsIn(const SString& folderPath)
{
    if (!VFoundation::IsDirectory(folderPath))
        VFoundation::CreateDirectory(folderPath, VFoundation::kUsersAloneFolderMode);
    const UnfinishedDownloads folder(folderPath);
    const auto hold = m_placeWriter.Hold();

    // Files of packages that completed or were removed go; the names of the others stay theirs.
    std::set<std::string> taken;
    for (auto& listed : m_packages) {
        if (listed.keptFile.IsEmpty())
            continue;
        if (ShouldKeep(*listed.package)) {
            taken.insert(listed.keptFile.Str());
        } else {
            folder.Delete(listed.keptFile);
            folder.DeletePlace(listed.keptFile);
            SetKeptFile(listed, SString());
        }
    }
    for (auto& listed : m_packages) {
        DownloadAggregate& package = *listed.package;
        if (!ShouldKeep(package))
            continue;
        if (!listed.keptFile.IsEmpty() && folder.Exists(listed.keptFile)) {
            // Kept before places were: from now on it stays where it is. A record that could not
            // be read stays as it is while the package is held for it.
            if (!package.IsHeldForFolder() || !folder.HasPlace(listed.keptFile))
                KeepPlace(folder, listed.keptFile, listed);
            continue;
        }
        SString fileName = listed.keptFile;
        if (fileName.IsEmpty()) {
            const bool singleFile = package.IsKindOf(DownloadFileAggregate::GetStaticClass());
            fileName = UnfinishedDownloads::MakeFileName(package.GetPackageName(),
                                                         singleFile ? UnfinishedDownloads::kSingleFileExtension
                                                                    : UnfinishedDownloads::kDescriptorExtension,
                                                         taken);
        }
        if (KeepPlace(folder, fileName, listed) && folder.Write(fileName, *package.GetDescriptorData())) {
            SetKeptFile(listed, fileName);
            taken.insert(fileName.Str());
        } else {
            Log("Could not keep the unfinished download " + PackagePaths::Printable(package.GetKey()) + " in " +
                PackagePaths::Printable(folderPath));
        }
    }
}

bool DownloadManager::KeepPlace(const UnfinishedDownloads& folder, const SString& fileName, ListedPackage& listed)
{
    const UnfinishedDownloads::Place place = PlaceOf(*listed.package, listed.bytesKnown, listed.order);
    const SString record = UnfinishedDownloads::PlaceRecord(place);
    if (record == listed.placeRecord && folder.HasPlace(fileName))
        return true;
    if (!folder.WritePlace(fileName, place))
        return false;
    listed.placeRecord = record;
    return true;
}

UnfinishedDownloads::Place DownloadManager::PlaceOf(DownloadAggregate& package, uint64_t bytesHeld, uint64_t order)
{
    UnfinishedDownloads::Place place;
    place.location = package.GetDownloadLocation();
    package.GetLocationDrive(place.drive);
    place.order = order;
    place.bytesHeld = bytesHeld;
    place.arrived = package.GetArrivedFiles();
    place.refusal = package.GetFolderRefusal();
    return place;
}

void DownloadManager::KeepArrivalsSoon(ListedPackage& listed)
{
    const VObjectRef<DownloadAggregate>& package = listed.package;
    const uint64_t arrivals = package->GetArrivalCount();
    if (arrivals == listed.arrivalsAsked || listed.keptFile.IsEmpty() || package->IsHeldForFolder() ||
        !ShouldKeep(*package))
        return;
    const SString folderPath = ShellServices().RunningDownloadsPath();
    if (folderPath.IsEmpty())
        return;
    listed.arrivalsAsked = arrivals;
    const SString keptPath = folderPath.WithPathComponent(listed.keptFile);
    // Written as it stands when its turn comes, and only while the package still holds that kept
    // file: by then it may have completed or gone, and its file's name be another package's. A
    // record kept as it is while its package is held for it stays so. The arrivals are written out
    // to their drive first, off the window's thread: the record names none whose bytes may be lost.
    m_placeWriter.WriteSoon(
        listed.keptFile.Str(),
        [package, keptPath, bytesHeld = listed.bytesKnown, order = listed.order] {
            if (package->IsRemoved() || package->IsHeldForFolder() || package->GetKeptPath() != keptPath)
                return;
            UnfinishedDownloads(keptPath.GetDirectory())
                .WritePlace(keptPath.GetFileName(), PlaceOf(*package, bytesHeld, order));
        },
        [package] { package->WriteOutArrivals(); });
}

// The package learns its saved copy too: it removes it itself, together with its history line.
void DownloadManager::SetKeptFile(ListedPackage& listed, const SString& fileName)
{
    listed.keptFile = fileName;
    listed.package->SetKeptPath(
        fileName.IsEmpty() ? SString() : ShellServices().RunningDownloadsPath().WithPathComponent(fileName));
}

void DownloadManager::RestorePendingDownloads()
{
    {
        const std::lock_guard<std::mutex> hold(m_handOutLock);
        m_packages.clear();
    }
    ++m_listChanges;
    IShellServices& shell = ShellServices();
    const SString location = shell.DownloadLocationPath();
    const SString folderPath = shell.RunningDownloadsPath();
    m_restoring = true;
    if (!folderPath.IsEmpty()) {
        HistoryLog::FinishInterrupted(shell.HistoryLogPath(), folderPath);
        RestoreKeptPackages(UnfinishedDownloads(folderPath), location);
    }
    RestoreLinkFiles(location);
    m_restoring = false;
    SavePendingDownloads();
}

void DownloadManager::RestoreKeptPackages(const UnfinishedDownloads& folder, const SString& location)
{
    folder.RemoveLeftovers();
    const auto recordOf = [&folder](const SString& path) {
        return PackagePaths::Printable(
            folder.Folder().WithPathComponent(path.GetFileName() + UnfinishedDownloads::kPlaceSuffix));
    };
    // Each kept package, added again in the order it was first added: a package that waits for an
    // earlier one filling files of the same names must come after it, or it would fetch them again.
    // One whose record does not say (kept by an earlier version, or a record that cannot be read)
    // came before any that does; among those, descriptors by name, then single files by name.
    // Added so, each takes the next number of this run's order, which its record keeps from the
    // next save on: the numbers stay those of the packages listed, whatever a record said.
    struct Restore {
        uint64_t order;
        std::function<void()> add;
    };
    std::vector<Restore> restores;
    for (const SString& path : folder.List(UnfinishedDownloads::kDescriptorExtension)) {
        // Kept before places were: into the current location, as it always was.
        UnfinishedDownloads::Place place;
        if (!folder.HasPlace(path.GetFileName()))
            restores.push_back(
                {0, [=, this] { AdoptKeptFile(path, [&] { AddDownload(path, location, SString()); }); }});
        else if (!folder.ReadPlace(path.GetFileName(), place))
            restores.push_back({0, [=, this] {
                                    AdoptKeptFile(
                                        path, [&] { AddHeldForItsRecord(path, location, SString(), recordOf(path)); });
                                }});
        else
            restores.push_back(
                {place.order, [=, this] { AdoptKeptFile(path, [&] { AddWhereItWas(path, place, SString()); }); }});
    }
    for (const SString& path : folder.List(UnfinishedDownloads::kSingleFileExtension)) {
        // Listed in any case, read only when written as we write it.
        if (!path.HasExtension(UnfinishedDownloads::kSingleFileExtension, false)) {
            Log("Ignoring " + PackagePaths::Printable(path) + ": not a record of this program; it is discarded");
            UnfinishedDownloads::DiscardPath(path);
            continue;
        }
        UnfinishedDownloads::SingleFileRecord record;
        if (!UnfinishedDownloads::ReadSingleFile(path, record) || record.url.IsEmpty()) {
            ReportDamagedKeptFile(path);
            continue;
        }
        // Its second line is where it was set up, kept before places were too.
        const SString keptLocation = record.location.IsEmpty() ? location : record.location;
        UnfinishedDownloads::Place place;
        if (folder.HasPlace(path.GetFileName()) && !folder.ReadPlace(path.GetFileName(), place)) {
            restores.push_back({0, [=, this] {
                                    AdoptKeptFile(path, [&] {
                                        AddHeldForItsRecord(record.url, keptLocation, record.name, recordOf(path));
                                    });
                                }});
            continue;
        }
        if (place.location.IsEmpty())
            place.location = keptLocation;
        restores.push_back(
            {place.order, [=, this] { AdoptKeptFile(path, [&] { AddWhereItWas(record.url, place, record.name); }); }});
    }
    std::stable_sort(restores.begin(), restores.end(),
                     [](const Restore& a, const Restore& b) { return a.order < b.order; });
    for (const Restore& restore : restores)
        restore.add();
    folder.RemoveUnclaimedPlaces();
}

void DownloadManager::AddWhereItWas(const SString& pathOrUrl, const UnfinishedDownloads::Place& place,
                                    const SString& name)
{
    const size_t before = m_packages.size();
    AddDownload(pathOrUrl, place.location, name);
    if (m_packages.size() == before || m_packages.back().package->LoadFailed())
        return;
    ListedPackage& listed = m_packages.back();
    DownloadAggregate& package = *listed.package;
    if (!place.drive.m_mountPoint.empty())
        package.KeepToDrive(place.drive);
    package.ExpectArrived(place.arrived);
    package.SetBytesLastKept(place.bytesHeld);
    listed.bytesKnown = place.bytesHeld;
    listed.placeRecord = UnfinishedDownloads::PlaceRecord(place);
    const SString driveProblem = package.WhyWaitingForItsDrive();
    if (!driveProblem.IsEmpty()) {
        Log("Download " + PackagePaths::Printable(package.GetKey()) +
            " waits for its drive: " + PackagePaths::Printable(driveProblem));
        return;
    }
    // A folder that is only missing is made again by the download on its own drive, but not where
    // nothing tells which drive that is: there it could be made on the disk beneath a mount point.
    // One that cannot be used is not replaced by another without the user.
    const bool judged = VFoundation::FileExists(place.location) || place.drive.m_mountPoint.empty();
    SString folderProblem;
    if (judged && !IsUsableDownloadFolder(place.location, folderProblem)) {
        Log("Download " + PackagePaths::Printable(package.GetKey()) +
            " waits for its folder: " + PackagePaths::Printable(folderProblem));
        package.HoldForFolder(folderProblem);
    } else if (!place.refusal.IsEmpty()) {
        // Refused a folder at its last run: another run would meet it as it was, and tell it in a
        // box at every start. It waits for the user's retry, saying why in its row.
        Log("Download " + PackagePaths::Printable(package.GetKey()) +
            " waits for the user's retry: " + PackagePaths::Printable(place.refusal));
        package.HoldForRefusal(place.refusal);
    }
}

void DownloadManager::AddHeldForItsRecord(const SString& pathOrUrl, const SString& location, const SString& name,
                                          const SString& recordPath)
{
    const size_t before = m_packages.size();
    AddDownload(pathOrUrl, location, name);
    if (m_packages.size() == before || m_packages.back().package->LoadFailed())
        return;
    DownloadAggregate& package = *m_packages.back().package;
    // Its partial files and the files that arrived may lie in another folder: nothing starts
    // here before the user says so.
    const SString problem =
        VFoundation::FormatString(kUnreadablePlaceText, PackagePaths::Printable(location).c_str(), recordPath.c_str());
    Log("Download " + PackagePaths::Printable(package.GetKey()) + " waits: " + problem);
    package.HoldForItsRecord(problem);
}

// A restored package keeps the file it came from as its saved copy: nothing is removed before
// its new copy exists, so a crash at any moment of the start loses no package. A file that gave
// no package (a duplicate, or one that failed to load) goes.
void DownloadManager::AdoptKeptFile(const SString& path, const std::function<void()>& add)
{
    const size_t before = m_packages.size();
    add();
    if (m_packages.size() > before && !m_packages.back().package->LoadFailed()) {
        SetKeptFile(m_packages.back(), path.GetFileName());
        return;
    }
    Log("The saved unfinished download " + PackagePaths::Printable(path) + " gave no download; it is discarded");
    UnfinishedDownloads::DiscardPath(path);
    UnfinishedDownloads(path.GetDirectory()).DeletePlace(path.GetFileName());
}

void DownloadManager::ReportDamagedKeptFile(const SString& path)
{
    Log("The saved unfinished download " + PackagePaths::Printable(path) +
        " is damaged (unreadable, empty or too large); it is discarded");
    UnfinishedDownloads::DiscardPath(path);
    ShellServices().ShowMessageBox(
        DownloadAggregate::Translated("Something went wrong!"),
        VFoundation::FormatString(kDamagedKeptFileText, PackagePaths::Printable(path).c_str()));
}

void DownloadManager::RestoreLinkFiles(const SString& location)
{
    const SString folder = ShellServices().ScrapeURLPath();
    if (folder.IsEmpty() || !VFoundation::IsDirectory(folder))
        return;
    const auto files = VFoundation::FindFiles(folder, kLinkFileExtension, VFoundation::kSorted);
    if (!files)
        return;
    for (const auto& file : files->m_list) {
        if (!file)
            continue;
        const SString path = file->m_filename;
        SString link;
        if (!ReadFirstLine(path, link))
            continue;
        if (PackagePaths::IsHttpsUrl(link)) {
            Log("Download requested by the link file " + PackagePaths::Printable(path) + ": " +
                PackagePaths::Printable(link));
            AddDownload(link, location, SString());
        } else {
            Log("Ignoring the link file " + PackagePaths::Printable(path) + ": it does not hold an https address");
        }
        UnfinishedDownloads::DiscardPath(path);
    }
}

void DownloadManager::DeletePersistedPackage(DownloadAggregate& package)
{
    const auto hold = m_placeWriter.Hold();
    for (auto& listed : m_packages) {
        if (listed.package.Get() != &package || listed.keptFile.IsEmpty())
            continue;
        const UnfinishedDownloads folder(ShellServices().RunningDownloadsPath());
        folder.Discard(listed.keptFile);
        folder.DeletePlace(listed.keptFile);
        SetKeptFile(listed, SString());
    }
}
