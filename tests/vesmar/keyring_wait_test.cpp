// A client that goes away (the application quitting) while its worker waits for a keyring
// prompt: the wait ends, the worker is joined and no sign-in callback runs. The keyring is a
// Secret Service stand-in on a private session bus whose prompts only end when dismissed, as a
// keyring asking for a password nobody types.

#include "lib/vesmar/Pellucor.h"
#include "lib/vesmar/internal/SessionStore.h"
#include "lib/vesmar/internal/Utils.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vesmar/util_prefs.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace vantrix::vesmar;
using namespace vantrix::vesmar::internal;

namespace {

constexpr auto kBrokenTestBound = std::chrono::seconds(60);
constexpr const char* kPromptPath = "/org/freedesktop/secrets/prompt/p1";

// A dbus-daemon of the test's own, with nothing to start on demand.
class PrivateBus {
public:
    PrivateBus()
    {
        const auto folder = ZpTest::MakeScratchDir("bus");
        const auto config = folder / "bus.conf";
        ZpTest::WriteFileBytes(config,
                               "<busconfig><type>session</type><listen>unix:path=" + (folder / "socket").string() +
                                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                   "<allow own=\"*\"/></policy></busconfig>");
        m_daemon = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon", "--nofork",
                                    "--print-address=1", ("--config-file=" + config.string()).c_str(), nullptr);
        if (!m_daemon)
            return;
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_daemon));
        // The daemon prints its address once it listens.
        if (char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr)) {
            m_address = line;
            g_free(line);
        }
        g_object_unref(lines);
    }
    ~PrivateBus()
    {
        if (!m_daemon)
            return;
        g_subprocess_force_exit(m_daemon);
        g_subprocess_wait(m_daemon, nullptr, nullptr);
        g_object_unref(m_daemon);
    }
    const std::string& Address() const { return m_address; }

private:
    GSubprocess* m_daemon = nullptr;
    std::string m_address;
};

// Answers just what a key lookup and a key store ask: no keys found, and every store behind a
// prompt that only a dismissal ends. Served on GDBus's own thread through a message filter.
class PromptingKeyring {
public:
    explicit PromptingKeyring(const std::string& address)
    {
        m_connection =
            g_dbus_connection_new_for_address_sync(address.c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        if (!m_connection)
            return;
        m_filter = g_dbus_connection_add_filter(m_connection, &PromptingKeyring::Filter, this, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.secrets", 4u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        m_owned = owned != nullptr;
        if (owned)
            g_variant_unref(owned);
    }
    ~PromptingKeyring()
    {
        if (!m_connection)
            return;
        g_dbus_connection_remove_filter(m_connection, m_filter);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    bool Ready() const { return m_owned; }

    // Until the store's prompt is shown (false when it never is within the bound).
    bool AwaitPrompt()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBrokenTestBound, [this] { return m_prompted; });
    }
    bool Dismissed()
    {
        std::lock_guard lock(m_mutex);
        return m_dismissed;
    }
    // Ends the prompt as a dismissal does. Also runs on GDBus's thread: it only queues the signal.
    void CompletePrompt()
    {
        g_dbus_connection_emit_signal(m_connection, nullptr, kPromptPath, "org.freedesktop.Secret.Prompt", "Completed",
                                      g_variant_new("(bv)", TRUE, g_variant_new_object_path("/")), nullptr);
    }

private:
    static GDBusMessage* Filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
    {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        static_cast<PromptingKeyring*>(data)->Answer(message);
        g_object_unref(message);
        return nullptr;
    }

    void Answer(GDBusMessage* call)
    {
        const std::string method = g_dbus_message_get_member(call);
        GVariant* body = nullptr;
        if (method == "GetAll") {
            body = g_variant_new_parsed("(@a{sv} {},)");
        } else if (method == "OpenSession") {
            const char* algorithm = nullptr;
            g_variant_get(g_dbus_message_get_body(call), "(&sv)", &algorithm, nullptr);
            if (std::string(algorithm) != "plain") {
                Reply(g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.NotSupported",
                                                              "plain only"));
                return;
            }
            body = g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1");
        } else if (method == "SearchItems") {
            body = g_variant_new_parsed("(@ao [], @ao [])");
        } else if (method == "CreateItem") {
            body = g_variant_new("(oo)", "/", kPromptPath);
        } else if (method == "Prompt" || method == "Dismiss") {
            body = g_variant_new("()");
        } else {
            Reply(g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                          method.c_str()));
            return;
        }
        GDBusMessage* reply = g_dbus_message_new_method_reply(call);
        g_dbus_message_set_body(reply, body);
        Reply(reply);
        if (method == "Prompt" || method == "Dismiss") {
            std::lock_guard lock(m_mutex);
            (method == "Prompt" ? m_prompted : m_dismissed) = true;
            m_changed.notify_all();
        }
        if (method == "Dismiss")
            CompletePrompt();
    }

    void Reply(GDBusMessage* reply)
    {
        g_dbus_connection_send_message(m_connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
    }

    GDBusConnection* m_connection = nullptr;
    guint m_filter = 0;
    bool m_owned = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_prompted = false;
    bool m_dismissed = false;
};

TEST(KeyringWait, DestroyingTheClientEndsAKeyringPromptOfItsSignIn)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    const std::string usualBus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    PromptingKeyring keyring(bus.Address());
    ASSERT_TRUE(keyring.Ready());
    // Nothing answers at the account server; a stored session (unreadable here) makes the
    // sign-in's sign-out rewrite the store, which asks the keyring to keep a new key.
    VesmarTest::WriteLibraryPreferences({{kAuthBaseUrlKey, "https://127.0.0.1:9"}});
    ZpTest::WriteFileBytes(sessionFilePath(), "a session of an earlier run");

    auto client = std::make_unique<Pellucor>("keyring-wait-test");
    bool called = false;
    client->loginFromBrowser([&called](const Response&, const UserDetails&) { called = true; });
    ASSERT_TRUE(keyring.AwaitPrompt()) << "the sign-in never reached the keyring's prompt";

    // The application quits: the client goes while its worker waits for the prompt.
    std::promise<void> destroyed;
    std::thread quitting([&] {
        client.reset();
        destroyed.set_value();
    });
    auto joined = destroyed.get_future();
    const bool ended = joined.wait_for(kBrokenTestBound) == std::future_status::ready;
    EXPECT_TRUE(ended) << "destroying the client waited for the keyring's prompt";
    if (!ended)
        keyring.CompletePrompt(); // only so that the broken test itself can end
    quitting.join();
    EXPECT_TRUE(keyring.Dismissed()) << "the prompt was left on screen";
    EXPECT_FALSE(called);
    setenv("DBUS_SESSION_BUS_ADDRESS", usualBus.c_str(), 1);
}

} // namespace
