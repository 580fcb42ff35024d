#pragma once

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/files/VFileInfo.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "foundation/values/VData.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sys/types.h>

namespace VFoundation {

// Files and folders. Paths are UTF-8 with "/" as the separator. Failures are reported through
// the result (false, null, a negative size) and never thrown, except that LoadFile passes on
// an allocation failure. Folder walks never follow symbolic links into other folders.

using VFileInfoArray = VObjectArrayTmpl<VFileInfo>;
using VStringArray = VObjectArrayTmpl<VString>;

char GetPathSeparator();
// Every "\" becomes "/", in place.
void NormalizePathSeparators(char* text);
void NormalizePathSeparators(SString& path);

FILE* OpenFile(const SString& path, const char* mode);
FILE* OpenFile(const char* path, const char* mode);
void OpenInputFileStream(std::ifstream& stream, const SString& path, std::ios_base::openmode mode);
void OpenOutputFileStream(std::ofstream& stream, const SString& path, std::ios_base::openmode mode);

bool FileExists(const SString& path, bool* isDirectory = nullptr);
bool IsDirectory(const SString& path);
bool PathExists(const SString& path);
// ".", ".." and the "._" companion files of other systems.
bool IsDotEntry(const char* name);
// -1 for an empty path, -3 when the file cannot be examined.
int64_t GetFileSize(const SString& path);

// Field bits for GetFileInfo.
enum : int {
    kFileInfoLength = 1,
    kFileInfoModificationDate = 2,
    kFileInfoCreationDate = 4, // the status-change time
    kFileInfoAccessDate = 8,
};
bool GetFileInfo(const SString& path, VFileInfo& info, int fields);
bool SetFileTimes(const SString& path, time_t modification, time_t access);
// The whole file, or null when it is missing or cannot be opened.
VObjectRef<VData> LoadFile(const char* path);

// One folder; the mode goes through the process's file-creation mask, which is never changed.
bool MakeDirectory(const SString& path, mode_t mode);
// Every missing level of the path; a relative path stays relative to the working folder.
bool CreateDirectory(const SString& path, uint16_t mode);
// chmod of a file, or of a folder and (recursive) everything below it; symbolic links inside
// are left alone. The first failure stops all further changes.
bool SetPermissions(const char* path, mode_t mode, bool recursive);

// Named arguments of the listing and finding functions, so that a call says what it asks for:
//   ListDirectory(folder, nullptr, kUnsorted, kFullPaths, kSkipHidden, kNoFollowLinks)
inline constexpr bool kSorted = true;
inline constexpr bool kUnsorted = false;
inline constexpr bool kFullPaths = true;
inline constexpr bool kBareNames = false;
inline constexpr bool kSkipHidden = true;
inline constexpr bool kIncludeHidden = false;
inline constexpr bool kFollowLinks = true;
inline constexpr bool kNoFollowLinks = false;
inline constexpr bool kIgnoreCase = true;
inline constexpr bool kMatchCase = false;

// The entries of a folder, or null when the path is not a folder.
VObjectRef<VFileInfoArray> ListDirectory(const SString& path, const char* extension, bool sort, bool fullPaths,
                                         bool skipHidden, bool followLinks);
VObjectRef<VFileInfoArray> FindFiles(const SString& folder, const SString& extension, bool sort);
// The folder's files with one of the extensions (an empty one matches every file), then each
// subfolder's results in listing order; null when the folder cannot be listed.
VObjectRef<VFileInfoArray> FindFilesWithExtensions(const SString& folder, const VStringArray& extensions, bool sort,
                                                   bool ignoreCase);
// Bytes of the folder's files (null path: the working folder).
uint64_t GetDirectorySize(const char* path, bool recursive, const char* extension);

bool DeleteFile(const SString& path, bool toTrash);
// Into the user's freedesktop Trash.
bool MoveToTrash(const SString& path);
// False when `from` does not exist or `to` already does; an existing `to` is never replaced.
bool MoveFile(const SString& from, const SString& to);

SString GetHomeDirectory();
SString GetDocumentsDirectory();
SString GetUserApplicationSupportDirectory(); // $XDG_DATA_HOME
// The machine-wide data folder: the first entry of $XDG_DATA_DIRS, /usr/local/share without one.
SString GetLocalApplicationSupportDirectory();
SString GetDesktopDirectory();
SString GetDownloadsDirectory();

// The path's components from the outermost to the last: "/a/b/c" and "a/b/c/" give a, b, c.
VObjectRef<VStringArray> SplitPath(const VString& path);

} // namespace VFoundation
