#include "lib/vesmar/internal/SessionKey.h"

#include "lib/vesmar/internal/CryptoUtils.h"
#include "lib/vesmar/internal/FileUtils.h"
#include "lib/vesmar/internal/Utils.h"

#include <libsecret/secret.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>

namespace vantrix::vesmar::internal {

namespace {

constexpr const char* kKeyLabel = "Zarnworks account session key";

// The cancellable of the calling thread's open SecretServiceWaits::Scope, if any.
thread_local GCancellable* t_cancellable = nullptr;

const SecretSchema* keySchema()
{
    static const SecretSchema schema = {
        "com.zarnworks.vesmar.SessionKey",
        SECRET_SCHEMA_NONE,
        {{"library", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

std::optional<std::string> keyFromHex(const std::string& text)
{
    if (text.size() != kAesKeyBytes * 2 || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return std::nullopt;
    return hexDecode(text);
}

struct SecretServiceAnswer {
    bool answered = false;
    std::optional<std::string> key;
};

// Whether a session bus is there to ask at all. Without this test libsecret would try to
// autolaunch a bus through X11, spinning up threads and processes only to fail.
bool sessionBusPresent()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        const std::string_view text(address);
        constexpr std::string_view kUnixPath = "unix:path=";
        if (!text.starts_with(kUnixPath))
            return true; // abstract sockets, tcp and the like: let libsecret find out
        const std::string socketPath(text.substr(kUnixPath.size(), text.find_first_of(",;") - kUnixPath.size()));
        return access(socketPath.c_str(), F_OK) == 0;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

SecretServiceAnswer lookUpInSecretService()
{
    if (!sessionBusPresent() || secretServiceWaitsCancelled())
        return {};
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(keySchema(), t_cancellable, &error, "library", kLibraryIdentifier, nullptr);
    SecretServiceAnswer answer;
    if (error) {
        g_error_free(error);
        return answer;
    }
    answer.answered = true;
    if (secret) {
        answer.key = keyFromHex(secret);
        secret_password_free(secret);
    }
    return answer;
}

bool keepInSecretService(const std::string& key)
{
    std::string hex = hexEncode(key);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, kKeyLabel, hex.c_str(),
                                                       t_cancellable, &error, "library", kLibraryIdentifier, nullptr);
    std::fill(hex.begin(), hex.end(), '\0');
    if (error)
        g_error_free(error);
    return stored;
}

std::optional<std::string> readKeyFile()
{
    const auto path = sessionKeyFilePath();
    struct stat info {};
    if (path.empty() || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid())
        return std::nullopt;
    if ((info.st_mode & 077) != 0)
        chmod(path.c_str(), 0600); // a key readable by others is no key; tighten what we can
    return keyFromHex(file_utils::readWholeFile(path));
}

} // namespace

std::string sessionKeyFilePath()
{
    const auto folder = storageFolder();
    return folder.empty() ? std::string() : folder + "SESSION.key";
}

std::vector<SessionKey> existingSessionKeys()
{
    std::vector<SessionKey> keys;
    if (auto answer = lookUpInSecretService(); answer.key)
        keys.push_back({std::move(*answer.key), KeySource::SecretService});
    if (auto fileKey = readKeyFile())
        keys.push_back({std::move(*fileKey), KeySource::KeyFile});
    return keys;
}

SessionKey sessionKeyForWriting(const std::vector<SessionKey>& existing)
{
    if (!existing.empty())
        return existing.front();
    const auto answer = lookUpInSecretService();
    if (answer.key)
        return {*answer.key, KeySource::SecretService};

    const auto key = randomBytes(kAesKeyBytes);
    if (key.size() != kAesKeyBytes)
        return {{}, KeySource::KeyFile};
    if (answer.answered && keepInSecretService(key))
        return {key, KeySource::SecretService};
    // A keyring wait stopped by the thread's owner is no missing keyring: no key file for it.
    if (secretServiceWaitsCancelled())
        return {{}, KeySource::KeyFile};
    const auto path = sessionKeyFilePath();
    if (!path.empty() && createDirectory(storageFolder()) && file_utils::replaceFileAtomically(path, hexEncode(key)))
        return {key, KeySource::KeyFile};
    return {{}, KeySource::KeyFile};
}

SecretServiceWaits::SecretServiceWaits() : m_cancellable(g_cancellable_new()) {}

SecretServiceWaits::~SecretServiceWaits() { g_object_unref(static_cast<GCancellable*>(m_cancellable)); }

void SecretServiceWaits::cancel() { g_cancellable_cancel(static_cast<GCancellable*>(m_cancellable)); }

SecretServiceWaits::Scope::Scope(SecretServiceWaits& waits)
{
    t_cancellable = static_cast<GCancellable*>(waits.m_cancellable);
}

SecretServiceWaits::Scope::~Scope() { t_cancellable = nullptr; }

bool secretServiceWaitsCancelled() { return t_cancellable && g_cancellable_is_cancelled(t_cancellable); }

} // namespace vantrix::vesmar::internal
