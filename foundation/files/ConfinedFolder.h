#pragma once

#include "foundation/text/SString.h"

#include <functional>
#include <string>

#include <sys/stat.h>

namespace VFoundation {

// A folder held open by its directory descriptor, reached from a trusted base folder one
// component at a time without following a symbolic link, so that a link planted in a folder we
// write into cannot lead a write outside it. Missing folders are made on the way when asked,
// writable by the user alone (kUsersAloneFolderMode), and each folder below the base may be judged
// before the walk goes into it. Every file operation names a single entry of the folder, never a
// path, and never follows a link in that entry either.
//
//   ConfinedFolder folder;
//   if (folder.Open("/data/Downloads", "Pack/sub", true)) // "/data/Downloads" is followed as given
//       int fd = folder.OpenFile("x.bin", O_WRONLY | O_CREAT | O_EXCL, kUsersAloneFileMode);
class ConfinedFolder {
public:
    ConfinedFolder() = default;
    ~ConfinedFolder();
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    // A folder below the base, open (found or made), before anything in it is reached.
    struct FolderStep {
        int parentFd;             // the folder holding it, still open
        int folderFd;             // the folder itself
        const std::string& below; // its path from the base
        const char* name;         // its name in its parent
        bool made;                // this walk has just made it
    };
    // Judges a folder the walk reached: 0 lets the walk go on, an errno refuses the folder.
    using FolderJudge = std::function<int(const FolderStep& step)>;

    // Opens `base` as it stands (the caller trusts it), then each "/"-separated component of
    // `relative` below it, making missing ones when `create` is set, each judged by `judge` when
    // given; an empty `relative` opens the base itself. False, with errno set (ELOOP or ENOTDIR
    // for a link or a file in the way, ENOENT for a folder missing, the judge's own), when a step
    // fails.
    bool Open(const SString& base, const SString& relative, bool create, const FolderJudge& judge = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Hands the folder's descriptor (close-on-exec) to the caller, who closes it; -1 when none is
    // open. The folder is closed afterwards.
    int Release();
    // The folder's descriptor, kept by the folder; -1 when none is open.
    int GetDescriptor() const { return m_fd; }

    // lstat of an entry: false when it does not exist or cannot be read.
    bool Stat(const SString& name, struct stat& info) const;
    // Opens an entry without following a link (O_NOFOLLOW and O_CLOEXEC are added): a descriptor,
    // or -1 with errno set.
    int OpenFile(const SString& name, int flags, mode_t mode = 0) const;
    // Opens an entry to read its bytes where the file opened is a plain file with a single name
    // (IsPlainSingleFile, judged on the descriptor): -1 for anything else. Never waits: a pipe
    // or a device put under the name since it was looked at would hold the read (or the open) up
    // for a writer that never comes. `info` gets the file's fstat.
    int OpenPlainFileToRead(const SString& name, struct stat& info) const;
    // Renames one entry of the folder to another; a link is moved as a link, never followed.
    bool Rename(const SString& from, const SString& to) const;
    // As Rename, but only while `to` does not exist: false with errno EEXIST when it does, and
    // then nothing has changed.
    bool RenameNoReplace(const SString& from, const SString& to) const;
    // Removes an entry that is not a folder; a link goes, not what it points to.
    bool Remove(const SString& name) const;
    // Writes bytes as the regular file `name`, made anew under a temporary name and renamed into
    // place, so that nothing is ever written through an entry that was there: a missing entry or
    // a regular file is replaced; a link, a folder or anything else in its place is left alone.
    // Not flushed to the disk. False with errno set: ELOOP for a link in the way, EISDIR for a
    // folder, EEXIST for another kind of entry, ENAMETOOLONG for a name over NAME_MAX bytes,
    // EINVAL for a name that is no single entry; the folder's own errors as they come.
    bool WriteFile(const SString& name, const void* bytes, size_t size) const;

private:
    // A new empty entry of ours, named short whatever the final name's length; its descriptor.
    int CreateTemporary(SString& name) const;

    int m_fd = -1;
};

// True for an entry that may be written into, resumed or taken as ours: a regular file with a
// single name (neither a link nor a second name of a file kept elsewhere).
bool IsPlainSingleFile(const struct stat& info);

} // namespace VFoundation
