#pragma once

#include "foundation/text/SString.h"

#include <cstddef>

// Rules for paths and addresses that come from outside (descriptors, links, stored records)
// before anything is written, deleted or started with them.
namespace PackagePaths {

// The longest name of one path component, in bytes, that file systems take.
constexpr size_t kMaxNameBytes = 255;

// A relative path of one or more components separated by "/": not empty, no leading "/", no
// empty component, none beginning with "." (which covers "." and ".." as well as hidden names)
// or longer than kMaxNameBytes, and no "\", NUL or control character anywhere. Judged as text
// alone: joined to a folder, such a path stays inside it.
bool IsPlainRelativePath(const VFoundation::SString& path);

// A plain relative path of exactly one component: a file name.
bool IsPlainFileName(const VFoundation::SString& name);

// How a ticket's file path is taken below its package folder, judged as text alone. The package
// folder's own name is a plain relative path, so below it a name beginning with "." is the
// package's like any other (the desktop leaves ".DS_Store" in every folder it opened); joined to
// that folder, a taken path stays inside it.
enum class FileInPackage {
    kTaken,   // relative, its names neither empty, ".", "..", longer than kMaxNameBytes nor holding "\"
    kLeftOut, // such a path, but a name on it holds a control character (a folder's custom icon
              // is the file "Icon\r"): no file of the package is fetched for it
    kRefused, // anything else: not a path inside the package folder
};
FileInPackage JudgeFileInPackage(const VFoundation::SString& path);

// "https://" (in any case) followed by a host, without NUL or control characters.
bool IsHttpsUrl(const VFoundation::SString& url);

// True when `path`, with every symbolic link of its existing part followed, lies inside
// `folder` (also resolved) or is the folder itself. The part of a path that does not exist yet
// is taken as written. A link that cannot be resolved (dangling, looping) counts as outside.
bool ResolvesInside(const VFoundation::SString& path, const VFoundation::SString& folder);

// The one judgement of "the same folder" wherever the program asks it (two packages of one
// folder, a package folder inside the download location): each path with every symbolic link of
// its existing part followed and ".", ".." and repeated slashes resolved, so that every spelling
// of one folder gives one text. The part that does not exist yet is taken as written. A path
// whose existing part cannot be resolved (a loop of links) is compared as written, normalised:
// nothing can be written there anyway.
bool SameFolder(const VFoundation::SString& a, const VFoundation::SString& b);

// The text with NUL and control characters replaced by "?", for messages and log lines.
VFoundation::SString Printable(const VFoundation::SString& text);

} // namespace PackagePaths
