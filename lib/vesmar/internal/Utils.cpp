/*
 * Finds the library's folders and settings and offers small file, text and browser helpers. A
 * setting is looked up in the run configuration's key file first and in the preference file after
 * it; the base URLs then fall back to built-in defaults. No setting read is cached, so an edit
 * shows at the next call. Folder lookups give an empty string where no absolute base is known,
 * which callers must test before adding a name to it.
 */
#include "lib/vesmar/internal/Utils.h"

#include <gio/gio.h>
#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vantrix::vesmar::internal {

namespace {

constexpr unsigned kLibraryVersion = 0x10000;
constexpr const char* kPreferenceGroup = "Preferences";

// Deployment defaults; tests and local runs override them in the preference file.
constexpr const char* kDefaultAuthBaseUrl = "https://account.zarnworks.com";
constexpr const char* kDefaultAuthStagingBaseUrl = "https://account-staging.zarnworks.com";
constexpr const char* kDefaultRegistrationsBaseUrl = "https://api.zarnworks.com";
constexpr const char* kDefaultRegistrationsStagingBaseUrl = "https://api-staging.zarnworks.com";

std::string homeFolder()
{
    // A relative HOME is passed over, as paths built on it would change with the working
    // directory. The passwd entry serves then, returned as a copy because a later getpwuid may
    // overwrite it.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
        return entry->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string xdgFolder(const char* variable, const char* fallbackUnderHome)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    const auto home = homeFolder();
    // An empty home must stay empty: joined with the fallback it would give "/.local/share", a
    // folder at the root.
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

bool isWhiteSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string withoutTrailingSlashes(std::string url)
{
    // A value of slashes alone ends up empty, for which configuredUrl takes the default.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::string configuredUrl(const char* key, const char* fallback)
{
    auto value = withoutTrailingSlashes(readLibraryPreference(key));
    return value.empty() ? fallback : value;
}

// The match is exact: "true" or "1" does not select staging.
bool stagingSelected() { return readStagingSwitch(kStagingSwitchKey) == "True"; }

// The key's text in the key file's preference group. A file that cannot be loaded sets *error
// (when asked for) and reads as holding nothing.
bool readKeyFileString(const std::string& path, const std::string& key, std::string& value, GError** error)
{
    GKeyFile* file = g_key_file_new();
    bool found = false;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, error)) {
        // A key present with no text still counts as found, so an empty entry in the run
        // configuration hides the preference file's. A missing key sets no error, as *error is for
        // the load alone.
        if (gchar* text = g_key_file_get_string(file, kPreferenceGroup, key.c_str(), nullptr)) {
            value = text;
            g_free(text);
            found = true;
        }
    }
    g_key_file_free(file);
    return found;
}

} // namespace

std::string storageFolder()
{
    const auto dataHome = xdgFolder("XDG_DATA_HOME", ".local/share");
    if (dataHome.empty())
        return {};
    return dataHome + "/" + kLibraryIdentifier + "/";
}

bool createDirectory(const std::string& path)
{
    // Given a length, g_utf8_validate also refuses an embedded NUL, at which c_str() would cut the
    // path short.
    if (path.empty() || !g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
        return false;
    std::filesystem::path target(path);
    std::filesystem::path partial;
    // Parents are made first: "/a/b/" yields "/", "a", "b" and an empty last part, so mkdir gets
    // "/a" and then "/a/b". Folders already there keep their mode.
    for (const auto& part : target) {
        partial /= part;
        if (part.empty() || part == "/")
            continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    // EEXIST is also what a regular file of that name gives, so the end result is checked.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void removeFile(const std::string& path)
{
    std::error_code ignored;
    // A folder goes with all its contents, and a failure is not reported.
    std::filesystem::remove_all(path, ignored);
}

std::string readFileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string trim(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    // White space is dropped wherever it stands, not just at the ends: " a b " gives "ab".
    for (char c : text)
        if (!isWhiteSpace(static_cast<unsigned char>(c)))
            result.push_back(c);
    return result;
}

std::vector<std::string> splitString(std::string_view text, char delimiter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // An empty piece before a delimiter is kept, one after the last is not: split at ',', "a,,b"
    // gives "a", "", "b", while "a," gives just "a" and empty text gives no pieces.
    while (start < text.size()) {
        const auto end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string urlEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 3);
    for (char c : text) {
        // A plain char may be negative, which would spoil the index into kHex. Each byte is
        // encoded by itself: 0xC3 has the halves 12 and 3 and becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            result.push_back(c);
        } else {
            result.push_back('%');
            result.push_back(kHex[byte >> 4]);
            result.push_back(kHex[byte & 15]);
        }
    }
    return result;
}

void openDefaultBrowser(const std::string& url)
{
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    // scheme is null for text without one. Other schemes, such as file, go no further than this
    // test.
    const bool web = scheme && (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0);
    g_free(scheme);
    if (!web)
        return;
    g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
}

std::string libraryPreferenceFile()
{
    const auto configHome = xdgFolder("XDG_CONFIG_HOME", ".config");
    if (configHome.empty())
        return {};
    return configHome + "/" + kLibraryIdentifier + ".conf";
}

bool readRunConfiguration(const std::string& key, std::string& value)
{
    const char* path = std::getenv(kRunConfigurationVariable);
    if (!path || !*path)
        return false;
    GError* error = nullptr;
    const bool found = readKeyFileString(path, key, value, &error);
    if (error) {
        // Each lookup tries the file again, so the flag keeps the message to one per process;
        // exchange lets just one of several threads print it.
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true))
            std::fprintf(stderr, "vesmar: the run configuration %s cannot be read (%s); the preference file is used\n",
                         path, error->message);
        g_error_free(error);
    }
    return found;
}

std::string readLibraryPreference(const std::string& key)
{
    std::string result;
    if (readRunConfiguration(key, result))
        return result;
    const auto path = libraryPreferenceFile();
    if (!path.empty())
        readKeyFileString(path, key, result, nullptr);
    return result;
}

std::string readStagingSwitch(const std::string& key) { return readLibraryPreference(key); }

std::string libraryVersionText()
{
    std::ostringstream text;
    text << "0x" << std::hex << kLibraryVersion;
    return text.str();
}

// The switch is read at each call, and each branch has its own key: an override for one
// environment leaves the other's address as it is.
std::string authBaseUrl()
{
    return stagingSelected() ? configuredUrl(kAuthStagingBaseUrlKey, kDefaultAuthStagingBaseUrl)
                             : configuredUrl(kAuthBaseUrlKey, kDefaultAuthBaseUrl);
}

std::string registrationsBaseUrl()
{
    return stagingSelected() ? configuredUrl(kRegistrationsStagingBaseUrlKey, kDefaultRegistrationsStagingBaseUrl)
                             : configuredUrl(kRegistrationsBaseUrlKey, kDefaultRegistrationsBaseUrl);
}

std::string caFile() { return readLibraryPreference(kCaFileKey); }

} // namespace vantrix::vesmar::internal
