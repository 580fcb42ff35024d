#include "tests/vesmar/gnome_keyring.h"

#include "tests/vesmar/private_bus.h"

#include <csignal>
#include <string_view>

namespace KeyringTest {

namespace {

// ---- Waiting for the Secret Service ----

// What the wait for the Secret Service's owner has seen.
struct OwnerWatch {
    bool owned = false;
    bool settled = false; // the bus has told the first time
    bool processEnded = false;
    bool timedOut = false;
};

void OnOwnerAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer watch)
{
    static_cast<OwnerWatch*>(watch)->owned = true;
    static_cast<OwnerWatch*>(watch)->settled = true;
}

void OnOwnerVanished(GDBusConnection*, const gchar*, gpointer watch)
{
    static_cast<OwnerWatch*>(watch)->owned = false;
    static_cast<OwnerWatch*>(watch)->settled = true;
}

void OnProcessEnded(GObject*, GAsyncResult*, gpointer watch) { static_cast<OwnerWatch*>(watch)->processEnded = true; }

gboolean OnBrokenTestBound(gpointer watch)
{
    static_cast<OwnerWatch*>(watch)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// Until the Secret Service has an owner (owned) or none; a process that ends first (it would have
// owned it) ends the wait too. True once the bus says so.
bool AwaitSecretServiceOwner(bool owned, GSubprocess* process)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    OwnerWatch watch;
    const guint watching = g_bus_watch_name_on_connection(bus, kServiceName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                          OnOwnerAppeared, OnOwnerVanished, &watch, nullptr);
    GCancellable* stopWaiting = g_cancellable_new();
    if (process)
        g_subprocess_wait_async(process, stopWaiting, OnProcessEnded, &watch);
    GSource* bound = g_timeout_source_new_seconds(static_cast<guint>(kBrokenTestBound.count()));
    g_source_set_callback(bound, OnBrokenTestBound, &watch, nullptr);
    g_source_attach(bound, context);
    while (!(watch.settled && watch.owned == owned) && !watch.processEnded && !watch.timedOut)
        g_main_context_iteration(context, TRUE);
    g_bus_unwatch_name(watching);
    g_source_destroy(bound);
    g_source_unref(bound);
    g_cancellable_cancel(stopWaiting);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_object_unref(stopWaiting);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(bus);
    return watch.settled && watch.owned == owned;
}

GVariant* CallSecretService(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* type)
{
    return g_dbus_connection_call_sync(bus, kServiceName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                       method, parameters, type, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
}

} // namespace

// ---- DesktopPrompter ----

DesktopPrompter::DesktopPrompter(const std::optional<std::string>& password)
{
    const std::string answer = password ? "--password=" + *password : "--cancel";
    m_process = g_subprocess_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                 nullptr, KEYRING_PROMPTER, answer.c_str(), nullptr);
    if (!m_process)
        return;
    m_output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_process));
    // It says so once it owns the name; a prompter that failed ends without a word.
    gchar* line = g_data_input_stream_read_line(m_output, nullptr, nullptr, nullptr);
    m_ready = line && std::string_view(line) == "ready";
    g_free(line);
}

int DesktopPrompter::End()
{
    if (!m_process)
        return 0;
    g_output_stream_close(g_subprocess_get_stdin_pipe(m_process), nullptr, nullptr);
    int prompts = 0;
    while (gchar* line = g_data_input_stream_read_line(m_output, nullptr, nullptr, nullptr)) {
        prompts += std::string_view(line) == "prompt";
        g_free(line);
    }
    g_subprocess_wait(m_process, nullptr, nullptr);
    g_object_unref(m_output);
    g_object_unref(m_process);
    m_output = nullptr;
    m_process = nullptr;
    return prompts;
}

// ---- GnomeKeyringDaemon ----

bool GnomeKeyringDaemon::Start(const std::optional<std::string>& loginPassword)
{
    Stop();
    const auto output = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    if (loginPassword) {
        // --unlock reads the password from its input, as a login's PAM module hands it over.
        m_process =
            g_subprocess_new(GSubprocessFlags(output | G_SUBPROCESS_FLAGS_STDIN_PIPE), nullptr, "gnome-keyring-daemon",
                             "--foreground", "--components=secrets", "--unlock", nullptr);
        if (m_process) {
            GOutputStream* input = g_subprocess_get_stdin_pipe(m_process);
            g_output_stream_write_all(input, loginPassword->data(), loginPassword->size(), nullptr, nullptr, nullptr);
            g_output_stream_close(input, nullptr, nullptr);
        }
    } else {
        m_process =
            g_subprocess_new(output, nullptr, "gnome-keyring-daemon", "--foreground", "--components=secrets", nullptr);
    }
    return m_process && AwaitSecretServiceOwner(true, m_process);
}

void GnomeKeyringDaemon::Stop()
{
    if (!m_process)
        return;
    g_subprocess_send_signal(m_process, SIGTERM);
    g_subprocess_wait(m_process, nullptr, nullptr);
    g_object_unref(m_process);
    m_process = nullptr;
    // The bus lets the name go once it has seen the connection close, which may come after the
    // process has ended; a daemon started before would find the name still taken.
    AwaitSecretServiceOwner(false, nullptr);
}

bool GnomeKeyringDaemon::LockDefaultCollection()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    bool locked = false;
    if (GVariant* alias = CallSecretService(bus, "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"))) {
        const gchar* collection = nullptr;
        g_variant_get(alias, "(&o)", &collection);
        const gchar* one[] = {collection};
        GVariant* reply =
            CallSecretService(bus, "Lock", g_variant_new("(@ao)", g_variant_new_objv(one, 1)), G_VARIANT_TYPE("(aoo)"));
        locked = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
        g_variant_unref(alias);
    }
    g_object_unref(bus);
    return locked;
}

} // namespace KeyringTest
