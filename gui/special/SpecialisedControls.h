#pragma once

namespace VCtrl {

// Puts the class getters and the default-style factories of the specialised controls into the
// framework's start-up tables; call it before VCtrl::InitializeLibrary.
void RegisterSpecialisedControlClasses();

} // namespace VCtrl
