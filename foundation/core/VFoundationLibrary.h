#pragma once

namespace VFoundation {

// Library start: logging leaves its start-up mode, the processor features are read and the
// framework's own classes are registered in a fixed order, before any worker thread exists.
// Calls nest; only the first does the work. The argument is not used.
void InitializeLibrary(int unused);

// Named arguments of UninitializeLibrary and PrintClassStatistics:
//   UninitializeLibrary(kDestroyRegistry, kPrintStatistics, kFullReport)
inline constexpr bool kDestroyRegistry = true;
inline constexpr bool kKeepRegistry = false;
inline constexpr bool kPrintStatistics = true;
inline constexpr bool kNoStatistics = false;
inline constexpr bool kQuietReport = true;
inline constexpr bool kFullReport = false;
inline constexpr bool kOnlyLivingClasses = true;
inline constexpr bool kAllClasses = false;
inline constexpr bool kListForm = true;
inline constexpr bool kTableForm = false;

// Library stop, the last call of a program: releases the library's shared objects, prints the
// table of classes that still have living instances (printStatistics), reports whether any
// VException was made during the run and tears the class registry down (destroyRegistry).
// quiet leaves out everything but those two reports. Only the call that ends the outermost
// start does the work. An exception during shut-down leaves as a VException.
void UninitializeLibrary(bool destroyRegistry, bool printStatistics, bool quiet);

// The class statistics of the registry through LogPrintf, sorted by name: every class, or
// only those with living instances; as a bordered table or as comma-separated lines.
void PrintClassStatistics(bool onlyLiving, bool listForm);

} // namespace VFoundation
