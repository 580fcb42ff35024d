#pragma once

namespace VCtrl {

// Puts the class getters of the specialised controls into the framework's start-up table; call it
// before VCtrl::InitializeLibrary.
void RegisterSpecialisedControlClasses();

} // namespace VCtrl
