#pragma once

// The download location: the one owner of its preference key, how it is read, its default and
// how a new one is stored. The download engine reaches it through IShellServices.

#include "foundation/text/SString.h"

// The key of the application's domain that holds the folder.
inline constexpr const char* kDownloadLocationKey = "DownloadLocation";

// The key beside it that remembers the drive the folder lay on when it was chosen, so that a
// later run judges the folder against that drive too (a drive absent at the start leaves the
// bare folder it is mounted on).
inline constexpr const char* kDownloadLocationDriveKey = "DownloadLocationDrive";

// The "DownloadLocation" preference when it names a folder that may hold downloads
// (IsUsableDownloadFolder), else the user's Downloads folder joined with "Zarnworks" (not
// written back). The file may have been edited by hand, and the folder may go while the
// application runs (a drive unplugged, a share dropped), so the stored folder is judged at every
// read, and it must still lie on the drive it was chosen on, mounted where it was (a drive
// unmounted leaves the folder it was mounted on, on the disk beneath; a drive plugged in again
// under another device name, or the folder made again, is still the location). That drive is
// remembered beside the location; a location stored without it takes the drive it is first
// accepted on. Each change of the verdict (refused, or usable again) is written to the
// application log when it is found, and after the start's report (ReportUnusableDownloadLocation)
// told to the user in a message box, with where downloads go until when. A box waits until no
// other box is up, and then tells the state as it is at that moment, once: a change undone
// meanwhile, or one the user was shown already, is not told. A read within the main loop returns
// before its box shows (the box follows from the loop), so that what it was read for, the footer's
// figures or a download's start, never waits for the user's OK. Main thread only from then on.
VFoundation::SString DownloadLocationPath();
// Why `folder`, lying in the stored download location, is out of reach: the drive that location
// was chosen on is away (the location gives way to the default meanwhile). Empty for a folder
// elsewhere, and while the drive is there. A read of the location as DownloadLocationPath's.
VFoundation::SString WhyTheLocationsDriveIsAway(const VFoundation::SString& folder);
// The user's Downloads folder joined with "Zarnworks".
VFoundation::SString DefaultDownloadLocationPath();
// Makes folder the download location from now on; false when the preference does not hold it
// afterwards (the write was refused or failed).
bool StoreDownloadLocationPath(const VFoundation::SString& folder);
// At start, over the window: when the stored location is refused, tells the user why and where
// downloads go instead, in a message box. Reads of the location tell it from then on.
void ReportUnusableDownloadLocation();
