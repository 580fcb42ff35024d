// The download manager's idle-sleep hold against python-dbusmock's logind, on the private bus
// that dbus-run-session gives this program; the bus stands in for the system bus.

#include "app/downloads/DownloadManager.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <gio/gio.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using namespace ZpTest;
using VFoundation::SString;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The inhibitors logind lists, as "what|why|mode".
std::vector<std::string> ListInhibitors(GDBusConnection* bus)
{
    std::vector<std::string> found;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "ListInhibitors",
        nullptr, G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        ADD_FAILURE() << "ListInhibitors: " << (error ? error->message : "no answer");
        g_clear_error(&error);
        return found;
    }
    GVariantIter* entries = nullptr;
    g_variant_get(reply, "(a(ssssuu))", &entries);
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    guint32 uid = 0, pid = 0;
    while (g_variant_iter_loop(entries, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
        found.push_back(std::string(what) + "|" + why + "|" + mode);
    g_variant_iter_free(entries);
    g_variant_unref(reply);
    return found;
}

bool NameHasOwner(GDBusConnection* bus, const char* name)
{
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

class SleepTest : public RigTest {
protected:
    static void SetUpTestSuite()
    {
        RigTest::SetUpTestSuite();
        VFoundation::SetApplicationIdentifier(kApplicationDomain);
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_NE(session, nullptr) << "run under dbus-run-session";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);

        // Debian's python3 carries python3-dbusmock (scripts/install-deps).
        const char* argv[] = {"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind", nullptr};
        ASSERT_EQ(posix_spawn(&mockPid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
        ASSERT_NE(bus, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!NameHasOwner(bus, "org.freedesktop.login1") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(NameHasOwner(bus, "org.freedesktop.login1")) << "dbusmock's logind did not start";
    }
    static void TearDownTestSuite()
    {
        if (mockPid > 0) {
            kill(mockPid, SIGTERM);
            waitpid(mockPid, nullptr, 0);
        }
        if (bus)
            g_object_unref(bus);
    }
    // Polls logind's list until it has `count` entries.
    static bool InhibitorsReach(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (ListInhibitors(bus).size() != count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return ListInhibitors(bus).size() == count;
    }

    static inline pid_t mockPid = -1;
    static inline GDBusConnection* bus = nullptr;
};

// Taken on the first tick that finds an unfinished package, held on every tick until all are
// finished, then released.
TEST_F(SleepTest, IdleSleepIsHeldExactlyWhileAPackageIsUnfinished)
{
    const fs::path dir = MakeScratchDir("sleep");
    rig->PutFile("sleep/file.bin", RandomBytes(300000, 9));
    const fs::path ticket = dir / "Awake.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->HttpsUrl("slow/sleep"), "Awake", "", {{"file.bin", false}}));

    DownloadManager manager;
    manager.Update();
    EXPECT_FALSE(manager.HoldsSleepAssertion()) << "nothing to download";
    EXPECT_TRUE(ListInhibitors(bus).empty());

    manager.AddDownload(ticket.string(), (dir / "Downloads").string(), SString());
    manager.Update();
    ASSERT_TRUE(manager.HoldsSleepAssertion());
    EXPECT_EQ(ListInhibitors(bus),
              std::vector<std::string>{
                  "idle|Zarn Pellucor would like to prevent your computer from going to sleep to ensure that all "
                  "downloads finish uninterrupted.|block"});

    const auto package = manager.FindPackage(ticket.string());
    ASSERT_TRUE(TickUntil(manager, [&] {
        // The package is read before logind: one still unfinished now was unfinished on every
        // tick so far, so the hold must be there; one that has just finished may already have
        // been released by the last tick.
        const bool finished = package->IsFinished();
        if (!finished) {
            EXPECT_EQ(ListInhibitors(bus).size(), 1u) << "one hold, kept on every tick";
        }
        return finished;
    }));
    ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    manager.Update();
    EXPECT_FALSE(manager.HoldsSleepAssertion());
    EXPECT_TRUE(InhibitorsReach(0)) << "released once every package is finished";
}

} // namespace
