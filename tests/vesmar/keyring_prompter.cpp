// The desktop's part in GNOME's keyring prompts, for the tests: gnome-keyring-daemon asks for a
// keyring's password through the org.gnome.keyring.SystemPrompter service on the session bus,
// which a desktop shows as a dialog. This program owns that name and answers every prompt at
// once, with the password it was given typed or with Cancel:
//
//   keyring_prompter --password=<password> | --cancel
//
// It prints "ready" once it owns the name and "prompt" for each prompt it answered, and ends
// when its input closes. The D-Bus side and the secret exchange with gnome-keyring are gcr's own
// (GcrSystemPrompter); this gives it the prompt a desktop would show. A process of its own, as a
// desktop's prompter is: gcr and libsecret keep separate pools of secure memory that one process
// holding both would share without a common lock.

#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>
#include <glib-unix.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char* kPrompterName = "org.gnome.keyring.SystemPrompter";

// The answer every prompt gets: the password typed, or (nullopt) Cancel.
std::optional<std::string> g_answer;

struct Prompt {
    GObject parent;
    gchar* password; // the one typed, for the prompt's reader
};

struct PromptClass {
    GObjectClass parent;
};

Prompt* AsPrompt(gpointer object) { return reinterpret_cast<Prompt*>(object); }

// A prompt's texts (title, message, ...) are only shown by a desktop: taken and forgotten, and
// read back as their defaults.
void SetProperty(GObject*, guint, const GValue*, GParamSpec*) {}

void GetProperty(GObject*, guint, GValue* value, GParamSpec* property) { g_param_value_set_default(property, value); }

void Finalize(GObject* object)
{
    g_free(AsPrompt(object)->password);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void InitClass(gpointer cls, gpointer)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(cls);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    gpointer prompt = g_type_default_interface_ref(GCR_TYPE_PROMPT);
    guint count = 0;
    GParamSpec** properties = g_object_interface_list_properties(prompt, &count);
    for (guint i = 0; i < count; ++i)
        g_object_class_override_property(objectClass, i + 1, properties[i]->name);
    g_free(properties);
    g_type_default_interface_unref(prompt);
}

// Both kinds of prompt end at once: continued with the password typed, or cancelled.
void AnswerPrompt(GcrPrompt* prompt, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    Prompt* self = AsPrompt(prompt);
    g_free(self->password);
    self->password = g_answer ? g_strdup(g_answer->c_str()) : nullptr;
    std::printf("prompt\n");
    std::fflush(stdout);
    GTask* task = g_task_new(prompt, cancellable, callback, data);
    g_task_return_boolean(task, g_answer.has_value());
    g_object_unref(task);
}

const gchar* PasswordTyped(GcrPrompt* prompt, GAsyncResult* result, GError** error)
{
    return g_task_propagate_boolean(G_TASK(result), error) ? AsPrompt(prompt)->password : nullptr;
}

GcrPromptReply ConfirmReply(GcrPrompt*, GAsyncResult* result, GError** error)
{
    return g_task_propagate_boolean(G_TASK(result), error) ? GCR_PROMPT_REPLY_CONTINUE : GCR_PROMPT_REPLY_CANCEL;
}

void InitPromptInterface(gpointer iface, gpointer)
{
    auto* prompt = static_cast<GcrPromptIface*>(iface);
    prompt->prompt_password_async = AnswerPrompt;
    prompt->prompt_password_finish = PasswordTyped;
    prompt->prompt_confirm_async = AnswerPrompt;
    prompt->prompt_confirm_finish = ConfirmReply;
}

GType PromptType()
{
    const GType type = g_type_register_static_simple(G_TYPE_OBJECT, "ZpTestKeyringPrompt", sizeof(PromptClass),
                                                     InitClass, sizeof(Prompt), nullptr, GTypeFlags(0));
    const GInterfaceInfo prompt = {InitPromptInterface, nullptr, nullptr};
    g_type_add_interface_static(type, GCR_TYPE_PROMPT, &prompt);
    return type;
}

bool OwnName(GDBusConnection* bus)
{
    constexpr guint32 kDoNotQueue = 4, kPrimaryOwner = 1;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", kPrompterName, kDoNotQueue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    return result == kPrimaryOwner;
}

// The test closes our input to end us.
gboolean OnInput(gint fd, GIOCondition, gpointer loop)
{
    char buffer[64];
    if (read(fd, buffer, sizeof buffer) > 0)
        return G_SOURCE_CONTINUE;
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kPassword = "--password=";
    if (argc == 2 && std::strncmp(argv[1], kPassword, std::strlen(kPassword)) == 0)
        g_answer = argv[1] + std::strlen(kPassword);
    else if (argc != 2 || std::strcmp(argv[1], "--cancel") != 0) {
        std::fprintf(stderr, "usage: %s --password=<password> | --cancel\n", argv[0]);
        return 2;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return 1;
    GcrSystemPrompter* prompter = gcr_system_prompter_new(GCR_SYSTEM_PROMPTER_SINGLE, PromptType());
    gcr_system_prompter_register(prompter, bus);
    if (!OwnName(bus))
        return 1;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_fd_add(STDIN_FILENO, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, loop);
    std::printf("ready\n");
    std::fflush(stdout);
    g_main_loop_run(loop);
    gcr_system_prompter_unregister(prompter, FALSE);
    g_object_unref(prompter);
    g_main_loop_unref(loop);
    g_object_unref(bus);
    return 0;
}
