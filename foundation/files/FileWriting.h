#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

namespace VFoundation {

// The modes what a download makes is created with (its folders, and its files: partial, finished
// or single): writable by the user alone from the first moment, whatever the umask, while the group
// and others read as the umask lets them (0755 and 0644 under a umask of 002 or 022). A member of a
// group the user shares a folder with never had the chance to write what Run later starts or what an
// installer reads: taking their write away later keeps nothing they wrote before out.
inline constexpr mode_t kUsersAloneFolderMode = 0755;
inline constexpr mode_t kUsersAloneFileMode = 0644;

// The system's write, or a stand-in of the same shape (a test's failing disk).
using WriteFunction = ssize_t (*)(int fd, const void* bytes, size_t count);

// Writes every byte, through interruptions and short writes: false with errno set (EIO when the
// file takes no more).
bool WriteAll(int fd, const void* bytes, size_t size, WriteFunction write = ::write);

// Up to `count` bytes of the file from `offset`, through interruptions; fewer where the file ends
// sooner or a read fails.
std::string ReadAt(int fd, off_t offset, size_t count);

// The system's open, or a stand-in of the same shape (a test's failing disk).
using OpenFunction = int (*)(const char* path, int flags, mode_t mode);
int SystemOpen(const char* path, int flags, mode_t mode);

// Opens a file of the user's own to write into, made with `mode` when missing (O_CREAT in
// `flags`). Only a regular file with a single name that the effective user owns is kept: a pipe
// in its place neither blocks nor is written, a link is not followed, a hard link's other file
// and another user's file are left alone. O_TRUNC empties the file only once it is known to be
// such a file. -1 with errno set when the file cannot be used; `why`, when given, then says why
// in words ("a link is in its place", "another user owns it", or the system's message).
int OpenOwnFile(const char* path, int flags, mode_t mode, std::string* why = nullptr, OpenFunction open = SystemOpen);

// How many letters or digits follow the prefix of a name made by CreateUniquelyNamed.
inline constexpr size_t kUniqueNameLetters = 6;

// Makes a file named `prefix` and kUniqueNameLetters random letters or digits through `create`,
// which must make it exclusively (O_CREAT | O_EXCL): a name already taken, by another writer or a
// link planted there, is tried again with other letters. The descriptor with its name, or -1
// with errno set.
int CreateUniquelyNamed(const std::string& prefix, std::string& name,
                        const std::function<int(const char* name)>& create);
// The same with `suffix` after the letters ("Installer output Xy12ab.log").
int CreateUniquelyNamed(const std::string& prefix, const std::string& suffix, std::string& name,
                        const std::function<int(const char* name)>& create);

} // namespace VFoundation
