#pragma once

// The one rule for a download location, wherever the folder comes from: the preferences dialog,
// the folder chosen when the disk is short, the preference stored in the file. Packages create
// folders named by their tickets inside the location, so a location among the user's settings,
// above the home or in a folder of the system would let a ticket put programs where they run.

#include "foundation/text/SString.h"

// The message that refuses a chosen folder: this title, the reason, then this sentence.
inline constexpr const char* kUnusableDownloadFolderTitle = "This folder cannot hold your downloads";
inline constexpr const char* kChooseAnotherDownloadFolder = " Please choose another download location.";

// Whether downloads may be written under the folder; otherwise why not, in a sentence that
// names the folder in displayable text.
bool IsUsableDownloadFolder(const VFoundation::SString& folder, VFoundation::SString& problem);
