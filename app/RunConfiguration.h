#pragma once

// The run configuration: a key file that `make run` writes into the build tree to point the
// application at the local service rig, named by the one environment variable below. It holds
// the keys of the preference files (group "[Preferences]") and is consulted before them, so
// nothing of the rig ever goes into the user's own configuration. This variable is the only one
// the application's own code reads; the account library reads the same file for its keys.

#include "foundation/text/SString.h"

inline constexpr const char* kRunConfigurationVariable = "ZARNPELLUCOR_RUN_CONFIG";

// The text stored under the key in the run configuration. False when the variable is unset or
// empty, when the file has no such key, and when the file cannot be read; that last case is
// reported once on the application log, and the preferences then stand.
bool ReadRunConfiguration(const char* key, VFoundation::SString& value);
