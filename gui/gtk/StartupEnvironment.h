#pragma once

// GTK opens OpenGL when it opens the X display: it loads the GL driver (Mesa, and LLVM with it)
// to choose visuals for GL windows, about a quarter of the start-up's CPU time. No window here
// draws with GL, so the application starts GTK with GDK_GL=disable and takes the variable out of
// its environment again once GTK has started, so that no program it starts later (installers,
// uninstallers, a file manager) inherits it.
//
// Usage, in main before g_application_run:
//     VCtrl::DisableOpenGLUntilStarted(G_APPLICATION(application));

#include <gio/gio.h>

namespace VCtrl {

// Sets GDK_GL=disable until the application's "startup" has run (GTK's display is open by then)
// and removes it there. A GDK_GL already in the environment is the user's choice: it is left
// alone, and stays.
void DisableOpenGLUntilStarted(GApplication* application);

} // namespace VCtrl
