// Handing paths to the desktop, on a private session bus with the XDG folders in the test's home:
// a stand-in org.freedesktop.FileManager1 shows files, and a test application registered as the
// default handler of text files and folders opens what GIO launches.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/gtk/FileDialog.h"
#include "tests/support/MainLoopGaps.h"
#include "tests/support/TestEnvironment.h"

using namespace VCtrl;
namespace fs = std::filesystem;

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
  </interface>
</node>)";

// Owns org.freedesktop.FileManager1 on the session bus from a thread of its own and writes down
// every call as "<method> <uri> ...". It answers at once, after five seconds (as a file manager
// started for the call may), or with an error.
class StandInFileManager {
public:
    enum class Answer { kAtOnce, kLate, kError };
    explicit StandInFileManager(Answer answer = Answer::kAtOnce) : m_answer(answer)
    {
        m_thread = std::thread([this] { Run(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_owned && !m_failed && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~StandInFileManager()
    {
        m_stop = true;
        if (m_context)
            g_main_context_wakeup(m_context);
        m_thread.join();
    }
    bool Ready() const { return m_owned; }
    bool Answered() const { return m_answered; }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    void Run()
    {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus) {
            m_failed = true;
        } else {
            static const GDBusInterfaceVTable vtable = {&StandInFileManager::OnCall, nullptr, nullptr, {}};
            const guint object = g_dbus_connection_register_object(
                bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            guint result = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &result);
                g_variant_unref(reply);
            }
            // Every test shares the process's one session bus connection: it may own the name still
            // while a reply to an earlier call waits to be handled.
            m_owned = result == 1 || result == 4;
            m_failed = !m_owned;
            while (!m_stop)
                g_main_context_iteration(m_context, TRUE);
            g_dbus_connection_unregister_object(bus, object);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<StandInFileManager*>(data);
        GVariantIter* uris = nullptr;
        const gchar* startup = nullptr;
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        std::string call = method;
        const gchar* uri = nullptr;
        while (g_variant_iter_next(uris, "&s", &uri))
            call += std::string(" ") + uri;
        g_variant_iter_free(uris);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_calls.push_back(call);
        }
        if (self->m_answer == Answer::kLate) {
            self->m_late = invocation;
            GSource* later = g_timeout_source_new_seconds(5);
            g_source_set_callback(
                later,
                [](gpointer data) -> gboolean {
                    auto* manager = static_cast<StandInFileManager*>(data);
                    g_dbus_method_invocation_return_value(manager->m_late, nullptr);
                    manager->m_answered = true;
                    return G_SOURCE_REMOVE;
                },
                self, nullptr);
            g_source_attach(later, self->m_context);
            g_source_unref(later);
            return;
        }
        if (self->m_answer == Answer::kError)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                       "the file manager failed");
        else
            g_dbus_method_invocation_return_value(invocation, nullptr);
        self->m_answered = true;
    }

    const Answer m_answer;
    GDBusMethodInvocation* m_late = nullptr;
    std::atomic<bool> m_answered{false};

    std::thread m_thread;
    GMainContext* m_context = nullptr;
    std::atomic<bool> m_owned{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

std::string UriOf(const fs::path& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    std::string text = uri;
    g_free(uri);
    g_object_unref(file);
    return text;
}

// The test application: the default for text files and folders; it writes its arguments into
// opened.txt beside itself.
class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const fs::path home = ZpTest::TestHome();
        const fs::path tools = home / "tools";
        fs::create_directories(tools);
        s_record = tools / "opened.txt";
        ZpTest::WriteFileBytes(tools / "opener", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + s_record.string() +
                                                     ".part\" && mv \"" + s_record.string() + ".part\" \"" +
                                                     s_record.string() + "\"\n");
        fs::permissions(tools / "opener", fs::perms::owner_all);
        const fs::path applications = home / ".local/share/applications";
        fs::create_directories(applications);
        ZpTest::WriteFileBytes(applications / "zp-test-opener.desktop",
                               "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" +
                                   (tools / "opener").string() + " %u\nMimeType=text/plain;inode/directory;\n");
        fs::create_directories(home / ".config");
        ZpTest::WriteFileBytes(home / ".config/mimeapps.list",
                               "[Default Applications]\ntext/plain=zp-test-opener.desktop\n"
                               "inode/directory=zp-test-opener.desktop\n");
    }
    void SetUp() override
    {
        fs::remove(s_record);
        folder = ZpTest::MakeScratchDir("desktop");
        file = folder / "release notes.txt";
        ZpTest::WriteFileBytes(file, "notes");
    }
    // Runs the main loop until `done` holds or the time is up: the file manager's reply is
    // handled there. False when the time ran out.
    template <class Predicate>
    static bool RunLoopUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // What the test application was last started with; empty when it was not within the time.
    static std::string Opened()
    {
        RunLoopUntil([] { return fs::exists(s_record); });
        return fs::exists(s_record) ? ZpTest::ReadFileBytes(s_record) : std::string();
    }

    static inline fs::path s_record;
    fs::path folder;
    fs::path file;
};

TEST_F(Desktop, AFileIsShownByTheFileManagerWithItsUri)
{
    StandInFileManager manager;
    ASSERT_TRUE(manager.Ready());
    EXPECT_TRUE(RevealInFinder(file.c_str()));
    RunLoopUntil([&] { return manager.Answered(); });
    EXPECT_EQ(manager.Calls(), std::vector<std::string>{"ShowItems " + UriOf(file)});
    EXPECT_NE(UriOf(file).find("release%20notes.txt"), std::string::npos);
}

// A file manager started for the call takes seconds to answer: the main loop runs meanwhile (a
// 10 ms timer is never held more than half a second), and nothing else opens once it has shown
// the file. One that fails has the enclosing folder opened in its place, from its reply.
TEST_F(Desktop, TheMainLoopRunsWhileTheFileManagerAnswers)
{
    using namespace std::chrono;
    StandInFileManager manager(StandInFileManager::Answer::kLate);
    ASSERT_TRUE(manager.Ready());
    ZpTest::MainLoopGaps gaps;
    struct Asking {
        std::string path;
        bool asked = false, done = false;
    } asking{file.string()};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto& asking = *static_cast<Asking*>(data);
            asking.asked = RevealInFinder(asking.path.c_str());
            asking.done = true;
            return G_SOURCE_REMOVE;
        },
        &asking);
    EXPECT_TRUE(RunLoopUntil([&] { return asking.done && manager.Answered(); }));
    RunLoopUntil([] { return false; }, milliseconds(200)); // the reply handled
    gaps.Stop();
    EXPECT_TRUE(asking.asked);
    EXPECT_EQ(manager.Calls(), std::vector<std::string>{"ShowItems " + UriOf(file)});
    EXPECT_LT(gaps.Longest().count(), 500) << "the main loop was held";
    EXPECT_FALSE(fs::exists(s_record)) << "the folder was opened although the file was shown";
}

TEST_F(Desktop, WhenTheFileManagerFailsTheEnclosingFolderIsOpened)
{
    StandInFileManager manager(StandInFileManager::Answer::kError);
    ASSERT_TRUE(manager.Ready());
    bool told = false;
    EXPECT_TRUE(RevealInFinder(file.c_str(), nullptr, [&](const VFoundation::SString&) { told = true; }));
    EXPECT_EQ(Opened(), folder.string() + "\n"); // GIO hands local files over as paths
    EXPECT_EQ(manager.Calls(), std::vector<std::string>{"ShowItems " + UriOf(file)});
    EXPECT_FALSE(told) << "a failure was told although the folder was opened";

    // A folder gone meanwhile cannot be opened either: that is told, from the reply.
    const fs::path gone = folder / "gone" / "setup.sh";
    std::string reason;
    EXPECT_TRUE(RevealInFinder(gone.c_str(), nullptr, [&](const VFoundation::SString& why) {
        told = true;
        reason = why.Str();
    }));
    EXPECT_TRUE(RunLoopUntil([&] { return told; })) << "the failure was not told";
    EXPECT_FALSE(reason.empty());
}

TEST_F(Desktop, WithoutAFileManagerTheEnclosingFolderIsOpened)
{
    EXPECT_TRUE(RevealInFinder(file.c_str()));
    EXPECT_EQ(Opened(), folder.string() + "\n"); // GIO hands local files over as paths
}

TEST_F(Desktop, AFolderIsOpenedItself)
{
    StandInFileManager manager;
    EXPECT_TRUE(RevealInFinder(folder.c_str()));
    EXPECT_EQ(Opened(), folder.string() + "\n"); // GIO hands local files over as paths
    EXPECT_TRUE(manager.Calls().empty());
}

// Where no application opens folders, the reason given says so of a folder, not of a file. The
// test application's claim on folders is taken back for the row.
TEST_F(Desktop, AFolderNoApplicationOpensIsCalledAFolder)
{
    const fs::path associations = ZpTest::TestHome() / ".config/mimeapps.list";
    const std::string before = ZpTest::ReadFileBytes(associations);
    ZpTest::WriteFileBytes(associations, "[Default Applications]\ntext/plain=zp-test-opener.desktop\n"
                                         "[Removed Associations]\ninode/directory=zp-test-opener.desktop\n");
    const auto noneOpensFolders = [] {
        GAppInfo* opener = g_app_info_get_default_for_type("inode/directory", FALSE);
        if (opener)
            g_object_unref(opener);
        return opener == nullptr;
    };
    const bool none = RunLoopUntil(noneOpensFolders);
    VFoundation::SString reason;
    const bool opened = none && RevealInFinder(folder.c_str(), &reason);
    ZpTest::WriteFileBytes(associations, before);
    RunLoopUntil([&] { return !noneOpensFolders(); });
    if (!none)
        GTEST_SKIP() << "an application of this machine opens folders";
    EXPECT_FALSE(opened);
    EXPECT_EQ(reason.Str(), "No application is registered as handling folders");
}

TEST_F(Desktop, AFileOpensInItsDefaultApplicationWithoutAShell)
{
    const fs::path odd = folder / "a;b $(touch pwned).txt";
    ZpTest::WriteFileBytes(odd, "x");
    EXPECT_TRUE(OpenWithDefaultApplication(odd.c_str()));
    EXPECT_EQ(Opened(), odd.string() + "\n"); // one argument, as it is
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    EXPECT_FALSE(OpenWithDefaultApplication((folder / "missing.nothing-opens-this").c_str()));
}

} // namespace
