#pragma once

#include <span>

#include "foundation/core/VClass.h"

namespace VCtrl {

// One entry of the start-up table: a class name and the getter that registers its record.
struct NamedClassGetter {
    const char* name;
    VFoundation::VClassGetter getter;
};

// Fills the start-up table with a layer's class getters; a later entry for a name replaces an
// earlier one. The layers above the core each have one function that calls this (for example
// RegisterStandardControlClasses); the application calls them before InitializeLibrary. The
// graphics layer's and the core's own classes are in the table from the start.
void RegisterClassGetters(std::span<const NamedClassGetter> getters);

// Registers the record of every class that skins may name, in a fixed order. A class whose
// record cannot be obtained (no getter in the table, or a getter that yields none) is reported
// on standard error as "<name> failed to startup" and the others are still registered. Calls
// nest: only the first does the work. An exception leaves as a VException ("VCtrl::InitializeLibrary"
// for a foreign one) and leaves the library not started.
void InitializeLibrary();

// Runs the class term hooks that free the framework's process-wide tables, when the last
// InitializeLibrary is matched; nothing when the library is not started. Each hook runs once.
void UninitializeLibrary();

bool IsLibraryStarted();
int GetLibraryStartCount();

// The classes InitializeLibrary requests, in order.
std::span<const char* const> GetStartupClassNames();

} // namespace VCtrl
