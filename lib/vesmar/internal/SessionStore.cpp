#include "lib/vesmar/internal/SessionStore.h"

#include "lib/vesmar/internal/CryptoUtils.h"
#include "lib/vesmar/internal/FileUtils.h"
#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/SessionKey.h"
#include "lib/vesmar/internal/Utils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

// The document of the file's text, or nullopt when it holds something the keys do not read.
std::optional<json> decodeDocument(const std::string& fileText, const std::vector<SessionKey>& keys)
{
    const auto plain = decryptDocument(fileText, keys);
    if (!plain)
        return std::nullopt;
    auto document = parseJson(*plain);
    if (!document.is_object())
        return std::nullopt;
    return document;
}

enum class StoreUse { Read, Write };

struct OpenedStore {
    std::string text;             // the file as it was read
    std::optional<json> document; // nullopt: the file holds something the keys do not read
    SessionKeys keys;             // looked up where they were needed
};

// The store's document, with the keys looked up only as far as they are needed, so that the
// keyring asks its user (its prompt) only where its key is: a file that holds nothing needs no key
// to be read; one that is to be written needs the key, and no new one is made while a locked
// collection may hold the old one; a file the keys at hand do not read has the keyring's locked
// default collection opened and the keys looked up again (a file a key file reads does not).
// The file's lock is held for its read alone, never while the keyring is asked.
OpenedStore openStore(const std::string& path, StoreUse use)
{
    OpenedStore store;
    store.text = file_utils::loadFileContentsLocked(path);
    if (store.text.empty()) {
        store.document = json(nullptr);
        if (use == StoreUse::Write)
            store.keys = lookUpSessionKeys(LockedCollection::Opened);
        return store;
    }
    store.keys = lookUpSessionKeys(LockedCollection::LeftLocked);
    store.document = decodeDocument(store.text, store.keys.keys);
    if (!store.document && store.keys.keyring == KeyringAnswer::LockedAway) {
        store.keys = lookUpSessionKeys(LockedCollection::Opened);
        store.document = decodeDocument(store.text, store.keys.keys);
    }
    return store;
}

// Under the file's lock: whether the store opened without it still stands for the file. Another
// program may have written meanwhile; what it wrote stands in for what was read where the keys
// looked up read it too, else the keys are to be looked up again (false).
bool stillStands(const std::string& path, OpenedStore& store)
{
    std::string now = file_utils::readWholeFile(path);
    if (now == store.text)
        return true;
    auto document = decodeDocument(now, store.keys.keys);
    if (!document)
        return false;
    store.text = std::move(now);
    store.document = std::move(document);
    return true;
}

// A file we cannot read may still be readable with a key we do not hold (another login
// session's keyring, a key file restored from a backup): it is kept beside the store instead of
// being overwritten. The newest few such copies are kept, so that one more unreadable file does
// not take the last one's place; older ones go, or they would pile up where a keyring forgets
// its keys at every login.
constexpr std::size_t kKeptUnreadableCopies = 5;

// "<seconds>.<microseconds>" of now: copies named with it sort by when they were set aside.
std::string setAsideStamp()
{
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld.%06lld", static_cast<long long>(now / 1'000'000),
                  static_cast<long long>(now % 1'000'000));
    return stamp;
}

// When a copy was set aside, from its name (an older copy's stamp has the seconds only); a name
// without a stamp counts as the oldest.
std::pair<long long, long long> setAsideTime(std::string_view stamp)
{
    long long seconds = -1, microseconds = 0;
    const char* end = stamp.data() + stamp.size();
    auto parsed = std::from_chars(stamp.data(), end, seconds);
    if (parsed.ec != std::errc())
        return {-1, 0};
    if (parsed.ptr != end && *parsed.ptr == '.' && std::from_chars(parsed.ptr + 1, end, microseconds).ec != std::errc())
        microseconds = 0;
    return {seconds, microseconds};
}

// The copy just set aside stays whatever its name says: a clock set back since the others were
// set aside would make it the oldest.
void removeOldestCopies(const std::filesystem::path& folder, const std::string& prefix, const std::string& justSetAside)
{
    std::vector<std::pair<std::pair<long long, long long>, std::string>> copies;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.starts_with(prefix) && name != justSetAside)
            copies.emplace_back(setAsideTime(std::string_view(name).substr(prefix.size())), std::move(name));
    }
    constexpr std::size_t kKeptOthers = kKeptUnreadableCopies - 1;
    if (copies.size() <= kKeptOthers)
        return;
    std::sort(copies.begin(), copies.end());
    for (std::size_t i = 0; i + kKeptOthers < copies.size(); ++i) {
        std::error_code ignored;
        std::filesystem::remove(folder / copies[i].second, ignored);
    }
}

void moveAside(const std::string& path)
{
    const std::string prefix = std::filesystem::path(path).filename().string() + kUnreadableInfix;
    const auto target = path + kUnreadableInfix + setAsideStamp() + "-" + hexEncode(randomBytes(4));
    if (rename(path.c_str(), target.c_str()) != 0)
        return;
    removeOldestCopies(std::filesystem::path(path).parent_path(), prefix,
                       std::filesystem::path(target).filename().string());
}

json freshRecordSet()
{
    return json{{kTokenRecord, nullptr}, {kTokenKeysRecord, nullptr}, {kUserDetailsRecord, nullptr}};
}

void putRecords(json& document, const std::string& appId, const SessionRecords& records)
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
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (const auto& [recordName, record] : records)
        recordSet[recordName] = json{{"1", json{{"DATA", parseJson(record)}, {"TIMESTAMP", now}}}};
    document[appId] = std::move(recordSet);
}

const json* child(const json& value, const std::string& name)
{
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

// Whether a record holder ({"1": {"DATA": value, "TIMESTAMP": seconds}}, or null) holds no value.
// A holder of any other shape holds what this library does not know, and is kept.
bool holdsNoValue(const json& holder)
{
    if (holder.is_null())
        return true;
    const json* entry = holder.size() == 1 ? child(holder, "1") : nullptr;
    if (!entry || !entry->is_object())
        return false;
    for (const auto& [name, value] : entry->items())
        if (name != "TIMESTAMP" && !(name == "DATA" && value.is_null()))
            return false;
    return true;
}

// Whether no application's record set holds anything.
bool holdsNoRecord(const json& document)
{
    if (!document.is_object())
        return document.is_null();
    for (const auto& [appId, recordSet] : document.items()) {
        if (recordSet.is_null())
            continue;
        if (!recordSet.is_object())
            return false;
        for (const auto& [name, holder] : recordSet.items())
            if (!holdsNoValue(holder))
                return false;
    }
    return true;
}

// Under the file's lock: the records put into the store and the file replaced; false where the
// store is left as it is.
bool replaceStore(const std::string& path, OpenedStore& store, const std::string& appId, const SessionRecords& records)
{
    if (!store.document) {
        // Only a keyring that has answered (no such key, or no keyring at all) makes the file
        // unreadable for good. One that has not given its key yet (locked, its prompt dismissed
        // or still open, a service not answering) may give it later: the file stays as it is,
        // and these records are not saved. Nor is the file set aside at the quit, whatever the
        // keyring answered: it may have gone with the desktop session that ends, and the file
        // holds the other programs' records too.
        if (!keyringHasSettled(store.keys.keyring) || secretServicePromptsRefused())
            return false;
        moveAside(path);
        store.document = json(nullptr);
    }
    putRecords(*store.document, appId, records);
    // A store left holding nothing of anybody's (every program signed out) is no store: the file
    // goes, so that a start with nobody signed in reads nothing and asks the keyring for nothing.
    // (A file that is there has to be opened to be read, which a locked keyring asks its user for.)
    if (holdsNoRecord(*store.document))
        return file_utils::removeFileDurably(path);
    const auto plain = dumpJson(*store.document);
    if (plain.empty())
        return false;
    // A new key is made here, under the lock, so that two programs never make two. The keyring was
    // opened for it before the lock was taken (its prompt, where it was locked): only a keyring that
    // asks again to keep a new item asks here.
    const auto key = sessionKeyForWriting(store.keys);
    if (key.bytes.size() != kAesKeyBytes)
        return false;
    const auto sealed = encryptDocument(plain, key);
    return !sealed.empty() && file_utils::replaceFileAtomically(path, sealed);
}

} // namespace

std::string sessionFilePath()
{
    const auto folder = storageFolder();
    return folder.empty() ? std::string() : folder + "SESSION";
}

bool saveSessionRecords(const std::string& appId, const SessionRecords& records)
{
    const auto folder = storageFolder();
    const auto path = sessionFilePath();
    if (path.empty())
        return false;
    // Clearing records where no session was ever stored changes nothing. Writing them anyway
    // would make the key, and on a fresh keyring make the user choose a keyring password before
    // anyone has signed in. (A session stored meanwhile by another process comes after the clear.)
    const bool clearsOnly = std::all_of(records.begin(), records.end(), [](const auto& r) { return r.second.empty(); });
    struct stat existing {};
    if (clearsOnly && lstat(path.c_str(), &existing) != 0 && errno == ENOENT)
        return true;
    if (!createDirectory(folder))
        return false;
    chmod(folder.c_str(), 0700); // a folder made by an older program may be open to others
    // Where another program wrote the store, between the look and the write, with a key not looked
    // up, the keys are looked up again: a few times at most.
    constexpr int kLooks = 3;
    for (int look = 0; look < kLooks; ++look) {
        OpenedStore store = openStore(path, StoreUse::Write);
        // Without the keyring's answer the document may only look unreadable: leave it be.
        if (secretServiceWaitsCancelled())
            return false;
        std::optional<bool> saved;
        const bool locked = file_utils::withFileLock(path, [&] {
            if (stillStands(path, store))
                saved = replaceStore(path, store, appId, records);
        });
        if (!locked || saved)
            return saved.value_or(false);
    }
    return false;
}

bool saveSessionRecord(const std::string& appId, const std::string& record, const std::string& recordName)
{
    return saveSessionRecords(appId, {{recordName, record}});
}

SessionRecords readSessionRecords(const std::string& appId, const std::vector<std::string>& recordNames)
{
    SessionRecords records;
    for (const auto& name : recordNames)
        records[name];
    const auto path = sessionFilePath();
    if (path.empty())
        return records;
    const std::optional<json> document = openStore(path, StoreUse::Read).document;
    if (!document)
        return records;
    for (auto& [name, text] : records) {
        const json* data = child(*document, appId);
        for (const char* step : {name.c_str(), "1", "DATA"})
            data = data ? child(*data, step) : nullptr;
        text = data ? dumpJson(*data) : std::string();
    }
    return records;
}

std::string readSessionRecord(const std::string& appId, const std::string& recordName)
{
    return readSessionRecords(appId, {recordName})[recordName];
}

} // namespace vantrix::vesmar::internal
