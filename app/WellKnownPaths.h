#pragma once

// The application's well-known folders and files, computed afresh on every call. Pieces are
// joined with SString's path-component rule; a system folder that cannot be determined gives
// an empty piece and the path is built from what is there. Callable from any thread.
//
//   resources   <prefix>/Resources beside <prefix>/bin/ (two levels above the executable)
//   data        $XDG_DATA_HOME/Zarnworks/Zarn Pellucor   (created 0700 on every call)
//   logs        $XDG_STATE_HOME/Zarnworks                 (created 0700 on every call)

#include "foundation/text/SString.h"

// The folder of skins, images, language files and the fallback catalogue.
VFoundation::SString ResourcesPath();
// The application data folder; created, with every missing parent, when it is not a folder.
VFoundation::SString AppSupportPath();
VFoundation::SString LanguagesPath();
VFoundation::SString LogsFolderPath();
VFoundation::SString LogFilePath();
VFoundation::SString HistoryLogPath();
VFoundation::SString RunningDownloadsPath();
VFoundation::SString ScrapeURLPath();
// The download location has a file of its own: DownloadLocation.h.
