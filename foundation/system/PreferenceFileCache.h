#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using GKeyFile = struct _GKeyFile; // GLib's key file, as glib.h declares it

namespace VFoundation {

// Parsed preference files, kept while the file on disk is still the one that was parsed. Several
// panels read a setting on every tick of the 30 Hz timer; parsing the file each time was most of
// what the application did at rest. Every read still looks at the file (one stat), so a change
// made by another program is seen at the next read:
// - a replaced file has another inode; a file rewritten in place another size, modification or
//   change time;
// - a file whose times are less than `kSettleSeconds` old is parsed afresh at every read and not
//   kept, since a second write within the file system's timestamp granularity could leave
//   size and times as they were (the same reasoning as a version-control index's "racy" files).
class PreferenceFileCache {
public:
    using Reader = std::function<void(GKeyFile* file)>;

    static constexpr int kSettleSeconds = 2;
    static constexpr size_t kMaxFiles = 64;

    static PreferenceFileCache& Shared();

    // Calls `read` with the parsed file at `path` and returns true; false when the file is
    // missing, or cannot be read or parsed (logged once per read, as a direct load would).
    bool Read(const std::string& path, const Reader& read);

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
        Identity identity;
        ParsedFile file;
    };

    static Identity IdentityOf(const struct stat& info);
    static bool IsSettled(const Identity& identity);
    static ParsedFile Parse(const std::string& path);

    std::mutex m_mutex;
    std::map<std::string, Entry> m_files;
};

} // namespace VFoundation
