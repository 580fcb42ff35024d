#pragma once

namespace VCtrl {

// Puts the class getters of the developer inspectors into the framework's start-up table; call it
// before VCtrl::InitializeLibrary.
void RegisterInspectorClasses();

} // namespace VCtrl
