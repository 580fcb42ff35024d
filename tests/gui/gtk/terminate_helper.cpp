// A small GApplication with the termination handler, for the termination tests.
//   terminate_helper ANSWERS
// ANSWERS are the successive answers of ShouldTerminate ('y' or 'n'; after the last, 'n'), or
// "-" for no termination handler at all. Commands on standard input, one a line:
//   quit      activate the application's "quit" action
//   stop      quit the application directly (it shuts down)
//   ping      answer "pong"
// Every call of the handler is written on standard output, one a line; "ready" once the
// application runs, "run returned" when its run ends without the process ending.

#include "gui/gtk/MenuCallbackHandler.h"

#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

class ScriptedHandler : public VCtrl::ICocoaMenuCallbackHandler {
public:
    explicit ScriptedHandler(std::string answers) : m_answers(std::move(answers)) {}

    bool ShouldTerminate() override
    {
        Say("ShouldTerminate");
        return m_next < m_answers.size() && m_answers[m_next++] == 'y';
    }
    void WillTerminate() override { Say("WillTerminate"); }

    static void Say(const char* line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

private:
    std::string m_answers;
    size_t m_next = 0;
};

gboolean OnCommand(GIOChannel* channel, GIOCondition, gpointer application)
{
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_application_quit(G_APPLICATION(application)); // the test went away
        return G_SOURCE_REMOVE;
    }
    const std::string command = g_strstrip(line);
    g_free(line);
    if (command == "quit")
        g_action_group_activate_action(G_ACTION_GROUP(application), "quit", nullptr);
    else if (command == "stop")
        g_application_quit(G_APPLICATION(application));
    else if (command == "ping")
        ScriptedHandler::Say("pong");
    return G_SOURCE_CONTINUE;
}

void OnActivate(GApplication* application, gpointer)
{
    g_application_hold(application);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &OnCommand, application);
    g_io_channel_unref(input);
    ScriptedHandler::Say("ready");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string answers = argc > 1 ? argv[1] : "-";
    GApplication* application = g_application_new("com.zarnworks.test.Terminate", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(&OnActivate), nullptr);
    ScriptedHandler scripted(answers);
    int status = 0;
    {
        VCtrl::Pellucor_MenuCallbackHandler callbacks(application);
        if (answers != "-")
            callbacks.SetHandler(&scripted);
        status = g_application_run(application, 0, nullptr);
    }
    ScriptedHandler::Say("run returned");
    g_object_unref(application);
    return status == 0 ? 3 : status;
}
