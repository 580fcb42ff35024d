/*
 * Examines, lists, searches, creates, moves and deletes files and folders through POSIX calls,
 * with GLib for the user's folders and the trash. ListDirectory is the base of the searches and of
 * the permission changes, which work on the records it returns; the size count reads the folder
 * stream itself. The recursive functions call themselves for each subfolder and judge an entry by
 * its own type, so a linked folder is not entered. No state is kept here between calls, so a
 * result describes the disk only at the moment it was read.
 */
#include "foundation/files/VFileSystem.h"

#include "foundation/files/VFile.h"
#include "foundation/logging/VLog.h"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace VFoundation {

namespace {

// Closes a directory stream on every way out.
class DirectoryReader {
public:
    // A folder that cannot be opened leaves m_dir null. Test IsOpen before the first Next, because
    // readdir needs a valid stream.
    explicit DirectoryReader(const char* path) : m_dir(opendir(path)) {}
    ~DirectoryReader()
    {
        if (m_dir)
            closedir(m_dir);
    }
    // A copy would close the same stream a second time.
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    bool IsOpen() const { return m_dir != nullptr; }
    // The returned entry belongs to the stream and may be overwritten by the following call, so
    // its name must be used or copied before then.
    struct dirent* Next() { return readdir(m_dir); }

private:
    DIR* m_dir;
};

std::string JoinPath(const std::string& folder, const char* name)
{
    SString joined(folder);
    joined.AppendPathComponent(name);
    return joined.Str();
}

// The entry's own type, without following a symbolic link.
unsigned char EntryType(const struct dirent* entry, const std::string& fullPath)
{
    // Some file systems do not fill in d_type. Only for those is the extra lstat paid; if that
    // fails too, the type stays unknown and the callers treat the entry as no folder.
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type;
    struct stat st {};
    if (lstat(fullPath.c_str(), &st) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode))
        return DT_DIR;
    if (S_ISLNK(st.st_mode))
        return DT_LNK;
    if (S_ISREG(st.st_mode))
        return DT_REG;
    return DT_UNKNOWN;
}

// The text after the last "." of a name, when that "." does not end the name.
bool NameHasExtension(const char* name, const char* extension, bool ignoreCase)
{
    const char* dot = std::strrchr(name, '.');
    // "photo.tar.gz" has the extension "gz", "name." has none, and ".profile" counts as having
    // "profile". A slash after the dot means that the dot belongs to a folder, as in "a.b/c". The
    // extension to compare with is given without its dot.
    if (!dot || dot[1] == '\0' || std::strchr(dot, '/'))
        return false;
    return ignoreCase ? strcasecmp(dot + 1, extension) == 0 : std::strcmp(dot + 1, extension) == 0;
}

SString SpecialFolder(GUserDirectory which, const char* fallbackName)
{
    // GLib returns null when the user has no such folder configured.
    if (const gchar* folder = g_get_user_special_dir(which))
        return SString(folder);
    // Without xdg-user-dirs the conventional folder under home stands in.
    const SString home = GetHomeDirectory();
    return home.IsEmpty() ? SString() : home.WithPathComponent(fallbackName);
}

void SortListing(std::vector<VObjectRef<VFileInfo>>& list)
{
    // Folders come first, then names in ascending order. Both tests must stay strict, because the
    // sort needs a comparison that is false for equal entries.
    std::stable_sort(list.begin(), list.end(), [](const VObjectRef<VFileInfo>& a, const VObjectRef<VFileInfo>& b) {
        if (a->m_isDirectory != b->m_isDirectory)
            return a->m_isDirectory;
        return a->m_filename < b->m_filename;
    });
}

} // namespace

char GetPathSeparator() { return '/'; }

void NormalizePathSeparators(char* text)
{
    if (!text)
        return;
    // Going byte by byte is fine for UTF-8: the bytes of a multi-byte character all have the high
    // bit set, so none can equal a backslash.
    for (char* p = text; *p; ++p)
        if (*p == '\\')
            *p = '/';
}

void NormalizePathSeparators(SString& path) { path.ReplaceChar('\\', '/'); }

FILE* OpenFile(const SString& path, const char* mode) { return std::fopen(path.c_str(), mode); }

FILE* OpenFile(const char* path, const char* mode) { return path ? std::fopen(path, mode) : nullptr; }

void OpenInputFileStream(std::ifstream& stream, const SString& path, std::ios_base::openmode mode)
{
    stream.open(path.c_str(), mode | std::ios_base::in);
    if (!stream.is_open())
        stream.setstate(std::ios_base::failbit);
}

void OpenOutputFileStream(std::ofstream& stream, const SString& path, std::ios_base::openmode mode)
{
    stream.open(path.c_str(), mode | std::ios_base::out);
    if (!stream.is_open())
        stream.setstate(std::ios_base::failbit);
}

bool FileExists(const SString& path, bool* isDirectory)
{
    if (path.IsEmpty())
        return false;
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing. On any false result
    // *isDirectory keeps the caller's value.
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool IsDirectory(const SString& path)
{
    struct stat st {};
    return !path.IsEmpty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const SString& path) { return !path.IsEmpty() && access(path.c_str(), F_OK) == 0; }

bool IsDotEntry(const char* name)
{
    if (!name)
        return false;
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strncmp(name, "._", 2) == 0;
}

int64_t GetFileSize(const SString& path)
{
    if (path.IsEmpty())
        return -1;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return -3;
    return static_cast<int64_t>(st.st_size);
}

bool GetFileInfo(const SString& path, VFileInfo& info, int fields)
{
    struct stat st {};
    if (path.IsEmpty() || stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "Failure to get attributes of file to determine date, %s\n", "GetFileInfo");
        return false;
    }
    // Only the fields whose bits are set are written: 3 fills the length and the modification date
    // and leaves the rest of info alone. The name and the flags are never touched here.
    if (fields & kFileInfoLength)
        info.m_lengthInBytes = static_cast<uint64_t>(st.st_size);
    if (fields & kFileInfoModificationDate)
        info.m_modificationDate = st.st_mtime;
    if (fields & kFileInfoCreationDate)
        info.m_creationDate = st.st_ctime;
    if (fields & kFileInfoAccessDate)
        info.m_accessDate = st.st_atime;
    return true;
}

bool SetFileTimes(const SString& path, time_t modification, time_t access)
{
    // utimes wants the access time first and the modification time second, the reverse of this
    // function's parameters.
    struct timeval times[2] = {{access, 0}, {modification, 0}};
    return !path.IsEmpty() && utimes(path.c_str(), times) == 0;
}

VObjectRef<VData> LoadFile(const char* path)
{
    // Only a regular file has a size worth allocating: a folder can report 2^63 bytes and a
    // pipe would block the open.
    struct stat st {};
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    VFile file;
    if (!file.OpenForRead(SString(path)))
        return nullptr;
    const int64_t size = file.GetSize();
    // An empty file gives an empty data object, not null, so callers can tell it from a file that
    // could not be opened.
    VObjectRef<VData> data(new VData(static_cast<size_t>(size > 0 ? size : 0), 1));
    if (size > 0)
        file.Read(data->GetData(), static_cast<size_t>(size));
    return data;
}

bool MakeDirectory(const SString& path, mode_t mode) { return !path.IsEmpty() && mkdir(path.c_str(), mode) == 0; }

bool CreateDirectory(const SString& path, uint16_t mode)
{
    if (path.IsEmpty())
        return false;
    // The path is rebuilt one level at a time: "/a//b" tries "/a" and then "/a/b", the empty part
    // between the slashes being skipped. The leading slash must be kept here, or an absolute path
    // would be created under the working folder.
    std::string current = path.CharAt(0) == '/' ? "/" : "";
    size_t start = 0;
    const std::string& text = path.Str();
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            if (!current.empty() && current.back() != '/')
                current += '/';
            current.append(text, start, end - start);
            // Existing levels are accepted as they are and keep their mode. A regular file in the
            // way also gives EEXIST, but it fails the second folder test and ends the call.
            const SString level(current);
            // EEXIST covers a folder that another process made in the meantime.
            if (!IsDirectory(level) && !MakeDirectory(level, mode) && !(errno == EEXIST && IsDirectory(level))) {
                LogPrintf("Failed to create directory %s\n", current.c_str());
                // Levels made before the failure stay on disk.
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

bool SetPermissions(const char* path, mode_t mode, bool recursive)
{
    struct stat st {};
    // stat follows links, so a link passed in by the caller is resolved to its target; only links
    // found inside a folder are skipped.
    if (!path || !*path || stat(path, &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return chmod(path, mode) == 0;
    bool result = chmod(path, mode) == 0;
    // Full paths are needed because chmod resolves a bare name against the working folder.
    VObjectRef<VFileInfoArray> entries =
        ListDirectory(SString(path), nullptr, kSorted, kFullPaths, kSkipHidden, kNoFollowLinks);
    if (!entries)
        return false;
    for (const auto& entry : entries->m_list) {
        if (!result)
            break;
        if (entry->m_isSymlink)
            continue; // a link may point anywhere; its target is not ours to change
        const char* entryPath = entry->m_filename.c_str();
        // The direct entries of the folder get the mode in either case; the recursive argument
        // decides only whether subfolders are entered.
        if (entry->m_isDirectory) {
            result = chmod(entryPath, mode) == 0;
            if (result && recursive)
                result = SetPermissions(entryPath, mode, true);
        } else {
            result = SetPermissions(entryPath, mode, recursive);
        }
    }
    return result;
}

VObjectRef<VFileInfoArray> ListDirectory(const SString& path, const char* extension, bool sort, bool fullPaths,
                                         bool skipHidden, bool followLinks)
{
    if (!IsDirectory(path))
        return nullptr;
    VObjectRef<VFileInfoArray> result(new VFileInfoArray());
    DirectoryReader reader(path.c_str());
    // The path is a folder but cannot be opened, for example for lack of read permission: the
    // caller gets an empty list, while null is kept for a path that is no folder.
    if (!reader.IsOpen())
        return result;
    while (struct dirent* entry = reader.Next()) {
        const char* name = entry->d_name;
        if (skipHidden && IsDotEntry(name))
            continue;
        const std::string fullPath = JoinPath(path.Str(), name);
        if (skipHidden && name[0] == '.')
            continue;
        const unsigned char type = EntryType(entry, fullPath);
        struct stat st {};
        // For a link, stat gives the length and date of its target; a broken link falls back to
        // lstat and is described by the link itself. If both fail, the entry is still listed, with
        // length and date left at 0.
        const bool examined = stat(fullPath.c_str(), &st) == 0 || lstat(fullPath.c_str(), &st) == 0;
        bool isDirectory = type == DT_DIR;
        // Following links changes only the folder flag of the record: m_isSymlink stays true, so a
        // caller can still tell a linked folder from a real one.
        if (followLinks && type == DT_LNK && examined && S_ISDIR(st.st_mode))
            isDirectory = true;
        // Asking for an extension also drops all folders. Case is ignored, so "jpg" finds "A.JPG".
        if (extension && (isDirectory || !NameHasExtension(name, extension, true)))
            continue;
        VObjectRef<VFileInfo> info(new VFileInfo());
        info->m_filename = fullPaths ? SString(fullPath) : SString(name);
        if (examined) {
            info->m_lengthInBytes = static_cast<uint64_t>(st.st_size);
            info->m_modificationDate = st.st_mtime;
        }
        // access tests the rights of the process's real user and follows links, so for a link the
        // answer concerns its target.
        info->m_isReadable = access(fullPath.c_str(), R_OK) == 0;
        info->m_isWritable = access(fullPath.c_str(), W_OK) == 0;
        info->m_isSymlink = type == DT_LNK;
        info->m_isDirectory = isDirectory;
        result->m_list.push_back(info);
    }
    if (sort)
        SortListing(result->m_list);
    return result;
}

VObjectRef<VFileInfoArray> FindFiles(const SString& folder, const SString& extension, bool sort)
{
    VStringArray extensions;
    extensions.Append(VObjectRef<VObject>(VString::Create(extension.c_str())));
    return FindFilesWithExtensions(folder, extensions, sort, kMatchCase);
}

VObjectRef<VFileInfoArray> FindFilesWithExtensions(const SString& folder, const VStringArray& extensions, bool sort,
                                                   bool ignoreCase)
{
    // Without following links a linked folder is not marked as a folder, so the walk below does
    // not enter it and a link back to a parent cannot make it endless.
    VObjectRef<VFileInfoArray> listing = ListDirectory(folder, nullptr, sort, kFullPaths, kSkipHidden, kNoFollowLinks);
    if (!listing)
        return nullptr;
    VObjectRef<VFileInfoArray> result(new VFileInfoArray());
    for (const auto& entry : listing->m_list) {
        if (entry->m_isDirectory)
            continue;
        const SString name = entry->m_filename.GetFileName();
        for (const auto& extension : extensions.m_list) {
            // The break adds a file once even when several extensions match it. Null entries in
            // the extension list are passed over.
            if (extension && (extension->IsEmpty() || NameHasExtension(name.c_str(), extension->c_str(), ignoreCase))) {
                result->m_list.push_back(entry);
                break;
            }
        }
    }
    // A second pass over the same listing, so that this folder's own files all come before
    // anything found deeper.
    for (const auto& entry : listing->m_list) {
        if (!entry->m_isDirectory || IsDotEntry(entry->m_filename.GetFileName().c_str()))
            continue;
        // A subfolder that can no longer be listed, perhaps because it was removed meanwhile,
        // gives null and is left out; the search goes on with the others.
        if (VObjectRef<VFileInfoArray> below = FindFilesWithExtensions(entry->m_filename, extensions, sort, ignoreCase))
            result->AppendArray(*below);
    }
    return result;
}

uint64_t GetDirectorySize(const char* path, bool recursive, const char* extension)
{
    const std::string folder = path ? path : ".";
    DirectoryReader reader(folder.c_str());
    if (!reader.IsOpen())
        return 0;
    uint64_t total = 0;
    while (struct dirent* entry = reader.Next()) {
        const char* name = entry->d_name;
        // Without this test "." would make the recursion enter the same folder again and again.
        // Other hidden files do count towards the total.
        if (IsDotEntry(name))
            continue;
        const std::string fullPath = JoinPath(folder, name);
        const bool isDirectory = EntryType(entry, fullPath) == DT_DIR;
        if (isDirectory && recursive) {
            // The extension is handed down, so it filters files at every level: with "txt", a
            // 10-byte a.txt and a 20-byte sub/b.jpg add up to 10.
            total += GetDirectorySize(fullPath.c_str(), true, extension);
            continue;
        }
        if (extension && (isDirectory || !NameHasExtension(name, extension, true)))
            continue;
        struct stat st {};
        if (stat(fullPath.c_str(), &st) == 0)
            total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

bool DeleteFile(const SString& path, bool toTrash)
{
    if (toTrash)
        return MoveToTrash(path);
    struct stat st {};
    // lstat looks at the link itself, so a broken link can be deleted too; unlink then removes the
    // link and not its target.
    if (path.IsEmpty() || lstat(path.c_str(), &st) != 0)
        return false;
    return unlink(path.c_str()) == 0;
}

bool MoveToTrash(const SString& path)
{
    struct stat st {};
    if (path.IsEmpty() || lstat(path.c_str(), &st) != 0)
        return false;
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    if (!trashed) {
        // The message belongs to the error object, so it has to be logged before the error is
        // cleared.
        LogPrintf("MoveToTrash %s: %s\n", path.c_str(), error ? error->message : "failed");
        g_clear_error(&error);
    }
    g_object_unref(file);
    return trashed;
}

bool MoveFile(const SString& from, const SString& to)
{
    struct stat st {};
    // lstat on the destination makes even a broken link there count as existing.
    if (from.IsEmpty() || to.IsEmpty() || lstat(from.c_str(), &st) != 0 || lstat(to.c_str(), &st) == 0)
        return false;
    // No-replace rename: a file that appears at `to` meanwhile is not overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the file system or the kernel does not support the no-replace
    // flag, and only then is a plain rename tried. Other errors are final, such as EXDEV for a
    // move to another file system; nothing is copied.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

SString GetHomeDirectory()
{
    const gchar* home = g_get_home_dir();
    return home ? SString(home) : SString();
}

SString GetDocumentsDirectory() { return SpecialFolder(G_USER_DIRECTORY_DOCUMENTS, "Documents"); }

SString GetUserApplicationSupportDirectory() { return SString(g_get_user_data_dir()); }

// The first system data folder. Read from the environment on every call (GLib keeps its first
// answer), so a program or a test that points $XDG_DATA_DIRS elsewhere is followed.
SString GetLocalApplicationSupportDirectory()
{
    const char* folders = std::getenv("XDG_DATA_DIRS");
    std::string list = folders ? folders : "";
    size_t start = 0;
    // With ":data:/opt/share:/usr/share" the empty and the relative entry are skipped and
    // "/opt/share" is returned. The last entry sets start to size + 1, which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        // Relative entries are not valid in the list and are passed over.
        if (end > start && list[start] == '/')
            return SString(list.substr(start, end - start));
        start = end + 1;
    }
    return SString("/usr/local/share");
}

SString GetDesktopDirectory() { return SpecialFolder(G_USER_DIRECTORY_DESKTOP, "Desktop"); }

SString GetDownloadsDirectory() { return SpecialFolder(G_USER_DIRECTORY_DOWNLOAD, "Downloads"); }

VObjectRef<VStringArray> SplitPath(const VString& path)
{
    SString work(path);
    // Trailing separators go first, since the loop below stops at an empty name and would
    // otherwise stop at once for "a/b/".
    while (!work.IsEmpty() && (work.CharAt(work.Length() - 1) == '/' || work.CharAt(work.Length() - 1) == '\\'))
        work.Truncate(work.Length() - 1);
    VObjectRef<VStringArray> result(new VStringArray());
    // Names are taken from the end of the path, so "a/b/c" collects c, b, a, and the reverse at
    // the end restores the order. After 100 levels the loop stops, and whatever is left is added
    // whole as the outermost element.
    for (int level = 0; level < 100; ++level) {
        const SString name = work.GetFileName();
        work = work.GetDirectory();
        if (name.IsEmpty())
            break;
        result->Append(VObjectRef<VObject>(VString::Create(name.c_str())));
    }
    if (!work.IsEmpty())
        result->Append(VObjectRef<VObject>(VString::Create(work.c_str())));
    std::reverse(result->m_list.begin(), result->m_list.end());
    return result;
}

} // namespace VFoundation
