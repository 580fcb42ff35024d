#pragma once

namespace VCtrl {

// The window back end's one registration call, made before VCtrl::InitializeLibrary: puts its
// class getters into the framework's start-up table and hands the core the services it reaches
// the back end through (the cursors, the modifier keys and the pointer position, the windows'
// root views, the screens' scale and every root's drag mapper). With GTK up, it also puts the
// application's click run before every window (ClickRuns.h); else the first root view does.
void RegisterWindowBackEndClasses();

} // namespace VCtrl
