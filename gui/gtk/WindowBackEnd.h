#pragma once

namespace VCtrl {

// The window back end's one registration call, made before VCtrl::InitializeLibrary: puts its
// class getters into the framework's start-up table and hands the core the services it reaches
// the back end through (the cursors, the modifier keys and the pointer position, the windows'
// root views, the screens' scale and every root's drag mapper).
void RegisterWindowBackEndClasses();

} // namespace VCtrl
