#include "app/DownloadLocation.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/downloads/DownloadFolderRule.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/ApplicationEnvironment.h"

using VFoundation::SString;

namespace {

constexpr const char* kUnusableStoredTitle = "Your download location cannot be used";

// True with the reason when a location is stored and refused.
bool IsStoredLocationRefused(SString& stored, SString& problem)
{
    stored = ReadAppPreference(kDownloadLocationKey, "");
    return !stored.IsEmpty() && !IsUsableDownloadFolder(stored, problem);
}

} // namespace

SString DefaultDownloadLocationPath() { return VFoundation::GetDownloadsDirectory().WithPathComponent(kVendorName); }

SString DownloadLocationPath()
{
    SString stored;
    SString problem;
    if (IsStoredLocationRefused(stored, problem)) {
        LogFile::WriteApplicationLineOnce("DownloadLocation: " + problem + " The default is used.");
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
    SString stored;
    SString problem;
    if (IsStoredLocationRefused(stored, problem))
        ShowMessageBox(kUnusableStoredTitle, problem + " Downloads go to \"" + DefaultDownloadLocationPath() +
                                                 "\" until you choose another location in the preferences.");
}
