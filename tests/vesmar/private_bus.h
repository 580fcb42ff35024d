#pragma once

// The session bus of a test program of its own (a dbus-daemon it starts), on which the keyring
// tests put a Secret Service: the stand-in of fake_keyring.h, or GNOME's own keyring.

#include "tests/support/TestEnvironment.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace KeyringTest {

inline constexpr auto kBrokenTestBound = std::chrono::seconds(60);
// The Secret Service's name on the bus.
inline constexpr const char* kServiceName = "org.freedesktop.secrets";

// A dbus-daemon of the program's own, with nothing to start on demand until the test says. One
// for the whole program, made the session bus at first use: GDBus keeps the first connection it
// makes for the whole process.
class PrivateBus {
public:
    static PrivateBus& Get()
    {
        static PrivateBus bus;
        return bus;
    }
    ~PrivateBus()
    {
        if (!m_daemon)
            return;
        g_subprocess_force_exit(m_daemon);
        g_subprocess_wait(m_daemon, nullptr, nullptr);
        g_object_unref(m_daemon);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return m_address; }

    // The Secret Service becomes startable: a call that needs it makes the bus run the script.
    // Empty: not startable any more.
    void SetActivation(const std::string& script)
    {
        const auto file = m_folder / "services" / "org.freedesktop.secrets.service";
        std::filesystem::remove(file);
        if (!script.empty()) {
            ZpTest::WriteFileBytes(m_folder / "activate.sh", script);
            ZpTest::WriteFileBytes(file, "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh " +
                                             (m_folder / "activate.sh").string() + "\n");
        }
        Call("ReloadConfig", nullptr);
    }

    // One call to the bus itself; false when it failed.
    bool Call(const char* method, GVariant* parameters)
    {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus)
            return false;
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        g_object_unref(bus);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }

private:
    PrivateBus() : m_folder(ZpTest::MakeScratchDir("bus"))
    {
        std::filesystem::create_directories(m_folder / "services");
        const auto config = m_folder / "bus.conf";
        ZpTest::WriteFileBytes(config,
                               "<busconfig><type>session</type><listen>unix:path=" + (m_folder / "socket").string() +
                                   "</listen><auth>EXTERNAL</auth><servicedir>" + (m_folder / "services").string() +
                                   "</servicedir><policy context=\"default\">"
                                   "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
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
        // Before anything of the program asks for the session bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    }

    std::filesystem::path m_folder;
    GSubprocess* m_daemon = nullptr;
    std::string m_address;
};

} // namespace KeyringTest
