#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace VFoundation {
class ConfinedFolder;
}

// What a folder scan finds below its folder: the files a descriptor can list, each under the
// path a package will give it, and every path a descriptor cannot hold as it stands, with why.
// Nothing is left out unsaid but hidden entries (version control and desktop clutter, which a
// package has no need of; the scan's log names each) and paths holding "DS_STORE" (the desktop's
// folder settings).
//
//   ScanListing::Result found = ScanListing::List("/data/Kit", cancelled);
//   if (!found.problems.empty()) ...  // no descriptor: each problem's Describe() says why
namespace ScanListing {

// A regular file (or a link to one) the descriptor lists.
struct File {
    // Relative to the scanned folder, "/" between its names: every name passes the rule the
    // application reads descriptors with, and is UTF-8 text, so the path is written as it stands.
    std::string relativePath;
};

// A path below the scanned folder that no descriptor can hold truly, and why.
struct Problem {
    std::string relativePath; // as the file system spells it
    std::string reason;
    // "path: reason", the path shown as ShownPath shows it.
    std::string Describe() const;
};

struct Result {
    std::vector<File> files; // each folder's files in name order, then its folders' in name order
    std::vector<Problem> problems;
    std::vector<std::string> hiddenLeftOut; // hidden entries, neither listed nor entered
    std::string rootError;                  // why the folder itself cannot be listed; empty when it can
    bool cancelled = false;
};

// Every entry below `root`, judged. A folder that holds problems is still listed to its end, so
// that the developer learns of every one at once; a refused folder is not entered. One folder is
// open at a time, each reached from `root` as OpenBelow reaches it.
Result List(const std::string& root, const std::atomic<bool>& cancelled);

// Opens the folder `relativeFolder` below `root` ("" for the root itself, which is taken as
// given) one name at a time, never through a link: a folder replaced by a link since it was
// listed leads nowhere else. 0, or the errno (FolderReason words it).
int OpenBelow(const std::string& root, const std::string& relativeFolder, VFoundation::ConfinedFolder& folder);
// Why a folder below the scanned one could not be opened again, for the developer.
std::string FolderReason(int error);

// Why the application refuses `name` as one name of a descriptor's path; empty when it takes it.
std::string NameProblem(std::string_view name);

// A path as a message box and the log show it, so that a name cannot forge what is shown: UTF-8
// text as it stands; "\" doubled; "\n", "\r" and "\t" as such; every other control character
// (C0, DEL and C1), U+FFFE, U+FFFF and every byte that is not part of UTF-8 text as "\xNN", one
// per byte.
std::string ShownPath(std::string_view path);

} // namespace ScanListing
