#pragma once

// How the application hands a path to the desktop: a folder shown in the file manager, a
// program started, a file opened with its default application. The real ones go through GIO,
// D-Bus and posix_spawn (gui/gtk/FileDialog.h, foundation/system/ApplicationEnvironment.h);
// tests install recorders, so that no file manager or installer is started by a test.

#include "foundation/text/SString.h"

#include <functional>
#include <sys/types.h>

struct DesktopActions {
    // Shows the path in the file manager; true when something showed it.
    std::function<bool(const VFoundation::SString& path)> reveal;
    // Starts the executable file without arguments; its process id, 0 when it did not start.
    std::function<pid_t(const VFoundation::SString& path)> launch;
    // Opens the file with the desktop's default application for it; true when one opened it.
    std::function<bool(const VFoundation::SString& path)> openWithDefault;
};

// Installs the actions; an empty member restores the real one. Main thread only.
void SetDesktopActions(DesktopActions actions);

// Shows the path in the file manager. False when nothing could show it.
bool RevealInFileManager(const VFoundation::SString& path);

// Starts an installer that lies at path: an executable regular file is started as a program, any
// other regular file (an archive, a disk image, a package) is opened with its default
// application. False when the path is no regular file or nothing started.
bool StartInstaller(const VFoundation::SString& path);
