#pragma once

// A Secret Service stand-in on a session bus of the test program's own, steered by the test: one
// collection (the default) that can be locked (also on its own, after a number of secrets given, or
// since the service started, when a search finds none of its items), the items stored in it, and
// prompts that end when the test says (or at once, answered or dismissed, as the test chooses), as
// a keyring asking for its password does; a listener hears of each prompt shown. Its stores may
// ask first, locked or not, whose prompt dismissed ends the store as done with nothing kept. It can
// also be absent, started by the bus on demand, failing every call, slow to answer (until the test
// lets it), gone from the bus, hung or crashed.
// Served on GDBus's thread through a message filter; it answers what libsecret asks for a key.

#include "tests/vesmar/private_bus.h"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace KeyringTest {

class FakeKeyring {
public:
    enum class Present { Now, Later };
    // What a prompt does once the client shows it: wait for the test, or end at once.
    enum class Prompts { WaitForTest, Dismissed, Answered };

    explicit FakeKeyring(Present present = Present::Now)
    {
        m_connection =
            g_dbus_connection_new_for_address_sync(PrivateBus::Get().Address().c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        if (!m_connection)
            return;
        m_filter = g_dbus_connection_add_filter(m_connection, &FakeKeyring::Filter, this, nullptr);
        if (present == Present::Now)
            TakeName();
    }
    ~FakeKeyring()
    {
        if (m_connection) {
            g_dbus_connection_remove_filter(m_connection, m_filter);
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        for (GDBusMessage* call : m_held)
            g_object_unref(call);
    }
    FakeKeyring(const FakeKeyring&) = delete;
    FakeKeyring& operator=(const FakeKeyring&) = delete;

    // The keyring of the whole program, so that it stays one service instance, as a keyring does
    // while the application restarts. Reset it before each test.
    static FakeKeyring& Shared()
    {
        static FakeKeyring keyring;
        return keyring;
    }
    // Present, unlocked, empty, answering, prompts waiting for the test, nothing recorded.
    void Reset()
    {
        if (!m_owned)
            TakeName();
        ReleaseAnswers();
        std::lock_guard lock(m_mutex);
        m_locked = false;
        m_failing = false;
        m_prompts = Prompts::WaitForTest;
        m_items.clear();
        m_open.clear();
        m_promptsShown = 0;
        m_dismissedByClient = false;
        m_unknown.clear();
        m_lockAfterSecrets = 0;
        m_itemsSearchable = true;
        m_promptAtEveryStore = false;
    }

    bool Ready() const { return m_connection != nullptr; }
    bool OwnsName() const { return m_owned; }

    // The service arrives (a call waiting for it to start is then delivered) / goes away.
    bool TakeName()
    {
        // Owned before the bus says so: it hands over calls waiting for the service at once.
        m_owned = true;
        GVariant* reply =
            g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kServiceName, 4u),
                                        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;
        m_owned = result == kPrimaryOwner || result == kAlreadyOwner;
        return m_owned;
    }
    void ReleaseName()
    {
        CallBus("ReleaseName", g_variant_new("(s)", kServiceName));
        m_owned = false;
    }
    // The service process stops (a debugger, a machine under load): nothing it is asked is answered.
    void Hang() { m_hung = true; }
    // The service process dies: its connection closes, and its names go with it.
    void Crash()
    {
        m_owned = false;
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    }

    void SetLocked(bool locked)
    {
        std::lock_guard lock(m_mutex);
        m_locked = locked;
        if (!locked)
            m_itemsSearchable = true;
    }
    // Locked as GNOME's keyring is in a desktop session that did not unlock it at login: it read
    // the collection from its file locked, and until the collection is unlocked a search finds
    // none of its items, neither among the unlocked nor among the locked ones, though they are
    // there. (Locked while it runs, it still lists them as locked.)
    void SetLockedSinceStart()
    {
        std::lock_guard lock(m_mutex);
        m_locked = true;
        m_itemsSearchable = false;
    }
    bool Locked()
    {
        std::lock_guard lock(m_mutex);
        return m_locked;
    }
    void SetPrompts(Prompts prompts)
    {
        std::lock_guard lock(m_mutex);
        m_prompts = prompts;
    }
    // The keyring locks once it has given this many more secrets (0: never), as one that locks
    // when idle does while an operation is under way.
    void LockAfterSecretsGiven(int secrets)
    {
        std::lock_guard lock(m_mutex);
        m_lockAfterSecrets = secrets;
    }
    // Every store asks its user first (its prompt), locked or not, as a keyring that confirms each
    // new item does. Such a prompt dismissed ends the store as done while nothing was kept.
    void PromptAtEveryStore(bool prompt)
    {
        std::lock_guard lock(m_mutex);
        m_promptAtEveryStore = prompt;
    }
    // Called on GDBus's thread, under the keyring's lock, each time a prompt is shown.
    void OnPromptShown(std::function<void()> listener)
    {
        std::lock_guard lock(m_mutex);
        m_promptShown = std::move(listener);
    }
    // The keyring is slow, as one on a busy machine is: from now on, or once it has given this many
    // more secrets, the calls it is sent wait for their answers until ReleaseAnswers.
    void HoldAnswers(int afterSecretsGiven = 0)
    {
        std::lock_guard lock(m_mutex);
        m_holding = afterSecretsGiven == 0;
        m_holdAfterSecrets = afterSecretsGiven;
    }
    // Until a call waits for its answer; false when none comes within the bound.
    bool AwaitHeldCall()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBrokenTestBound, [&] { return !m_held.empty(); });
    }
    // The calls that waited are answered, oldest first, and the later ones at once.
    void ReleaseAnswers()
    {
        std::vector<GDBusMessage*> held;
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
            m_holdAfterSecrets = 0;
            held.swap(m_held);
        }
        for (GDBusMessage* call : held) {
            Answer(call);
            g_object_unref(call);
        }
    }
    // Every call is answered with an error, as a service that is restarting or broken does.
    void SetFailing(bool failing)
    {
        std::lock_guard lock(m_mutex);
        m_failing = failing;
    }

    // An item with these attributes and this secret, as a store would have left it.
    void PutItem(const std::map<std::string, std::string>& attributes, const std::string& secret)
    {
        std::lock_guard lock(m_mutex);
        AddItem(attributes, secret);
    }
    void ClearItems()
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }
    // The secrets of the items whose attributes include these.
    std::vector<std::string> Secrets(const std::map<std::string, std::string>& attributes)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> found;
        for (const auto& [path, item] : m_items)
            if (Matches(item.attributes, attributes))
                found.push_back(item.secret);
        return found;
    }

    // Until `count` prompts have been shown (false when that does not happen within the bound).
    bool AwaitPrompts(int count = 1)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBrokenTestBound, [&] { return m_promptsShown >= count; });
    }
    int PromptsShown()
    {
        std::lock_guard lock(m_mutex);
        return m_promptsShown;
    }
    // The user types the password (true) or closes the prompt (false): the oldest open prompt ends.
    void EndPrompt(bool answered)
    {
        std::lock_guard lock(m_mutex);
        EndShownPrompt(answered);
    }
    // Until the client ends a prompt itself (its wait cancelled); false when it does not within the
    // bound.
    bool AwaitDismissedByClient()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBrokenTestBound, [&] { return m_dismissedByClient; });
    }
    // Calls it had no answer for: libsecret asked something this stand-in does not know.
    std::vector<std::string> UnknownCalls() const
    {
        std::lock_guard lock(m_mutex);
        return m_unknown;
    }

private:
    static constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
    static constexpr const char* kDefaultAlias = "/org/freedesktop/secrets/aliases/default";

    struct Item {
        std::map<std::string, std::string> attributes;
        std::string secret;
        std::string label;
    };
    enum class PromptFor { Unlock, Create };
    struct Prompt {
        std::string path;
        PromptFor purpose;
        Item pending;                      // the item a Create prompt makes
        std::vector<std::string> unlocked; // what an Unlock prompt unlocks
        bool shown = false;
    };

    static bool Matches(const std::map<std::string, std::string>& has, const std::map<std::string, std::string>& asked)
    {
        for (const auto& [name, value] : asked) {
            const auto it = has.find(name);
            if (it == has.end() || it->second != value)
                return false;
        }
        return true;
    }

    static GDBusMessage* Filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        auto* keyring = static_cast<FakeKeyring*>(data);
        if (!keyring->m_hung && !keyring->Held(message))
            keyring->Answer(message);
        g_object_unref(message);
        return nullptr;
    }

    // Whether the call waits for its answer (the keyring slow): kept until ReleaseAnswers.
    bool Held(GDBusMessage* call)
    {
        std::lock_guard lock(m_mutex);
        if (!m_holding)
            return false;
        m_held.push_back(G_DBUS_MESSAGE(g_object_ref(call)));
        m_changed.notify_all();
        return true;
    }

    bool CallBus(const char* method, GVariant* parameters)
    {
        GVariant* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", method, parameters, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }

    std::string AddItem(const std::map<std::string, std::string>& attributes, const std::string& secret,
                        const std::string& label = "key")
    {
        for (auto& [path, item] : m_items)
            if (item.attributes == attributes) {
                item.secret = secret;
                return path;
            }
        const std::string path = std::string(kCollection) + "/" + std::to_string(m_items.size() + 1);
        m_items[path] = Item{attributes, secret, label};
        return path;
    }

    static GVariant* Attributes(const std::map<std::string, std::string>& attributes)
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
        for (const auto& [name, value] : attributes)
            g_variant_builder_add(&builder, "{ss}", name.c_str(), value.c_str());
        return g_variant_builder_end(&builder);
    }
    static GVariant* Paths(const std::vector<std::string>& paths)
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
        for (const auto& path : paths)
            g_variant_builder_add(&builder, "o", path.c_str());
        return g_variant_builder_end(&builder);
    }
    static GVariant* Secret(const std::string& secret)
    {
        return g_variant_new("(o@ay@ays)", "/org/freedesktop/secrets/session/s1",
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1),
                             "text/plain");
    }

    GVariant* Properties(const std::string& path)
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        if (path == "/org/freedesktop/secrets") {
            g_variant_builder_add(&builder, "{sv}", "Collections", Paths({kCollection}));
        } else if (path == kCollection || path == kDefaultAlias) {
            std::vector<std::string> items;
            for (const auto& entry : m_items)
                items.push_back(entry.first);
            g_variant_builder_add(&builder, "{sv}", "Items", Paths(items));
            g_variant_builder_add(&builder, "{sv}", "Label", g_variant_new_string("Login"));
            g_variant_builder_add(&builder, "{sv}", "Locked", g_variant_new_boolean(m_locked));
            g_variant_builder_add(&builder, "{sv}", "Created", g_variant_new_uint64(0));
            g_variant_builder_add(&builder, "{sv}", "Modified", g_variant_new_uint64(0));
        } else if (const auto item = m_items.find(path); item != m_items.end()) {
            g_variant_builder_add(&builder, "{sv}", "Attributes", Attributes(item->second.attributes));
            g_variant_builder_add(&builder, "{sv}", "Label", g_variant_new_string(item->second.label.c_str()));
            g_variant_builder_add(&builder, "{sv}", "Locked", g_variant_new_boolean(m_locked));
            g_variant_builder_add(&builder, "{sv}", "Created", g_variant_new_uint64(0));
            g_variant_builder_add(&builder, "{sv}", "Modified", g_variant_new_uint64(0));
        }
        return g_variant_builder_end(&builder);
    }

    // A new prompt for the call; shown when the client calls its Prompt method.
    std::string OpenPrompt(PromptFor purpose, Item pending = {}, std::vector<std::string> unlocked = {})
    {
        const std::string path = "/org/freedesktop/secrets/prompt/p" + std::to_string(++m_promptCount);
        m_open.push_back(Prompt{path, purpose, std::move(pending), std::move(unlocked)});
        return path;
    }
    void Unlock()
    {
        m_locked = false;
        m_itemsSearchable = true;
    }

    void Complete(const Prompt& prompt, bool answered)
    {
        GVariant* result = nullptr;
        if (prompt.purpose == PromptFor::Unlock) {
            if (answered)
                Unlock();
            result = Paths(answered ? prompt.unlocked : std::vector<std::string>{});
        } else {
            std::string path = "/";
            if (answered) {
                Unlock();
                path = AddItem(prompt.pending.attributes, prompt.pending.secret, prompt.pending.label);
            }
            result = g_variant_new_object_path(path.c_str());
        }
        g_dbus_connection_emit_signal(m_connection, nullptr, prompt.path.c_str(), "org.freedesktop.Secret.Prompt",
                                      "Completed", g_variant_new("(bv)", answered ? FALSE : TRUE, result), nullptr);
    }

    // Runs under the mutex, on GDBus's thread.
    GVariant* Reply(GDBusMessage* call, std::string& error)
    {
        const std::string method = g_dbus_message_get_member(call);
        const std::string path = g_dbus_message_get_path(call);
        GVariant* body = g_dbus_message_get_body(call);
        // Gone: a client that still addresses the instance it knew reaches nobody.
        if (!m_owned) {
            error = "org.freedesktop.DBus.Error.ServiceUnknown";
            return nullptr;
        }
        if (m_failing) {
            error = "org.freedesktop.DBus.Error.Failed";
            return nullptr;
        }
        if (method == "GetAll")
            return g_variant_new("(@a{sv})", Properties(path));
        if (method == "Get") {
            const char* name = nullptr;
            g_variant_get(body, "(&s&s)", nullptr, &name);
            GVariant* all = Properties(path);
            GVariant* value = g_variant_lookup_value(all, name, nullptr);
            g_variant_unref(g_variant_ref_sink(all));
            if (!value) {
                error = "org.freedesktop.DBus.Error.UnknownProperty";
                return nullptr;
            }
            return g_variant_new("(v)", value);
        }
        if (method == "OpenSession") {
            const char* algorithm = nullptr;
            g_variant_get(body, "(&sv)", &algorithm, nullptr);
            if (std::string(algorithm) != "plain") {
                error = "org.freedesktop.DBus.Error.NotSupported";
                return nullptr;
            }
            return g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1");
        }
        if (method == "SearchItems") {
            GVariant* asked = g_variant_get_child_value(body, 0);
            std::map<std::string, std::string> attributes;
            GVariantIter iter;
            g_variant_iter_init(&iter, asked);
            const char *name, *value;
            while (g_variant_iter_next(&iter, "{&s&s}", &name, &value))
                attributes[name] = value;
            g_variant_unref(asked);
            std::vector<std::string> found;
            for (const auto& [itemPath, item] : m_items)
                if (m_itemsSearchable && Matches(item.attributes, attributes))
                    found.push_back(itemPath);
            return g_variant_new("(@ao@ao)", Paths(m_locked ? std::vector<std::string>{} : found),
                                 Paths(m_locked ? found : std::vector<std::string>{}));
        }
        if (method == "Unlock") {
            GVariant* objects = g_variant_get_child_value(body, 0);
            std::vector<std::string> asked;
            GVariantIter iter;
            g_variant_iter_init(&iter, objects);
            const char* object = nullptr;
            while (g_variant_iter_next(&iter, "&o", &object))
                asked.push_back(object);
            GVariant* reply =
                !m_locked || asked.empty()
                    ? g_variant_new("(@aoo)", objects, "/")
                    : g_variant_new("(@aoo)", Paths({}), OpenPrompt(PromptFor::Unlock, {}, std::move(asked)).c_str());
            g_variant_unref(objects);
            return reply;
        }
        if (method == "ReadAlias")
            return g_variant_new("(o)", kCollection);
        if (method == "CreateItem") {
            GVariant* properties = g_variant_get_child_value(body, 0);
            GVariant* secret = g_variant_get_child_value(body, 1);
            Item item;
            if (GVariant* attributes = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes",
                                                              G_VARIANT_TYPE("a{ss}"))) {
                GVariantIter iter;
                g_variant_iter_init(&iter, attributes);
                const char *name, *value;
                while (g_variant_iter_next(&iter, "{&s&s}", &name, &value))
                    item.attributes[name] = value;
                g_variant_unref(attributes);
            }
            GVariant* bytes = g_variant_get_child_value(secret, 2);
            gsize length = 0;
            const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &length, 1));
            item.secret.assign(data, length);
            g_variant_unref(bytes);
            g_variant_unref(secret);
            g_variant_unref(properties);
            if (m_locked || m_promptAtEveryStore)
                return g_variant_new("(oo)", "/", OpenPrompt(PromptFor::Create, std::move(item)).c_str());
            return g_variant_new("(oo)", AddItem(item.attributes, item.secret).c_str(), "/");
        }
        if (method == "GetSecret") {
            const auto item = m_items.find(path);
            if (item == m_items.end() || m_locked) {
                error = "org.freedesktop.Secret.Error.IsLocked";
                return nullptr;
            }
            GVariant* reply = g_variant_new("(@(oayays))", Secret(item->second.secret));
            if (m_lockAfterSecrets > 0 && --m_lockAfterSecrets == 0)
                m_locked = true;
            if (m_holdAfterSecrets > 0 && --m_holdAfterSecrets == 0)
                m_holding = true;
            return reply;
        }
        if (method == "GetSecrets") {
            GVariant* items = g_variant_get_child_value(body, 0);
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
            GVariantIter iter;
            g_variant_iter_init(&iter, items);
            const char* itemPath = nullptr;
            while (g_variant_iter_next(&iter, "&o", &itemPath))
                if (const auto item = m_items.find(itemPath); item != m_items.end() && !m_locked)
                    g_variant_builder_add(&builder, "{o@(oayays)}", itemPath, Secret(item->second.secret));
            g_variant_unref(items);
            return g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&builder));
        }
        if (method == "Prompt") {
            for (auto& prompt : m_open)
                if (prompt.path == path && !prompt.shown) {
                    prompt.shown = true;
                    ++m_promptsShown;
                    m_changed.notify_all();
                    if (m_promptShown)
                        m_promptShown();
                }
            return g_variant_new("()");
        }
        if (method == "Dismiss") {
            m_dismissedByClient = true;
            m_changed.notify_all();
            for (size_t i = 0; i < m_open.size(); ++i)
                if (m_open[i].path == path) {
                    Complete(m_open[i], false);
                    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            return g_variant_new("()");
        }
        m_unknown.push_back(path + " " + method);
        error = "org.freedesktop.DBus.Error.UnknownMethod";
        return nullptr;
    }

    void Answer(GDBusMessage* call)
    {
        std::lock_guard lock(m_mutex);
        std::string error;
        GVariant* body = Reply(call, error);
        // ZP_FAKE_KEYRING_TRACE=1 prints every call and its answer, to see what libsecret asked.
        if (const char* trace = std::getenv("ZP_FAKE_KEYRING_TRACE"); trace && *trace == '1') {
            gchar* asked =
                g_dbus_message_get_body(call) ? g_variant_print(g_dbus_message_get_body(call), FALSE) : g_strdup("()");
            gchar* answered = body ? g_variant_print(body, FALSE) : g_strdup(error.c_str());
            std::fprintf(stderr, "fake keyring: %s %s %s -> %s\n", g_dbus_message_get_path(call),
                         g_dbus_message_get_member(call), asked, answered);
            g_free(asked);
            g_free(answered);
        }
        GDBusMessage* reply = body ? g_dbus_message_new_method_reply(call)
                                   : g_dbus_message_new_method_error_literal(call, error.c_str(), error.c_str());
        if (body)
            g_dbus_message_set_body(reply, body);
        g_dbus_connection_send_message(m_connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
        // A prompt that ends at once ends after its Prompt call was answered.
        if (std::string(g_dbus_message_get_member(call)) == "Prompt" && m_prompts != Prompts::WaitForTest)
            EndShownPrompt(m_prompts == Prompts::Answered);
    }

    // The oldest prompt on screen ends. Under the mutex.
    void EndShownPrompt(bool answered)
    {
        for (size_t i = 0; i < m_open.size(); ++i)
            if (m_open[i].shown) {
                Complete(m_open[i], answered);
                m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

    GDBusConnection* m_connection = nullptr;
    guint m_filter = 0;
    std::atomic<bool> m_owned{false};
    std::atomic<bool> m_hung{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_locked = false;
    bool m_failing = false;
    Prompts m_prompts = Prompts::WaitForTest;
    std::map<std::string, Item> m_items;
    std::deque<Prompt> m_open;
    int m_promptCount = 0;
    int m_promptsShown = 0;
    bool m_dismissedByClient = false;
    std::vector<std::string> m_unknown;
    int m_lockAfterSecrets = 0;
    bool m_itemsSearchable = true; // false while locked since the start
    bool m_promptAtEveryStore = false;
    bool m_holding = false;
    int m_holdAfterSecrets = 0;
    std::vector<GDBusMessage*> m_held; // the calls waiting for their answers, oldest first
    std::function<void()> m_promptShown;
};

} // namespace KeyringTest
