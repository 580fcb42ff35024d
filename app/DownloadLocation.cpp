#include "app/DownloadLocation.h"

#include "app/ApplicationPreferences.h"
#include "app/LogFile.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/ApplicationEnvironment.h"

using VFoundation::SString;

SString DownloadLocationPath()
{
    const SString stored = ReadAppPreference(kDownloadLocationKey, "");
    if (stored.StartsWith("/"))
        return stored;
    if (!stored.IsEmpty())
        LogFile::WriteApplicationLineOnce(VFoundation::FormatString(
            "DownloadLocation \"%s\" is not an absolute path; the default is used", stored.c_str()));
    return VFoundation::GetDownloadsDirectory().WithPathComponent(kVendorName);
}

void StoreDownloadLocationPath(const SString& folder) { WriteAppPreference(kDownloadLocationKey, folder); }
