/*
 * Looks one key up in the key file that an environment variable names. The file is parsed afresh
 * on every call, so an edit shows at the next lookup, and a false result tells the caller to look
 * elsewhere.
 */
#include "app/RunConfiguration.h"

#include "app/LogFile.h"

#include <glib.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kGroup = "Preferences";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

} // namespace

bool ReadRunConfiguration(const char* key, VFoundation::SString& value)
{
    const char* path = std::getenv(kRunConfigurationVariable);
    if (!path || !*path)
        return false;
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path, G_KEY_FILE_NONE, &error)) {
        LogFile::WriteApplicationLineOnce(VFoundation::FormatString(
            "The run configuration %s cannot be read (%s); the preferences are used instead", path, error->message));
        g_error_free(error);
        return false;
    }
    // The error argument is null, so a missing group or key ends quietly as false, without a log
    // line.
    gchar* text = g_key_file_get_string(file.get(), kGroup, key, nullptr);
    if (!text)
        return false;
    value = text;
    g_free(text);
    return true;
}
