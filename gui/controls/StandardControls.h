#pragma once

namespace VCtrl {

// Puts the class getters of the standard controls, lists and tables into the framework's start-up table; call it
// before VCtrl::InitializeLibrary.
void RegisterStandardControlClasses();

} // namespace VCtrl
