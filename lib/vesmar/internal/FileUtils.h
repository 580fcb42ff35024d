#pragma once

// Locked whole-file access for files that several programs share (the session store, the
// cached profile picture). One lock, across threads and processes, is held for the whole
// operation; writes go to a temporary file that is flushed and renamed over the old one, so
// a reader never sees a half-written file, not even after a crash.

#include <functional>
#include <string>

namespace vantrix::vesmar::internal::file_utils {

// Runs the operation while holding the lock that belongs to the path (a "<path>.lock" file
// beside it, locked with flock, plus an in-process mutex). Not re-entrant for one path.
// False, without running the operation, when the lock cannot be taken.
bool withFileLock(const std::string& path, const std::function<void()>& operation);

// The whole file under the lock; "" when missing, empty or unreadable.
std::string loadFileContentsLocked(const std::string& path);

// Replaces the file's content (mode 0600) under the lock. False when nothing was replaced.
bool saveContentsToFileLocked(const std::string& path, const std::string& contents);

// The same two without taking the lock, for callers that already hold it. The replacement is
// written to a new file of a unique name beside the path, then renamed over it.
std::string readWholeFile(const std::string& path);
bool replaceFileAtomically(const std::string& path, const std::string& contents);
// Removes the file, for good: the folder is synced after the unlink, so that a crash does not
// bring it back. True when it is gone (or was never there).
bool removeFileDurably(const std::string& path);

} // namespace vantrix::vesmar::internal::file_utils
