/*
 * Implements the shell services by handing each call to a free function or to the application log.
 * The class keeps no state of its own, so results depend wholly on what those functions read at
 * the time of the call.
 */
#include "app/LocalShellServices.h"

#include "app/ApplicationPreferences.h"
#include "app/DownloadLocation.h"
#include "app/Language.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/ServiceSettings.h"
#include "app/WellKnownPaths.h"

using VFoundation::SString;

// The leading :: is needed here and in the methods below that share their name with a free
// function: without it the name would find the member itself, which would call itself without end.
SString LocalShellServices::ContentServerUrl() { return ::ContentServerUrl(); }

void LocalShellServices::WriteLogLine(const SString& line) { LogFile::WriteApplicationLine(line); }

bool LocalShellServices::IsDetailedErrorLoggingEnabled() { return IsAppSwitchOn(kDetailedErrorLogsKey); }

void LocalShellServices::ShowMessageBox(const SString& title, const SString& text) { ::ShowMessageBox(title, text); }

bool LocalShellServices::IsBoxUp() { return ::IsBoxUp(); }

// Gives the empty text while no language is current, as well as for a key the table lacks.
SString LocalShellServices::Translate(const char* key) { return ::Translate(key); }

SString LocalShellServices::ResourcesPath() { return ::ResourcesPath(); }
SString LocalShellServices::AppSupportPath() { return ::AppSupportPath(); }
SString LocalShellServices::RunningDownloadsPath() { return ::RunningDownloadsPath(); }
SString LocalShellServices::ScrapeURLPath() { return ::ScrapeURLPath(); }
SString LocalShellServices::LogsFolderPath() { return ::LogsFolderPath(); }
SString LocalShellServices::HistoryLogPath() { return ::HistoryLogPath(); }
SString LocalShellServices::DownloadLocationPath() { return ::DownloadLocationPath(); }
void LocalShellServices::StoreDownloadLocationPath(const SString& folder) { ::StoreDownloadLocationPath(folder); }

bool LocalShellServices::ConfirmYesNo(const SString& question) { return ::ConfirmYesNo(question); }

bool LocalShellServices::ChooseFolder(const SString& message, const SString& title, const SString& startFolder,
                                      SString& chosen)
{
    return ::ChooseFolder(message, title, startFolder, chosen);
}
