#pragma once

namespace VCtrl {

// Puts the class getters of the window back end into the framework's start-up table; call it
// before VCtrl::InitializeLibrary.
void RegisterWindowBackEndClasses();

} // namespace VCtrl
