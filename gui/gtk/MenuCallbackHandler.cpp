#include "gui/gtk/MenuCallbackHandler.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace VCtrl {

namespace {

constexpr const char* kQuitAction = "quit";

#ifdef GDK_WINDOWING_X11
// Xlib has one handler for a lost connection, for the whole process: the handler listening, and
// the one it replaced (GDK's, which ends the process).
Pellucor_MenuCallbackHandler* g_displayListener = nullptr;
XIOErrorHandler g_previousDisplayHandler = nullptr;
#endif

} // namespace

Pellucor_MenuCallbackHandler::Pellucor_MenuCallbackHandler(GApplication* application)
    : m_application(application ? application : g_application_get_default())
{
    if (!m_application)
        return;
    g_object_ref(m_application);
    m_shutdownHandler = g_signal_connect(m_application, "shutdown", G_CALLBACK(&OnShutdown), this);
    if (g_application_get_is_registered(m_application))
        ListenForRequests();
    else
        m_startupHandler = g_signal_connect(m_application, "startup", G_CALLBACK(&OnStartup), this);
}

Pellucor_MenuCallbackHandler::~Pellucor_MenuCallbackHandler()
{
    if (m_sigtermSource)
        g_source_remove(m_sigtermSource);
    if (m_sigintSource)
        g_source_remove(m_sigintSource);
    if (m_sighupSource)
        g_source_remove(m_sighupSource);
#ifdef GDK_WINDOWING_X11
    if (g_displayListener == this)
        g_displayListener = nullptr;
#endif
    if (!m_application)
        return;
    if (m_quitAction) {
        g_action_map_remove_action(G_ACTION_MAP(m_application), kQuitAction);
        g_object_unref(m_quitAction);
    }
    if (m_startupHandler)
        g_signal_handler_disconnect(m_application, m_startupHandler);
    g_signal_handler_disconnect(m_application, m_shutdownHandler);
    g_object_unref(m_application);
}

void Pellucor_MenuCallbackHandler::ListenForRequests()
{
    if (m_sigtermSource)
        return;
    m_sigtermSource = g_unix_signal_add(SIGTERM, &OnSignal, this);
    m_sigintSource = g_unix_signal_add(SIGINT, &OnSignal, this);
    // What a terminal's or a desktop session's end sends: the ordinary quit keeps what it must.
    m_sighupSource = g_unix_signal_add(SIGHUP, &OnSignal, this);
    ListenForTheDisplay();
    if (!g_action_map_lookup_action(G_ACTION_MAP(m_application), kQuitAction)) {
        m_quitAction = g_simple_action_new(kQuitAction, nullptr);
        g_signal_connect(m_quitAction, "activate", G_CALLBACK(&OnQuitAction), this);
        g_action_map_add_action(G_ACTION_MAP(m_application), G_ACTION(m_quitAction));
    }
}

// A desktop session that ends takes its X server with it; GDK's own handler would end the process
// there and then, and whatever the quit keeps (a renewal of the sign-in under way) would be lost.
void Pellucor_MenuCallbackHandler::ListenForTheDisplay()
{
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display) || g_displayListener)
        return;
    g_displayListener = this;
    g_previousDisplayHandler = XSetIOErrorHandler(&OnDisplayLost);
#endif
}

// Xlib calls this from within the call that met the lost connection, and ends the process itself
// when it returns: the quit runs here, and a refused or already running one ends as GDK would.
int Pellucor_MenuCallbackHandler::OnDisplayLost(struct _XDisplay* display)
{
#ifdef GDK_WINDOWING_X11
    Pellucor_MenuCallbackHandler* self = g_displayListener;
    if (self && !self->m_asking) {
        self->m_displayLost = true;
        self->Terminate();
    }
    if (g_previousDisplayHandler)
        return g_previousDisplayHandler(display);
#else
    (void)display;
#endif
    std::_Exit(1);
}

void Pellucor_MenuCallbackHandler::Terminate()
{
    if (m_asking)
        return;
    m_asking = true;
    const bool endNow = ApplicationShouldTerminate();
    m_asking = false;
    if (endNow)
        EndProcess();
}

bool Pellucor_MenuCallbackHandler::ApplicationShouldTerminate()
{
    if (!m_handler || !m_handler->ShouldTerminate())
        return false;
    m_handler->WillTerminate();
    return true;
}

void Pellucor_MenuCallbackHandler::EndProcess()
{
    std::fflush(nullptr);
    std::exit(0);
}

void Pellucor_MenuCallbackHandler::OnStartup(GApplication*, gpointer self)
{
    static_cast<Pellucor_MenuCallbackHandler*>(self)->ListenForRequests();
}

void Pellucor_MenuCallbackHandler::OnShutdown(GApplication*, gpointer self)
{
    static_cast<Pellucor_MenuCallbackHandler*>(self)->Terminate();
}

gboolean Pellucor_MenuCallbackHandler::OnSignal(gpointer self)
{
    static_cast<Pellucor_MenuCallbackHandler*>(self)->Terminate();
    return G_SOURCE_CONTINUE; // a refused request leaves the next one to be asked again
}

void Pellucor_MenuCallbackHandler::OnQuitAction(GSimpleAction*, GVariant*, gpointer self)
{
    static_cast<Pellucor_MenuCallbackHandler*>(self)->Terminate();
}

} // namespace VCtrl
