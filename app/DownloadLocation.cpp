#include "app/DownloadLocation.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/downloads/DownloadFolderRule.h"
#include "foundation/files/MountedDrive.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

using VFoundation::SString;

namespace {

constexpr const char* kUnusableStoredTitle = "Your download location cannot be used";

// What a read of the location saw: the folder's file system and its place there, and the mount
// table as it stood (counted in changes seen). While none of them changed, neither did the
// verdict, so the table is read again only when one did.
struct FolderLook {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t mountsGeneration = 0;
    bool operator==(const FolderLook&) const = default;
};

// A location as first accepted in this run, and the last verdict on it.
struct AcceptedFolder {
    VFoundation::SMountedDrive drive;
    bool driveKnown = false; // the mount table could be read
    FolderLook lastLook;
    std::string lastProblem; // empty while it is still the location
};

std::mutex g_acceptedLock;
std::map<std::string, AcceptedFolder> g_acceptedAs;
uint64_t g_mountsGeneration = 0;

// Under g_acceptedLock. The table is asked first, so that a mount changing before the folder
// and the table are read is seen by the next read, which then looks again.
bool LookAt(const SString& location, FolderLook& look)
{
    static VFoundation::MountTableChanges mountChanges;
    if (mountChanges.SinceLastAsked())
        ++g_mountsGeneration;
    struct stat info {};
    if (::stat(location.c_str(), &info) != 0)
        return false;
    look = {info.st_dev, info.st_ino, g_mountsGeneration};
    return true;
}

// Whether a path lies strictly inside a folder: "/media" holds "/media/usb", "/" holds everything.
bool HoldsStrictly(const std::string& folder, const std::string& path)
{
    if (folder == path)
        return false;
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0 && path.size() > folder.size() && path[folder.size()] == '/';
}

// Empty when the folder at `location` still lies on the drive it was first accepted on, mounted
// where it was; else why not. The device's number is no part of it: a drive plugged in again
// comes back under another when another disk came meanwhile. Nor is the folder's own number: a
// folder removed and made again by the user is still the location. A drive or share unmounted
// leaves the folder it was mounted on, which then lies on the drive above: downloads written
// there would be hidden when the drive comes back, so that is the location gone.
std::string WhyNoLongerTheLocation(const std::string& location, const VFoundation::SMountedDrive& then,
                                   const VFoundation::SMountedDrive& now)
{
    if (now.m_mountPoint == then.m_mountPoint && now.m_root == then.m_root && now.IsSameFileSystemAs(then))
        return {};
    const char* what = HoldsStrictly(now.m_mountPoint, then.m_mountPoint) ? "the drive or share that held it has gone."
                                                                          : "another drive or share holds it now.";
    // A usable folder's name is UTF-8 text, as the rule demands: it is shown as it is.
    return "The folder \"" + location + "\" is no longer the one it was: " + what;
}

// Whether the folder at `location` is still the one it was first accepted as; else why not.
bool IsTheFolderAcceptedBefore(const SString& location, SString& problem)
{
    std::lock_guard<std::mutex> guard(g_acceptedLock);
    FolderLook look;
    if (!LookAt(location, look))
        return true; // gone since the rule found it: the next read says so
    const auto [accepted, first] = g_acceptedAs.try_emplace(location.Str());
    AcceptedFolder& folder = accepted->second;
    if (!first && folder.lastLook == look) {
        problem = folder.lastProblem;
        return problem.IsEmpty();
    }
    VFoundation::SMountedDrive now;
    const bool nowKnown = VFoundation::FindMountedDrive(location, now);
    if (first) {
        folder.drive = now;
        folder.driveKnown = nowKnown;
    }
    folder.lastLook = look;
    // Where the mount table cannot be read, nothing says the drive changed.
    folder.lastProblem = folder.driveKnown && nowKnown ? WhyNoLongerTheLocation(location.Str(), folder.drive, now) : "";
    problem = folder.lastProblem;
    return problem.IsEmpty();
}

// A new choice of the user's is accepted as whatever folder is there now.
void ForgetAcceptedFolder(const SString& location)
{
    std::lock_guard<std::mutex> guard(g_acceptedLock);
    g_acceptedAs.erase(location.Str());
}

// True with the reason when a location is stored and refused.
bool IsStoredLocationRefused(SString& stored, SString& problem)
{
    stored = ReadAppPreference(kDownloadLocationKey, "");
    if (stored.IsEmpty())
        return false;
    if (!IsUsableDownloadFolder(stored, problem))
        return true;
    return !IsTheFolderAcceptedBefore(stored, problem);
}

// Set by the report at start: from then on a location found refused (a drive unplugged, a share
// dropped) is told when it is found, over the window. Before, the start's report tells it.
std::atomic<bool> g_tellingUser{false};

// Tells the user why the stored location is refused and where downloads go instead, once a run
// for each reason.
void TellUserOnce(const SString& problem)
{
    static std::mutex lock;
    static std::set<std::string> told;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!told.insert(problem.Str()).second)
            return;
    }
    ShowMessageBox(kUnusableStoredTitle, problem + " Downloads go to \"" + DefaultDownloadLocationPath() +
                                             "\" until you choose another location in the preferences.");
}

} // namespace

SString DefaultDownloadLocationPath() { return VFoundation::GetDownloadsDirectory().WithPathComponent(kVendorName); }

SString DownloadLocationPath()
{
    SString stored;
    SString problem;
    if (IsStoredLocationRefused(stored, problem)) {
        LogFile::WriteApplicationLineOnce("DownloadLocation: " + problem + " The default is used.");
        if (g_tellingUser)
            TellUserOnce(problem);
        return DefaultDownloadLocationPath();
    }
    return stored.IsEmpty() ? DefaultDownloadLocationPath() : stored;
}

bool StoreDownloadLocationPath(const SString& folder)
{
    ForgetAcceptedFolder(folder);
    WriteAppPreference(kDownloadLocationKey, folder);
    return ReadAppPreference(kDownloadLocationKey, "") == folder;
}

void ReportUnusableDownloadLocation()
{
    g_tellingUser = true;
    SString stored;
    SString problem;
    if (IsStoredLocationRefused(stored, problem))
        TellUserOnce(problem);
}
