#include "lib/vesmar/internal/SessionKey.h"

#include "lib/vesmar/internal/CryptoUtils.h"
#include "lib/vesmar/internal/FileUtils.h"
#include "lib/vesmar/internal/Utils.h"

#include <libsecret/secret.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrix::vesmar::internal {

// One Secret Service call of the calling thread, from its start to its answer: while it lasts,
// the thread's waits are under way.
class SecretServiceCall {
public:
    SecretServiceCall();
    ~SecretServiceCall();
    SecretServiceCall(const SecretServiceCall&) = delete;
    SecretServiceCall& operator=(const SecretServiceCall&) = delete;
};

namespace {

constexpr const char* kKeyLabel = "Zarnworks account session key";

// The cancellables and the waits of the calling thread's open SecretServiceWaits::Scope, if any:
// one for every call, one for the calls that can show the keyring's prompt.
thread_local GCancellable* t_cancellable = nullptr;
thread_local GCancellable* t_promptCancellable = nullptr;
thread_local SecretServiceWaits* t_waits = nullptr;
// The account operation the calling thread's keyring calls belong to, if any.
thread_local KeyringOperation* t_operation = nullptr;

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

GHashTable* keyAttributes() { return secret_attributes_build(keySchema(), "library", kLibraryIdentifier, nullptr); }

std::optional<std::string> keyFromHex(const std::string& text)
{
    if (text.size() != kAesKeyBytes * 2 || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return std::nullopt;
    return hexDecode(text);
}

// The key a secret value holds, if it holds one; the value is released.
std::optional<std::string> keyOfValue(SecretValue* value)
{
    const gchar* text = secret_value_get_text(value);
    auto key = text ? keyFromHex(text) : std::nullopt;
    secret_value_unref(value);
    return key;
}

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

// Only the bus saying that nobody provides the service (no owner, and nothing it could start)
// means there is no keyring. Any other failure (a time-out, a service that failed to start or
// answers wrongly, our own cancel) leaves the key possibly there.
KeyringAnswer answerForError(const GError* error)
{
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return KeyringAnswer::NoService;
    return KeyringAnswer::NotGiven;
}

class ErrorHolder {
public:
    ErrorHolder() = default;
    ~ErrorHolder()
    {
        if (m_error)
            g_error_free(m_error);
    }
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;

    GError** out() { return &m_error; }
    const GError* get() const { return m_error; }

private:
    GError* m_error = nullptr;
};

// The process's connection to the Secret Service, with a session for secrets: opened at first
// use, and again after a call through it failed, since a service that restarted has forgotten
// that session. (libsecret's shared connection would keep it.) Both the caller's thread and the
// worker use it.
class SecretServiceConnection {
public:
    struct Opened {
        SecretService* service = nullptr; // a reference of the caller's own, or null
        KeyringAnswer failure = KeyringAnswer::NotGiven;
    };

    static SecretServiceConnection& get()
    {
        static SecretServiceConnection connection;
        return connection;
    }

    Opened acquire()
    {
        if (!sessionBusPresent())
            return {nullptr, KeyringAnswer::NoService};
        {
            std::lock_guard lock(m_mutex);
            if (m_service)
                return {SECRET_SERVICE(g_object_ref(m_service)), KeyringAnswer::NotGiven};
        }
        ErrorHolder error;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, t_cancellable, error.out());
        if (!bus) {
            const bool cancelled = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
            return {nullptr, cancelled ? KeyringAnswer::NotGiven : KeyringAnswer::NoService};
        }
        g_object_unref(bus);
        SecretService* opened = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                         t_cancellable, error.out());
        if (!opened)
            return {nullptr, answerForError(error.get())};
        std::lock_guard lock(m_mutex);
        if (!m_service)
            m_service = SECRET_SERVICE(g_object_ref(opened));
        return {opened, KeyringAnswer::NotGiven};
    }

    // The next acquire opens a new connection, unless another thread has done so already.
    void discard(SecretService* failed)
    {
        std::lock_guard lock(m_mutex);
        if (m_service == failed) {
            g_object_unref(m_service);
            m_service = nullptr;
        }
    }

private:
    std::mutex m_mutex;
    SecretService* m_service = nullptr; // never released: it lives as long as the process
};

// One acquired reference.
class ServiceReference {
public:
    explicit ServiceReference(SecretServiceConnection::Opened opened) : m_opened(opened) {}
    ~ServiceReference()
    {
        if (m_opened.service)
            g_object_unref(m_opened.service);
    }
    ServiceReference(const ServiceReference&) = delete;
    ServiceReference& operator=(const ServiceReference&) = delete;

    SecretService* service() const { return m_opened.service; }
    KeyringAnswer failure() const { return m_opened.failure; }

private:
    SecretServiceConnection::Opened m_opened;
};

struct KeyringLookup {
    KeyringAnswer answer = KeyringAnswer::NotGiven;
    std::optional<std::string> key;
    bool callFailed = false; // a call through the connection failed (not a dismissal, not our cancel)
};

// ---- Calls that can show the keyring's prompt ----
//
// An unlock, or a store into a locked keyring, shows the keyring's prompt and waits for its answer.
// libsecret's own wait cannot always be ended: it never completes a prompt whose service went away
// (a crash, a service that left the bus), and it ends one at a cancel only through an answer that
// comes to the cancelling thread's main context. So these calls run on a main context of the
// calling thread's own, served here until they answer, the keyring leaves the bus, or the thread's
// waits are cancelled. A call left behind keeps its context and slot for the life of the process.

struct PromptedCall {
    GAsyncResult* result = nullptr; // its answer, once it has come
    bool leave = false;             // the keyring has gone, or the thread's waits were cancelled
};

void onPromptedCallAnswered(GObject*, GAsyncResult* result, gpointer call)
{
    static_cast<PromptedCall*>(call)->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean onWaitsCancelled(GCancellable*, gpointer call)
{
    static_cast<PromptedCall*>(call)->leave = true;
    return G_SOURCE_REMOVE;
}

void onKeyringGone(GDBusConnection*, const gchar*, gpointer call) { static_cast<PromptedCall*>(call)->leave = true; }

void keepLeftBehind(GMainContext* context, PromptedCall* call)
{
    static std::mutex mutex;
    static std::vector<std::pair<GMainContext*, PromptedCall*>> leftBehind;
    const std::lock_guard lock(mutex);
    leftBehind.emplace_back(context, call);
}

// Starts the call with the callback and data given, and serves it; its answer (the caller's
// reference), or null where the call was left behind.
GAsyncResult* servePromptedCall(SecretService* service, const std::function<void(GAsyncReadyCallback, gpointer)>& start)
{
    // Prompts refused (the thread's owner quits): no prompt comes up.
    if (secretServicePromptsRefused())
        return nullptr;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto* call = new PromptedCall;
    const guint keyringWatch = g_bus_watch_name_on_connection(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), g_dbus_proxy_get_name(G_DBUS_PROXY(service)),
        G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, onKeyringGone, call, nullptr);
    GSource* cancelWatch = t_promptCancellable ? g_cancellable_source_new(t_promptCancellable) : nullptr;
    if (cancelWatch) {
        g_source_set_callback(cancelWatch, G_SOURCE_FUNC(onWaitsCancelled), call, nullptr);
        g_source_attach(cancelWatch, context);
    }
    start(onPromptedCallAnswered, call);
    while (!call->result && !call->leave)
        g_main_context_iteration(context, TRUE);
    g_bus_unwatch_name(keyringWatch);
    if (cancelWatch) {
        g_source_destroy(cancelWatch);
        g_source_unref(cancelWatch);
    }
    GAsyncResult* result = call->result;
    if (!result) {
        g_main_context_pop_thread_default(context);
        keepLeftBehind(context, call);
        return nullptr;
    }
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    delete call;
    return result;
}

// The number of objects unlocked (the one given: an item or a collection) with one prompt of the
// keyring's, its prompt answered; 0 for a dismissed prompt or a call left behind.
gint unlockObject(SecretService* service, gpointer object, GError** error)
{
    GList one{object, nullptr, nullptr};
    GAsyncResult* result = servePromptedCall(service, [&](GAsyncReadyCallback answered, gpointer call) {
        secret_service_unlock(service, &one, t_promptCancellable, answered, call);
    });
    if (!result)
        return 0;
    const gint unlocked = secret_service_unlock_finish(service, result, nullptr, error);
    g_object_unref(result);
    return unlocked;
}

gboolean storeValue(SecretService* service, GHashTable* attributes, SecretValue* value, GError** error)
{
    GAsyncResult* result = servePromptedCall(service, [&](GAsyncReadyCallback answered, gpointer call) {
        secret_service_store(service, keySchema(), attributes, SECRET_COLLECTION_DEFAULT, kKeyLabel, value,
                             t_promptCancellable, answered, call);
    });
    if (!result)
        return FALSE;
    const gboolean stored = secret_service_store_finish(service, result, error);
    g_object_unref(result);
    return stored;
}

KeyringLookup failedCall(const GError* error)
{
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    return {answerForError(error), {}, !cancelled};
}

// The items of a search, released with it.
class ItemList {
public:
    explicit ItemList(GList* items) : m_items(items) {}
    ~ItemList() { g_list_free_full(m_items, g_object_unref); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    GList* get() const { return m_items; }

private:
    GList* m_items;
};

// Our items, locked or not, as far as the keyring's search lists them; `more` may ask for the
// secrets of the unlocked ones too (that asks nobody).
ItemList searchOurItems(SecretService* service, GError** error, SecretSearchFlags more = SECRET_SEARCH_NONE)
{
    GHashTable* attributes = keyAttributes();
    GList* items = secret_service_search_sync(service, keySchema(), attributes,
                                              SecretSearchFlags(SECRET_SEARCH_ALL | more), t_cancellable, error);
    g_hash_table_unref(attributes);
    return ItemList(items);
}

// One call to the service, answered as it is now (libsecret's cached properties may be older than a
// lock); null, the error set, where it failed.
GVariant* callService(SecretService* service, const char* path, const char* interface, const char* method,
                      GVariant* parameters, const GVariantType* replyType, GError** error)
{
    GDBusProxy* proxy = G_DBUS_PROXY(service);
    return g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), path,
                                       interface, method, parameters, replyType, G_DBUS_CALL_FLAGS_NONE, -1,
                                       t_cancellable, error);
}

bool collectionLocked(SecretService* service, const char* path, GError** error)
{
    GVariant* reply =
        callService(service, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"), error);
    if (!reply)
        return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool locked = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return locked;
}

// The keyring's default collection, where the key is kept, if it is locked now. Only that one is
// opened: a keyring asks for each collection's password in turn (GNOME's shows a dialog for each),
// and one action brings one prompt.
std::optional<std::string> lockedDefaultCollection(SecretService* service, GError** error)
{
    GVariant* reply =
        callService(service, g_dbus_proxy_get_object_path(G_DBUS_PROXY(service)), "org.freedesktop.Secret.Service",
                    "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), error);
    if (!reply)
        return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::optional<std::string> locked;
    if (std::string_view(path) != "/" && collectionLocked(service, path, error))
        locked = path;
    g_variant_unref(reply);
    return locked;
}

gint unlockCollection(SecretService* service, const std::string& path, GError** error)
{
    GDBusProxy* serviceProxy = G_DBUS_PROXY(service);
    GDBusProxy* collection = g_dbus_proxy_new_sync(
        g_dbus_proxy_get_connection(serviceProxy),
        GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS), nullptr,
        g_dbus_proxy_get_name(serviceProxy), path.c_str(), "org.freedesktop.Secret.Collection", t_cancellable, error);
    if (!collection)
        return 0;
    const gint unlocked = unlockObject(service, collection, error);
    g_object_unref(collection);
    return unlocked;
}

// The key an item holds, unlocking it first: a locked keyring shows its prompt, and this waits
// for the answer. A dismissed prompt gives no key, which is not the same as having none.
KeyringLookup keyOfItem(SecretService* service, SecretItem* item)
{
    ErrorHolder error;
    if (secret_item_get_locked(item)) {
        const gint unlocked = unlockObject(service, item, error.out());
        if (error.get())
            return failedCall(error.get());
        if (unlocked < 1)
            return {KeyringAnswer::NotGiven, {}};
    }
    if (!secret_item_load_secret_sync(item, t_cancellable, error.out()))
        return failedCall(error.get());
    SecretValue* value = secret_item_get_secret(item);
    if (!value)
        return {KeyringAnswer::NotGiven, {}};
    auto key = keyOfValue(value);
    if (!key)
        return {KeyringAnswer::NoKey, {}}; // an item of ours that holds no key
    return {KeyringAnswer::Key, std::move(key)};
}

// The key of one of the items found (there is one at least).
KeyringLookup keyOfItems(SecretService* service, const ItemList& items)
{
    // An unlocked item answers without asking anybody.
    const GList* chosen = items.get();
    for (const GList* entry = items.get(); entry; entry = entry->next)
        if (!secret_item_get_locked(SECRET_ITEM(entry->data))) {
            chosen = entry;
            break;
        }
    return keyOfItem(service, SECRET_ITEM(chosen->data));
}

// None of our items found, while a locked collection may keep them out of the search: where the
// key is needed, the default collection is opened (its prompt) and searched again.
KeyringLookup lookUpBehindLock(SecretService* service, LockedCollection locked)
{
    ErrorHolder error;
    const std::optional<std::string> collection = lockedDefaultCollection(service, error.out());
    if (error.get())
        return failedCall(error.get());
    if (!collection)
        return {KeyringAnswer::NoKey, {}};
    if (locked == LockedCollection::LeftLocked)
        return {KeyringAnswer::LockedAway, {}};
    const gint unlocked = unlockCollection(service, *collection, error.out());
    if (error.get())
        return failedCall(error.get());
    if (unlocked < 1)
        return {KeyringAnswer::NotGiven, {}};
    const ItemList items = searchOurItems(service, error.out());
    if (error.get())
        return failedCall(error.get());
    return items.get() ? keyOfItems(service, items) : KeyringLookup{KeyringAnswer::NoKey, {}};
}

KeyringLookup lookUpThrough(SecretService* service, LockedCollection locked)
{
    ErrorHolder error;
    const ItemList items = searchOurItems(service, error.out());
    if (error.get())
        return failedCall(error.get());
    if (items.get())
        return keyOfItems(service, items);
    return lookUpBehindLock(service, locked);
}

KeyringLookup lookUpInSecretService(LockedCollection locked)
{
    KeyringLookup lookup;
    // A failed call may mean a service that restarted: once more through a new connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (secretServiceWaitsCancelled())
            return {};
        const ServiceReference connection(SecretServiceConnection::get().acquire());
        if (!connection.service())
            return {connection.failure(), {}};
        lookup = lookUpThrough(connection.service(), locked);
        if (!lookup.callFailed)
            return lookup;
        SecretServiceConnection::get().discard(connection.service());
    }
    return lookup;
}

// Whether an unlocked item of ours holds the key; asks nobody (no prompt).
bool keyringHolds(SecretService* service, const std::string& key)
{
    const ItemList items = searchOurItems(service, nullptr, SECRET_SEARCH_LOAD_SECRETS);
    for (const GList* entry = items.get(); entry; entry = entry->next)
        if (SecretValue* value = secret_item_get_secret(SECRET_ITEM(entry->data)); value && keyOfValue(value) == key)
            return true;
    return false;
}

// Key once the keyring holds the new key. A store into a locked keyring shows its prompt; a
// dismissed prompt ends the store as if it had succeeded (no item made, no error), so the key
// counts as kept only once the keyring gives it back unasked.
KeyringAnswer keepInSecretService(const std::string& key)
{
    const ServiceReference connection(SecretServiceConnection::get().acquire());
    if (!connection.service())
        return connection.failure();
    std::string hex = hexEncode(key);
    SecretValue* value = secret_value_new(hex.c_str(), -1, "text/plain");
    std::fill(hex.begin(), hex.end(), '\0');
    GHashTable* attributes = keyAttributes();
    ErrorHolder error;
    const gboolean stored = storeValue(connection.service(), attributes, value, error.out());
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    if (!stored) {
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return KeyringAnswer::NotGiven;
        SecretServiceConnection::get().discard(connection.service());
        return answerForError(error.get());
    }
    return keyringHolds(connection.service(), key) ? KeyringAnswer::Key : KeyringAnswer::NotGiven;
}

void noteAnswerInThisOperation(KeyringAnswer answer)
{
    if (answer == KeyringAnswer::NotGiven && t_operation)
        t_operation->noteKeyKeptBack();
}

// The two keyring calls as the store makes them, for the calling thread's operation.
KeyringLookup lookUpForThisOperation(LockedCollection locked)
{
    if (keyKeptBackInThisOperation())
        return {};
    const SecretServiceCall call;
    KeyringLookup lookup = lookUpInSecretService(locked);
    noteAnswerInThisOperation(lookup.answer);
    return lookup;
}

KeyringAnswer keepForThisOperation(const std::string& key)
{
    if (keyKeptBackInThisOperation())
        return KeyringAnswer::NotGiven;
    const SecretServiceCall call;
    const KeyringAnswer answer = keepInSecretService(key);
    noteAnswerInThisOperation(answer);
    return answer;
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

SessionKeys lookUpSessionKeys(LockedCollection locked)
{
    SessionKeys found;
    auto lookup = lookUpForThisOperation(locked);
    found.keyring = lookup.answer;
    if (lookup.key)
        found.keys.push_back({std::move(*lookup.key), KeySource::SecretService});
    if (auto fileKey = readKeyFile())
        found.keys.push_back({std::move(*fileKey), KeySource::KeyFile});
    return found;
}

std::vector<SessionKey> existingSessionKeys() { return lookUpSessionKeys().keys; }

SessionKey sessionKeyForWriting(const SessionKeys& existing)
{
    if (!existing.keys.empty())
        return existing.keys.front();
    if (!keyringHasSettled(existing.keyring) || secretServicePromptsRefused())
        return {{}, KeySource::KeyFile};
    const auto key = randomBytes(kAesKeyBytes);
    if (key.size() != kAesKeyBytes)
        return {{}, KeySource::KeyFile};
    if (existing.keyring == KeyringAnswer::NoKey) {
        const KeyringAnswer kept = keepForThisOperation(key);
        if (kept == KeyringAnswer::Key)
            return {key, KeySource::SecretService};
        // Its prompt dismissed, the wait ended by the thread's owner, no answer: a keyring runs,
        // and may take the key another time.
        if (kept != KeyringAnswer::NoService)
            return {{}, KeySource::KeyFile};
    }
    const auto path = sessionKeyFilePath();
    if (!path.empty() && createDirectory(storageFolder()) && file_utils::replaceFileAtomically(path, hexEncode(key)))
        return {key, KeySource::KeyFile};
    return {{}, KeySource::KeyFile};
}

SecretServiceWaits::SecretServiceWaits() : m_cancellable(g_cancellable_new()), m_promptCancellable(g_cancellable_new())
{}

SecretServiceWaits::~SecretServiceWaits()
{
    g_object_unref(static_cast<GCancellable*>(m_cancellable));
    g_object_unref(static_cast<GCancellable*>(m_promptCancellable));
}

void SecretServiceWaits::cancel()
{
    g_cancellable_cancel(static_cast<GCancellable*>(m_promptCancellable));
    g_cancellable_cancel(static_cast<GCancellable*>(m_cancellable));
}

void SecretServiceWaits::refusePrompts() { g_cancellable_cancel(static_cast<GCancellable*>(m_promptCancellable)); }

SecretServiceWaits::Scope::Scope(SecretServiceWaits& waits)
{
    t_cancellable = static_cast<GCancellable*>(waits.m_cancellable);
    t_promptCancellable = static_cast<GCancellable*>(waits.m_promptCancellable);
    t_waits = &waits;
}

SecretServiceWaits::Scope::~Scope()
{
    t_cancellable = nullptr;
    t_promptCancellable = nullptr;
    t_waits = nullptr;
}

SecretServiceCall::SecretServiceCall()
{
    if (t_waits)
        t_waits->m_underWay.store(true);
}

SecretServiceCall::~SecretServiceCall()
{
    if (t_waits)
        t_waits->m_underWay.store(false);
}

KeyringOperation::Scope::Scope(KeyringOperation& operation) : m_outer(std::exchange(t_operation, &operation)) {}

KeyringOperation::Scope::~Scope() { t_operation = m_outer; }

bool keyKeptBackInThisOperation() { return t_operation && t_operation->keyKeptBack(); }

bool secretServiceWaitsCancelled() { return t_cancellable && g_cancellable_is_cancelled(t_cancellable); }

bool secretServicePromptsRefused() { return t_promptCancellable && g_cancellable_is_cancelled(t_promptCancellable); }

} // namespace vantrix::vesmar::internal
