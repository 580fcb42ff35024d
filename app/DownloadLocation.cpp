#include "app/DownloadLocation.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/downloads/DownloadFolderRule.h"
#include "app/downloads/PackagePaths.h"
#include "foundation/files/MountedDrive.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <glib.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using VFoundation::SString;

namespace {

constexpr const char* kUnusableStoredTitle = "Your download location cannot be used";
constexpr const char* kUsableAgainTitle = "Your download location can be used again";

// What a read of the location saw: the folder's file system and its place there, and the mount
// table as it stood (counted in changes seen). While none of them changed, neither did the
// verdict, so the table is read again only when one did.
struct FolderLook {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t mountsGeneration = 0;
    bool operator==(const FolderLook&) const = default;
};

// A location's drive, as remembered with it (else as first accepted in this run), and the last
// verdict on it.
struct AcceptedFolder {
    VFoundation::SMountedDrive drive;
    bool driveKnown = false; // remembered, or the mount table could be read
    FolderLook lastLook;
    std::string lastProblem; // empty while it is still the location
};

std::mutex g_acceptedLock;
std::map<std::string, AcceptedFolder> g_acceptedAs;

// The drive remembered for `location`; false when none is, or it is another location's.
bool RememberedDrive(const SString& location, VFoundation::SMountedDrive& drive)
{
    SString folder;
    return ReadDriveRecord(ReadAppPreference(kDownloadLocationDriveKey, ""), folder, drive) && folder == location &&
           !drive.m_mountPoint.empty();
}

// Under g_acceptedLock. The table is asked first, so that a mount changing before the folder
// and the table are read is seen by the next read, which then looks again.
bool LookAt(const SString& location, FolderLook& look)
{
    const uint64_t generation = MountTableGeneration();
    struct stat info {};
    if (::stat(location.c_str(), &info) != 0)
        return false;
    look = {info.st_dev, info.st_ino, generation};
    return true;
}

// Whether the folder at `location` still lies on the drive it was chosen on; else why not. A
// folder that is not there is judged by the nearest one above it: a mount point removed as its
// drive went leaves no folder, and the drive's going is what the user is to hear.
bool IsOnTheDriveChosen(const SString& location, SString& problem)
{
    std::lock_guard<std::mutex> guard(g_acceptedLock);
    FolderLook look;
    const bool there = LookAt(location, look);
    const auto [accepted, first] = g_acceptedAs.try_emplace(location.Str());
    AcceptedFolder& folder = accepted->second;
    if (there && !first && folder.lastLook == look) {
        problem = folder.lastProblem;
        return problem.IsEmpty();
    }
    VFoundation::SMountedDrive now;
    const bool nowKnown = there ? VFoundation::FindMountedDrive(location, now) : FindDriveAtOrAbove(location, now);
    if (first)
        folder.driveKnown = RememberedDrive(location, folder.drive);
    if (!folder.driveKnown && there && nowKnown) {
        // Stored before drives were remembered, or by hand: the drive it is on now is its own.
        folder.drive = now;
        folder.driveKnown = true;
        WriteAppPreference(kDownloadLocationDriveKey, DriveRecord(location, now));
    }
    folder.lastLook = there ? look : FolderLook{};
    // Where the mount table cannot be read, nothing says the drive changed.
    folder.lastProblem = folder.driveKnown && nowKnown ? WhyNoLongerOnItsDrive(location, folder.drive, now).Str() : "";
    problem = folder.lastProblem;
    return problem.IsEmpty();
}

// What a read found of the stored location, and until when the default stands in for it.
struct Verdict {
    enum Until { kUsable, kChosenAnew, kFolderBack, kDriveBack };
    std::string location; // as stored; empty when none is
    std::string problem;  // empty while the location is usable
    Until until = kUsable;
};

Verdict JudgeStoredLocation()
{
    Verdict verdict;
    const SString stored = ReadAppPreference(kDownloadLocationKey, "");
    verdict.location = stored.Str();
    if (stored.IsEmpty())
        return verdict;
    SString problem;
    if (!IsUsableDownloadFolder(stored, problem)) {
        // A folder that is only missing is taken again as soon as it is there, or its drive is;
        // a folder the rule refuses by what it is stays refused until the user chooses another.
        struct stat info {};
        const bool missing = stored.StartsWith("/") && ::lstat(stored.c_str(), &info) != 0 && errno == ENOENT;
        SString driveProblem;
        if (missing && !IsOnTheDriveChosen(stored, driveProblem)) {
            problem = driveProblem;
            verdict.until = Verdict::kDriveBack;
        } else {
            verdict.until = missing ? Verdict::kFolderBack : Verdict::kChosenAnew;
        }
    } else if (!IsOnTheDriveChosen(stored, problem)) {
        verdict.until = Verdict::kDriveBack;
    }
    verdict.problem = problem.Str();
    return verdict;
}

// Whether `now` is news against the verdict last said: a refusal other than the last one, or
// the location last said refused usable again.
bool IsNews(const Verdict& said, const Verdict& now)
{
    if (!now.problem.empty())
        return now.location != said.location || now.problem != said.problem;
    return now.location == said.location && !said.problem.empty();
}

std::mutex g_saidLock;
Verdict g_logged; // the verdict last written to the log
Verdict g_told;   // the verdict the user was last shown (or chose)
// Set by the report at start: from then on each change of the verdict is told when it is found,
// over the window. Before, the start's report tells it.
std::atomic<bool> g_tellingUser{false};

SString RefusalText(const Verdict& verdict)
{
    const SString where = SString(verdict.problem) + " Downloads go to \"" + DefaultDownloadLocationPath() + "\" ";
    switch (verdict.until) {
    case Verdict::kDriveBack: return where + "until the drive is back.";
    case Verdict::kFolderBack: return where + "until the folder is there again.";
    default: return where + "until you choose another location in the preferences.";
    }
}

void LogWhenNews(const Verdict& now)
{
    bool log = false;
    {
        std::lock_guard<std::mutex> guard(g_saidLock);
        log = IsNews(g_logged, now);
        g_logged = now;
    }
    if (log)
        LogFile::WriteApplicationLine(
            now.problem.empty() ? "DownloadLocation: \"" + SString(now.location) + "\" is back and used again."
                                : "DownloadLocation: " + SString(now.problem) + " The default is used.");
}

// A read that logs what it finds.
Verdict ReadStoredLocation()
{
    const Verdict verdict = JudgeStoredLocation();
    LogWhenNews(verdict);
    return verdict;
}

void ShowVerdict(const Verdict& verdict)
{
    if (verdict.problem.empty())
        ShowMessageBox(kUsableAgainTitle,
                       "The folder \"" + SString(verdict.location) + "\" is back: downloads go to it again.");
    else
        ShowMessageBox(kUnusableStoredTitle, RefusalText(verdict));
}

// Set while a telling is asked for and has not yet run. Main thread only.
bool g_tellingAsked = false;

void AskToTell();

// Tells the user the location's state as it is when no box is up any more: the user's OK may come
// long after the change that asked for it, and the drive may have gone and come back meanwhile.
// What was told already, or what no longer holds, is not told; after each box the state is read
// again, as it may have changed while the box was up.
void TellTheStateNow()
{
    if (IsBoxUp()) {
        WhenNoBoxIsUp([] {
            g_tellingAsked = false;
            AskToTell();
        });
        return;
    }
    g_tellingAsked = false;
    for (;;) {
        const Verdict now = ReadStoredLocation();
        {
            std::lock_guard<std::mutex> guard(g_saidLock);
            if (!IsNews(g_told, now))
                return;
            g_told = now;
        }
        ShowVerdict(now);
    }
}

gboolean TellFromTheLoop(gpointer)
{
    TellTheStateNow();
    return G_SOURCE_REMOVE;
}

// Within the main loop (the footer's tick, a download's start, a box's own loop) the read returns
// first and the telling follows from the loop: what the read was for, such as the footer's figures
// for the new folder, never waits for the user's OK. Outside it, it is told now.
void AskToTell()
{
    if (g_tellingAsked)
        return;
    g_tellingAsked = true;
    if (g_main_depth() == 0)
        TellTheStateNow();
    else
        g_idle_add(TellFromTheLoop, nullptr);
}

// Writes the verdict to the log, and asks for the user to be told (once the start's report has
// told), when it is news.
void SayWhenNews(const Verdict& now)
{
    LogWhenNews(now);
    if (!g_tellingUser)
        return;
    bool tell = false;
    {
        std::lock_guard<std::mutex> guard(g_saidLock);
        tell = IsNews(g_told, now);
    }
    if (tell)
        AskToTell();
}

} // namespace

SString DefaultDownloadLocationPath() { return VFoundation::GetDownloadsDirectory().WithPathComponent(kVendorName); }

SString DownloadLocationPath()
{
    const Verdict verdict = JudgeStoredLocation();
    SayWhenNews(verdict);
    if (verdict.location.empty() || !verdict.problem.empty())
        return DefaultDownloadLocationPath();
    return SString(verdict.location);
}

SString WhyTheLocationsDriveIsAway(const SString& folder)
{
    const Verdict verdict = JudgeStoredLocation();
    SayWhenNews(verdict);
    if (verdict.until != Verdict::kDriveBack || !PackagePaths::ResolvesInside(folder, SString(verdict.location)))
        return SString();
    return SString(verdict.problem);
}

bool StoreDownloadLocationPath(const SString& folder)
{
    {
        // A new choice of the user's lies on whatever drive holds the folder now.
        std::lock_guard<std::mutex> guard(g_acceptedLock);
        g_acceptedAs.erase(folder.Str());
        VFoundation::SMountedDrive drive;
        WriteAppPreference(kDownloadLocationDriveKey,
                           VFoundation::FindMountedDrive(folder, drive) ? DriveRecord(folder, drive) : SString());
    }
    WriteAppPreference(kDownloadLocationKey, folder);
    if (ReadAppPreference(kDownloadLocationKey, "") != folder)
        return false;
    // The user's own choice is news to nobody.
    std::lock_guard<std::mutex> guard(g_saidLock);
    g_logged = g_told = Verdict{folder.Str(), "", Verdict::kUsable};
    return true;
}

void ReportUnusableDownloadLocation()
{
    g_tellingUser = true;
    const Verdict verdict = JudgeStoredLocation();
    // At the start a usable location is no news, whatever an earlier read found.
    if (!verdict.problem.empty())
        SayWhenNews(verdict);
    else {
        std::lock_guard<std::mutex> guard(g_saidLock);
        g_told = verdict;
    }
}
