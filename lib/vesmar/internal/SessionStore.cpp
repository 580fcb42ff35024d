#include "lib/vesmar/internal/SessionStore.h"

#include "lib/vesmar/internal/CryptoUtils.h"
#include "lib/vesmar/internal/FileUtils.h"
#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/SessionKey.h"
#include "lib/vesmar/internal/Utils.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>

namespace vantrix::vesmar::internal {

namespace {

using nlohmann::json;

constexpr const char* kUnreadableInfix = ".unreadable-";

// The hex text of nonce || ciphertext || tag.
std::string encryptDocument(const std::string& plain, const SessionKey& key)
{
    const auto nonce = randomBytes(kGcmNonceBytes);
    if (nonce.size() != kGcmNonceBytes)
        return {};
    const auto sealed = aesGcmEncrypt(key.bytes, nonce, plain);
    return sealed ? hexEncode(nonce + *sealed) : std::string();
}

std::optional<std::string> decryptDocument(const std::string& fileText, const std::vector<SessionKey>& keys)
{
    const auto bytes = hexDecode(fileText);
    if (bytes.size() < kGcmNonceBytes + kGcmTagBytes)
        return std::nullopt;
    const std::string_view view(bytes);
    for (const auto& key : keys)
        if (auto plain = aesGcmDecrypt(key.bytes, view.substr(0, kGcmNonceBytes), view.substr(kGcmNonceBytes)))
            return plain;
    return std::nullopt;
}

// The document, or nullopt when the file holds something we cannot read.
std::optional<json> readDocument(const std::string& path, const std::vector<SessionKey>& keys)
{
    const auto text = file_utils::readWholeFile(path);
    if (text.empty())
        return json(nullptr);
    const auto plain = decryptDocument(text, keys);
    if (!plain)
        return std::nullopt;
    auto document = parseJson(*plain);
    if (!document.is_object())
        return std::nullopt;
    return document;
}

// A file we cannot read may still be readable with a key we do not hold (another login
// session's keyring, for instance): keep it beside the store instead of overwriting it. Only
// the newest such copy is kept; the older ones would otherwise pile up.
void moveAside(const std::string& path)
{
    const std::string prefix = std::filesystem::path(path).filename().string() + kUnreadableInfix;
    const auto target = path + kUnreadableInfix + std::to_string(std::time(nullptr)) + "-" + hexEncode(randomBytes(4));
    if (rename(path.c_str(), target.c_str()) != 0)
        return;
    const std::string kept = std::filesystem::path(target).filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entry(std::filesystem::path(path).parent_path(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code ignored;
        if (name.starts_with(prefix) && name != kept)
            std::filesystem::remove(entry->path(), ignored);
    }
}

json freshRecordSet()
{
    return json{{kTokenRecord, nullptr}, {kTokenKeysRecord, nullptr}, {kUserDetailsRecord, nullptr}};
}

void putRecord(json& document, const std::string& appId, const std::string& record, const std::string& recordName)
{
    if (!document.is_object())
        document = json::object();
    auto it = document.find(appId);
    json recordSet = freshRecordSet();
    if (it != document.end() && it->is_null())
        recordSet = json::object();
    else if (it != document.end() && it->is_object())
        recordSet = *it;
    // A member of another kind breaks the layout; it cannot hold records, so it is replaced.
    json entry = {{"DATA", parseJson(record)}, {"TIMESTAMP", static_cast<std::int64_t>(std::time(nullptr))}};
    recordSet[recordName] = json{{"1", std::move(entry)}};
    document[appId] = std::move(recordSet);
}

const json* child(const json& value, const std::string& name)
{
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

} // namespace

std::string sessionFilePath()
{
    const auto folder = storageFolder();
    return folder.empty() ? std::string() : folder + "SESSION";
}

void saveSessionRecord(const std::string& appId, const std::string& record, const std::string& recordName)
{
    const auto folder = storageFolder();
    const auto path = sessionFilePath();
    if (path.empty())
        return;
    // Clearing a record where no session was ever stored changes nothing. Writing one anyway
    // would make the key, and on a fresh keyring make the user choose a keyring password before
    // anyone has signed in. (A session stored meanwhile by another process comes after the clear.)
    struct stat existing {};
    if (record.empty() && lstat(path.c_str(), &existing) != 0 && errno == ENOENT)
        return;
    if (!createDirectory(folder))
        return;
    chmod(folder.c_str(), 0700); // a folder made by an older program may be open to others
    file_utils::withFileLock(path, [&] {
        const auto keys = existingSessionKeys();
        // Without the keyring's answer the document may only look unreadable: leave it be.
        if (secretServiceWaitsCancelled())
            return;
        auto document = readDocument(path, keys);
        if (!document) {
            moveAside(path);
            document = json(nullptr);
        }
        putRecord(*document, appId, record, recordName);
        const auto plain = dumpJson(*document);
        if (plain.empty())
            return;
        const auto key = sessionKeyForWriting(keys);
        if (key.bytes.size() != kAesKeyBytes)
            return;
        const auto sealed = encryptDocument(plain, key);
        if (!sealed.empty())
            file_utils::replaceFileAtomically(path, sealed);
    });
}

std::string readSessionRecord(const std::string& appId, const std::string& recordName)
{
    const auto path = sessionFilePath();
    if (path.empty())
        return {};
    std::optional<json> document;
    file_utils::withFileLock(path, [&] { document = readDocument(path, existingSessionKeys()); });
    if (!document)
        return {};
    const json* data = child(*document, appId);
    for (const char* step : {recordName.c_str(), "1", "DATA"})
        data = data ? child(*data, step) : nullptr;
    return data ? dumpJson(*data) : std::string();
}

} // namespace vantrix::vesmar::internal
