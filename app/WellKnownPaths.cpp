/*
 * Builds the application's paths from three roots: the place of the executable, the user's data
 * directory and the user's state directory. Asking for a path under the data or state root also
 * tries to create the application's folder there, so callers need no step of their own before
 * opening a file. Paths under the installation prefix are only computed.
 */
#include "app/WellKnownPaths.h"

#include "app/ApplicationPreferences.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <glib.h>

using VFoundation::SString;

namespace {

// The application data folder holds the unfinished downloads and their records; the logs folder
// the account's answers and the user's folders and packages: both private.
constexpr uint16_t kDataFolderMode = 0700;
constexpr uint16_t kLogsFolderMode = 0700;

SString EnsureFolder(const SString& path, uint16_t mode)
{
    // An existing folder keeps the mode it has; the mode counts only for one created here. The
    // path is returned whether or not creation worked.
    if (!path.IsEmpty() && !VFoundation::IsDirectory(path))
        VFoundation::CreateDirectory(path, mode);
    return path;
}

// <prefix> of <prefix>/bin/<executable>.
SString InstallationPrefix()
{
    // For /opt/app/bin/tool the first removal leaves /opt/app/bin and the second /opt/app.
    SString path = VFoundation::GetExecutablePath();
    path.RemoveLastPathComponent();
    path.RemoveLastPathComponent();
    return path;
}

SString UserStateDirectory()
{
    const gchar* state = g_get_user_state_dir();
    return state ? SString(state) : SString();
}

} // namespace

SString ResourcesPath() { return InstallationPrefix().WithPathComponent("Resources"); }

SString AppSupportPath()
{
    SString path = VFoundation::GetUserApplicationSupportDirectory();
    path.AppendPathComponent(kVendorName).AppendPathComponent(kApplicationName);
    return EnsureFolder(path, kDataFolderMode);
}

SString LanguagesPath() { return ResourcesPath().WithPathComponent("Languages"); }

SString LogsFolderPath() { return EnsureFolder(UserStateDirectory().WithPathComponent(kVendorName), kLogsFolderMode); }

SString LogFilePath() { return LogsFolderPath().WithPathComponent("Zarn Pellucor.log"); }

SString HistoryLogPath() { return LogsFolderPath().WithPathComponent("Zarn Pellucor History.log"); }

SString RunningDownloadsPath() { return AppSupportPath().WithPathComponent("RunningDownloads"); }

SString ScrapeURLPath() { return AppSupportPath().WithPathComponent("ScrapeURL"); }
