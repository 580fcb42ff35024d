#include "app/DownloadLocation.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/downloads/DownloadFolderRule.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

using VFoundation::SString;

namespace {

constexpr const char* kUnusableStoredTitle = "Your download location cannot be used";

// The folder a location was first accepted as in this run: its file system and its place there.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

std::mutex g_identityLock;
std::map<std::string, FolderIdentity> g_acceptedAs;

// Whether the folder at `location` is still the one it was first accepted as. A drive or share
// unmounted while the application runs leaves the folder it was mounted on, on the disk beneath:
// downloads written there would be hidden when the drive comes back, so that is the location gone.
bool IsTheFolderAcceptedBefore(const SString& location)
{
    struct stat info {};
    if (::stat(location.c_str(), &info) != 0)
        return false;
    const FolderIdentity now{info.st_dev, info.st_ino};
    std::lock_guard<std::mutex> guard(g_identityLock);
    const auto [accepted, first] = g_acceptedAs.try_emplace(location.Str(), now);
    return first || accepted->second == now;
}

// A new choice of the user's is accepted as whatever folder is there now.
void ForgetAcceptedFolder(const SString& location)
{
    std::lock_guard<std::mutex> guard(g_identityLock);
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
    if (IsTheFolderAcceptedBefore(stored))
        return false;
    // A usable folder's name is UTF-8 text, as the rule demands: it is shown as it is.
    problem =
        SString("The folder \"") + stored + "\" is no longer the one it was: the drive or share that held it has gone.";
    return true;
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
