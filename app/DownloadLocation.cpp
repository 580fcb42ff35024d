#include "app/DownloadLocation.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/downloads/DownloadFolderRule.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

using VFoundation::SString;

namespace {

constexpr const char* kUnusableStoredTitle = "Your download location cannot be used";

// True with the reason when a location is stored and refused.
bool IsStoredLocationRefused(SString& stored, SString& problem)
{
    stored = ReadAppPreference(kDownloadLocationKey, "");
    return !stored.IsEmpty() && !IsUsableDownloadFolder(stored, problem);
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
