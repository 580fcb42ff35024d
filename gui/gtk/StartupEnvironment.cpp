#include "gui/gtk/StartupEnvironment.h"

#include <glib.h>

namespace VCtrl {

namespace {

constexpr const char* kGdkGl = "GDK_GL";

// Connected after GtkApplication's own start-up (which opens the display), so GTK has read the
// variable by the time it goes.
void RestoreEnvironment(GApplication* application, gpointer)
{
    g_unsetenv(kGdkGl);
    g_signal_handlers_disconnect_by_func(application, reinterpret_cast<gpointer>(&RestoreEnvironment), nullptr);
}

} // namespace

void DisableOpenGLUntilStarted(GApplication* application)
{
    if (g_getenv(kGdkGl) != nullptr)
        return;
    g_setenv(kGdkGl, "disable", TRUE);
    g_signal_connect(application, "startup", G_CALLBACK(&RestoreEnvironment), nullptr);
}

} // namespace VCtrl
