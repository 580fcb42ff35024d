#pragma once

// The application's start-up and its two ways out: the steps main runs before the run loop,
// the main window's creation, and the Quit path (Ctrl+Q, SIGTERM, SIGINT) that ends the process
// once the controller is gone (downloads saved, log flushed).

#include "app/PellucorWindow.h"
#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"

#include <vector>

// The libraries, the application's classes, fonts, styles, folders and the controller, in that
// order. GTK must be initialised (the application has started).
void InitializeApplication();
// The application's own classes that object files and skins name.
void RegisterApplicationClasses();
// Stores "<executable's folder>/Zarn Pellucor" under "zarnworks/zarnpellucor/app_path" for the
// vendor's other programs.
void PublishApplicationPath();
VFoundation::SString PublishedApplicationPath();
// Makes, builds and shows the main window (centred, at its stored size).
VFoundation::VObjectRef<PellucorWindow> CreateMainWindow();
// The Quit path's three steps: the timer stops, the downloads page goes, the controller is
// destroyed.
void RunQuitPath(PellucorWindow* window);
// True when every path names a descriptor file ("zarndownload" in any case); false for none.
bool AreDownloadDescriptorFiles(const std::vector<VFoundation::SString>& paths);
// Shows message boxes, questions and the folder chooser as GTK dialogs.
void InstallNativeDialogs();
