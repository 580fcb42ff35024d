#include "app/downloads/DownloadAggregate.h"

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/DownloadFolderRule.h"
#include "app/downloads/DriveWriteOut.h"
#include "app/downloads/FilesInPlace.h"
#include "app/downloads/HistoryLog.h"
#include "app/downloads/InstallerWriters.h"
#include "app/downloads/LocationWrites.h"
#include "app/downloads/PackagePaths.h"
#include "app/downloads/PackageWriters.h"
#include "app/downloads/ScanListing.h"
#include "app/products/ShellServices.h"
#include "foundation/files/ConfinedFolder.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/files/WriteFailure.h"
#include "foundation/internet/VURL.h"
#include "foundation/jobs/VJobServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

using VFoundation::ScopedCriticalSection;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VData;
using VFoundation::VJob;
using VFoundation::VJobServer;
using VFoundation::VObjectRef;

V_IMPLEMENT_ABSTRACT_CLASS(DownloadAggregate, VFoundation::VObject)

namespace {

// A sentence as the disk problem is kept: the message that tells it ends it.
SString WithoutFinalStop(const SString& sentence)
{
    SString text = sentence;
    if (text.EndsWith("."))
        text = text.Left(text.Length() - 1);
    return text;
}

constexpr const char* kOpenFailedText =
    "The download file\n\n%s\n\nhas failed to open.\nThis most likely indicates that it has become corrupted.\n"
    "Please try to download this file again, or contact Zarnworks technical support";
constexpr const char* kRefusedText = "The download file\n\n%s\n\nhas been refused: %s.\n%s";
constexpr const char* kAskForSupport = "Please contact Zarnworks technical support";
constexpr const char* kStartFailedText =
    "The download for\n\n%s\n\nhas failed to start.\nThis most likely indicates that it has become corrupted.\n"
    "Please try to download this content again, or contact Zarnworks technical support";

// The file paths of a ticket seen so far, each once: an open-addressed table of pointers to
// the entries' own texts, sized for every entry at the start, so that a ticket of many files
// costs no allocation per file.
class PathSet {
public:
    explicit PathSet(size_t count)
    {
        size_t size = 16;
        while (size < count * 2)
            size *= 2;
        m_slots.assign(size, nullptr);
    }
    // False when the path was inserted before. `path` must outlive the set.
    bool Insert(const std::string& path)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = std::hash<std::string_view>()(path) & mask;; slot = (slot + 1) & mask) {
            if (!m_slots[slot]) {
                m_slots[slot] = &path;
                return true;
            }
            if (*m_slots[slot] == path)
                return false;
        }
    }

private:
    std::vector<const std::string*> m_slots;
};

// A link found on the way from a download location down to a package folder.
struct LinkOnTheWay {
    SString path;
    uid_t owner = 0;
    bool userMayRemove = false; // the user may remove names from the folder holding it
};

// The first name from `location` down to its package folder `folderName` that is a link, looked
// at one name at a time, never followed; false where there is none (or the rest of the way is not
// there yet).
bool FindLinkOnTheWay(const SString& location, const SString& folderName, LinkOnTheWay& link)
{
    int fd = open(location.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    SString path = location;
    const std::string& names = folderName.Str();
    bool found = false;
    for (size_t start = 0; fd >= 0 && !found && start < names.size();) {
        const size_t end = std::min(names.find('/', start), names.size());
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        struct stat info {};
        struct stat holder {};
        if (name == ".." || fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || fstat(fd, &holder) != 0)
            break;
        if (S_ISLNK(info.st_mode)) {
            link = {path.WithPathComponent(SString(name)), info.st_uid,
                    PackageWriters::UserMayRemoveFrom(fd, holder, info.st_uid)};
            found = true;
            break;
        }
        const int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
        path = path.WithPathComponent(SString(name));
    }
    if (fd >= 0)
        close(fd);
    return found;
}

} // namespace

DownloadAggregate::DownloadAggregate(VClass* cls)
    : VObject(ThisClassOr(cls)),
      m_lock(new VFoundation::VCriticalSection()),
      m_relay(new JobDelegateRelay(this, this)),
      m_historyLogPath(ShellServices().HistoryLogPath()),
      m_partialFiles(std::make_shared<VInternet::PartialFileIndex>()),
      m_folders(std::make_shared<VInternet::DownloadFolders>())
{}

DownloadAggregate::DownloadAggregate(const SString& descriptorPath, const SString& location, VClass* cls)
    : DownloadAggregate(cls)
{
    LoadFromFile(descriptorPath, location);
}

DownloadAggregate::DownloadAggregate(VObjectRef<VData> data, const SString& name, const SString& location, VClass* cls)
    : DownloadAggregate(cls)
{
    LoadFromData(std::move(data), name, location);
}

DownloadAggregate::~DownloadAggregate() { m_relay->Detach(); }

// ---------------------------------------------------------------------------------------------
// Loading

bool DownloadAggregate::LoadFromFile(const SString& path, const SString& location)
{
    const SString fileName = path.GetFileName();
    m_key = path;
    m_packageName = fileName.WithoutExtension();
    VObjectRef<VData> data;
    const int64_t size = VFoundation::GetFileSize(path);
    if (size > static_cast<int64_t>(DownloadDescriptor::kMaxBytes))
        return Refuse(path, fileName, DownloadDescriptor::FindOversize(nullptr, static_cast<size_t>(size)));
    data = VFoundation::LoadFile(path.c_str());
    if (data) {
        const SString oversize =
            DownloadDescriptor::FindOversize(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
        if (!oversize.IsEmpty())
            return Refuse(path, fileName, oversize);
    }
    // Parsed from the bytes read: what is kept for the next start is what was checked.
    DownloadDescriptor descriptor;
    if (!data || !DownloadDescriptor::Parse(*data, descriptor) ||
        !ParseDescriptor(data, descriptor, path, m_packageName, location)) {
        if (!m_refusal.IsEmpty())
            return Refuse(path, fileName, m_refusal);
        ReportLoadFailure(kOpenFailedText, fileName);
        return false;
    }
    return true;
}

bool DownloadAggregate::Refuse(const SString& key, const SString& subject, const SString& reason)
{
    ShellServices().WriteLogLine("Download ticket " + PackagePaths::Printable(key) +
                                 " rejected: " + PackagePaths::Printable(reason));
    m_loadFailed.store(true);
    const SString text = VFoundation::FormatString(
        kRefusedText, PackagePaths::Printable(subject).c_str(), PackagePaths::Printable(reason).c_str(),
        m_refusalRemedy.IsEmpty() ? kAskForSupport : PackagePaths::Printable(m_refusalRemedy).c_str());
    ShellServices().ShowMessageBox(Translated("Something went wrong!"), text);
    return false;
}

bool DownloadAggregate::LoadFromData(VObjectRef<VData> data, const SString& name, const SString& location)
{
    m_key = name;
    m_packageName = name;
    if (data) {
        const SString oversize =
            DownloadDescriptor::FindOversize(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
        if (!oversize.IsEmpty())
            return Refuse(name, name, oversize);
    }
    DownloadDescriptor descriptor;
    if (!data || !DownloadDescriptor::Parse(*data, descriptor) ||
        !ParseDescriptor(data, descriptor, name, name, location)) {
        if (!m_refusal.IsEmpty())
            return Refuse(name, name, m_refusal);
        ReportLoadFailure(kStartFailedText, name);
        return false;
    }
    return true;
}

bool DownloadAggregate::ParseDescriptor(VObjectRef<VData> data, const DownloadDescriptor& descriptor,
                                        const SString& key, const SString& name, const SString& location)
{
    IShellServices& shell = ShellServices();
    // The reason goes to the log and to the user's message box (see Refuse).
    auto reject = [&](const SString& why) {
        m_refusal = why;
        return false;
    };
    const SString unsafe = descriptor.FindUnsafeText();
    if (!unsafe.IsEmpty())
        return reject(unsafe);

    // Every destination is worked out and checked before anything changes. A link put in place of
    // the package folder, or of a folder on the way to it, is never followed: the user is told
    // whose it is, and what lets the package download.
    const SString folder = location.WithPathComponent(descriptor.downloadFolderName);
    LinkOnTheWay link;
    if (FindLinkOnTheWay(location, descriptor.downloadFolderName, link)) {
        std::string remedy;
        const std::string why =
            InstallerRule::FolderReplacedByLink(link.path, link.path == folder, link.owner, link.userMayRemove, remedy);
        m_refusalRemedy = SString(remedy);
        return reject(SString(why));
    }
    if (!PackagePaths::ResolvesInside(folder, location))
        return reject("its package folder lies outside the download location");
    const SString installer = folder.WithPathComponent(descriptor.exePathMac);
    if (!descriptor.exePathMac.IsEmpty() && !PackagePaths::ResolvesInside(installer, folder))
        return reject("its installer lies outside the package folder");
    // Each file path was checked as text above (relative, no "." or ".." or empty component):
    // joined to the package folder it stays inside it, and at write time every folder on its way
    // is opened without following a link. So no file costs a look at the disk here.
    std::vector<const DescriptorFileEntry*> planned;
    planned.reserve(descriptor.entries.size());
    PathSet filePaths(descriptor.entries.size());
    for (const auto& entry : descriptor.entries) {
        // Such a name would forge lines of the log and of the package's saved record; the desktop's
        // own files are the ones that carry it (a folder's custom icon).
        if (PackagePaths::JudgeFileInPackage(entry.GetFilePath()) == PackagePaths::FileInPackage::kLeftOut) {
            shell.WriteLogLine("Download ticket " + PackagePaths::Printable(key) + ": the file \"" +
                               ScanListing::ShownPath(entry.GetFilePath().Str()) +
                               "\" is left out: its name holds a control character");
            continue;
        }
        // Two jobs for one file would take each other's finished copy for a wrong one.
        if (!filePaths.Insert(entry.GetFilePath().Str())) {
            shell.WriteLogLine("Download ticket " + PackagePaths::Printable(key) + ": the file " +
                               PackagePaths::Printable(entry.GetFilePath()) +
                               " is listed more than once; its first entry is kept");
            continue;
        }
        planned.push_back(&entry);
    }
    ScopedCriticalSection hold(*m_lock);
    m_pending.clear();
    m_succeeded.clear();
    m_failed.clear();
    m_filesWrittenOut = false;
    if (descriptor.hasDownloadSize)
        m_downloadSize.store(descriptor.downloadSize);
    shell.WriteLogLine(" =============== New files being added =============== ");
    // Each text built once at its final size, the job's own two taken over by the job and the
    // rest reused from file to file: a ticket may list a hundred thousand files.
    const std::string urlPrefix = descriptor.webLocation.Str() + "/";
    const std::string folderPrefix = folder.Str() + "/";
    std::string encoded;
    SString line;
    const auto trustedFolder = std::make_shared<const SString>(location);
    WatchLocationDrive(location, folder);
    // Nothing in place counts as the package's yet: no record of its own says a file arrived, and
    // a file with a CRC is its own only once its run has read it (CountSucceededFile).
    for (size_t index = 0; index < planned.size(); ++index) {
        const DescriptorFileEntry& entry = *planned[index];
        const std::string& filePath = entry.GetFilePath().Str();
        encoded.clear();
        VInternet::AppendUrlEncoded(filePath, encoded);
        std::string url;
        url.reserve(urlPrefix.size() + encoded.size());
        url.append(urlPrefix).append(encoded);
        std::string destination;
        destination.reserve(folderPrefix.size() + filePath.size());
        destination.append(folderPrefix).append(filePath);
        line.Str().assign(url).append(" -> ").append(destination);
        shell.WriteLogLine(line);
        VObjectRef<DownloadJob> job = MakeJob();
        job->Init(SString(std::move(url)), SString(std::move(destination)), entry.GetCRC(), entry.HasCRC());
        job->SetTrustedFolder(trustedFolder); // the package folder and everything below it is not
        m_pending.push_back(std::move(job));
    }
    m_location = location;
    m_installerPath = installer;
    m_fileCount.store(static_cast<int32_t>(m_pending.size()));
    m_key = key;
    m_description = descriptor.userDescription;
    m_packageFolder = folder;
    m_descriptorData = data;
    m_packageName = name;
    m_loadFailed.store(false);
    return true;
}

void DownloadAggregate::ReportLoadFailure(const char* format, const SString& subject)
{
    m_loadFailed.store(true);
    ShellServices().ShowMessageBox(Translated("Something went wrong!"),
                                   VFoundation::FormatString(format, PackagePaths::Printable(subject).c_str()));
}

SString DownloadAggregate::Translated(const char* englishKey)
{
    const SString text = ShellServices().Translate(englishKey);
    return text.IsEmpty() ? SString(englishKey) : text;
}

void DownloadAggregate::WatchLocationDrive(const SString& location, const SString& packageFolder)
{
    m_locationDrive = std::make_shared<FolderDriveWatch>(location);
    m_locationWrites = std::make_shared<LocationWrites>(location, packageFolder);
}

VObjectRef<DownloadJob> DownloadAggregate::MakeJob()
{
    VObjectRef<DownloadJob> job(new DownloadJob(m_relay.Get(), VObjectRef<VFoundation::VObject>(m_relay.Get())));
    job->SetPartialFileIndex(m_partialFiles);
    job->SetDownloadFolders(m_folders);
    job->SetLocationDrive(m_locationDrive);
    job->SetLocationWrites(m_locationWrites);
    return job;
}

// ---------------------------------------------------------------------------------------------
// Work with the download servers

bool DownloadAggregate::ScheduleNextJob(VJobServer* server)
{
    if (!server)
        return false;
    ScopedCriticalSection hold(*m_lock);
    if (m_pending.empty())
        return false;
    VObjectRef<VJob> job(m_pending.front().Get());
    m_pending.pop_front();
    // A cancel left from an earlier attempt would end this one before it begins.
    job->ClearCancel();
    const int32_t running = m_runningCount;
    if (!server->AddJob(job, VJobServer::kStartIfIdle)) {
        // Not taken: the file stays first in line instead of being lost.
        m_pending.push_front(VObjectRef<DownloadJob>(static_cast<DownloadJob*>(job.Get())));
        m_runningCount = running;
        return false;
    }
    return true;
}

DownloadJob* DownloadAggregate::AsDownloadJob(VJob* job)
{
    return job && job->IsKindOf(DownloadJob::GetStaticClass()) ? static_cast<DownloadJob*>(job) : nullptr;
}

void DownloadAggregate::JobQueued(VJobServer*, VJob*)
{
    ScopedCriticalSection hold(*m_lock);
    ++m_runningCount;
}

void DownloadAggregate::JobStarted(VJobServer*, VJob* job)
{
    DownloadJob* file = AsDownloadJob(job);
    if (!file)
        return;
    ScopedCriticalSection hold(*m_lock);
    m_active.Append(VObjectRef<VFoundation::VObject>(file));
    m_activeCount.store(m_active.GetCount(), std::memory_order_release);
    // What its last run left is its transfer's from now on (GetBytesReceived).
    m_bytesWaiting.fetch_sub(file->GetBytesCountedWaiting());
    file->SetBytesCountedWaiting(0);
    // A file already at its destination is only checked; the package checks existing files
    // while any such check runs (IsCheckingExistingFiles), as the run says when it finds one.
    m_checkingExistingFiles.store(true);
    // A file handed out before a pause or a resume was not among the active ones TogglePause
    // reached: it takes the package's state now, without waiting, as the worker holds the lock.
    file->RequestPause(m_paused.load());
    // Removed between being handed out and starting: it must not transfer anything.
    if (m_removed.load())
        file->AbortPermanently();
}

void DownloadAggregate::JobSucceeded(VJobServer*, VJob* job)
{
    DownloadJob* file = AsDownloadJob(job);
    if (!file)
        return;
    ScopedCriticalSection hold(*m_lock);
    m_succeeded.emplace_back(file);
    RemoveFromActive(file);
    VInternet::TransferProgress progress;
    file->GetDownloader().GetProgress(progress);
    CountSucceededFile(*file, progress);
    const uint64_t arrival = file->GetCheckCrc() ? 0 : m_arrivalsWithoutCrc.fetch_add(1) + 1;
    file->SetArrived(VFoundation::GetFileSize(file->GetDestinationPath()), CurrentMounting(), arrival);
    m_filesWrittenOut = false;
    // Its run is over and only running files' progress is read: a finished file keeps its
    // name and place, not its transfer.
    file->ReleaseDownloader();
    m_diskProblem.Clear(); // the disk took a file again
    // Files that arrived before the drive was pulled out and plugged in again (the package
    // paused meanwhile) may not have reached it: they are checked before the package completes.
    if (AllArrivedLocked())
        SendArrivedFilesToBeChecked(false);
    if (AllArrivedLocked())
        CompleteLocked(*file);
    --m_runningCount;
}

void DownloadAggregate::CompleteLocked(DownloadJob& last)
{
    const uint64_t mounting = CurrentMounting();
    // The drive may take long (a slow stick): the window's queries go on meanwhile, and the
    // package shows as being written out, neither complete nor finished, until its last file's run
    // ends (IsWritingOutLocked). Told as over only under the lock, together with what the write-out
    // made of the package.
    m_lock->Leave();
    int error = WriteOutFiles();
    m_lock->Enter();
    if (!AllArrivedLocked())
        return; // a file went back to be fetched meanwhile: the last to arrive writes out again
    // Stopped by a quit: the files may not all be on the drive, and no drive failed. The package
    // stays unfinished, with its record, for the next start to write out and complete.
    if (error != 0 && m_writeOutsStopped.load())
        return;
    // Removed meanwhile, while it still showed as running: the user gave up a download that had
    // not completed, and its files may be on their way out. No line records it complete.
    if (m_removed.load())
        return;
    // Pulled out and plugged in again meanwhile, the drive written out may not be the mounting the
    // files arrived on: nothing says their bytes reached it.
    if (error == 0 && CurrentMounting() != mounting)
        error = ENODEV;
    if (error != 0) {
        FailWriteOut(last, error);
        return;
    }
    m_filesWrittenOut = true;
    AppendHistoryLine();
}

// The files' bytes may not be on the drive: nothing records the package complete. The last file
// fails for the drive, as a run that the drive failed does, in its words: the drive is then taken
// for one that refuses writes until it takes a file again (GetDriveState), so the user is told
// whether it does, and no file starts there meanwhile. It waits for the user's retry, which checks
// every file again.
void DownloadAggregate::FailWriteOut(DownloadJob& last, int error)
{
    SString problem;
    if (!m_locationWrites || !m_locationWrites->BlameFailedRun(error, problem)) {
        problem = LocationWrites::Describe(error, m_packageFolder);
        if (problem.IsEmpty())
            problem = "The files could not be written out to the drive holding " + m_packageFolder + ": " +
                      SString(std::strerror(error));
        problem += ".";
    }
    ShellServices().WriteLogLine("Download " + PackagePaths::Printable(m_key) +
                                 " not recorded complete: " + PackagePaths::Printable(problem));
    const auto found =
        std::find_if(m_succeeded.begin(), m_succeeded.end(), [&](const auto& job) { return job.Get() == &last; });
    if (found != m_succeeded.end())
        m_succeeded.erase(found);
    KeepArrivedBytesCounted(last);
    last.SetDriveProblem(problem);
    m_failed.emplace_back(&last);
    if (!m_removed.load()) {
        m_diskProblem = WithoutFinalStop(problem);
        m_diskProblemAnnounced = false;
    }
}

void DownloadAggregate::ForEachJobLocked(const std::function<void(DownloadJob&)>& visit) const
{
    for (const auto& job : m_pending)
        visit(*job);
    for (const auto& job : m_active.m_list)
        visit(*job);
    for (const auto& job : m_succeeded)
        visit(*job);
    for (const auto& job : m_failed)
        visit(*job);
}

void DownloadAggregate::WriteOutArrivals(const std::function<bool()>& stop)
{
    if (m_arrivalsWithoutCrc.load() == m_arrivalsWrittenOut.load())
        return;
    WriteOutArrivedFiles(Arrived::kWithoutCrc, stop);
}

int DownloadAggregate::WriteOutFiles() { return WriteOutArrivedFiles(Arrived::kEvery); }

int DownloadAggregate::WriteOutArrivedFiles(Arrived which, const std::function<bool()>& stop)
{
    // One write-out at a time, each noting what it listed before the next lists: the completion's
    // would otherwise list again the files a round of the arrivals' is writing out, and write each
    // out twice. Waiting costs little: the round under way writes out what the next would have to.
    const std::lock_guard<std::mutex> oneAtATime(m_writeOutUnderWay);
    // The files that arrived, and the folders naming them down from the location (the package
    // folder too, made by the download); DriveWriteOut chooses how they reach the drive's device.
    // One an earlier write-out covered since it arrived is not asked for again: on a drive written
    // out file by file, each write-out of the arrivals would otherwise go through every file so far.
    const std::string below = FolderBelowLocation().Str();
    DriveWriteOut writeOut(m_location);
    writeOut.AddFolder(below);
    // Each file listed with the arrival it was listed at: one that went back to be fetched and
    // arrived again meanwhile is not the file written out.
    std::vector<std::pair<VObjectRef<DownloadJob>, uint64_t>> listed;
    uint64_t arrivals = 0;
    uint64_t mounting = 0;
    {
        ScopedCriticalSection hold(*m_lock);
        arrivals = m_arrivalsWithoutCrc.load();
        mounting = CurrentMounting();
        for (const auto& job : m_succeeded) {
            const bool covered = job->GetArrival() != 0 && job->IsWrittenOut();
            if (covered || (which == Arrived::kWithoutCrc && job->GetCheckCrc()))
                continue;
            writeOut.AddFile(below.empty() ? PathInPackage(*job) : below + "/" + PathInPackage(*job));
            listed.emplace_back(job, job->GetArrival());
        }
    }
    // A quit stops a write-out between two steps; the quit's own last one is stopped by its bound.
    const DriveWriteOut::Stop stopped = stop ? stop : [this] { return m_writeOutsStopped.load(); };
    if (const int error = writeOut.Run(stopped); error != 0)
        return error;
    // Pulled out and plugged in again meanwhile, the drive written out may not be the mounting the
    // files arrived on: nothing says their bytes reached it.
    if (CurrentMounting() != mounting)
        return ENODEV;
    ScopedCriticalSection hold(*m_lock);
    // An arrival on an earlier mounting of the drive is not covered: what it wrote went to a
    // mounting that is gone, whatever the one written out now holds of it.
    for (const auto& [job, arrival] : listed)
        if (arrival != 0 && job->GetArrival() == arrival && job->GetArrivedMounting() == mounting)
            job->SetWrittenOut();
    uint64_t known = m_arrivalsWrittenOut.load();
    while (known < arrivals && !m_arrivalsWrittenOut.compare_exchange_weak(known, arrivals)) {
    }
    return 0;
}

void DownloadAggregate::CountSucceededFile(DownloadJob& file, const VInternet::TransferProgress& progress)
{
    // What was counted as present at the start is not counted again when the file is found
    // in place or fetched anew in its stead.
    const uint64_t total = progress.totalBytes > 0 ? static_cast<uint64_t>(progress.totalBytes) : 0;
    const uint64_t counted = file.GetBytesCountedPresent();
    if (total > counted)
        m_bytesDownloaded.fetch_add(total - counted);
}

void DownloadAggregate::KeepArrivedBytesCounted(DownloadJob& file)
{
    const int64_t arrived = file.GetArrivedLength();
    if (arrived > 0 && static_cast<uint64_t>(arrived) > file.GetBytesCountedPresent())
        file.SetBytesCountedPresent(static_cast<uint64_t>(arrived));
}

bool DownloadAggregate::UserMayRemove(const SString& folder) const
{
    const SString prefix = m_location + "/";
    return folder.StartsWith(prefix) &&
           PackageWriters::UserMayRemoveWhole(m_location, folder.Str().substr(prefix.Str().size()));
}

void DownloadAggregate::JobFailed(VJobServer*, VJob* job)
{
    DownloadJob* file = AsDownloadJob(job);
    if (!file)
        return;
    ScopedCriticalSection hold(*m_lock);
    RemoveFromActive(file);
    // What its run left in its partial file stays the package's while it waits, for another attempt
    // or the user's retry: the next run goes on from it (from what its record vouches for). A job
    // that failed without running (its server stopped) is counted as before, not twice.
    const uint64_t left = file->GetBytesLeftToResume();
    const uint64_t counted = file->GetBytesCountedPresent();
    m_bytesWaiting.fetch_sub(file->GetBytesCountedWaiting());
    file->SetBytesCountedWaiting(left > counted ? left - counted : 0);
    m_bytesWaiting.fetch_add(file->GetBytesCountedWaiting());
    const SString driveProblem = file->GetDriveProblem();
    if (!driveProblem.IsEmpty()) {
        // Another attempt would fail the same way (asking the server for the file once more), or
        // write beneath the mount point: the file waits for the user's retry, once the drive is
        // back.
        if (!m_removed.load())
            m_diskProblem = WithoutFinalStop(driveProblem);
        m_failed.emplace_back(file);
        --m_runningCount;
        return;
    }
    SString diskProblem = LocationWrites::Describe(file->GetDownloader().GetDiskError(), m_packageFolder);
    // A folder of the package that is not the user's alone is written nothing into: the user is
    // told which, and who else may write it.
    SString notUsersAlone;
    VFoundation::OtherWriters writers;
    const bool refused = file->GetDownloader().GetFolderNotUsersAlone(notUsersAlone, writers);
    if (refused)
        diskProblem = SString(
            InstallerRule::FolderNotUsersAlone(notUsersAlone, writers, !writers.owner && UserMayRemove(notUsersAlone)));
    // What stands in the file's place and no attempt clears (a folder, or a file or link of
    // another user's that only they may move): said with whose it is.
    VInternet::FileDownloader::EntryInTheWay entry;
    const bool entryInTheWay = file->GetDownloader().GetEntryInTheWay(entry);
    if (entryInTheWay)
        diskProblem = SString(InstallerRule::EntryInTheWay(entry));
    if (!diskProblem.IsEmpty() && !m_removed.load())
        m_diskProblem = diskProblem;
    // Either stays as it is whatever the attempts do (each would meet it again at once): the file
    // is not tried again, and the package waits for the user's retry, in another location if one
    // was chosen since, as the words say.
    const bool forTheUser = (refused || entryInTheWay) && !m_removed.load();
    if (forTheUser)
        m_folderRefusal = diskProblem;
    const uint32_t attempts = file->GetAttempts();
    // A removed package tries nothing again, even a job whose run began just as it was
    // aborted (its attempt count then wraps from the maximum to 0).
    if (attempts < kMaxAttempts && !m_removed.load() && !forTheUser) {
        m_pending.emplace_back(file);
    } else {
        m_failed.emplace_back(file);
        if (forTheUser)
            ShellServices().WriteLogLine(VFoundation::FormatString(
                "Download waits for the user's retry, as trying again would meet the same: %s -> %s",
                file->GetURL().c_str(), diskProblem.c_str()));
        else if (attempts >= kMaxAttempts && attempts != 0xFFFFFFFFu)
            ShellServices().WriteLogLine(VFoundation::FormatString("Download failed after %u attempts: %s -> %s",
                                                                   attempts, file->GetURL().c_str(),
                                                                   file->GetDownloader().GetErrorText()));
    }
    --m_runningCount;
}

void DownloadAggregate::JobFinished(VJobServer*, VJob*) {}

void DownloadAggregate::RemoveFromActive(DownloadJob* job)
{
    auto& list = m_active.m_list;
    auto found = std::find_if(list.begin(), list.end(), [job](const auto& entry) { return entry.Get() == job; });
    if (found != list.end())
        list.erase(found);
    m_activeCount.store(list.size(), std::memory_order_release);
    if (list.empty())
        m_checkingExistingFiles.store(false);
}

void DownloadAggregate::AppendHistoryLine()
{
    // A single file's package folder is the location itself.
    const HistoryLog::Kind kind =
        m_packageFolder == m_location ? HistoryLog::Kind::kSingleFile : HistoryLog::Kind::kPackage;
    if (HistoryLog::AppendReplacingKeptCopy(m_historyLogPath, m_description, m_packageFolder, m_installerPath, kind,
                                            m_keptPath))
        m_keptPath.Clear();
    else
        m_historyLineOwed.store(true);
}

bool DownloadAggregate::GetInstallerCrc(uint32_t& crc)
{
    ScopedCriticalSection hold(*m_lock);
    for (const auto& job : m_succeeded) {
        if (job->GetCheckCrc() && SString(job->GetDestinationPath().Str()) == m_installerPath) {
            crc = job->GetExpectedCrc();
            return true;
        }
    }
    return false;
}

void DownloadAggregate::SetKeptPath(const SString& path)
{
    ScopedCriticalSection hold(*m_lock);
    m_keptPath = path;
}

SString DownloadAggregate::GetKeptPath()
{
    ScopedCriticalSection hold(*m_lock);
    return m_keptPath;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool DownloadAggregate::AllArrivedLocked() const
{
    return !m_loadFailed.load() && m_succeeded.size() == static_cast<size_t>(m_fileCount.load());
}

bool DownloadAggregate::IsCompleteLocked() const
{
    return AllArrivedLocked() && (m_filesWrittenOut || m_succeeded.empty());
}

bool DownloadAggregate::IsComplete()
{
    ScopedCriticalSection hold(*m_lock);
    return IsCompleteLocked();
}

bool DownloadAggregate::IsWritingOutLocked() const
{
    return m_failed.empty() && AllArrivedLocked() && !IsCompleteLocked();
}

bool DownloadAggregate::IsWritingOut() const
{
    ScopedCriticalSection hold(*m_lock);
    return IsWritingOutLocked();
}

bool DownloadAggregate::IsFinished()
{
    ScopedCriticalSection hold(*m_lock);
    // Every file arrived, its files not yet written out: the last one's run goes on.
    return m_succeeded.size() + m_failed.size() == static_cast<size_t>(m_fileCount.load()) && !IsWritingOutLocked();
}

bool DownloadAggregate::HasFailures()
{
    ScopedCriticalSection hold(*m_lock);
    return m_loadFailed.load() || !m_failed.empty();
}

bool DownloadAggregate::HasRunningJobs()
{
    ScopedCriticalSection hold(*m_lock);
    return m_runningCount != 0;
}

unsigned DownloadAggregate::GetSucceededCount()
{
    ScopedCriticalSection hold(*m_lock);
    return static_cast<unsigned>(m_succeeded.size());
}

unsigned DownloadAggregate::GetTransfersHeldCount()
{
    ScopedCriticalSection hold(*m_lock);
    const auto held = [](const auto& jobs) {
        return std::count_if(jobs.begin(), jobs.end(), [](const auto& job) { return job->HasDownloader(); });
    };
    return static_cast<unsigned>(held(m_pending) + held(m_succeeded) + held(m_failed) + held(m_active.m_list));
}

unsigned DownloadAggregate::GetFailedCount()
{
    ScopedCriticalSection hold(*m_lock);
    return static_cast<unsigned>(m_failed.size());
}

std::vector<VInternet::TransferProgress> DownloadAggregate::GetActiveProgress(bool includePaused)
{
    std::vector<VInternet::TransferProgress> records;
    if (m_removed.load() || (m_paused.load() && !includePaused))
        return records;
    if (m_activeCount.load(std::memory_order_acquire) == 0)
        return records;
    ScopedCriticalSection hold(*m_lock);
    records.reserve(m_active.GetCount());
    for (const auto& job : m_active.m_list) {
        VInternet::TransferProgress progress;
        job->GetDownloader().GetProgress(progress);
        records.push_back(progress);
    }
    return records;
}

int64_t DownloadAggregate::GetDownloadSize() { return m_downloadSize.load(); }

uint64_t DownloadAggregate::GetBytesAlreadyPresent() { return m_bytesAlreadyPresent.load(); }

uint64_t DownloadAggregate::GetBytesDownloaded() { return m_bytesDownloaded.load(); }

uint64_t DownloadAggregate::GetBytesReceived()
{
    uint64_t received = m_bytesDownloaded.load() + m_bytesAlreadyPresent.load();
    // Read before the lock, as the counts above: a file that starts meanwhile adds nothing yet.
    if (m_activeCount.load(std::memory_order_acquire) == 0)
        return received + m_bytesWaiting.load();
    ScopedCriticalSection hold(*m_lock);
    // Under the lock, as a file that starts moves its bytes from the waiting ones to its transfer.
    received += m_bytesWaiting.load();
    for (const auto& job : m_active.m_list) {
        VInternet::TransferProgress progress;
        job->GetDownloader().GetProgress(progress);
        // A resumed transfer's count starts with the bytes on disk, already counted as present.
        const uint64_t transferred = progress.downloadedBytes > 0 ? static_cast<uint64_t>(progress.downloadedBytes) : 0;
        const uint64_t counted = job->GetBytesCountedPresent();
        if (transferred > counted)
            received += transferred - counted;
    }
    return received;
}

float DownloadAggregate::GetReceivedFraction()
{
    const int64_t size = GetDownloadSize();
    if (size > 0)
        return std::min(1.0f, static_cast<float>(static_cast<double>(GetBytesReceived()) / static_cast<double>(size)));
    const int32_t files = GetFileCount();
    if (files <= 0)
        return 0.0f;
    const float share = 1.0f / static_cast<float>(files);
    float fraction = static_cast<float>(GetSucceededCount()) * share;
    for (const VInternet::TransferProgress& transfer : GetActiveProgress(true))
        fraction += static_cast<float>(transfer.percent / 100.0) * share;
    return std::min(1.0f, fraction);
}

bool DownloadAggregate::IsCheckingExistingFiles()
{
    if (!m_checkingExistingFiles.load())
        return false;
    ScopedCriticalSection hold(*m_lock);
    const auto& active = m_active.m_list;
    if (active.empty())
        return m_checkingExistingFiles.load(); // no file has started yet
    // A file in place that fails its check is fetched anew: its transfer is no check.
    return std::any_of(active.begin(), active.end(), [](const auto& job) { return job->IsCheckingDestination(); });
}

SString DownloadAggregate::GetDiskProblem()
{
    ScopedCriticalSection hold(*m_lock);
    return m_diskProblem;
}

SString DownloadAggregate::TakeDiskProblemToAnnounce()
{
    ScopedCriticalSection hold(*m_lock);
    if (m_diskProblem.IsEmpty() || m_diskProblemAnnounced)
        return SString();
    m_diskProblemAnnounced = true;
    return m_diskProblem;
}

SString DownloadAggregate::GetFolderRefusal()
{
    ScopedCriticalSection hold(*m_lock);
    return m_folderRefusal;
}

SString DownloadAggregate::GetFailedFilesReport()
{
    ScopedCriticalSection hold(*m_lock);
    SString report;
    for (const auto& job : m_failed) {
        SString why = job->GetDriveProblem();
        if (why.IsEmpty())
            why = job->GetDownloader().GetErrorText();
        report += job->GetURL() + " -> " + why + "\n";
    }
    return report;
}

SString DownloadAggregate::GetFailedFilesDriveProblem()
{
    ScopedCriticalSection hold(*m_lock);
    for (const auto& job : m_failed) {
        SString problem = job->GetDriveProblem();
        if (!problem.IsEmpty())
            return problem;
    }
    return SString();
}

DownloadAggregate::DriveState DownloadAggregate::GetDriveState()
{
    SString unused;
    if (m_locationDrive && !m_locationDrive->IsOnItsDrive(unused))
        return DriveState::kAway;
    if (m_locationWrites && !m_locationWrites->TakesWrites(unused))
        return DriveState::kRefusesWrites;
    return DriveState::kTakesWrites;
}

// ---------------------------------------------------------------------------------------------
// Controls

void DownloadAggregate::TogglePause()
{
    const bool paused = !m_paused.load();
    m_paused.store(paused);
    ScopedCriticalSection hold(*m_lock);
    for (const auto& job : m_active.m_list)
        job->Pause(paused);
}

void DownloadAggregate::Retry()
{
    if (m_heldForFolder.load()) {
        SString folderProblem;
        if (!IsUsableDownloadFolder(m_location, folderProblem)) {
            HoldForFolder(folderProblem);
            return;
        }
        m_heldForFolder.store(false);
        m_heldForRecord.store(false);
    }
    // While the location's drive is gone, or refuses writes, a retry would fail at once: the user
    // is told so again.
    SString driveProblem;
    if ((m_locationDrive && !m_locationDrive->IsOnItsDrive(driveProblem)) ||
        (m_locationWrites && !m_locationWrites->TakesWrites(driveProblem))) {
        ScopedCriticalSection hold(*m_lock);
        m_diskProblem = WithoutFinalStop(driveProblem);
        m_diskProblemAnnounced = false;
        return;
    }
    // Paused meanwhile, so the manager hands out nothing from a half-moved list.
    m_paused.store(true);
    {
        ScopedCriticalSection hold(*m_lock);
        m_diskProblem.Clear(); // asked again by the files' next attempts
        m_folderRefusal.Clear();
        const bool retrying = !m_failed.empty();
        while (!m_failed.empty()) {
            VObjectRef<DownloadJob> job = m_failed.back();
            // A file with a CRC is judged by it when its run finds the file in place: one that
            // arrived whole before its run failed (the drive went just after) is kept, not fetched.
            // Without one, a file its last run put in place (the drive went just after) goes; any
            // other file there may be the user's: it stays, to be kept beside the download.
            if (!job->GetCheckCrc() && job->LastRunPlacedItsFile())
                DeleteInsidePackage(job->GetDestinationPath());
            job->SetAttempts(0);
            m_pending.push_back(job);
            m_failed.pop_back();
        }
        if (retrying)
            SendArrivedFilesToBeChecked(true);
        // Running again means the transfers held by a pause go on as well, and so does a job
        // that started while the flag above was set. Cleared under the lock, so a job starting
        // right after takes the running state.
        m_paused.store(false);
        for (const auto& job : m_active.m_list)
            job->Pause(false);
    }
}

uint64_t DownloadAggregate::CurrentMounting() { return m_locationDrive ? m_locationDrive->GetMounting() : 0; }

void DownloadAggregate::SendArrivedFilesToBeChecked(bool everyFile)
{
    // A file in doubt stays arrived only while the rule of what a download holds takes it as the
    // package's without reading it: without a CRC, at the length it arrived with, where that length
    // still vouches for its bytes (the mounting it arrived on holds them, or they were written out
    // to the drive); one with a CRC is read again by its run. A file that arrived on a mounting
    // since gone, before its bytes were written out, is fetched again: the drive may have kept its
    // length over bytes it never held.
    const uint64_t mounting = CurrentMounting();
    std::vector<VObjectRef<DownloadJob>> doubted;
    std::vector<VObjectRef<DownloadJob>> judged;
    std::vector<VObjectRef<DownloadJob>> kept;
    for (auto& job : m_succeeded) {
        const bool sameMounting = job->GetArrivedMounting() == mounting;
        if (!everyFile && sameMounting)
            kept.push_back(std::move(job));
        else if (!job->GetCheckCrc() && job->GetArrivedLength() >= 0 && (sameMounting || job->IsWrittenOut()))
            judged.push_back(std::move(job));
        else
            doubted.push_back(std::move(job));
    }
    const std::vector<FilesInPlace::Judged> inPlace = JudgeInPlace(judged);
    for (size_t index = 0; index < judged.size(); ++index)
        (inPlace[index].IsKept() ? kept : doubted).push_back(std::move(judged[index]));
    if (!doubted.empty())
        m_filesWrittenOut = false;
    m_succeeded = std::move(kept);
    for (const auto& job : doubted) {
        if (!job->GetCheckCrc())
            DeleteInsidePackage(job->GetDestinationPath());
        KeepArrivedBytesCounted(*job);
        job->SetAttempts(0);
        m_pending.push_back(job);
    }
}

std::vector<FilesInPlace::Judged>
DownloadAggregate::JudgeInPlace(const std::vector<VObjectRef<DownloadJob>>& jobs) const
{
    std::vector<std::string> paths;
    paths.reserve(jobs.size());
    for (const auto& job : jobs)
        paths.push_back(PathInPackage(*job));
    std::vector<FilesInPlace::File> files;
    files.reserve(jobs.size());
    for (size_t index = 0; index < jobs.size(); ++index)
        files.push_back({paths[index], nullptr, jobs[index]->GetArrivedLength()});
    return FilesInPlace::Judge(m_location, FolderBelowLocation(), files, FilesInPlace::CrcReading::kCountAsFetched,
                               nullptr, m_folders);
}

SString DownloadAggregate::FolderBelowLocation() const
{
    const std::string& folder = m_packageFolder.Str();
    const std::string base = m_location.WithPathComponent("").Str();
    return SString(folder.size() > base.size() && folder.compare(0, base.size(), base) == 0 ? folder.substr(base.size())
                                                                                            : std::string());
}

void DownloadAggregate::Remove(bool deleteData)
{
    m_deleteDataOnRemoval.store(deleteData);
    m_removed.store(true);
    ScopedCriticalSection hold(*m_lock);
    for (const auto& job : m_active.m_list)
        job->AbortPermanently();
}

void DownloadAggregate::DeleteDownloadedData(VInternet::FileDownloader::SideFiles sideFiles)
{
    ScopedCriticalSection hold(*m_lock);
    for (const auto& job : m_succeeded)
        DeleteInsidePackage(job->GetDestinationPath());
    // A file waiting for another attempt may have a partial file as much as one that failed.
    for (const auto& job : m_failed)
        job->RemoveSideFiles(sideFiles);
    for (const auto& job : m_pending)
        job->RemoveSideFiles(sideFiles);
}

void DownloadAggregate::DeleteInsidePackage(const SString& path)
{
    // Reached as every write is: from the download location, one folder at a time, never through
    // a link (a link planted in place of the package folder or one below it included), and only
    // into a folder the download would write into (another member's folder put under its name
    // holds their files, not the package's); the file goes by its name, a link in its place as a
    // link.
    const std::string& text = path.Str();
    std::string base = m_location.Str();
    if (base.empty() || base.back() != '/')
        base += '/';
    const bool inside =
        !m_location.IsEmpty() && path.StartsWith(m_packageFolder.WithPathComponent("")) && text.rfind(base, 0) == 0;
    if (!inside ||
        PackagePaths::JudgeFileInPackage(SString(text.substr(base.size()))) != PackagePaths::FileInPackage::kTaken) {
        if (!path.IsEmpty())
            ShellServices().WriteLogLine("Not deleting " + PackagePaths::Printable(path) +
                                         ": it lies outside the package folder");
        return;
    }
    // Below the location: a file directly in it (a single file's, whose package folder is the
    // location itself) lies in no folder of its own.
    const std::string relative = text.substr(base.size());
    const size_t slash = relative.rfind('/');
    const bool inFolder = slash != std::string::npos;
    VFoundation::ConfinedFolder folder;
    if (!folder.Open(m_location, SString(inFolder ? relative.substr(0, slash) : std::string()), false,
                     m_folders->Judge(m_location)))
        return;
    const SString name(inFolder ? relative.substr(slash + 1) : relative);
    struct stat info {};
    if (folder.Stat(name, info) && !S_ISDIR(info.st_mode))
        folder.Remove(name);
}

// ---------------------------------------------------------------------------------------------
// Where it was set up

void DownloadAggregate::KeepToDrive(const VFoundation::SMountedDrive& drive)
{
    ScopedCriticalSection hold(*m_lock);
    m_locationDrive = std::make_shared<FolderDriveWatch>(m_location, drive);
    for (const auto& job : m_pending)
        job->SetLocationDrive(m_locationDrive);
    m_waitingForDrive.store(true);
}

bool DownloadAggregate::GetLocationDrive(VFoundation::SMountedDrive& drive)
{
    ScopedCriticalSection hold(*m_lock);
    return m_locationDrive && m_locationDrive->GetDrive(drive);
}

SString DownloadAggregate::WhyWaitingForItsDrive()
{
    if (!m_waitingForDrive.load())
        return SString();
    ScopedCriticalSection hold(*m_lock);
    SString problem;
    if (m_locationDrive && !m_locationDrive->IsOnItsDrive(problem))
        return problem;
    m_waitingForDrive.store(false);
    return SString();
}

SString DownloadAggregate::WhyItsDriveIsAway()
{
    ScopedCriticalSection hold(*m_lock);
    SString problem;
    if (m_locationDrive && !m_locationDrive->IsOnItsDrive(problem))
        return problem;
    return SString();
}

void DownloadAggregate::HoldForItsRecord(const SString& problem)
{
    HoldForFolder(problem);
    m_heldForRecord.store(true);
}

void DownloadAggregate::HoldForFolder(const SString& problem)
{
    m_heldForRecord.store(false);
    m_heldForFolder.store(true);
    ScopedCriticalSection hold(*m_lock);
    m_diskProblem = WithoutFinalStop(problem);
    m_diskProblemAnnounced = false;
}

void DownloadAggregate::HoldForRefusal(const SString& refusal)
{
    HoldForFolder(refusal);
    ScopedCriticalSection hold(*m_lock);
    m_folderRefusal = m_diskProblem;
    // Told in a box at the run that met it: a start that finds it as it was asks nothing.
    m_diskProblemAnnounced = true;
}

VObjectRef<DownloadAggregate> DownloadAggregate::MakeAgainIn(const SString& location) const
{
    VObjectRef<DownloadAggregate> again(new DownloadAggregate(static_cast<VClass*>(nullptr)));
    // The bytes checked when the ticket was first read, parsed again: only what depends on the
    // location can differ.
    DownloadDescriptor descriptor;
    if (!m_descriptorData || !DownloadDescriptor::Parse(*m_descriptorData, descriptor) ||
        !again->ParseDescriptor(m_descriptorData, descriptor, m_key, m_packageName, location)) {
        if (!again->m_refusal.IsEmpty())
            again->Refuse(m_key, m_packageName, again->m_refusal);
        else
            again->ReportLoadFailure(kStartFailedText, m_packageName);
    }
    return again;
}

std::string DownloadAggregate::PathInPackage(const DownloadJob& job) const
{
    // The folder as the destinations were joined to it: a location named with a final "/" (a
    // single file's package folder) is not given a second one.
    const std::string folder = m_packageFolder.WithPathComponent("").Str();
    const std::string& destination = job.GetDestinationPath().Str();
    const bool inside = destination.size() > folder.size() && destination.compare(0, folder.size(), folder) == 0;
    return inside ? destination.substr(folder.size()) : std::string();
}

std::vector<UnfinishedDownloads::ArrivedFile> DownloadAggregate::GetArrivedFiles()
{
    std::vector<UnfinishedDownloads::ArrivedFile> arrived;
    // A file with a CRC is read again by its run: its length is not needed.
    const auto add = [&](const DownloadJob& job) {
        const int64_t length = job.GetArrivedLength();
        if (!job.GetCheckCrc() && length >= 0 && job.IsWrittenOut())
            arrived.push_back({PathInPackage(job), length});
    };
    ScopedCriticalSection hold(*m_lock);
    ForEachJobLocked(add);
    return arrived;
}

void DownloadAggregate::ExpectArrived(const std::vector<UnfinishedDownloads::ArrivedFile>& arrived)
{
    if (arrived.empty())
        return;
    std::unordered_map<std::string, int64_t> lengths;
    for (const UnfinishedDownloads::ArrivedFile& file : arrived)
        lengths.emplace(file.path, file.length);
    ScopedCriticalSection hold(*m_lock);
    std::vector<VObjectRef<DownloadJob>> recorded;
    for (const auto& job : m_pending) {
        const auto found = lengths.find(PathInPackage(*job));
        if (!job->GetCheckCrc() && found != lengths.end()) {
            job->SetArrived(found->second, 0);
            recorded.push_back(job);
        }
    }
    // What its record gives as arrived, found at that length, is the package's own from the start:
    // its run keeps it without fetching it.
    const std::vector<FilesInPlace::Judged> inPlace = JudgeInPlace(recorded);
    for (size_t index = 0; index < recorded.size(); ++index) {
        if (!inPlace[index].IsKept() || inPlace[index].size == 0)
            continue;
        recorded[index]->SetBytesCountedPresent(inPlace[index].size);
        m_bytesAlreadyPresent.fetch_add(inPlace[index].size);
    }
}
