/*
 * Keeps parsed key files in memory by path and lends them to a reader until something shows that
 * they may have changed. Read and Generation take the mutex, then drain the waiting inotify
 * notices, which drop stale entries, before they look at what is kept. A path not yet kept is
 * opened and parsed under a folder watch and a file watch. A symbolic link, or a file that cannot
 * be watched, is checked by a stat at every read instead. The private methods share the maps, the
 * inotify descriptor and the generation counter without locking, so they need the mutex already
 * held.
 */
#include "foundation/system/PreferenceFileCache.h"

#include "foundation/logging/VLog.h"

#include <glib.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace VFoundation {

namespace {

// What makes a kept file stale, seen from its folder and from the file itself.
constexpr uint32_t kFolderNotices = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                    IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A folder's watch does not report writes made through a hard link in another folder; the file's
// own watch does.
constexpr uint32_t kFileNotices = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// Set in a child made by fork: it shares the parent's notices, so it starts over with its own.
std::atomic<bool> g_forked{false};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// "/etc/a.conf" gives "/etc", "/a.conf" gives "/" and "a.conf" gives ".". The result is never
// empty, which NameIn relies on when it looks at the last character.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The result is looked up as a key of m_files, so its spelling matters: "/" and "a.conf" must give
// "/a.conf", not "//a.conf".
std::string NameIn(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    return path.append(name);
}

// Closes its descriptor on every way out of ReadWatched. A negative one stands for a failed open
// and is left alone; copying is barred because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Appends to `bytes` up to the end of the file. On false, errno still holds the read's error for
// the caller to log, and `bytes` may hold a part of the file.
bool ReadAll(int fd, std::string& bytes)
{
    char buffer[8192];
    for (;;) {
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length == 0)
            return true;
        if (length < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(length));
    }
}

} // namespace

// The change time is compared too: a rewrite of equal length whose modification time was set back
// still differs there.
bool PreferenceFileCache::Identity::operator==(const Identity& other) const
{
    return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
}

// GLib empties the key file here besides dropping a reference, so a reader that took its own
// reference would still lose the contents.
void PreferenceFileCache::KeyFileDeleter::operator()(GKeyFile* file) const { g_key_file_free(file); }

PreferenceFileCache& PreferenceFileCache::Shared()
{
    static PreferenceFileCache cache;
    return cache;
}

PreferenceFileCache::PreferenceFileCache()
{
    // The static makes the registration happen once per process, however many caches are built.
    // The handler only sets a flag, since little else may be done in a forked child; the cleanup
    // waits for the next call.
    static const int registered = pthread_atfork(nullptr, nullptr, [] { g_forked.store(true); });
    (void)registered;
}

PreferenceFileCache::~PreferenceFileCache()
{
    if (m_notices >= 0)
        close(m_notices);
}

PreferenceFileCache::Identity PreferenceFileCache::IdentityOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool PreferenceFileCache::IsSettled(const Identity& identity) const
{
    timespec now{};
    if (m_clock)
        now = m_clock();
    else
        clock_gettime(CLOCK_REALTIME, &now);
    // A file written twice within one tick of the file system's clock can keep its size and times,
    // so a fresh identity proves nothing. Whole seconds are compared: a file modified at second
    // 1000 is settled from 1000 + kSettleSeconds on. A time in the future gives a negative
    // difference and is not settled.
    const auto settled = [&](const timespec& time) { return now.tv_sec - time.tv_sec >= kSettleSeconds; };
    return settled(identity.modified) && settled(identity.changed);
}

PreferenceFileCache::ParsedFile PreferenceFileCache::Parse(const std::string& path, const char* bytes, size_t length)
{
    ParsedFile file(g_key_file_new());
    GError* error = nullptr;
    if (g_key_file_load_from_data(file.get(), bytes, length, G_KEY_FILE_KEEP_COMMENTS, &error))
        return file;
    LogPrintf("Preferences: cannot read %s: %s\n", path.c_str(), error->message);
    g_clear_error(&error);
    return nullptr;
}

PreferenceFileCache::ParsedFile PreferenceFileCache::ParseFollowingLinks(const std::string& path)
{
    ParsedFile file(g_key_file_new());
    GError* error = nullptr;
    if (g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error))
        return file;
    // The file may vanish between the caller's stat and this load; that counts as missing and is
    // not logged.
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
        LogPrintf("Preferences: cannot read %s: %s\n", path.c_str(), error->message);
    g_clear_error(&error);
    return nullptr;
}

void PreferenceFileCache::TakeNoticesAfterFork()
{
    if (g_forked.exchange(false)) {
        ForgetAll();
        if (m_notices >= 0)
            close(m_notices);
        // Watch numbers belong to the descriptor that gave them. A folder left in the maps would
        // make WatchFolder return a number unknown to the descriptor that StartNotices opens next.
        m_notices = -1;
        m_folderWatches.clear();
        m_watchedFolders.clear();
        m_fileWatches.clear();
    }
    StartNotices();
    TakeNotices();
}

// A changed number does not prove a changed file: reading a path that is not served from a watched
// entry raises it too.
uint64_t PreferenceFileCache::Generation()
{
    std::lock_guard lock(m_mutex);
    TakeNoticesAfterFork();
    // No notice would tell of a change to an unwatched file, so while one is kept every call
    // returns a new number.
    if (m_unwatchedFiles > 0)
        ++m_generation;
    return m_generation;
}

void PreferenceFileCache::SetWallClock(WallClock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

// Returns true exactly when `read` was called. It runs with the mutex held, so other threads wait
// for it, and the key file remains the cache's own.
bool PreferenceFileCache::Read(const std::string& path, const Reader& read)
{
    std::lock_guard lock(m_mutex);
    TakeNoticesAfterFork();
    const auto kept = m_files.find(path);
    if (kept == m_files.end())
        return ReadWatched(path, read);
    if (!kept->second.watched)
        return ReadByIdentity(path, read);
    // A watched entry without a file records that the path is missing. Repeated reads of an absent
    // file are answered here without touching the disk.
    if (!kept->second.file)
        return false;
    read(kept->second.file.get());
    return true;
}

// Watches the folder, then the file as opened, then reads it: whatever changes after the
// watches are in place leaves a notice for the next read.
bool PreferenceFileCache::ReadWatched(const std::string& path, const Reader& read)
{
    ++m_generation;
    // Were the folder watched only after a failed open, a file created in between would leave no
    // notice and stay recorded as missing.
    const bool folderWatched = WatchFolder(FolderOf(path)) >= 0;
    if (!folderWatched)
        return ReadByIdentity(path, read);
    // Not following a link (its target's folder is not watched), and never waiting on a FIFO.
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() < 0) {
        const int error = errno;
        // O_NOFOLLOW makes the open of a symbolic link fail with ELOOP. ReadByIdentity uses stat,
        // which follows the link and so describes its target.
        if (error == ELOOP)
            return ReadByIdentity(path, read);
        if (error == ENOENT) {
            Keep(path, Entry{nullptr, -1, true, {}}); // missing, until the folder says otherwise
            return false;
        }
        // Other failures, such as a denied permission, are not kept, so the next read tries again.
        Forget(path);
        LogPrintf("Preferences: cannot read %s: %s\n", path.c_str(), g_strerror(error));
        return false;
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Forget(path);
        LogPrintf("Preferences: cannot read %s: not a regular file\n", path.c_str());
        return false;
    }
    // The file as opened, whatever name it has by now.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd.Get());
    // Hard links to one file get the same watch number back, which is why m_fileWatches holds a
    // set of paths for each number.
    const int fileWatch = inotify_add_watch(m_notices, opened.c_str(), kFileNotices);
    std::string bytes;
    if (!ReadAll(fd.Get(), bytes)) {
        const int error = errno;
        Forget(path);
        LogPrintf("Preferences: cannot read %s: %s\n", path.c_str(), g_strerror(error));
        return false;
    }
    ParsedFile file = Parse(path, bytes.data(), bytes.size());
    if (!file) {
        Forget(path);
        return false;
    }
    // The reader runs before Keep, because the key file is moved into the entry there.
    read(file.get());
    if (fileWatch >= 0) {
        Keep(path, Entry{std::move(file), fileWatch, true, {}});
    } else {
        // Without a watch of its own (no /proc, or the limit reached), kept as an unwatched file.
        const Identity identity = IdentityOf(info);
        Forget(path);
        if (IsSettled(identity))
            Keep(path, Entry{std::move(file), -1, false, identity});
    }
    return true;
}

// One `stat` per read: what the file's identity says, for a file no watch covers.
bool PreferenceFileCache::ReadByIdentity(const std::string& path, const Reader& read)
{
    ++m_generation;
    struct stat info {};
    const bool present = stat(path.c_str(), &info) == 0;
    const int statError = errno;
    const auto kept = m_files.find(path);
    if (!present) {
        if (statError != ENOENT)
            LogPrintf("Preferences: cannot read %s: %s\n", path.c_str(), g_strerror(statError));
        Forget(path);
        return false;
    }
    const Identity identity = IdentityOf(info);
    // The file is not null here: an unwatched entry is kept only after a successful parse.
    if (kept != m_files.end() && !kept->second.watched && kept->second.identity == identity) {
        read(kept->second.file.get());
        return true;
    }
    // Changed since it was kept, or never kept: parsed from the disk. A change after the stat
    // above gives the file another identity, so what is kept here is parsed again next time.
    ParsedFile file = ParseFollowingLinks(path);
    // This comes before the null check so that a failed parse leaves no older contents behind. It
    // also ends the use of `kept`, whose entry may be erased here.
    Forget(path);
    if (!file)
        return false;
    read(file.get());
    if (IsSettled(identity))
        Keep(path, Entry{std::move(file), -1, false, identity});
    return true;
}

void PreferenceFileCache::Keep(const std::string& path, Entry entry)
{
    Forget(path);
    // Everything goes, not just the oldest entry. Folder watches stay, so later reads in those
    // folders need no new ones.
    if (m_files.size() >= kMaxFiles)
        ForgetAll(); // a scan that read many product domains; they are parsed again
    if (entry.fileWatch >= 0)
        m_fileWatches[entry.fileWatch].insert(path);
    if (!entry.watched)
        ++m_unwatchedFiles;
    m_files.emplace(path, std::move(entry));
}

// Does nothing, and leaves the generation alone, for a path that is not kept. The watch number is
// copied out first because erasing the entry destroys it; -1 is never a key of m_fileWatches, so
// such an entry ends at that lookup.
void PreferenceFileCache::Forget(const std::string& path)
{
    const auto kept = m_files.find(path);
    if (kept == m_files.end())
        return;
    const int fileWatch = kept->second.fileWatch;
    if (!kept->second.watched)
        --m_unwatchedFiles;
    m_files.erase(kept);
    ++m_generation;
    const auto watch = m_fileWatches.find(fileWatch);
    if (watch == m_fileWatches.end())
        return;
    watch->second.erase(path);
    // With two hard links kept, dropping the first leaves the shared watch for the second;
    // dropping the second removes it.
    if (watch->second.empty()) {
        inotify_rm_watch(m_notices, fileWatch);
        m_fileWatches.erase(watch);
    }
}

void PreferenceFileCache::ForgetAll()
{
    for (const auto& [watch, paths] : m_fileWatches)
        inotify_rm_watch(m_notices, watch);
    m_fileWatches.clear();
    m_files.clear();
    m_unwatchedFiles = 0;
    ++m_generation;
}

// Paths are gathered first because Forget erases from the map being walked. Only files directly in
// the folder match: "/a/b/c.conf" is untouched when "/a" goes.
void PreferenceFileCache::ForgetFolder(int watch, const std::set<std::string>& names, bool removeWatch)
{
    std::vector<std::string> inside;
    for (const auto& [path, entry] : m_files)
        if (names.count(FolderOf(path)))
            inside.push_back(path);
    for (const std::string& path : inside)
        Forget(path);
    // A moved folder keeps its watch under the new place, so it must be removed. After IN_IGNORED
    // the kernel has already done so.
    if (removeWatch)
        inotify_rm_watch(m_notices, watch);
    for (const std::string& name : names)
        m_folderWatches.erase(name);
    m_watchedFolders.erase(watch);
}

// If this fails, the descriptor stays -1, files are read by identity, and the next call tries
// again. It must not block, since TakeNotices reads until nothing is left.
void PreferenceFileCache::StartNotices()
{
    if (m_notices < 0)
        m_notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

int PreferenceFileCache::WatchFolder(const std::string& folder)
{
    if (m_notices < 0)
        return -1;
    const auto known = m_folderWatches.find(folder);
    if (known != m_folderWatches.end())
        return known->second;
    const int watch = inotify_add_watch(m_notices, folder.c_str(), kFolderNotices);
    if (watch < 0)
        return -1;
    // Another name of a folder already watched gets the same watch back: a notice then stands
    // for the file under each of the names.
    m_folderWatches.emplace(folder, watch);
    m_watchedFolders[watch].insert(folder);
    return watch;
}

void PreferenceFileCache::TakeNotices()
{
    if (m_notices < 0)
        return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(m_notices, buffer, sizeof buffer);
        if (length <= 0)
            return; // EAGAIN: none left
        for (const char* at = buffer; at < buffer + length;) {
            const auto* notice = reinterpret_cast<const inotify_event*>(at);
            // Records vary in length: a 16-byte header with a name field of 16 bytes, padding
            // included, advances by 32. Stepping on here lets the branches below use `continue`.
            at += sizeof(inotify_event) + notice->len;
            if (notice->mask & IN_Q_OVERFLOW) {
                ForgetAll(); // notices were lost: nothing kept can be trusted
                continue;
            }
            const auto folder = m_watchedFolders.find(notice->wd);
            if (folder != m_watchedFolders.end()) {
                const std::set<std::string> names = folder->second;
                // A name means that an entry in the folder changed, and is dropped under each name
                // the folder is watched by. Without one, the notice concerns the folder itself.
                if (notice->len > 0) {
                    for (const std::string& name : names)
                        Forget(NameIn(name, notice->name));
                } else if (notice->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    // The folder itself went (or moved): nothing kept in it, and a new watch next time.
                    ForgetFolder(notice->wd, names, !(notice->mask & IN_IGNORED));
                }
                continue;
            }
            const auto file = m_fileWatches.find(notice->wd);
            if (file != m_fileWatches.end()) {
                // Copied because Forget erases from this very set, and erases the whole set with
                // its last path. The IN_IGNORED that follows a removed watch then finds no number
                // here and is passed over.
                const std::set<std::string> paths = file->second;
                for (const std::string& path : paths)
                    Forget(path);
            }
        }
    }
}

} // namespace VFoundation
