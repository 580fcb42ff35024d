#include "foundation/system/Preferences.h"

#include "foundation/files/FileWriting.h"
#include "foundation/logging/VLog.h"
#include "foundation/system/PreferenceFileCache.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VFoundation {

namespace {

constexpr const char* kGroup = "Preferences";
constexpr const char* kExtension = ".conf";

// Domains become file names; they often come from registry paths that other programs wrote.
bool IsUsableDomain(const std::string& domain)
{
    if (domain.empty() || domain == "." || domain == ".." || domain.size() > 200)
        return false;
    if (!g_utf8_validate(domain.data(), static_cast<gssize>(domain.size()), nullptr))
        return false;
    for (unsigned char c : domain)
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// What a key file can hold as a key and give back unchanged.
bool IsUsableKey(const std::string& key)
{
    if (key.empty() || !g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr))
        return false;
    if (key.front() == '#' || g_ascii_isspace(key.front()) || g_ascii_isspace(key.back()))
        return false;
    for (unsigned char c : key)
        if (c == '=' || c == '[' || c == ']' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool CheckNames(const SString& domain, const SString& key)
{
    if (!IsUsableDomain(domain.Str())) {
        LogPrintf("Error creating OSX key! [%s]\n", domain.c_str());
        return false;
    }
    if (!IsUsableKey(key.Str())) {
        LogPrintf("Error creating OSX key! [%s]\n", key.c_str());
        return false;
    }
    return true;
}

std::string UserFolder() { return g_get_user_config_dir(); }

std::string SystemFolder()
{
    const gchar* const* dirs = g_get_system_config_dirs();
    return (dirs && dirs[0]) ? dirs[0] : "/etc/xdg";
}

std::string FileIn(const std::string& folder, const SString& domain)
{
    return folder + "/" + domain.Str() + kExtension;
}

struct KeyFile {
    GKeyFile* file = g_key_file_new();
    ~KeyFile() { g_key_file_free(file); }
    KeyFile() = default;
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;
};

// Loads a domain file; a missing file is an empty store. False only for a file that exists
// but cannot be read or parsed (it must then not be overwritten).
bool Load(const std::string& path, KeyFile& store)
{
    GError* error = nullptr;
    if (g_key_file_load_from_file(store.file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error))
        return true;
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing)
        LogPrintf("Preferences: cannot read %s: %s\n", path.c_str(), error->message);
    g_clear_error(&error);
    return missing;
}

// The stored text of a key, unescaped; raw text when another writer did not escape it. Some
// settings are read on every tick and are often absent, so absence is cheap to find.
bool Lookup(GKeyFile* store, const SString& key, std::string& out)
{
    // Asked this way, GLib translates no error message for a missing group or key.
    if (!g_key_file_has_group(store, kGroup) || !g_key_file_has_key(store, kGroup, key.c_str(), nullptr))
        return false;
    gchar* raw = g_key_file_get_value(store, kGroup, key.c_str(), nullptr);
    if (!raw)
        return false;
    if (gchar* text = g_key_file_get_string(store, kGroup, key.c_str(), nullptr)) {
        out = text;
        g_free(text);
    } else {
        out = raw;
    }
    g_free(raw);
    return true;
}

bool LookupInFile(const std::string& path, const SString& key, std::string& out)
{
    bool found = false;
    PreferenceFileCache::Shared().Read(path, [&](GKeyFile* store) { found = Lookup(store, key, out); });
    return found;
}

// The current user's value, else the first any-user value.
bool ReadValue(const SString& domain, const SString& key, std::string& out)
{
    if (LookupInFile(FileIn(UserFolder(), domain), key, out))
        return true;
    const gchar* const* dirs = g_get_system_config_dirs();
    for (; dirs && *dirs; ++dirs)
        if (LookupInFile(FileIn(*dirs, domain), key, out))
            return true;
    return false;
}

enum LockCreation { kCreateLock, kExistingLock };

// A domain's lock file, opened the one way for its writers and for the clean-up alike: never
// through a link, which would lead the lock, made where missing, into another folder; never
// waiting on a pipe planted in its place; and only a plain file. -1 with `why` set otherwise.
int OpenLockFile(int folderFd, const std::string& name, LockCreation creation, mode_t mode, std::string& why)
{
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (creation == kCreateLock ? O_CREAT : 0);
    const int fd = openat(folderFd, name.c_str(), flags, mode);
    if (fd < 0) {
        why = errno == ELOOP ? "a link is in its place" : g_strerror(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        return fd;
    why = "it is not a plain file";
    close(fd);
    return -1;
}

class FileLock {
public:
    FileLock(const std::string& path, mode_t mode)
    {
        m_fd = OpenLockFile(AT_FDCWD, path, kCreateLock, mode, m_why);
        if (m_fd < 0)
            return;
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_why = g_strerror(errno);
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            close(m_fd); // closing drops the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    // Why it is not held.
    const std::string& Why() const { return m_why; }

private:
    int m_fd = -1;
    std::string m_why;
};

constexpr const char* kLockSuffix = ".lock";

// A replacement is written as ".<domain>.conf.zp-replacement-" and six letters or digits: a
// name of our own, so the clean-up after an interrupted write can never take a copy the user
// made beside the file ("<domain>.conf.backup", ".orig01", ".2024v1").
constexpr const char* kReplacementMark = ".zp-replacement-";
constexpr size_t kReplacementRandomPart = VFoundation::kUniqueNameLetters;

// Whether `name` is that of a replacement of the file `fileName`: ".<fileName>" followed by the
// mark and its random part.
bool IsReplacementOf(const std::string& name, const std::string& fileName)
{
    const std::string start = "." + fileName + kReplacementMark;
    if (name.size() != start.size() + kReplacementRandomPart || name.compare(0, start.size(), start) != 0)
        return false;
    for (size_t i = start.size(); i < name.size(); ++i)
        if (!g_ascii_isalnum(name[i]))
            return false;
    return true;
}

// The domain file a replacement left by an interrupted write belongs to, from its name. Empty
// for any other name.
std::string DomainFileOfLeftover(const std::string& name)
{
    const size_t mark = std::strlen(kReplacementMark);
    if (name.size() <= 1 + std::strlen(kExtension) + mark + kReplacementRandomPart || name.front() != '.')
        return std::string();
    std::string file = name.substr(1, name.size() - kReplacementRandomPart - mark - 1);
    return g_str_has_suffix(file.c_str(), kExtension) && IsReplacementOf(name, file) ? file : std::string();
}

// The names in a folder that `wanted` picks.
std::vector<std::string> NamesIn(int folderFd, const std::function<bool(const std::string&)>& wanted)
{
    std::vector<std::string> names;
    const int listFd = dup(folderFd);
    DIR* listing = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!listing) {
        if (listFd >= 0)
            close(listFd);
        return names;
    }
    while (const dirent* entry = readdir(listing))
        if (wanted(entry->d_name))
            names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

// Leftovers go only while their domain's lock is ours: a writer holding it may be writing one of
// them. A domain without a lock is not one this program writes.
void RemoveLeftoversUnderLock(int lockFolderFd, const std::string& lockName, int folderFd, const std::string& folder,
                              const std::vector<std::string>& names)
{
    std::string why;
    const int lockFd = OpenLockFile(lockFolderFd, lockName, kExistingLock, 0, why);
    if (lockFd < 0)
        return;
    struct stat info {};
    if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
        for (const std::string& name : names)
            if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                unlinkat(folderFd, name.c_str(), 0) == 0)
                LogPrintf("Preferences: removed %s/%s, left by an interrupted write\n", folder.c_str(), name.c_str());
    }
    close(lockFd); // closing drops the lock
}

// Where a domain file is a link (a dotfile kept elsewhere), its replacements are written beside
// the file the link leads to, and an interrupted write leaves one there.
void RemoveLeftoversBesideLinkTarget(int folderFd, const std::string& folder, const std::string& domainFile)
{
    char* resolved = realpath((folder + "/" + domainFile).c_str(), nullptr);
    const std::string target = resolved ? resolved : "";
    free(resolved);
    struct stat info {};
    if (target.empty() || stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const std::string targetFolder = target.substr(0, target.rfind('/'));
    const std::string targetName = target.substr(target.rfind('/') + 1);
    const int targetFolderFd =
        open(targetFolder.empty() ? "/" : targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (targetFolderFd < 0)
        return;
    const std::vector<std::string> leftovers =
        NamesIn(targetFolderFd, [&](const std::string& name) { return IsReplacementOf(name, targetName); });
    if (!leftovers.empty())
        RemoveLeftoversUnderLock(folderFd, domainFile + kLockSuffix, targetFolderFd, targetFolder, leftovers);
    close(targetFolderFd);
}

// The user's own folder is followed where it is a link (a configuration kept among dotfiles);
// the machine-wide one is taken only as it stands.
enum FolderLink { kFollowFolderLink, kNoFolderLink };

void RemoveLeftoversIn(const std::string& folder, FolderLink link)
{
    const int folderFd =
        open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == kNoFolderLink ? O_NOFOLLOW : 0));
    if (folderFd < 0)
        return;
    for (const std::string& name :
         NamesIn(folderFd, [](const std::string& name) { return !DomainFileOfLeftover(name).empty(); }))
        RemoveLeftoversUnderLock(folderFd, DomainFileOfLeftover(name) + kLockSuffix, folderFd, folder, {name});
    close(folderFd);
}

// The leftovers beside the files that the user's domain files lead to, where they are links.
void RemoveLeftoversBesideLinkTargets(const std::string& folder)
{
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    struct stat info {};
    for (const std::string& name : NamesIn(folderFd, [&](const std::string& name) {
             return g_str_has_suffix(name.c_str(), kExtension) &&
                    fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
         }))
        RemoveLeftoversBesideLinkTarget(folderFd, folder, name);
    close(folderFd);
}

// Creates a replacement file of the domain file `fileName` beside it, exclusively under a new
// name; -1 with errno set when none can be made.
int CreateReplacement(int folderFd, const std::string& fileName, mode_t mode, std::string& name)
{
    return VFoundation::CreateUniquelyNamed("." + fileName + kReplacementMark, name, [&](const char* candidate) {
        return openat(folderFd, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
}

// The file a domain's new content replaces, and the mode it keeps.
struct WriteTarget {
    std::string folder;
    std::string fileName;
    mode_t mode = 0;
    bool exists = false;
};

// Replaces the file atomically and durably: the bytes reach the disk under the replacement's
// name before the rename, and the folder after it, so a crash leaves the old file or the new
// one. A file that exists keeps its mode whatever the umask. 0, or the errno of the step that
// failed (the replacement is then removed).
int ReplaceFile(const WriteTarget& target, const char* bytes, size_t length)
{
    const int folderFd = open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return errno;
    const std::string& fileName = target.fileName;
    std::string name;
    const int fd = CreateReplacement(folderFd, fileName, target.mode, name);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if ((target.exists && fchmod(fd, target.mode) != 0) || !VFoundation::WriteAll(fd, bytes, length) ||
            fsync(fd) != 0)
            error = errno;
        if (close(fd) != 0 && error == 0)
            error = errno;
        if (error == 0 && renameat(folderFd, name.c_str(), folderFd, fileName.c_str()) != 0)
            error = errno;
        if (error != 0)
            unlinkat(folderFd, name.c_str(), 0);
        else if (fsync(folderFd) != 0)
            error = errno;
    }
    close(folderFd);
    return error;
}

// Where the content of the domain file at `path` is replaced: the file itself, or, where the
// user keeps a link in its place (a dotfile kept elsewhere), the regular file the link leads to,
// so that the link stays. Null, or why the file cannot be replaced: a link that leads to no
// regular file is the user's and is left as it is, and so is a file the user may not write (made
// read-only).
const char* FindWriteTarget(const std::string& path, mode_t newMode, WriteTarget& target)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return g_strerror(errno);
        target = {path.substr(0, path.rfind('/')), path.substr(path.rfind('/') + 1), newMode, false};
        return nullptr;
    }
    std::string file = path;
    if (S_ISLNK(info.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        file = resolved ? resolved : "";
        free(resolved);
        if (file.empty() || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return "it is a link that leads to no regular file";
    }
    target = {file.substr(0, file.rfind('/')), file.substr(file.rfind('/') + 1), info.st_mode & 0777, true};
    if (faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
        return g_strerror(errno);
    return nullptr;
}

// Read-modify-write of one domain file under its lock. `change` returns whether it changed
// anything; the file is replaced (temporary file, fsync, rename) only then, where it may be
// (FindWriteTarget).
bool UpdateFile(const SString& domain, bool currentUser, const std::function<bool(KeyFile&)>& change)
{
    const std::string folder = currentUser ? UserFolder() : SystemFolder();
    // Private to the user, readable by everyone for the machine-wide store.
    const mode_t mode = currentUser ? 0600 : 0644;
    if (currentUser && g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        LogPrintf("Preferences: cannot create %s: %s\n", folder.c_str(), g_strerror(errno));
        return false;
    }
    const std::string path = FileIn(folder, domain);
    FileLock lock(path + kLockSuffix, mode);
    if (!lock.Held()) {
        LogPrintf("Preferences: cannot lock %s: %s\n", path.c_str(), lock.Why().c_str());
        return false;
    }
    KeyFile store;
    if (!Load(path, store))
        return false;
    if (!change(store))
        return true;
    WriteTarget target;
    if (const char* problem = FindWriteTarget(path, mode, target)) {
        LogPrintf("Preferences: cannot write %s: %s\n", path.c_str(), problem);
        return false;
    }
    gsize length = 0;
    gchar* data = g_key_file_to_data(store.file, &length, nullptr);
    const int error = ReplaceFile(target, data, length);
    g_free(data);
    if (error != 0)
        LogPrintf("Preferences: cannot write %s: %s\n", path.c_str(), g_strerror(error));
    return error == 0;
}

void WriteText(const SString& domain, const SString& key, const SString& value, bool currentUser)
{
    if (!CheckNames(domain, key))
        return;
    // A value that is not UTF-8 text cannot be stored and is dropped.
    if (!g_utf8_validate(value.Str().data(), static_cast<gssize>(value.Length()), nullptr))
        return;
    // Storing the value a key already holds leaves the file alone: a replacement flushes it to
    // the disk, which start-up would otherwise wait for at every launch.
    UpdateFile(domain, currentUser, [&](KeyFile& store) {
        gchar* stored = g_key_file_get_string(store.file, kGroup, key.c_str(), nullptr);
        const bool same = stored && value.Str() == stored;
        g_free(stored);
        if (same)
            return false;
        g_key_file_set_string(store.file, kGroup, key.c_str(), value.c_str());
        return true;
    });
}

bool ParseInt(std::string text, int& out)
{
    gchar* trimmed = g_strstrip(text.data());
    gint64 value = 0;
    if (!g_ascii_string_to_signed(trimmed, 10, INT_MIN, INT_MAX, &value, nullptr))
        return false;
    out = static_cast<int>(value);
    return true;
}

struct PathParts {
    SString domain;
    SString key;
};

bool DerivePath(const SString& pathKey, PathParts& parts)
{
    const std::vector<SString> components = SplitPreferencePath(pathKey);
    if (components.size() < 3) {
        LogPrintf("Error creating OSX key! [%s]\n", pathKey.c_str());
        return false;
    }
    parts.domain = components[0] + "." + components[1] + "." + components[2];
    parts.key.Clear();
    for (size_t i = 3; i < components.size(); ++i) {
        if (i > 3)
            parts.key += ".";
        parts.key += components[i];
    }
    return true;
}

} // namespace

void SetPreferenceString(const SString& domain, const SString& key, const SString& value)
{
    WriteText(domain, key, value, true);
}

void SetPreferenceInt(const SString& domain, const SString& key, int value)
{
    WriteText(domain, key, FormatString("%d", value), true);
}

SString GetPreferenceString(const SString& domain, const SString& key, const SString& defaultValue)
{
    if (!CheckNames(domain, key))
        return defaultValue;
    std::string text;
    return ReadValue(domain, key, text) ? SString(std::move(text)) : defaultValue;
}

int GetPreferenceInt(const SString& domain, const SString& key, int defaultValue)
{
    if (!CheckNames(domain, key))
        return defaultValue;
    std::string text;
    int value = 0;
    if (ReadValue(domain, key, text) && ParseInt(text, value))
        return value;
    // Store the default so later reads find it; under the lock, a value another process wrote
    // meanwhile wins.
    int result = defaultValue;
    UpdateFile(domain, true, [&](KeyFile& store) {
        std::string current;
        if (Lookup(store.file, key, current) && ParseInt(current, value)) {
            result = value;
            return false;
        }
        g_key_file_set_string(store.file, kGroup, key.c_str(), FormatString("%d", defaultValue).c_str());
        return true;
    });
    return result;
}

double GetPreferenceDouble(const SString& domain, const SString& key, double defaultValue)
{
    char buffer[128];
    g_ascii_formatd(buffer, sizeof(buffer), "%.8f", defaultValue);
    const SString text = GetPreferenceString(domain, key, SString(buffer));
    double value = 0;
    if (text.TryToDouble(value))
        return value;
    // Stored text that is not a number: the default, rounded as it would have been stored.
    return g_ascii_strtod(buffer, nullptr);
}

std::vector<SString> SplitPreferencePath(const SString& pathKey)
{
    std::vector<SString> components{SString("com")};
    std::string piece;
    for (char c : pathKey.Str()) {
        if (c == '/') {
            components.emplace_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    components.emplace_back(piece);
    if (components.size() < 3)
        return {};
    return components;
}

std::map<SString, SString> GetPreferencesUnderPath(const SString& pathKey)
{
    std::map<SString, SString> result;
    PathParts parts;
    if (!DerivePath(pathKey, parts) || !IsUsableDomain(parts.domain.Str()))
        return result;
    KeyFile store;
    if (!Load(FileIn(UserFolder(), parts.domain), store))
        return result;
    gchar** keys = g_key_file_get_keys(store.file, kGroup, nullptr, nullptr);
    if (!keys)
        return result;
    const std::string prefix = parts.key.IsEmpty() ? std::string() : parts.key.Str() + ".";
    for (gchar** key = keys; *key; ++key) {
        const std::string name(*key);
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value;
        if (Lookup(store.file, SString(name), value))
            result.emplace(SString(name.substr(prefix.size())), SString(std::move(value)));
    }
    g_strfreev(keys);
    return result;
}

void SetPreferenceValueAtPath(const SString& pathKey, const SString& valueText, bool currentUser)
{
    PathParts parts;
    if (DerivePath(pathKey, parts))
        WriteText(parts.domain, parts.key, valueText, currentUser);
}

void SetPreferenceStringAtPath(const SString& pathKey, const SString& value, bool currentUser)
{
    SetPreferenceValueAtPath(pathKey, value, currentUser);
}

uint64_t GetPreferencesGeneration() { return PreferenceFileCache::Shared().Generation(); }

void RemoveInterruptedPreferenceWrites()
{
    RemoveLeftoversIn(UserFolder(), kFollowFolderLink);
    RemoveLeftoversBesideLinkTargets(UserFolder());
    RemoveLeftoversIn(SystemFolder(), kNoFolderLink);
}

SString GetPreferenceFilePath(const SString& domain, bool currentUser)
{
    if (!IsUsableDomain(domain.Str()))
        return SString();
    return SString(FileIn(currentUser ? UserFolder() : SystemFolder(), domain));
}

} // namespace VFoundation
