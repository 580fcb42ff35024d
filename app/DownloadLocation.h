#pragma once

// The download location: the one owner of its preference key, how it is read, its default and
// how a new one is stored. The download engine reaches it through IShellServices.

#include "foundation/text/SString.h"

// The key of the application's domain that holds the folder.
inline constexpr const char* kDownloadLocationKey = "DownloadLocation";

// The "DownloadLocation" preference when it holds an absolute path, else the user's Downloads
// folder joined with "Zarnworks" (not written back). A value that is not absolute is ignored
// and reported in the application log, once.
VFoundation::SString DownloadLocationPath();
// Makes folder the download location from now on.
void StoreDownloadLocationPath(const VFoundation::SString& folder);
