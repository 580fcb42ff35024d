#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

using GKeyFile = struct _GKeyFile; // GLib's key file, as glib.h declares it

namespace VFoundation {

// Parsed preference files, kept while the file on disk is still the one that was parsed. Several
// panels read a setting on every tick of the 30 Hz timer; parsing the file each time was most of
// what the application did at rest, and asking the disk whether it changed (a `stat` per file per
// read) was most of what remained. So the kernel tells instead (inotify):
// - the folder of every file read is watched: a file created, replaced (renamed over), removed or
//   written in place through that folder is a notice;
// - the file itself is watched too: a write through another name of it (a hard link elsewhere)
//   or a change of its link count is a notice;
// - the watches are in place before the file is read, so a change the read may have missed
//   leaves a notice behind; every read first takes the notices that have arrived, so a change
//   another program has finished is seen at the very next read, as with a `stat`. A missing file
//   is remembered as missing the same way.
// A file that cannot be watched (a symbolic link, whose target lies elsewhere; no inotify; the
// watch limit reached) is checked as before, with one `stat` per read: a replaced file has another
// inode, a file rewritten in place another size, modification or change time; and a file whose
// times are less than `kSettleSeconds` old is parsed afresh at every read and not kept, since a
// second write within the file system's timestamp granularity could leave size and times as they
// were (the "racy" files of a version-control index).
// Not seen: bytes written through a shared memory mapping, which the kernel reports to no one.
class PreferenceFileCache {
public:
    using Reader = std::function<void(GKeyFile* file)>;

    // The time a file's age is judged by (CLOCK_REALTIME, as the file system's times).
    using WallClock = std::function<timespec()>;

    static constexpr int kSettleSeconds = 2;
    static constexpr size_t kMaxFiles = 64;

    static PreferenceFileCache& Shared();

    PreferenceFileCache();
    ~PreferenceFileCache();
    PreferenceFileCache(const PreferenceFileCache&) = delete;
    PreferenceFileCache& operator=(const PreferenceFileCache&) = delete;

    // Calls `read` with the parsed file at `path` and returns true; false when the file is
    // missing, or cannot be read or parsed (logged once per read, as a direct load would).
    bool Read(const std::string& path, const Reader& read);

    // A number that stays the same while no read can give another answer than before: it moves
    // on whenever a file is parsed or let go, a notice arrives about one, or a read finds
    // nothing it can keep; and at every call while a kept file is checked only by its identity.
    // A setting read on every tick need not be read again while it stays.
    uint64_t Generation();

    // Tests step the time forward to find a file settled without waiting; null: the real clock.
    void SetWallClock(WallClock clock);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Identity& other) const;
    };
    struct KeyFileDeleter {
        void operator()(GKeyFile* file) const;
    };
    using ParsedFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;
    struct Entry {
        ParsedFile file;      // null: the file is missing (kept only while its folder is watched)
        int fileWatch = -1;   // the file's own watch, when it is watched
        bool watched = false; // kept until a notice; otherwise checked by `identity` at each read
        Identity identity;
    };

    static Identity IdentityOf(const struct stat& info);
    bool IsSettled(const Identity& identity) const;
    static ParsedFile Parse(const std::string& path, const char* bytes, size_t length);
    static ParsedFile ParseFollowingLinks(const std::string& path);

    void TakeNoticesAfterFork();
    bool ReadWatched(const std::string& path, const Reader& read);
    bool ReadByIdentity(const std::string& path, const Reader& read);
    void Keep(const std::string& path, Entry entry);
    void Forget(const std::string& path);
    void ForgetAll();
    void ForgetFolder(int watch, const std::set<std::string>& names, bool removeWatch);

    // The notices that have arrived, each dropping what it makes stale.
    void TakeNotices();
    void StartNotices();
    int WatchFolder(const std::string& folder);

    std::mutex m_mutex;
    WallClock m_clock;
    std::map<std::string, Entry> m_files;
    uint64_t m_generation = 1;
    size_t m_unwatchedFiles = 0;
    int m_notices = -1;                                    // the inotify descriptor
    std::map<std::string, int> m_folderWatches;            // folder -> watch
    std::map<int, std::set<std::string>> m_watchedFolders; // watch -> its folder's names
    std::map<int, std::set<std::string>> m_fileWatches;    // a file's watch -> the paths it backs
};

} // namespace VFoundation
