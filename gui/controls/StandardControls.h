#pragma once

namespace VCtrl {

// Puts the class getters and the default-style factories of the standard controls, lists and
// tables into the framework's start-up tables; call it before VCtrl::InitializeLibrary.
void RegisterStandardControlClasses();

} // namespace VCtrl
