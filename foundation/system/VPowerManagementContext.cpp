/*
 * Holds up to two sleep inhibitors for the lifetime of an object, both obtained over D-Bus through
 * GIO. The constructor asks for what the flags name and stores the results; the destructor gives
 * back just what was granted. The idle hold is a file descriptor that ends when closed, while the
 * display hold is a cookie that must be returned over the connection that obtained it. Every
 * failure on the way is swallowed and leaves the matching field at its "none" value. Calls block
 * the calling thread until they are answered or time out.
 */
#include "foundation/system/VPowerManagementContext.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <unistd.h>

namespace VFoundation {

namespace {

// A hung bus must not stall the caller (the download manager holds one of these).
constexpr int kCallTimeoutMs = 3000;

// Returns a reference that the caller must release, or null when the bus can't be reached.
GDBusConnection* ConnectTo(GBusType type)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(type, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return nullptr;
    }
    // A shared bus connection ends the process when the bus goes away unless told otherwise.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

// GLib answers null while no application name or program name is set, and a string in a GVariant
// must not be null.
const char* WhoText()
{
    const char* name = g_get_application_name();
    return name ? name : "VFoundation";
}

// Takes a logind "idle" inhibitor; the returned descriptor holds it until closed.
int TakeIdleInhibitor(const char* reason)
{
    GDBusConnection* bus = ConnectTo(G_BUS_TYPE_SYSTEM);
    if (!bus)
        return -1;
    GUnixFDList* fds = nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle", WhoText(), reason, "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
    int fd = -1;
    if (reply) {
        gint32 index = -1;
        // An "h" value is an index into the descriptor list that came with the reply, not a
        // descriptor itself.
        g_variant_get(reply, "(h)", &index);
        if (fds)
            fd = g_unix_fd_list_get(fds, index, nullptr);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    // g_unix_fd_list_get returned a duplicate, so releasing the list, which closes its own copies,
    // leaves `fd` open.
    if (fds)
        g_object_unref(fds);
    g_object_unref(bus);
    return fd;
}

// The call consumes the floating `parameters`, so callers must not release them. The reply, null
// on failure, belongs to the caller.
GVariant* CallScreenSaver(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                  "org.freedesktop.ScreenSaver", method, parameters, replyType,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    return reply;
}

// The cookie is tied to the connection that asked for it, so the connection is kept with it.
uint32_t TakeDisplayInhibitor(const char* reason, GDBusConnection*& heldBus)
{
    GDBusConnection* bus = ConnectTo(G_BUS_TYPE_SESSION);
    if (!bus)
        return 0;
    GVariant* reply = CallScreenSaver(bus, "Inhibit", g_variant_new("(ss)", WhoText(), reason), G_VARIANT_TYPE("(u)"));
    guint32 cookie = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &cookie);
        g_variant_unref(reply);
    }
    // `heldBus` is set only together with a non-zero cookie, so the destructor can take a
    // connection as proof that there is a cookie to return.
    if (cookie != 0)
        heldBus = bus;
    else
        g_object_unref(bus);
    return cookie;
}

} // namespace

// The flags are independent: 3 asks for both holds, and one failing does not stop the other.
VPowerManagementContext::VPowerManagementContext(int flags, const char* reason) : m_assertions(new Assertions)
{
    const char* why = reason ? reason : "";
    // Idle first, then display.
    if (flags & kNoIdleSleep)
        m_assertions->idleFd = TakeIdleInhibitor(why);
    if (flags & kNoDisplaySleep) {
        GDBusConnection* bus = nullptr;
        m_assertions->displayCookie = TakeDisplayInhibitor(why, bus);
        m_assertions->sessionBus = bus;
    }
}

VPowerManagementContext::~VPowerManagementContext()
{
    if (m_assertions->idleFd >= 0)
        close(m_assertions->idleFd);
    if (auto* bus = static_cast<GDBusConnection*>(m_assertions->sessionBus)) {
        // The cookie goes back before the connection is released. A null reply type accepts any
        // answer, and a failed call needs no further step.
        if (GVariant* reply =
                CallScreenSaver(bus, "UnInhibit", g_variant_new("(u)", m_assertions->displayCookie), nullptr))
            g_variant_unref(reply);
        g_object_unref(bus);
    }
    delete m_assertions;
}

bool VPowerManagementContext::HoldsIdleInhibitor() const { return m_assertions->idleFd >= 0; }

bool VPowerManagementContext::HoldsDisplayInhibitor() const { return m_assertions->displayCookie != 0; }

} // namespace VFoundation
