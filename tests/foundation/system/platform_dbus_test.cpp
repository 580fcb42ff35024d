// Power inhibitors and the default browser, on the private session bus that dbus-run-session
// gives this program. The bus also stands in for the system bus, where a small stand-in for
// logind answers.

#include "foundation/internet/VURL.h"
#include "foundation/system/VPowerManagementContext.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace VFoundation;
namespace fs = std::filesystem;

namespace {

// Serve() picks the interfaces by position, the login manager at 0 and the screen saver at 1, so
// their order here matters. GDBus checks incoming arguments against these signatures before it
// calls OnCall.
const char kIntrospection[] =
    "<node>"
    " <interface name='org.freedesktop.login1.Manager'>"
    "  <method name='Inhibit'>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='h' direction='out'/>"
    "  </method>"
    " </interface>"
    " <interface name='org.freedesktop.ScreenSaver'>"
    "  <method name='Inhibit'>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='u' direction='out'/>"
    "  </method>"
    "  <method name='UnInhibit'><arg type='u' direction='in'/></method>"
    " </interface>"
    "</node>";

// Answers as logind and the screen saver do, on its own thread and connection, and records
// every call. Each logind inhibitor is a pipe whose read end the test keeps.
class FakeSessionServices {
public:
    // The method carries a prefix for the service it was sent to, as in "logind.Inhibit" or
    // "saver.UnInhibit". Arguments are kept as text, so the number 4242 is recorded as "4242".
    struct Call {
        std::string method;
        std::vector<std::string> arguments;
    };

    // Returns only once the serving thread has asked for both bus names, so a test can make its
    // first call straight after construction.
    FakeSessionServices() : m_thread([this] { Serve(); })
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_started; });
    }

    // The thread is joined before the read ends are closed, because Handle() adds to that list on
    // the serving thread. After the join nothing else touches it, so no lock is taken.
    ~FakeSessionServices()
    {
        g_main_loop_quit(m_loop);
        m_thread.join();
        for (int fd : m_readEnds)
            close(fd);
    }

    // Hands out a copy, so the caller can look through it without the lock while further calls are
    // being recorded.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    // Read end of the n-th inhibitor handed out.
    int ReadEnd(size_t index)
    {
        // The descriptor stays owned by this object, which closes it at destruction; callers only
        // poll or read it. The result is -1 when fewer inhibitors were handed out.
        std::lock_guard<std::mutex> lock(m_mutex);
        return index < m_readEnds.size() ? m_readEnds[index] : -1;
    }

private:
    void Serve()
    {
        GMainContext* context = g_main_context_new();
        // GDBus delivers calls to the context that is the thread's default when an object is
        // registered. This must therefore come before the registrations below, or OnCall would not
        // run in this thread's loop.
        g_main_context_push_thread_default(context);
        m_loop = g_main_loop_new(context, FALSE);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A connection of its own rather than the shared one of the process, so the services are a
        // separate peer on the bus from the code being tested. The message bus flag gives it a
        // unique name, which it needs before it can request others.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakeSessionServices::OnCall, nullptr, nullptr, {}};
        // Both objects are registered before the names are requested, so whoever finds a name on
        // the bus also finds the object behind it.
        const guint logind = g_dbus_connection_register_object(connection, "/org/freedesktop/login1",
                                                               node->interfaces[0], &vtable, this, nullptr, nullptr);
        const guint saver = g_dbus_connection_register_object(connection, "/org/freedesktop/ScreenSaver",
                                                              node->interfaces[1], &vtable, this, nullptr, nullptr);
        for (const char* name : {"org.freedesktop.login1", "org.freedesktop.ScreenSaver"}) {
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
        }
        {
            // Set under the lock, so the constructor cannot miss the wake-up between testing the
            // flag and going to sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_started = true;
        }
        m_ready.notify_all();
        g_main_loop_run(m_loop);
        // Reached once the destructor has quit the loop. Closing the connection makes the bus drop
        // both names, which leaves them free for the next test's instance. The context has to be
        // popped on the thread that pushed it.
        g_dbus_connection_unregister_object(connection, logind);
        g_dbus_connection_unregister_object(connection, saver);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // GDBus takes a plain function pointer, so the object travels as the user data given at
    // registration.
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        static_cast<FakeSessionServices*>(self)->Handle(interface, method, parameters, invocation);
    }

    void Handle(const std::string& interface, const std::string& method, GVariant* parameters,
                GDBusMethodInvocation* invocation)
    {
        Call call{interface == "org.freedesktop.login1.Manager" ? "logind." + method : "saver." + method, {}};
        for (gsize i = 0; i < g_variant_n_children(parameters); ++i) {
            GVariant* child = g_variant_get_child_value(parameters, i);
            // The declared methods take only strings and unsigned 32-bit numbers, so whatever is
            // not a string can be read as a number. Another input type in the introspection data
            // would need a case here.
            call.arguments.push_back(g_variant_is_of_type(child, G_VARIANT_TYPE_STRING)
                                         ? g_variant_get_string(child, nullptr)
                                         : std::to_string(g_variant_get_uint32(child)));
            g_variant_unref(child);
        }
        // Held until the reply has been handed over. The call and its read end are stored before
        // the reply goes out, so a client that has its answer finds both through Calls() and
        // ReadEnd().
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        if (call.method == "logind.Inhibit") {
            int ends[2];
            // Close-on-exec keeps a program started meanwhile from inheriting the write end, which
            // would hold the pipe open after the inhibitor was released.
            if (pipe2(ends, O_CLOEXEC) != 0) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.test.Error", "pipe");
                return;
            }
            m_readEnds.push_back(ends[0]);
            GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1); // takes the write end
            // The 0 is an index into the descriptor list, not a descriptor number.
            g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
            // Gives up this side's hold on the list and the write end in it. The pipe can reach
            // its end only when no copy of that end is left here.
            g_object_unref(fds);
        } else if (call.method == "saver.Inhibit") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 4242u));
        } else {
            // UnInhibit lands here and gets an empty reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    // Guards the started flag, the calls and the read ends, which the serving thread and the test
    // share.
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started = false;
    GMainLoop* m_loop = nullptr;
    std::vector<Call> m_calls;
    std::vector<int> m_readEnds;
    // Declared last so that every member Serve() uses is already constructed when the thread
    // starts.
    std::thread m_thread;
};

// True when every writer of the pipe has gone (the inhibitor was released).
bool PipeClosed(int readEnd)
{
    pollfd poller{readEnd, POLLIN, 0};
    // A hang-up is reported even though only POLLIN is asked for. The wait of up to two seconds
    // allows for a release that takes a moment; after that the pipe counts as still open.
    if (poll(&poller, 1, 2000) <= 0)
        return false;
    char byte;
    // Zero bytes means end of file. A byte written by a living holder would give 1 and so false.
    return read(readEnd, &byte, 1) == 0;
}

class PowerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The private session bus doubles as the system bus for this program.
        if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
    }
};

TEST_F(PowerTest, SilentWhenNoServiceAnswers)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    testing::internal::CaptureStderr();
    {
        VPowerManagementContext context(
            VPowerManagementContext::kNoIdleSleep | VPowerManagementContext::kNoDisplaySleep, "nothing listens");
        EXPECT_FALSE(context.HoldsIdleInhibitor());
        EXPECT_FALSE(context.HoldsDisplayInhibitor());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PowerTest, IdleInhibitorIsHeldForTheObjectsLifetime)
{
    FakeSessionServices services;
    const char* reason = "Zarn Pellucor would like to prevent your computer from going to sleep to ensure that all "
                         "downloads finish uninterrupted.";
    {
        VPowerManagementContext context(VPowerManagementContext::kNoIdleSleep, reason);
        EXPECT_TRUE(context.HoldsIdleInhibitor());
        EXPECT_FALSE(context.HoldsDisplayInhibitor());
        const auto calls = services.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "logind.Inhibit");
        ASSERT_EQ(calls[0].arguments.size(), 4u);
        EXPECT_EQ(calls[0].arguments[0], "idle");
        EXPECT_EQ(calls[0].arguments[2], reason);
        EXPECT_EQ(calls[0].arguments[3], "block");
        // With no timeout, a result of 0 means neither data nor a hang-up, so some write end is
        // still open.
        pollfd poller{services.ReadEnd(0), POLLIN, 0};
        EXPECT_EQ(poll(&poller, 1, 0), 0); // still held
    }
    EXPECT_TRUE(PipeClosed(services.ReadEnd(0)));
}

// Three calls are expected rather than four: the display inhibitor is given back by a call
// carrying the number 4242 it was issued with, the idle one just by closing its descriptor.
TEST_F(PowerTest, BothFlagsTakeIdleFirstThenDisplayAndGiveThemBack)
{
    FakeSessionServices services;
    {
        VPowerManagementContext context(3, "both");
        EXPECT_TRUE(context.HoldsIdleInhibitor());
        EXPECT_TRUE(context.HoldsDisplayInhibitor());
    }
    const auto calls = services.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "logind.Inhibit");
    EXPECT_EQ(calls[1].method, "saver.Inhibit");
    EXPECT_EQ(calls[1].arguments[1], "both");
    EXPECT_EQ(calls[2].method, "saver.UnInhibit");
    EXPECT_EQ(calls[2].arguments[0], "4242");
    EXPECT_TRUE(PipeClosed(services.ReadEnd(0)));

    {
        VPowerManagementContext none(0, "nothing");
    }
    // Still three, so a context without flags asks nothing of either service.
    EXPECT_EQ(services.Calls().size(), 3u);
}

// ---------------------------------------------------------------------------------------------

// A browser registered in the test home's XDG folders that records the address it was given.
class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const fs::path home = ZpTest::TestHome();
        const fs::path script = ZpTest::SourceDir() / "tests/foundation/system/fixtures/record-args.sh";
        ZpTest::WriteFileBytes(home / ".local/share/applications/zp-test-browser.desktop",
                               "[Desktop Entry]\nType=Application\nName=ZP Test Browser\nExec=" + script.string() +
                                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n");
        // Web addresses are looked up by their scheme and local pages by their content type, so
        // all three entries lead to the same recording script.
        ZpTest::WriteFileBytes(home / ".config/mimeapps.list",
                               "[Default Applications]\nx-scheme-handler/http=zp-test-browser.desktop\n"
                               "x-scheme-handler/https=zp-test-browser.desktop\ntext/html=zp-test-browser.desktop\n");
    }

    std::string Open(const char* base, const char* file)
    {
        const fs::path record = ZpTest::MakeScratchDir("browser") / "record";
        // The launched handler inherits the environment, so the variable has to be set before the
        // launch and can go right after it.
        setenv("ZP_RECORD_FILE", record.c_str(), 1);
        const bool opened = VInternet::VURL::OpenURLWithDefaultBrowser(base, file);
        unsetenv("ZP_RECORD_FILE");
        if (!opened)
            return "<not opened>";
        // The launch does not wait for the handler, so the record is looked for every 10 ms for at
        // most ten seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(record) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string recorded = ZpTest::ReadFileBytes(record);
        // One closing NUL is dropped, so the result compares equal to the plain address.
        if (!recorded.empty() && recorded.back() == '\0')
            recorded.pop_back();
        return recorded;
    }
};

TEST_F(BrowserTest, WebAddressReachesTheDefaultHandler)
{
    EXPECT_EQ(Open("https://example.test/help", "page.html"), "https://example.test/help/page.html");
}

// The space and the "#" make escaping matter: unescaped, "#1.html" would be taken for a fragment.
// The file name has to become "index%20%231.html".
TEST_F(BrowserTest, LocalPagesArriveAsEscapedFileUris)
{
    const fs::path dir = ZpTest::MakeScratchDir("Help & Pages");
    ZpTest::WriteFileBytes(dir / "index #1.html", "<html></html>");
    const fs::path page = dir / "index #1.html";
    gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
    const std::string expected = uri;
    g_free(uri);
    EXPECT_EQ(VInternet::VURL::MakeBrowserTarget(dir.c_str(), "index #1.html").Str(), expected);
    // GIO hands a local file to a handler as the URI or as its path; either names the page.
    const std::string received = Open(dir.c_str(), "index #1.html");
    EXPECT_TRUE(received == expected || received == page.string()) << received;
}

// Nothing in the test home is registered for this scheme, so the opening fails and Open() returns
// at once without waiting for a record.
TEST_F(BrowserTest, NoHandlerMeansFalse) { EXPECT_EQ(Open("zp-unknown-scheme://x", nullptr), "<not opened>"); }

} // namespace
