#include "foundation/system/PreferenceFileCache.h"

#include "foundation/logging/VLog.h"

#include <glib.h>

#include <cerrno>
#include <ctime>

namespace VFoundation {

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

bool PreferenceFileCache::Identity::operator==(const Identity& other) const
{
    return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
}

void PreferenceFileCache::KeyFileDeleter::operator()(GKeyFile* file) const { g_key_file_free(file); }

PreferenceFileCache& PreferenceFileCache::Shared()
{
    static PreferenceFileCache cache;
    return cache;
}

PreferenceFileCache::Identity PreferenceFileCache::IdentityOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool PreferenceFileCache::IsSettled(const Identity& identity)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto settled = [&](const timespec& time) { return now.tv_sec - time.tv_sec >= kSettleSeconds; };
    return settled(identity.modified) && settled(identity.changed);
}

PreferenceFileCache::ParsedFile PreferenceFileCache::Parse(const std::string& path)
{
    ParsedFile file(g_key_file_new());
    GError* error = nullptr;
    if (g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error))
        return file;
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
        LogPrintf("Preferences: cannot read %s: %s\n", path.c_str(), error->message);
    g_clear_error(&error);
    return nullptr;
}

bool PreferenceFileCache::Read(const std::string& path, const Reader& read)
{
    struct stat info {};
    const bool present = stat(path.c_str(), &info) == 0;
    const int statError = errno;
    std::lock_guard lock(m_mutex);
    const auto kept = m_files.find(path);
    if (!present) {
        if (statError != ENOENT)
            LogPrintf("Preferences: cannot read %s: %s\n", path.c_str(), g_strerror(statError));
        if (kept != m_files.end())
            m_files.erase(kept);
        return false;
    }
    const Identity identity = IdentityOf(info);
    if (kept != m_files.end() && kept->second.identity == identity) {
        read(kept->second.file.get());
        return true;
    }
    // Changed since it was kept, or never kept: parsed from the disk. A change after the stat
    // above gives the file another identity, so what is kept here is parsed again next time.
    ParsedFile file = Parse(path);
    if (kept != m_files.end())
        m_files.erase(kept);
    if (!file)
        return false;
    read(file.get());
    if (IsSettled(identity)) {
        if (m_files.size() >= kMaxFiles)
            m_files.clear(); // a scan that read many product domains; they are parsed again
        m_files.emplace(path, Entry{identity, std::move(file)});
    }
    return true;
}

} // namespace VFoundation
