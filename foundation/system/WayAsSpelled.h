#pragma once

// The way to an entry by a path as another program takes it: an application handed a path opens
// it by its names, each looked up again as it opens, and follows every link on it. Whoever may put
// another entry under any of those names may have it open theirs. So each name is judged where it
// stands, by the one rule (PathWriters): the names the path spells, the name of every link met on
// the way, and every name its target spells in turn, down to the entry itself, from the root as
// the kernel walks them. Nothing is opened for reading; folders are held with O_PATH.
//
//   VFoundation::PathWriters writers;
//   const VFoundation::WayAsSpelled way = VFoundation::FollowAsSpelled(writers, "/data/Downloads/doc.pdf");
//   if (!way.reached || way.replaceable) ... refuse

#include "foundation/system/PathWriters.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace VFoundation {

struct WayAsSpelled {
    // The path leads to an entry now, described by `entry` (its lstat, the last link followed).
    bool reached = false;
    struct stat entry {};
    // The first name met that others may point at another entry of theirs; none where nobody
    // else may replace any.
    std::optional<RenamableName> replaceable;
};

// How many links a way follows at most, as the kernel does before it gives up (ELOOP).
constexpr int kMostLinksOnAWay = 40;

// The names a path spells, as the kernel takes them: without the empty ones (of "//", or a "/" at
// either end) and ".", which ask for nothing. Nothing is resolved.
std::vector<std::string> NamesOfPath(const std::string& path);

// Follows the absolute `path` from the root as the kernel would, judging every name it meets.
// A path that leads nowhere (a name missing, a file where a folder is needed, too many links, a
// relative path) is not reached.
WayAsSpelled FollowAsSpelled(PathWriters& writers, const std::string& path);

} // namespace VFoundation
