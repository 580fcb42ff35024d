// A GtkApplication started as the application starts: GDK_GL=disable until its start-up has run.
// Once activated it prints three lines and ends:
//   GDK_GL=<value, or "(unset)"> as its environment holds it then
//   child GDK_GL=<value, or "(unset)"> as a program it starts sees it
//   GL loaded=<yes|no>  whether an OpenGL driver is mapped into the process

#include "gui/gtk/StartupEnvironment.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string Shown(const char* value) { return value ? value : "(unset)"; }

// What `sh -c` prints for GDK_GL, started as installers are (GLib spawn, inherited environment).
std::string ChildValue()
{
    gchar* output = nullptr;
    const gchar* argv[] = {"/bin/sh", "-c", "printf %s \"${GDK_GL-(unset)}\"", nullptr};
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &output, nullptr,
                      nullptr, nullptr))
        return "(spawn failed)";
    std::string value = output ? output : "";
    g_free(output);
    return value;
}

bool OpenGLMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libGLX_") != std::string::npos || line.find("_dri.so") != std::string::npos ||
            line.find("libEGL_") != std::string::npos)
            return true;
    }
    return false;
}

void OnActivate(GApplication* application, gpointer)
{
    GtkWidget* window = gtk_application_window_new(GTK_APPLICATION(application));
    gtk_widget_show_all(window);
    std::printf("GDK_GL=%s\n", Shown(g_getenv("GDK_GL")).c_str());
    std::printf("child GDK_GL=%s\n", ChildValue().c_str());
    std::printf("GL loaded=%s\n", OpenGLMapped() ? "yes" : "no");
    std::fflush(stdout);
    gtk_widget_destroy(window);
}

} // namespace

int main(int argc, char** argv)
{
    GtkApplication* application = gtk_application_new("com.zarnworks.StartupEnvironmentTest", G_APPLICATION_NON_UNIQUE);
    VCtrl::DisableOpenGLUntilStarted(G_APPLICATION(application));
    g_signal_connect(application, "activate", G_CALLBACK(&OnActivate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
